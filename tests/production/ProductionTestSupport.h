#pragma once
// A fluid world with a local player, its messages and the helpers the production buildings'
// tests share: items, recipes, placing through the building manager and ticking.
#include <memory>
#include <string>
#include <vector>

#include "exports/BuildingManagerExports.h"
#include "foundation/Callbacks.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/EnergySystemManager.h"
#include "power/FuelManagerSolid.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "tests/fluids/FluidTestSupport.h"
#include "tests/support/PoweredFloor.h"

class ProductionWorld : public FluidWorld {
protected:
    static constexpr uint64_t LOCAL_PLAYER = 0x7201;

    void SetUp() override {
        FluidWorld::SetUp();
        characterManager->createCharacter(LOCAL_PLAYER, "player");
        characterManager->setClientCharacter(LOCAL_PLAYER);
        sentMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { sentMessages().push_back(code); };
        // The machines' grid: a floor on top of the row they stand in, settled in full.
        floor = std::make_unique<PoweredFloor>(Int3{0, 21, 2}, Int3{15, 21, 6});
    }
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        floor.reset();
        FluidWorld::TearDown();
    }

    // The machines' grid as if it had settled at the level: no lockstep tick runs here.
    void settleGrid(fpm satisfaction) const {
        floor->system()->energySatisfactionLevel = satisfaction;
        floor->system()->gridState = satisfaction >= QZ_FPM_BASE ? 2 : satisfaction > 0 ? 1 : 0;
    }

    // The grid's group as the game saves it beside a building's record, and restores it
    // before the building's record is loaded again.
    BuildingPartChunkGroupData recordGrid() const { return floor->parts.front()->chunkGroup->toSavegame(); }
    void restoreGrid(const BuildingPartChunkGroupData& record) const {
        BuildingPartChunkGroup& group = *floor->parts.front()->chunkGroup;
        group.permanentEnergyDemand = record.permanentEnergyDemand;
        group.enabledBuildingsArray = record.enabledBuildingsArray;
        group.disabledBuildingsArray = record.disabledBuildingsArray;
    }

    std::unique_ptr<PoweredFloor> floor;

    static std::vector<int32_t>& sentMessages() {
        static std::vector<int32_t> seen;
        return seen;
    }

    static ItemTemplate& stackedItem(uint64_t id, const char* identifier, int32_t stackSize, int32_t runningIdx,
                                     uint32_t flags = 0) {
        ItemTemplate& item = addItem(id, identifier);
        item.stackSize = stackSize;
        item.runningIdx = runningIdx;
        item.flags = flags;
        return item;
    }

    static CraftingRecipe& recipe(uint64_t id, std::vector<ItemAmount> inputs, std::vector<ItemAmount> outputs,
                                  uint64_t duration_ms) {
        auto made = std::make_unique<CraftingRecipe>();
        made->id = id;
        made->identifier = "recipe_" + std::to_string(id);
        made->vec_itemInputs = std::move(inputs);
        made->vec_itemOutputs = std::move(outputs);
        made->vec_outputValues.assign(made->vec_itemOutputs.size(), 10000);
        made->craftingTime = duration_ms;
        made->runningIdx = static_cast<int32_t>(id % 100);
        CraftingRecipe& stored = *made;
        templateManager->registerCraftingRecipe(std::move(made));
        return stored;
    }

    // A sleeping one-block machine of the type code on the floor's grid (its top).
    static BuildableObjectTemplate& poweredTemplate(uint64_t id, const char* identifier, int32_t typeCode,
                                                    fpm demand = 50000) {
        BuildableObjectTemplate& tmpl = machineTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.hasFluidBoxManager = false;
        tmpl.hasEnergyGridManager = true;
        tmpl.energyGridConnectorSide = 2;
        tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        tmpl.sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
        tmpl.powerType = POWER_TYPE_CONSUMER_MANAGER;
        tmpl.energyDemand_kjPerTick_fpm = demand;
        return tmpl;
    }

    template <typename Building>
    static Building& placed(BuildableObjectTemplate& tmpl, Int3 p) {
        const int32_t position[3] = {p.x, p.y, p.z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint64_t id =
            buildingManager_constructBuildableWrapper(position, tmpl.id, 0, 0, rotation, 0, 0, 1, 0, 0);
        auto* building = dynamic_cast<Building*>(buildingManager->getEntityById(id));
        EXPECT_NE(building, nullptr) << tmpl.identifier;
        return *building;
    }

    // One tick as the building manager gives it: the building while it is simulated, then
    // the fuel step of a solid-fuel consumer.
    template <typename Building>
    static void tickOnce(Building& building, uint64_t t) {
        if (building.isInSimulationIterationList == 1) {
            building.tickUpdate(t, nullptr, nullptr);
        }
        if (PowerConsumerInterface* consumer = building.powerConsumerManager.powerConsumer.get();
            consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::FUEL_SOLID) {
            static_cast<FuelManagerSolid*>(consumer)->lockstep_tickUpdate();
        }
    }

    static Character& localPlayer() { return *characterManager->findCharacter(LOCAL_PLAYER); }
    static uint64_t heldByPlayer(const ItemTemplate* item) { return localPlayer().inventory.countItemsOfTemplate(item); }
    static void giveToPlayer(ItemTemplate* item, uint32_t count) {
        localPlayer().inventory._addItemAtAnyPosition(item, count);
        localPlayer().inventory.markModified();
    }
};
