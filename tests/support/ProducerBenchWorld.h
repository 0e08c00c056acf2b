#pragma once
// A field of producers placed as construction places them, for the benchmarks of the
// producers and of the power they draw, and for tests of their whole ticks. The awake ones
// craft a one-second recipe without end (their input holds thousands of crafts); the
// asleep ones have no recipe and stand beside them. Their power: solid fuel (one item
// lasts the whole run), a powered floor over each level (energy grid), or pole grids of
// perPoleGrid producers each fed by generatorsPerGrid burner generators above the first of
// them (pole grid). Producers stand 1,024 to a level of a chunk, levels three blocks apart
// (a floor and its generator fit between them), 16 levels a chunk, the chunks in rows of
// eight.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/EnergySystemManager.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGrid.h"
#include "production/ProducerEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PoweredFloor.h"
#include "tests/support/TestChunks.h"

// NONE: the template draws no power, as the asleep producers' does.
enum class ProducerPower { NONE, SOLID_FUEL, ENERGY_GRID, POLE_GRID };

class ProducerBenchWorld {
public:
    static constexpr int32_t CHUNKS_PER_ROW = 8;
    static constexpr int32_t PER_LEVEL = 32 * 32;
    static constexpr int32_t LEVELS = 16;
    static constexpr int32_t PER_CHUNK = PER_LEVEL * LEVELS;
    // What a crafting producer draws a tick.
    static constexpr int64_t DEMAND = 50000;

    ProducerBenchWorld(int64_t awake, int64_t asleep, ProducerPower power, int64_t perPoleGrid = 1000,
                       int64_t generatorsPerGrid = 1) {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        ore = &item(9801, 30000, 0);
        plate = &item(9802, 30000, 0);
        coal = &item(9803, 50, ItemFlag::SOLID_FUEL);
        // One item lasts the whole run.
        coal->fuelEnergy_kj_fpm = 1000000000000;
        auto made = std::make_unique<CraftingRecipe>();
        made->id = 9901;
        made->identifier = "bench_smelting";
        made->vec_itemInputs = {{ore, 1}};
        made->vec_itemOutputs = {{plate, 1}};
        made->vec_outputValues = {10000};
        made->craftingTime = 1000;
        made->vec_tagHashes = {1};
        recipe = made.get();
        templateManager->registerCraftingRecipe(std::move(made));
        furnace = &producerTemplate(9701, "bench_furnace", power);
        idle = &producerTemplate(9702, "bench_idle", ProducerPower::NONE);

        const int64_t chunks = (awake + asleep + PER_CHUNK - 1) / PER_CHUNK;
        for (int64_t c = 0; c < chunks; ++c) {
            insertTestChunk(static_cast<int32_t>(c % CHUNKS_PER_ROW), static_cast<int32_t>(c / CHUNKS_PER_ROW));
        }
        if (power == ProducerPower::ENERGY_GRID) {
            // A floor over every level that holds awake producers, offering what it draws.
            for (int64_t level = 0; level * PER_LEVEL < awake; ++level) {
                const Int3 corner = blockOf(level * PER_LEVEL);
                floors.push_back(std::make_unique<PoweredFloor>(Int3{corner.x, corner.y + 1, corner.z},
                                                                Int3{corner.x + 31, corner.y + 1, corner.z + 31}));
                floors.back()->setOfferPerTick(PER_LEVEL * DEMAND);
            }
            PoweredFloor::burnWithoutEnd();
        }
        for (int64_t i = 0; i < awake; ++i) {
            auto* producer = static_cast<ProducerEntity*>(place(*furnace, i));
            producer->setTask(recipe, nullptr);
            producer->itemBuffer_input[0].addItems(ore, 30000, false);
            if (power == ProducerPower::SOLID_FUEL) {
                producer->solidFuel()->itemBuffer_fuel.addItems(coal, 1, false);
            }
            producers.push_back(producer);
        }
        for (int64_t i = awake; i < awake + asleep; ++i) {
            place(*idle, i);
        }
        if (power == ProducerPower::POLE_GRID) {
            joinPoleGrids(awake, perPoleGrid, generatorsPerGrid);
        }
    }
    ~ProducerBenchWorld() {
        floors.clear();
        cleanupNativePlugin();
    }
    ProducerBenchWorld(const ProducerBenchWorld&) = delete;
    ProducerBenchWorld& operator=(const ProducerBenchWorld&) = delete;

    static ItemTemplate& item(uint64_t id, int32_t stackSize, uint32_t flags) {
        auto made = std::make_unique<ItemTemplate>();
        made->id = id;
        made->identifier = "bench_item_" + std::to_string(id);
        made->stackSize = stackSize;
        made->flags = flags;
        return *templateManager->umap_itemTemplates.insertOrAssign(std::move(made));
    }

    static BuildableObjectTemplate& producerTemplate(uint64_t id, const char* identifier, ProducerPower power) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->name = identifier;
        made->typeCode = BuildableTypeCode::PRODUCER;
        made->size = {1, 1, 1};
        made->simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        made->sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
        made->powerType = POWER_TYPE_CONSUMER_MANAGER;
        made->hasFuelManagerSolid = power == ProducerPower::SOLID_FUEL;
        made->hasEnergyGridManager = power == ProducerPower::ENERGY_GRID;
        // The floor lies on top.
        made->energyGridConnectorSide = 2;
        made->hasPoleGridManager = power == ProducerPower::POLE_GRID;
        made->runningIdx_all = 9;
        made->energyDemand_kjPerTick_fpm = DEMAND;
        made->typeSpecificData.producerData.craftingSpeed_fpm = 10000;
        made->typeSpecificData.producerData.vec_acceptedTagHashes = {1};
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    // The i-th block of the chunks.
    static Int3 blockOf(int64_t i) {
        const int64_t c = i / PER_CHUNK;
        const int64_t inChunk = i % PER_CHUNK;
        return {static_cast<int32_t>(c % CHUNKS_PER_ROW) * 32 + static_cast<int32_t>(inChunk % 32),
                20 + 3 * static_cast<int32_t>(inChunk / PER_LEVEL),
                static_cast<int32_t>(c / CHUNKS_PER_ROW) * 32 + static_cast<int32_t>((inChunk / 32) % 32)};
    }

    static BuildableEntity* place(BuildableObjectTemplate& tmpl, int64_t i) {
        return buildingManager->constructBuildable(blockOf(i), tmpl, 0, 0, Quaternion{}, 0, 0);
    }

    // Every perGrid awake producers on one grid with its generators, which offer together
    // what they draw.
    void joinPoleGrids(int64_t awake, int64_t perGrid, int64_t generatorsPerGrid) {
        BuildableObjectTemplate& burner = *templateManager->umap_buildableObjectTemplates.insertOrAssign([] {
            auto made = std::make_unique<BuildableObjectTemplate>();
            made->id = 9703;
            made->identifier = "bench_burner";
            made->typeCode = BuildableTypeCode::BURNER_GENERATOR;
            made->size = {1, 1, 1};
            made->simulationType = SimulationType::ALWAYS;
            made->hasPoleGridManager = true;
            made->hasFuelManagerSolid = true;
            made->powerRole = POWER_ROLE_ENERGY_PRODUCER;
            made->vec_itemBufferMap = {1, 2};
            return made;
        }());
        burner.typeSpecificData.burnerGeneratorData = {static_cast<uint64_t>(60 * perGrid * DEMAND / generatorsPerGrid),
                                                       QZ_FPM_BASE};
        for (int64_t first = 0; first < awake; first += perGrid) {
            PoleGrid* grid = nullptr;
            for (int64_t g = 0; g < generatorsPerGrid; ++g) {
                const Int3 at = blockOf(first + g);
                auto* generator = static_cast<BurnerGeneratorEntity*>(buildingManager->constructBuildable(
                    {at.x, at.y + 1, at.z}, burner, 0, 0, Quaternion{}, 0, 0));
                generator->fuelManagerSolid.itemBuffer_fuel.addItems(coal, 50, false);
                generators.push_back(generator);
                if (grid == nullptr) {
                    grid = generator->poleGridManager.poleGrid.ptr;
                } else {
                    energySystemManager->mergePoleGrids(grid, generator->poleGridManager.poleGrid.ptr);
                }
            }
            for (int64_t i = first; i < std::min(awake, first + perGrid); ++i) {
                energySystemManager->mergePoleGrids(
                    grid, PoleGridManager::of(producers[static_cast<size_t>(i)]->getPGM())->poleGrid.ptr);
            }
        }
    }

    ItemTemplate* ore = nullptr;
    ItemTemplate* plate = nullptr;
    ItemTemplate* coal = nullptr;
    CraftingRecipe* recipe = nullptr;
    BuildableObjectTemplate* furnace = nullptr;
    BuildableObjectTemplate* idle = nullptr;
    std::vector<ProducerEntity*> producers;
    std::vector<BurnerGeneratorEntity*> generators;
    std::vector<std::unique_ptr<PoweredFloor>> floors;
};
