#include "simulation/LockstepTick.h"
#include "foundation/Prefetch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "belts/ConveyorSegment.h"
#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_Item.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/ModularEntityModule.h"
#include "entities/parts/PowerConsumerManager.h"
#include "fluids/BoilerEntity.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "fluids/PipeEntity.h"
#include "fluids/PipeIntakeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PumpEntity.h"
#include "fluids/PumpjackEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/CharacterManager.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/LogisticsSystemManager.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystemManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/SolarPanelEntity.h"
#include "production/AutoProducerEntity.h"
#include "production/BlastFurnaceEntity.h"
#include "production/GreenhouseEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "production/ProducerEntity.h"
#include "production/ResourceConverterEntity.h"
#include "progression/CritterManager.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/ResearchManager.h"
#include "progression/SkyPlatformManager.h"
#include "progression/WorldDecorEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "transport/TrainSystemManager.h"
#include "transport/TransportEntities.h"
#include "world/Chunk.h"
#include "world/ChunkLightInterface.h"
#include "world/ChunkManager.h"
#include "world/ResourceDistributionMap.h"

namespace {

namespace Tag = EntityIdTag;

// --- how a step walks its buildings ---

// Whether the building is of class T itself, by the address of the class record (one per
// class within the library): comparing by name calls strcmp for every building of another
// class. A second record elsewhere would only answer false, which the walks take for a
// building of another class: the virtual call and nothing asked ahead.
template <typename T>
[[gnu::always_inline]] inline bool isOfClass(const BuildableEntityWithLockstepUpdate& entity) {
    return &typeid(entity) == &typeid(T);
}

// A map walk: ascending ids, the next entry looked up after each call, so the call may
// erase its own entry.
template <typename Map, typename Operation>
void walkById(Map& map, Operation&& operation) {
    auto entry = map.begin();
    while (entry != map.end()) {
        const uint64_t id = entry->first;
        operation(id, entry->second);
        entry = map.upper_bound(id);
    }
}

// A building that hashes this tick reads lines beyond its first in the common part of its
// hash (the static hash, the components, the simulation flags): asked for ahead with what
// its tick reads.
[[gnu::always_inline]] inline void askForHashLines(const BuildableEntityWithLockstepUpdate* entity, uint64_t id) {
    if (isSelectedForTickHash(id)) {
        prefetchLine(&entity->staticHash);
        prefetchLine(&entity->ccm);
        prefetchLine(&entity->isInSimulationIterationList);
    }
}

// Each building's tick and hash over its kind's container, through its snapshot or not;
// prefetchTick is called only when the container holds buildings that ask ahead.
template <uint8_t tag, bool snapshot>
void tickAndHashWalk(TickRun& run) {
    SimulationContainer& buildings = run.manager->simulationContainer<tag>();
    constexpr size_t LOOKAHEAD = 8;
    const auto tickOne = [&run](BuildableEntityWithLockstepUpdate& entity,
                                uint64_t id) __attribute__((always_inline)) {
        entity.tickUpdateAndHash(run.tick, &run.runningHash, run.record, id);
    };
    const auto walk = [&](auto&& ahead) {
        if constexpr (snapshot) {
            buildings.walkSnapshotAhead(LOOKAHEAD, ahead, tickOne);
        } else {
            buildings.walkAhead(LOOKAHEAD, ahead, tickOne);
        }
    };
    if (buildings.asksAheadForTick()) {
        walk([](const BuildableEntityWithLockstepUpdate* entity, uint64_t id) __attribute__((always_inline)) {
            entity->prefetchTick();
            askForHashLines(entity, id);
        });
    } else {
        walk([](const BuildableEntityWithLockstepUpdate* entity, uint64_t id)
                 __attribute__((always_inline)) { askForHashLines(entity, id); });
    }
}

template <uint8_t tag>
void tickAndHash(TickRun& run) {
    tickAndHashWalk<tag, false>(run);
}

// The same step for buildings whose tick reaches through their lines: each stage asks for
// what the next reads (SimulationContainer::walkInStages).
template <uint8_t tag, typename... Stages>
void tickAndHashInStages(TickRun& run, size_t lookahead, Stages&&... stages) {
    run.manager->simulationContainer<tag>().walkInStages(
        lookahead,
        [&run](BuildableEntityWithLockstepUpdate& entity) {
            entity.tickUpdateAndHash(run.tick, &run.runningHash, run.record);
        },
        std::forward<Stages>(stages)...);
}

// Thousands of objects apart from each other, each touched once a tick: the ones ahead are
// asked for while one works. For items whose step reads what their lines point to, and what
// that points to: the first line is asked for (stages + 1) x lookahead on, and each stage,
// in turn, is called with the item one lookahead nearer than the one before, the last
// lookahead on; each asks for what the next one reads.
template <typename T, typename Operation, typename... Stages>
void walkAskingInStages(const std::vector<T*>& items, size_t lookahead, Operation&& operation, Stages&&... stages) {
    constexpr size_t STAGES = sizeof...(Stages);
    const size_t count = items.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + (STAGES + 1) * lookahead < count) {
            prefetchLine(items[i + (STAGES + 1) * lookahead]);
        }
        size_t distance = (STAGES + 1) * lookahead;
        (
            [&] {
                distance -= lookahead;
                if (i + distance < count) {
                    stages(*items[i + distance]);
                }
            }(),
            ...);
        operation(*items[i]);
    }
}

// Its one-stage form: the first line 2 x lookahead on, then, through ahead, what the step
// reads (lookahead on).
template <typename T, typename Ahead, typename Operation>
void walkAsking(const std::vector<T*>& items, size_t lookahead, Ahead&& ahead, Operation&& operation) {
    walkAskingInStages(items, lookahead, operation, ahead);
}

// A snapshot walk: buildings that leave or join the container in this step do not change
// this step's walk.
template <uint8_t tag>
void tickAndHashSnapshot(TickRun& run) {
    tickAndHashWalk<tag, true>(run);
}

// The fuel step's burn of one entry of its list: an enabled building's manager burns.
template <typename Fuel, typename Entry>
[[gnu::always_inline]] inline void burnEntry(const Entry& entry) {
    if (entry.entity != nullptr && entry.entity->isEnabled == 1 && entry.manager != nullptr) {
        Fuel::of(entry.manager)->lockstep_tickUpdate();
    }
}

// Between the producers' step and the fuel step, only the fluid IO step reaches a producer's
// consumer: through an IO box that scales its transfers by the producer's satisfaction.
// Nothing else in between changes its fuel, demand or enabled flag, and its burn touches
// only itself and its loaders' sleep (their step is over). A producer of a template without
// such a box so burns in its own visit, its lines still at hand, as the fuel step would have
// later.
bool burnsInItsVisit(const BuildableObjectTemplate& tmpl) {
    for (const IOFluidBoxTemplate& box : tmpl.vec_ioFluidBoxes) {
        if (box.usesSpeedModifier == 1) {
            return false;
        }
    }
    return true;
}

// The building as the machine class its step asks ahead for, or null for another class
// filed under the kind's tag.
template <typename Machine>
[[gnu::always_inline]] inline const Machine* asMachine(const BuildableEntityWithLockstepUpdate* entity) {
    return isOfClass<Machine>(*entity) ? static_cast<const Machine*>(entity) : nullptr;
}

// A crafting machine's tick reads its own lines and, through its consumer manager, its
// consumer: the walk asks for its lines a stage before its consumer's, the one found
// through what the stage before asked for. While the container holds machines of that
// class alone, their first lines are neither asked for nor read, unless afterTick reads
// them (readsFirstLine); else only those of the class are asked for (others may be filed
// under its tag). A snapshot walk reaches the buildings it started with, those that left
// included, so the answer at its start holds for all of them; any other walk reaches
// members alone and asks at each building (a tick may change it). afterTick is called with
// each building of the class, with its id, after its tick and hash.
template <typename Machine, bool snapshot, bool readsFirstLine = false, typename AfterTick>
[[gnu::always_inline]] inline void walkCraftingMachines(TickRun& run, AfterTick&& afterTick) {
    constexpr size_t MACHINE_STAGE = 8;
    SimulationContainer& buildings = run.manager->simulationContainer<Machine::TYPE_TAG>();
    const bool soleAtStart = buildings.holdsOnly(typeid(Machine));
    const auto sole = [&]() __attribute__((always_inline)) {
        if constexpr (snapshot) {
            return soleAtStart;
        } else {
            return buildings.holdsOnly(typeid(Machine));
        }
    };
    const auto machineOf = [&sole](const BuildableEntityWithLockstepUpdate* entity)
                               __attribute__((always_inline)) -> const Machine* {
                                   return sole() ? static_cast<const Machine*>(entity) : asMachine<Machine>(entity);
                               };
    const auto tickOne = [&run, &machineOf, &afterTick](BuildableEntityWithLockstepUpdate& entity, uint64_t id)
                             __attribute__((always_inline)) {
                                 if (machineOf(&entity) != nullptr) {
                                     auto& machine = static_cast<Machine&>(entity);
                                     machine.template tickUpdateAndHash<Machine>(run.tick, &run.runningHash,
                                                                                 run.record, id);
                                     afterTick(machine, id);
                                 } else {
                                     entity.tickUpdateAndHash(run.tick, &run.runningHash, run.record, id);
                                 }
                             };
    const auto ownLines = [&machineOf](const BuildableEntityWithLockstepUpdate* entity, uint64_t id)
                              __attribute__((always_inline)) {
                                  if (const Machine* machine = machineOf(entity)) {
                                      machine->prefetchOwnTickLines();
                                  }
                                  askForHashLines(entity, id);
                              };
    const auto consumerLine = [&machineOf](const BuildableEntityWithLockstepUpdate* entity)
                                  __attribute__((always_inline)) {
                                      if (const Machine* machine = machineOf(entity)) {
                                          machine->prefetchConsumerLine();
                                      }
                                  };
    const bool firstLines = readsFirstLine || !soleAtStart;
    if constexpr (snapshot) {
        if (firstLines) {
            buildings.walkSnapshotInStages(MACHINE_STAGE, tickOne, ownLines, consumerLine);
        } else {
            buildings.walkSnapshotInStagesPast(MACHINE_STAGE, tickOne, ownLines, consumerLine);
        }
    } else if (firstLines) {
        buildings.walkInStages(MACHINE_STAGE, tickOne, ownLines, consumerLine);
    } else {
        buildings.walkInStagesPast(MACHINE_STAGE, tickOne, ownLines, consumerLine);
    }
}

// Each crafting machine's tick and hash.
template <typename Machine, bool snapshot>
void craftingMachines(TickRun& run) {
    walkCraftingMachines<Machine, snapshot>(run, [](Machine&, uint64_t) {});
}

// Each producer's tick and hash; its solid fuel burns right after them when
// burnsInItsVisit allows and enough producers are awake.
void producers(TickRun& run) {
    SimulationContainer& buildings = run.manager->simulationContainer<Tag::PRODUCER>();
    FuelManagerList<SolidFuelConsumer>& fuel = run.manager->fuelManagersSolid;
    fuel.forgetBurntAhead();
    // Burning in the visit saves the fuel step's second read of the building's and its
    // manager's lines, which pays once the producers' lines no longer stay in the cache
    // from one step to the next; below that, or while few of them burn fuel, the visit's
    // bookkeeping costs more than it saves.
    if (buildings.size() < PRODUCERS_BURN_IN_VISIT_FROM || fuel.size() < PRODUCERS_BURN_IN_VISIT_FROM) {
        craftingMachines<ProducerEntity, true>(run);
        return;
    }
    // The walk goes in ascending ids, as the fuel list does. Templates do not change
    // during a tick: the last one's answer is kept for the walk. The template and the
    // burn's enabled flag lie on the first line.
    size_t fuelCursor = 0;
    const BuildableObjectTemplate* lastTemplate = nullptr;
    bool lastBurns = false;
    const auto burn = [&](ProducerEntity& producer, uint64_t id) __attribute__((always_inline)) {
        if (producer.buildableObjectTemplate != lastTemplate) {
            lastTemplate = producer.buildableObjectTemplate;
            lastBurns = burnsInItsVisit(*lastTemplate);
        }
        if (lastBurns) {
            if (const auto* entry = fuel.liveEntryFrom(fuelCursor, id)) {
                burnEntry<FuelManagerSolid>(*entry);
                fuel.markBurntAhead(fuelCursor);
            }
        }
    };
    walkCraftingMachines<ProducerEntity, true, true>(run, burn);
}

template <uint8_t tag>
void energyProducers(TickRun& run) {
    run.manager->simulationContainer<tag>().walk([&](BuildableEntityWithLockstepUpdate& entity) {
        entity.energyProducerTickAndHash(run.tick, &run.runningHash, run.record);
    });
}

template <uint8_t tag>
void postProcess(TickRun& run) {
    run.manager->simulationContainer<tag>().walk([&](BuildableEntityWithLockstepUpdate& entity) {
        entity.postProcessAndHash(run.tick, &run.runningHash, run.record);
    });
}

// The panels' steps read the entity's first line and their tick line, apart from it: both
// are asked for ahead.
template <void (BuildableEntityWithLockstepUpdate::*step)(uint64_t, uint64_t*, LockstepHashData*)>
void solarPanelStep(TickRun& run) {
    run.manager->simulationContainer<Tag::SOLAR_PANEL>().walkAhead(
        SolarPanelEntity::TICK_LOOKAHEAD,
        [](const BuildableEntityWithLockstepUpdate* entity) {
            prefetchLine(entity);
            static_cast<const SolarPanelEntity*>(entity)->prefetchTickLine();
        },
        [&](BuildableEntityWithLockstepUpdate& entity) { (entity.*step)(run.tick, &run.runningHash, run.record); });
}

// The lines from start over bytes, at most MAX_LINES of them, asked for.
void prefetchLinesFrom(const void* start, size_t bytes) {
    constexpr size_t LINE_BYTES = 64;
    constexpr size_t MAX_LINES = 8;
    const auto* line = static_cast<const char*>(start);
    for (size_t at = 0; at < bytes && at < MAX_LINES * LINE_BYTES; at += LINE_BYTES) {
        prefetchLine(line + at);
    }
}

// A fluid machine's tick reads its own lines, its fluid-box manager and that manager's
// boxes, each found through the one before and all apart from the next machine's: the walk
// asks for each a stage ahead of the one that reads it. Of its own lines it reads the
// building's first fields and those from the fluid-box handle on (the machine's own come
// after it); the placement between, some lines of it, stays where it is: at 100,000
// machines the lines asked for in vain take the place of those the tick waits for.
template <typename Machine>
void fluidMachineStep(TickRun& run) {
    constexpr size_t FLUID_MACHINE_STAGE = 8;
    tickAndHashInStages<Machine::TYPE_TAG>(
        run, FLUID_MACHINE_STAGE,
        [](const BuildableEntityWithLockstepUpdate* entity) {
            prefetchLinesBetween(entity, &entity->isMissingFoundation + 1);
            prefetchLinesBetween(&entity->fbm, reinterpret_cast<const char*>(entity) + sizeof(Machine));
        },
        [](const BuildableEntityWithLockstepUpdate* entity) {
            entity->prefetchTick();
            prefetchLine(entity->fbm.get());
        },
        [](const BuildableEntityWithLockstepUpdate* entity) {
            if (const FluidBoxManager* boxes = entity->fbm.get()) {
                prefetchLinesFrom(boxes->vec_fluidBoxes.data(), boxes->vec_fluidBoxes.size() * sizeof(FluidBox));
                prefetchLinesFrom(boxes->vec_ioFluidBoxes.data(),
                                  boxes->vec_ioFluidBoxes.size() * sizeof(IOFluidBox));
            }
        });
}

// A modular machine's tick reads its own lines, among them the points of its modules (held
// in the machine), and what the first point of each list holds (an IO box's filter and
// content, a belt input's piece): found through the machine's lines and apart from the next
// machine's, so the walk asks for them a stage after those lines. Points past a list's
// first are left to the tick: most machines have one of each.
template <typename Machine>
[[gnu::always_inline]] inline void askForModularMachineLines(const Machine& machine) {
    prefetchLinesBetween(&machine, &machine.isMissingFoundation + 1);
    prefetchLinesBetween(&machine.map_conveyorModuleInputs, &machine.pcmModule + 1);
    // The machine's own members, after the modular base's (the rest of whose lines its
    // tick leaves alone).
    const auto* own = reinterpret_cast<const char*>(&machine);
    prefetchLinesBetween(own + sizeof(ModularEntityBase), own + sizeof(Machine));
}

[[gnu::always_inline]] inline void askForFirstPointContents(const ModularEntityBase& machine) {
    if (!machine.map_conveyorModuleInputs.empty()) {
        prefetchLine(&static_cast<const ConveyorConnectionData*>(machine.map_conveyorModuleInputs.begin()->second)
                          ->relatedBeltLI);
    }
    for (const auto* points : {&machine.map_pipeModuleInputs, &machine.map_pipeModuleOutputs}) {
        if (!points->empty()) {
            const auto* box = static_cast<const IOFluidBox*>(points->begin()->second);
            prefetchLinesBetween(&box->filter, &box->content_l + 1);
        }
    }
}

// A power module's chain, a stage each: the module's lines, its consumer manager, its
// consumer (whose line holds the links to its grid).
[[gnu::always_inline]] inline void askForPowerModule(const ModularEntityBase& machine) {
    if (const ModularEntityModule* module = machine.pcmModule) {
        prefetchLine(module);
        prefetchLine(&module->powerConsumerManager);
    }
}

[[gnu::always_inline]] inline void askForPowerManager(const ModularEntityBase& machine) {
    if (const ModularEntityModule* module = machine.pcmModule) {
        prefetchLine(module->powerConsumerManager.get());
    }
}

[[gnu::always_inline]] inline void askForPowerConsumer(const ModularEntityBase& machine) {
    if (const ModularEntityModule* module = machine.pcmModule) {
        if (const auto* manager = static_cast<const PowerConsumerManager*>(module->powerConsumerManager.get())) {
            prefetchLine(manager->powerConsumer.get());
        }
    }
}

// The step of one kind of modular machine; a powered one's tick also draws through its
// power module, whose chain goes a stage further.
template <typename Machine, bool snapshot, bool powered>
void modularMachineStep(TickRun& run) {
    constexpr size_t MODULAR_MACHINE_STAGE = 6;
    SimulationContainer& buildings = run.manager->simulationContainer<Machine::TYPE_TAG>();
    const auto tickOne = [&run](BuildableEntityWithLockstepUpdate& entity, uint64_t id) __attribute__((always_inline)) {
        entity.tickUpdateAndHash(run.tick, &run.runningHash, run.record, id);
    };
    const auto lines = [](const BuildableEntityWithLockstepUpdate* entity, uint64_t id) __attribute__((always_inline)) {
        if (const Machine* machine = asMachine<Machine>(entity)) {
            askForModularMachineLines(*machine);
        }
        askForHashLines(entity, id);
    };
    const auto contents = [](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
        if (const Machine* machine = asMachine<Machine>(entity)) {
            askForFirstPointContents(*machine);
            if constexpr (powered) {
                askForPowerModule(*machine);
            }
        }
    };
    const auto walk = [&](auto&&... stages) __attribute__((always_inline)) {
        if constexpr (snapshot) {
            buildings.walkSnapshotInStages(MODULAR_MACHINE_STAGE, tickOne, stages...);
        } else {
            buildings.walkInStages(MODULAR_MACHINE_STAGE, tickOne, stages...);
        }
    };
    if constexpr (powered) {
        walk(
            lines, contents,
            [](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
                if (const Machine* machine = asMachine<Machine>(entity)) {
                    askForPowerManager(*machine);
                }
            },
            [](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
                if (const Machine* machine = asMachine<Machine>(entity)) {
                    askForPowerConsumer(*machine);
                }
            });
    } else {
        walk(lines, contents);
    }
}

// An ore-vein miner's tick reads its own lines and, through them, its consumer and the
// minecarts its two lines move: the walk asks for its lines a stage before those.
void oreVeinMiners(TickRun& run) {
    constexpr size_t ORE_VEIN_MINER_STAGE = 8;
    tickAndHashInStages<Tag::ORE_VEIN_MINER>(
        run, ORE_VEIN_MINER_STAGE,
        [](const BuildableEntityWithLockstepUpdate* entity, uint64_t id) __attribute__((always_inline)) {
            if (const auto* miner = asMachine<OreVeinMinerEntity>(entity)) {
                miner->prefetchOwnTickLines();
            }
            askForHashLines(entity, id);
        },
        [](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
            if (const auto* miner = asMachine<OreVeinMinerEntity>(entity)) {
                miner->prefetchConsumerAndMinecarts();
            }
        });
}

// A drone port's tick works through its drones, each an object of its own, found through
// the port's list: the walk asks for the list a stage before the drones.
void transportDronePorts(TickRun& run) {
    constexpr size_t DRONE_PORT_STAGE = 4;
    tickAndHashInStages<Tag::TRANSPORT_DRONE_PORT>(
        run, DRONE_PORT_STAGE, [](const BuildableEntityWithLockstepUpdate* entity) { entity->prefetchTick(); },
        [](const BuildableEntityWithLockstepUpdate* entity) { entity->prefetchTickTargets(); });
}

// What the fluid passes read of the registered managers, in owner-id order: a row per
// manager and, apart, every box in row order, so that a field of pipes costs the flow and
// move passes their boxes alone, and the IO boxes whose step can do anything (those with
// connection slots, or whose rate asks their owner), so that machines without a pipe
// point cost the IO pass nothing. A manager itself is read only on the ticks it hashes,
// listed by row. Rebuilt whenever the building manager's list of managers is (a manager's
// boxes made anew rebuild it too).
struct FluidPassRow {
    FluidBoxManager* manager = nullptr;
    // One past the row's last box in the plan's boxes, and in its IO boxes.
    size_t boxesEnd = 0;
    size_t ioBoxesEnd = 0;
    uint64_t ownerId = 0;
};

// The hash groups an owner id falls in under the usual selection (one owner in sixteen).
constexpr uint64_t FLUID_HASH_GROUP_MASK = 15;

struct FluidPassPlan {
    uint64_t version = 0;
    std::vector<FluidPassRow> rows;
    std::vector<FluidBox*> boxes;
    std::vector<IOFluidBox*> ioBoxes;
    std::array<std::vector<size_t>, FLUID_HASH_GROUP_MASK + 1> rowsByHashGroup;
    // The rows hashing this tick, when the selection is not one of the groups.
    std::vector<size_t> selectedScratch;

    // The rows selected for the tick's hash, in order.
    std::span<const size_t> selectedRows() {
        if ((tickHashValue & ~tickHashMask) != 0) {
            return {};
        }
        if (tickHashMask == FLUID_HASH_GROUP_MASK) {
            return rowsByHashGroup[tickHashValue];
        }
        selectedScratch.clear();
        for (size_t r = 0; r < rows.size(); ++r) {
            if (isSelectedForTickHash(rows[r].ownerId)) {
                selectedScratch.push_back(r);
            }
        }
        return selectedScratch;
    }
};

FluidPassPlan& fluidPassPlanOf(BuildingManager& buildings) {
    static FluidPassPlan kept;
    const std::vector<BuildableEntityComponent*>& managers = buildings.fluidBoxManagersInIdOrder();
    if (kept.version != buildings.fluidBoxManagerOrderVersion()) {
        kept.rows.clear();
        kept.boxes.clear();
        kept.ioBoxes.clear();
        for (std::vector<size_t>& group : kept.rowsByHashGroup) {
            group.clear();
        }
        kept.rows.reserve(managers.size());
        for (BuildableEntityComponent* component : managers) {
            auto& manager = static_cast<FluidBoxManager&>(*component);
            const size_t row = kept.rows.size();
            for (FluidBox& box : manager.vec_fluidBoxes) {
                kept.boxes.push_back(&box);
            }
            for (IOFluidBox& box : manager.vec_ioFluidBoxes) {
                if (!box.vec_connections.empty() || box.usesSpeedModifier) {
                    kept.ioBoxes.push_back(&box);
                }
            }
            kept.rows.push_back({&manager, kept.boxes.size(), kept.ioBoxes.size(), manager.ownerId});
            kept.rowsByHashGroup[manager.ownerId & FLUID_HASH_GROUP_MASK].push_back(row);
        }
        kept.version = buildings.fluidBoxManagerOrderVersion();
    }
    return kept;
}

// A pass over the plan's boxes (or IO boxes), whose rows' ends endOf names, in row order;
// a row selected for the tick's hash hashes right after its own boxes' steps.
template <typename Box, typename Steps, typename Hash>
void stepBoxesByRow(FluidPassPlan& plan, const std::vector<Box*>& boxes, size_t FluidPassRow::*endOf, Steps steps,
                    Hash hash) {
    size_t stepped = 0;
    for (const size_t row : plan.selectedRows()) {
        const size_t end = plan.rows[row].*endOf;
        steps(std::span(boxes).subspan(stepped, end - stepped));
        stepped = end;
        hash(*plan.rows[row].manager);
    }
    steps(std::span(boxes).subspan(stepped));
}

// --- the building manager's steps that are more than a walk ---

void resetDroneMinerPathfinding(TickRun& run) {
    run.manager->droneMiner_pathfindingCallsPerFrame = 0;
}

void foldBuildingPartCount(TickRun& run) {
    const auto count = static_cast<int32_t>(run.manager->map_buildingParts.size());
    run.runningHash = hashFold(run.runningHash, static_cast<uint64_t>(static_cast<int64_t>(count)));
}

void mergeConveyorSegments(TickRun&) {
    ConveyorSegmentGraph& graph = *conveyorSegmentGraph;
    auto& list_conveyorSegments_markedForMerge = graph.list_conveyorSegments_markedForMerge;
    auto& map_conveyorSegments_markedForMerge = graph.map_conveyorSegments_markedForMerge;
    quor_assert(list_conveyorSegments_markedForMerge.size() == map_conveyorSegments_markedForMerge.size());
    const int32_t merges = std::min(graph.numberOfSegmentsToMergePerTick,
                                    static_cast<int32_t>(list_conveyorSegments_markedForMerge.size()));
    for (int32_t i = 0; i < merges; ++i) {
        ConveyorSegment* segment = graph.takeMergeQueueFront();
        // The merge may queue segments again, this one included.
        segment->isMarkedForMerge = false;
        graph.mergeConveyorSegment(segment);
    }
}

// A loader's side of a belt or a building and its owner pointer, which the side's final
// class keeps right after the interface (one past it may lie on the next line).
template <typename Side>
void prefetchSideAndOwner(const Side* side) {
    prefetchLine(side);
    prefetchLine(reinterpret_cast<const char*>(side) + sizeof(Side));
}

// A loader's tick reads its own line and its grid's satisfaction through the links its
// consumer keeps there; it reaches through to its belt and its building, the belt on to
// its segment and the segment to its piece and item nodes, and the building on to its
// items, only when it may move an item this tick. The walk asks for each a stage ahead of
// the one that reads it.
template <bool sole>
void walkLoaders(TickRun& run, SimulationContainer& buildings) {
    constexpr size_t LOADER_STAGE = 8;
    const auto loaderOf = [](const BuildableEntityWithLockstepUpdate* entity)
                              __attribute__((always_inline)) -> const LoaderEntity* {
                                  return sole ? static_cast<const LoaderEntity*>(entity) : asMachine<LoaderEntity>(entity);
                              };
    const auto mayMove = [&loaderOf](const BuildableEntityWithLockstepUpdate* entity)
                             __attribute__((always_inline)) -> const LoaderEntity* {
                                 const LoaderEntity* loader = loaderOf(entity);
                                 return loader != nullptr && loader->tickProgress <= QZ_FPM_BASE ? loader : nullptr;
                             };
    const auto tickOne = [&run](BuildableEntityWithLockstepUpdate& entity, uint64_t id) __attribute__((always_inline)) {
        if constexpr (sole) {
            static_cast<LoaderEntity&>(entity).tickUpdateAndHash<LoaderEntity>(run.tick, &run.runningHash, run.record,
                                                                               id);
        } else {
            entity.tickUpdateAndHash(run.tick, &run.runningHash, run.record, id);
        }
    };
    const auto ownLines = [&loaderOf](const BuildableEntityWithLockstepUpdate* entity, uint64_t id)
                              __attribute__((always_inline)) {
                                  if constexpr (sole) {
                                      prefetchLine(entity);
                                  }
                                  if (const LoaderEntity* loader = loaderOf(entity)) {
                                      prefetchLine(&loader->tickProgress);
                                  }
                                  askForHashLines(entity, id);
                              };
    const auto sides = [&mayMove](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
        if (const LoaderEntity* loader = mayMove(entity)) {
            prefetchSideAndOwner(loader->relatedBelt);
            prefetchSideAndOwner(loader->relatedBuilding.ptr);
            prefetchLine(&loader->lastItemMovedTickId);
        }
    };
    const auto owners = [&mayMove](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
        if (const LoaderEntity* loader = mayMove(entity)) {
            if (loader->relatedBuilding.ptr != nullptr) {
                loader->relatedBuilding.ptr->loader_prefetchMove();
            }
            if (loader->relatedBelt != nullptr) {
                loader->relatedBelt->loader_prefetchMove();
            }
        }
    };
    const auto segment = [&mayMove](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
        if (const LoaderEntity* loader = mayMove(entity); loader != nullptr && loader->relatedBelt != nullptr) {
            loader->relatedBelt->loader_prefetchSegment();
        }
    };
    const auto nodes = [&mayMove](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
        if (const LoaderEntity* loader = mayMove(entity); loader != nullptr && loader->relatedBelt != nullptr) {
            loader->relatedBelt->loader_prefetchSegmentNodes();
        }
    };
    if constexpr (sole) {
        buildings.walkSnapshotInStagesPast(LOADER_STAGE, tickOne, ownLines, sides, owners, segment, nodes);
    } else {
        buildings.walkSnapshotInStages(LOADER_STAGE, tickOne, ownLines, sides, owners, segment, nodes);
    }
}

// While the container holds loaders alone, the walk neither reads their first lines ahead
// nor calls through them: the first stage asks for them from the address.
void loaders(TickRun& run) {
    SimulationContainer* buildings = nullptr;
    bool sole = false;
    {
        NATIVE_PROFILE_SCOPE("get_temp_vec");
        buildings = &run.manager->simulationContainer<Tag::LOADER>();
        sole = buildings->holdsOnly(typeid(LoaderEntity));
    }
    if (sole) {
        walkLoaders<true>(run, *buildings);
    } else {
        walkLoaders<false>(run, *buildings);
    }
}

void rebuildIterationArray(TickRun&) {
    if (conveyorSegmentGraph->conveyorSystemIterationArray.rebuildFlag != 0) {
        conveyorSegmentGraph->rebuildConveyorSystemIterationArray();
    }
    if (assemblyLineSystem->assemblyLineSystemIterationArray.rebuildFlag != 0) {
        assemblyLineSystem->rebuildAssemblyLineSystemIterationArray();
    }
}

void advanceBeltSegments(TickRun&) {
    conveyorSegmentGraph->conveyorSystemIterationArray.advanceAll();
}

void advanceAssemblyLineSegments(TickRun&) {
    assemblyLineSystem->advanceAssemblyLineSegments();
}

// The animations of items taken into hoppers, in the id order of their buildings; they
// change nothing else.
void advanceFakeObjects(TickRun& run) {
    for (const auto& [id, container] : run.manager->map_fakeObjectRenderingContainers) {
        container->advance();
    }
}

// The buildings' belt output queues, in connection id order; no queue registers or leaves
// while they move.
void modularBeltQueues(TickRun& run) {
    walkAsking(
        run.manager->modularConveyorBeltQueuesInIdOrder(), 4,
        [](const ModularConveyorBeltQueue& next) { next.prefetchBeltQueue(); },
        [](ModularConveyorBeltQueue& queue) { queue.advanceBeltQueue(); });
}

void trains(TickRun& run) {
    trainSystemManager->lockstep_tickUpdate();
    tickAndHash<Tag::TRAIN_LOADING_STATION>(run);
}

// Every step that moves what the worker draws comes before it starts.
void startItemRendering(TickRun& run) {
    run.itemRenderingStarted = characterManager != nullptr && characterManager->clientCharacter != nullptr;
    if (run.itemRenderingStarted) {
        run.manager->startItemRenderingPass(run.tick);
    }
}

void droneMiners(TickRun& run) {
    run.manager->simulationContainer<Tag::DRONE_MINER>().walk([&](BuildableEntityWithLockstepUpdate& miner) {
        miner.tickUpdateAndHash(run.tick, &run.runningHash, run.record);
        miner.hashData_addSimulationListFlag(run.record);
        miner.hashData_addSleepFlags(run.record);
        miner.hashData_addEGM(run.record);
        miner.hashData_addLoaderInterface(run.record);
    });
}

// A balancer reads its own lines, its inputs' belts, the front item of an input that gives
// one and the item behind it, and the belt and back item of an output it drops onto, each
// found through the one before and all apart in memory: the walk asks for each a stage
// ahead of the one that needs it, and only for what the tick will read (most ticks move no
// item). The right output's side lies on a line of its own, read only when the balancer
// holds an item for it: it is asked for once the held item is in, its belt and back item
// a stage later each. Balancers never join or leave their container in their own step.
// While it holds balancers alone, their own tick is called without reading their first
// line, which that tick does not use. The stages are always inlined into the walk's loop.
[[gnu::always_inline]] inline const ConveyorBalancerEntity& asBalancer(const BuildableEntityWithLockstepUpdate* entity) {
    return static_cast<const ConveyorBalancerEntity&>(*entity);
}

// The right output, when the balancer holds an item for it.
[[gnu::always_inline]] inline const BeltLineTemplate* rightDrop(const ConveyorBalancerEntity& balancer) {
    return balancer.itemBuffer_right != nullptr ? &balancer.beltLineTemplate_outRight : nullptr;
}

// The left output when it drops an item this tick, and the inputs; their sides are asked
// for with the balancer's first lines.
struct BalancerSides {
    const BeltLineTemplate* leftDrop;
    std::array<const BeltLineTemplate*, 2> inputs;
};

[[gnu::always_inline]] inline BalancerSides balancerSides(const ConveyorBalancerEntity& balancer) {
    return {balancer.itemBuffer_left != nullptr ? &balancer.beltLineTemplate_outLeft : nullptr,
            {&balancer.beltLineTemplate_inLeft, &balancer.beltLineTemplate_inRight}};
}

[[gnu::always_inline]] inline void prefetchBeltOf(const BeltLineTemplate* side) {
    if (side != nullptr && side->relatedSegment != nullptr) {
        prefetchLine(&side->relatedSegment->beltLine);
    }
}

// An output takes the item at its back.
[[gnu::always_inline]] inline void prefetchBackItem(const BeltLineTemplate* output) {
    if (output != nullptr && output->relatedSegment != nullptr) {
        if (const ConveyorItemNode* back = output->relatedSegment->beltLine.cll_itemNodes.tail) {
            back->prefetchTickFields();
        }
    }
}

// From the balancer's address alone: its priorities and held items with the left output's
// segment, and the inputs' segments and speeds.
[[gnu::always_inline]] inline void prefetchBalancerLines(const ConveyorBalancerEntity& balancer) {
    prefetchLine(&balancer.inputPriority);
    prefetchLine(&balancer.itemBuffer_right);
    prefetchLine(&balancer.beltLineTemplate_outLeft.relatedSegment);
    for (const BeltLineTemplate* side : {&balancer.beltLineTemplate_inLeft, &balancer.beltLineTemplate_inRight}) {
        prefetchLine(&side->relatedSegment);
        prefetchLine(&side->conveyorSpeed_slotsPerTick);
    }
}

[[gnu::always_inline]] inline void prefetchBalancerBelts(const ConveyorBalancerEntity& balancer) {
    if (const BeltLineTemplate* right = rightDrop(balancer)) {
        prefetchLine(&right->relatedSegment);
    }
    const BalancerSides sides = balancerSides(balancer);
    prefetchBeltOf(sides.leftDrop);
    for (const BeltLineTemplate* input : sides.inputs) {
        prefetchBeltOf(input);
    }
}

// Each input gives its front one.
[[gnu::always_inline]] inline void prefetchBalancerBeltEnds(const ConveyorBalancerEntity& balancer) {
    prefetchBeltOf(rightDrop(balancer));
    const BalancerSides sides = balancerSides(balancer);
    prefetchBackItem(sides.leftDrop);
    for (const BeltLineTemplate* input : sides.inputs) {
        if (ConveyorBalancerEntity::inputGivesItem(*input)) {
            input->relatedSegment->beltLine.cll_itemNodes.head->prefetchTickFields();
        }
    }
}

// An input's front item, once taken, leaves the item behind it in front.
[[gnu::always_inline]] inline void prefetchBalancerInputSeconds(const ConveyorBalancerEntity& balancer) {
    prefetchBackItem(rightDrop(balancer));
    for (const BeltLineTemplate* input : balancerSides(balancer).inputs) {
        if (ConveyorBalancerEntity::inputGivesItem(*input)) {
            if (const ConveyorItemNode* second = input->relatedSegment->beltLine.cll_itemNodes.head->links.next) {
                second->prefetchTickFields();
            }
        }
    }
}

void conveyorBalancers(TickRun& run) {
    SimulationContainer& balancers = run.manager->simulationContainer<Tag::CONVEYOR_BALANCER>();
    if (!balancers.holdsOnly(typeid(ConveyorBalancerEntity))) {
        tickAndHashSnapshot<Tag::CONVEYOR_BALANCER>(run);
        return;
    }
    constexpr size_t STAGE = 4;
    balancers.walkSnapshotInStagesPast(
        STAGE,
        [&run](BuildableEntityWithLockstepUpdate& balancer, uint64_t id) __attribute__((always_inline)) {
            balancer.tickUpdateAndHash<ConveyorBalancerEntity>(run.tick, &run.runningHash, run.record, id);
        },
        [](const BuildableEntityWithLockstepUpdate* balancer, uint64_t id) __attribute__((always_inline)) {
            prefetchBalancerLines(asBalancer(balancer));
            askForHashLines(balancer, id);
        },
        [](const BuildableEntityWithLockstepUpdate* balancer)
            __attribute__((always_inline)) { prefetchBalancerBelts(asBalancer(balancer)); },
        [](const BuildableEntityWithLockstepUpdate* balancer)
            __attribute__((always_inline)) { prefetchBalancerBeltEnds(asBalancer(balancer)); },
        [](const BuildableEntityWithLockstepUpdate* balancer)
            __attribute__((always_inline)) { prefetchBalancerInputSeconds(asBalancer(balancer)); });
}

// The assembly-line stations reach through their piece's segment to its entry and to the
// item node at the end they work on (a producer on through its output's last item to the
// item's newest part), each found through the one before and all apart in memory: the walk
// asks for each a stage ahead of the one that needs it. Start stations add behind their
// rail's last item, end consumers take its front one. A start or end station asks for its
// own lines by field, a start station for its power consumer only while it charges.
// A producer's own lines: what its tick and its hash read, and the two lines its walk's next
// stage reads (its segment's pointer) and its tick reads first.
[[gnu::always_inline]] inline void askForStationLines(const BuildableEntityWithLockstepUpdate* entity, uint64_t id,
                                                      const void* segmentField, const void* stateField) {
    entity->prefetchTick();
    askForHashLines(entity, id);
    prefetchLine(segmentField);
    prefetchLine(stateField);
}

template <uint8_t tag, typename Station, bool front>
void assemblyLineStations(TickRun& run) {
    const auto segmentOf = [](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
        return static_cast<const Station&>(*entity).railLineTemplate.relatedSegment;
    };
    tickAndHashInStages<tag>(
        run, 4,
        [](const BuildableEntityWithLockstepUpdate* entity, uint64_t id) __attribute__((always_inline)) {
            static_cast<const Station&>(*entity).prefetchOwnTickLines();
            askForHashLines(entity, id);
        },
        [segmentOf](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
            if (const AL_Segment* segment = segmentOf(entity)) {
                segment->prefetchForStation();
            }
            if constexpr (std::is_same_v<Station, AL_StartEntity>) {
                static_cast<const AL_StartEntity&>(*entity).prefetchChargingConsumer();
            }
        },
        [segmentOf](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
            if (const AL_Segment* segment = segmentOf(entity)) {
                segment->prefetchStationEnd(front);
            }
        });
}

void assemblyLineProducers(TickRun& run) {
    const auto outputOf = [](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
        return static_cast<const AL_ProducerEntity&>(*entity).railLineTemplate_output.relatedSegment;
    };
    const auto lastNodeOf = [outputOf](const BuildableEntityWithLockstepUpdate* entity)
                                __attribute__((always_inline)) -> const AL_ItemData* {
        const AL_Segment* output = outputOf(entity);
        return output != nullptr ? output->railLine.cll_itemNodes.tail : nullptr;
    };
    tickAndHashInStages<Tag::AL_PRODUCER>(
        run, 4,
        [](const BuildableEntityWithLockstepUpdate* entity, uint64_t id) __attribute__((always_inline)) {
            const auto& producer = static_cast<const AL_ProducerEntity&>(*entity);
            askForStationLines(entity, id, &producer.railLineTemplate_output.relatedSegment, &producer.actionTemplate);
        },
        [outputOf](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
            if (const AL_Segment* output = outputOf(entity)) {
                prefetchLine(output);
            }
        },
        [lastNodeOf](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
            if (const AL_ItemData* last = lastNodeOf(entity)) {
                prefetchLine(last);
            }
        },
        [lastNodeOf](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
            if (const AL_ItemData* last = lastNodeOf(entity); last != nullptr && last->alItem != nullptr) {
                prefetchLine(last->alItem);
            }
        },
        [lastNodeOf](const BuildableEntityWithLockstepUpdate* entity) __attribute__((always_inline)) {
            if (const AL_ItemData* last = lastNodeOf(entity); last != nullptr && last->alItem != nullptr) {
                last->alItem->prefetchNewestPart();
            }
        });
}

// Each pass does what the manager's tickUpdate_ method of its name does, manager by manager
// in owner-id order; the steps that would do nothing are left out. A selected manager
// hashes in the IO pass after the IO steps of its own row and the rows before it, and
// before those of the rows after it, as it did when each manager stepped and hashed in turn.
void fluidBoxIo(TickRun& run) {
    FluidPassPlan& plan = fluidPassPlanOf(*run.manager);
    stepBoxesByRow(plan, plan.ioBoxes, &FluidPassRow::ioBoxesEnd, &IOFluidBox::tickUpdates,
                   [&run](FluidBoxManager& manager) { run.runningHash += manager.calculateHash(); });
}

// A flow step writes its own box alone, and a manager's hash reads its own boxes and IO
// boxes: hashing a manager right after its own flow steps, while its boxes are at hand,
// gives what hashing after each manager's steps does.
void fluidBoxFlow(TickRun& run) {
    FluidPassPlan& plan = fluidPassPlanOf(*run.manager);
    stepBoxesByRow(plan, plan.boxes, &FluidPassRow::boxesEnd, &FluidBox::flowSimSteps,
                   [&run](FluidBoxManager& manager) { manager.addFlowSimHash(&run.runningHash, run.record); });
}

// A move writes the boxes it links: a manager hashes right after its own moves.
void fluidBoxFlowPostProcess(TickRun& run) {
    FluidPassPlan& plan = fluidPassPlanOf(*run.manager);
    stepBoxesByRow(plan, plan.boxes, &FluidPassRow::boxesEnd, &FluidBox::moveSteps,
                   [&run](FluidBoxManager& manager) { run.runningHash += manager.calculateHash(); });
}

void contributeAutoResearch(TickRun& run) {
    if (run.manager->isAutoResearchEnabled == 1) {
        researchManager->tryContributeScienceProgress(100000000000);
    }
}

void elevatorSegments(TickRun& run) {
    walkById(run.manager->map_elevatorSegments,
             [&](uint64_t, ElevatorSegment* segment) { segment->lockstep_tickUpdate(&run.runningHash); });
}

// A decor that has finished growing leaves the list; the decor some entries on is asked
// for ahead, as the decor lie apart in memory.
void worldDecorGrowth(TickRun& run) {
    constexpr size_t GROWTH_LOOKAHEAD = 8;
    run.manager->growingWorldDecorEntities.advanceAll(
        GROWTH_LOOKAHEAD, [](const WorldDecorEntity* decor) { decor->prefetchGrowthLine(); },
        [](WorldDecorEntity* decor) { return decor->advanceGrowthTimer(); });
}

void energyAfterConsumption(TickRun& run) {
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&run.runningHash, run.record);
}

// Only buildings whose consumer holds that fuel manager are in the two lists. Burning
// changes slots and wakes buildings; it never registers or removes one, so the lists are
// walked directly, in ascending ids, the buildings and managers ahead asked for while one
// burns. Those that burnt ahead in their own step this tick are passed, lines untouched.
template <typename Fuel, typename Manager>
void burnFuel(FuelManagerList<Manager>& list) {
    constexpr size_t AHEAD = 16;
    const auto& entries = list.entries();
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + AHEAD < count && entries[i + AHEAD].entity != nullptr && !list.isBurntAhead(i + AHEAD)) {
            Manager* ahead = entries[i + AHEAD].manager;
            prefetchLine(&entries[i + AHEAD].entity->isEnabled);
            // What the burn reads runs from the manager's first line onto the next for
            // some placements.
            prefetchLine(ahead);
            prefetchLine(&Fuel::of(ahead)->energySatisfactionLevel);
        }
        if (!list.isBurntAhead(i)) {
            burnEntry<Fuel>(entries[i]);
        }
    }
    list.forgetBurntAhead();
}

void fuelManagersSolid(TickRun& run) {
    burnFuel<FuelManagerSolid>(run.manager->fuelManagersSolid);
}

void fuelManagersElemental(TickRun& run) {
    burnFuel<FuelManagerElemental>(run.manager->fuelManagersElemental);
}

void logistics(TickRun& run) {
    logisticsSystemManager->lockstep_tickUpdate(
        &run.runningHash, run.record != nullptr ? &(*run.record)[DesyncSlot::LOGISTICS] : nullptr);
}

// Lights whose power connection changed: a building demolished since is skipped.
void refreshQueuedLights(TickRun& run) {
    for (const uint64_t id : run.manager->vec_lightStateRefreshQueue) {
        BuildableEntity* entity = run.manager->getEntityById(id);
        if (entity != nullptr && entity->buildableObjectTemplate->hasLightInterface &&
            entity->chunkLightInterface != nullptr && entity->anchoredChunk != nullptr &&
            entity->anchoredChunk->isVisible == 1) {
            entity->chunkLightInterface->updateLightState();
        }
    }
    run.manager->vec_lightStateRefreshQueue.clear();
}

// One chunk of the streaming window per kind and tick; the loaders and pipes of the chunk
// whose turn it is refresh from their own per-chunk sets.
void refreshChunks(TickRun&) {
    if (chunkManager == nullptr) {
        return;
    }
    chunkManager->refreshChunkLightInterfaceStates();
    {
        NATIVE_PROFILE_SCOPE("ChunkManager_refreshLoaderPanelStates");
        if (chunk_t* chunk = chunkManager->nextLoaderPanelChunk()) {
            refreshLoaderPanels(*chunk);
            refreshPipeLoaderPanels(*chunk);
        }
    }
    NATIVE_PROFILE_SCOPE("ChunkManager_refreshPipeFlowAnimations");
    if (chunk_t* chunk = chunkManager->nextPipeFlowChunk()) {
        refreshPipeFlows(*chunk);
    }
}

void finishItemRendering(TickRun& run) {
    if (run.itemRenderingStarted) {
        run.manager->finishItemRenderingPass();
    }
}

constexpr StepSample OWN = StepSample::OWN;
constexpr StepSample NONE = StepSample::NONE;
constexpr std::nullopt_t NO_SLOT = std::nullopt;
// A step's slot in the desync record, by its number (the host reads the record by index).
constexpr DesyncSlot slot(uint8_t number) {
    return DesyncSlot{number};
}

// A step that ticks the buildings of one kind's container (by default each building's
// tick and hash, in id order) and writes its slot.
template <uint8_t tag>
TickStep kindStep(const char* name, uint8_t slotNumber, void (*run)(TickRun&) = &tickAndHash<tag>) {
    return {name, OWN, slot(slotNumber), run, tag};
}

// The building manager's tick: every building system of one tick in its fixed order.
const TickStep BUILDING_STEPS[] = {
    {"droneMinerPathfindingBudget", NONE, NO_SLOT, &resetDroneMinerPathfinding},
    {"buildingParts", NONE, slot(3), &foldBuildingPartCount},
    {"mergeConveyorSegments", OWN, NO_SLOT, &mergeConveyorSegments},
    kindStep<Tag::LVG_GENERATOR>("biomassBurners", 4, &energyProducers<Tag::LVG_GENERATOR>),
    kindStep<Tag::SOLAR_PANEL>("solarPanels", 5, &solarPanelStep<&BuildableEntityWithLockstepUpdate::energyProducerTickAndHash>),
    kindStep<Tag::BURNER_GENERATOR>("burnerGenerators", 6, &energyProducers<Tag::BURNER_GENERATOR>),
    kindStep<Tag::LOADER>("loaders", 7, &loaders),
    kindStep<Tag::FREIGHT_ELEVATOR>("freightElevators", 8),
    kindStep<Tag::MINECART_DEPOT>("minecartDepots", 9),
    kindStep<Tag::ORE_VEIN_MINER>("oreVeinMiners", 41, &oreVeinMiners),
    {"conveyorIterationArray", NONE, NO_SLOT, &rebuildIterationArray},
    {"advanceBeltSegment", OWN, NO_SLOT, &advanceBeltSegments},
    {"advanceAssembyLineSegment", OWN, NO_SLOT, &advanceAssemblyLineSegments},
    {"fakeObjectRendering", OWN, NO_SLOT, &advanceFakeObjects},
    {"modularEntityConveyorConnectionBeltQueue", OWN, NO_SLOT, &modularBeltQueues},
    kindStep<Tag::CONVEYOR_BALANCER>("conveyorBalancerEntities", 10, &conveyorBalancers),
    kindStep<Tag::AL_START>("assemblyLines_starter", 28, &assemblyLineStations<Tag::AL_START, AL_StartEntity, false>),
    kindStep<Tag::AL_PRODUCER>("assemblyLines_producers", 29, &assemblyLineProducers),
    kindStep<Tag::AL_SPLITTER>("assemblyLines_splitters", 31),
    kindStep<Tag::AL_MERGER>("assemblyLines_mergers", 32),
    kindStep<Tag::AL_END_CONSUMER>("assemblyLines_endConsumers", 30,
                                   &assemblyLineStations<Tag::AL_END_CONSUMER, AL_EndConsumerEntity, true>),
    {"trains", OWN, NO_SLOT, &trains, Tag::TRAIN_LOADING_STATION},
    kindStep<Tag::DRONE_TRANSPORT>("drone_transports", 33),
    kindStep<Tag::RESOURCE_CONVERTER>("resourceConverters", 26, &modularMachineStep<ResourceConverterEntity, false, true>),
    // A furnace's tick may switch it off at the end of its shutdown: it leaves the container.
    kindStep<Tag::BLAST_FURNACE>("blastFurnaces", 27, &modularMachineStep<BlastFurnaceEntity, true, false>),
    {"startConveyorItemRenderingJobs", OWN, NO_SLOT, &startItemRendering},
    kindStep<Tag::BASE_STATION>("baseStations", 53),
    kindStep<Tag::EMERGENCY_BEACON>("emergencyBeacons", 54),
    kindStep<Tag::PRODUCER>("producers", 11, &producers),
    kindStep<Tag::AUTO_PRODUCER>("autoProducers", 40, &craftingMachines<AutoProducerEntity, true>),
    kindStep<Tag::GREENHOUSE>("greenhouses", 49, &craftingMachines<GreenhouseEntity, false>),
    kindStep<Tag::DISSOLVER>("dissolvers", 45),
    kindStep<Tag::DRONE_MINER>("droneMiners", 12, &droneMiners),
    kindStep<Tag::PUMPJACK>("pumpJacks", 13, &fluidMachineStep<PumpjackEntity>),
    kindStep<Tag::FRACKING_TOWER>("frackingTowers", 42),
    kindStep<Tag::PIPE_LOADER>("pipeLoaders", 14, &tickAndHashSnapshot<Tag::PIPE_LOADER>),
    {"fluidBoxManagers_io", OWN, slot(34), &fluidBoxIo},
    {"fluidBoxManagers_flowSim", OWN, slot(15), &fluidBoxFlow},
    {"fluidBoxManagers_flowSim_postProcess", OWN, slot(16), &fluidBoxFlowPostProcess},
    kindStep<Tag::PIPE_INTAKE>("pipeIntakes", 44, &fluidMachineStep<PipeIntakeEntity>),
    kindStep<Tag::PUMP>("pumps", 35, &fluidMachineStep<PumpEntity>),
    kindStep<Tag::BOILER>("boilers", 43, &fluidMachineStep<BoilerEntity>),
    kindStep<Tag::RESEARCH>("researchEntity", 17),
    {"autoResearch", NONE, NO_SLOT, &contributeAutoResearch},
    kindStep<Tag::GENERIC_SUPER_BUILDING>("genericSuperBuildingEntities", 18),
    kindStep<Tag::RADIO_TOWER>("radioTowers", 47),
    {"elevatorSegments", OWN, slot(19), &elevatorSegments},
    kindStep<Tag::CONSTRUCTION_DRONE_PORT>("constructionDronePorts", 46),
    kindStep<Tag::TRANSPORT_DRONE_PORT>("transportDronePorts", 50, &transportDronePorts),
    kindStep<Tag::CONSTRUCTION_WAREHOUSE>("constructionWarehouses", 48),
    kindStep<Tag::SALES_ITEM_WAREHOUSE>("salesItemWarehouses", 51),
    kindStep<Tag::SALES_CURRENCY_WAREHOUSE>("currencyItemWarehouses", 52),
    kindStep<Tag::SCANNING>("scanningEntities", 59),
    {"worldDecorGrowings", OWN, NO_SLOT, &worldDecorGrowth},
    {"energyAfterConsumption", NONE, NO_SLOT, &energyAfterConsumption},
    kindStep<Tag::LVG_GENERATOR>("biomassBurnersPostProcess", 23, &postProcess<Tag::LVG_GENERATOR>),
    kindStep<Tag::SOLAR_PANEL>("solarPanelsPostProcess", 24, &solarPanelStep<&BuildableEntityWithLockstepUpdate::postProcessAndHash>),
    kindStep<Tag::BURNER_GENERATOR>("burnerGeneratorsPostProcess", 25, &postProcess<Tag::BURNER_GENERATOR>),
    {"fuelManagerSolid", OWN, NO_SLOT, &fuelManagersSolid},
    {"fuelManagerElemental", OWN, NO_SLOT, &fuelManagersElemental},
    {"logistics", NONE, NO_SLOT, &logistics},
    {"queuedLights", NONE, NO_SLOT, &refreshQueuedLights},
    {"chunkRefreshes", NONE, NO_SLOT, &refreshChunks},
    {"finishConveyorItemRenderingJobs", OWN, NO_SLOT, &finishItemRendering},
};

// --- the phases of a tick ---

void runSteps(std::span<const TickStep> steps, TickRun& run) {
    for (const TickStep& step : steps) {
        if (step.sample == StepSample::OWN) {
            if (!step.profilerSample) {
                step.profilerSample.emplace(step.name);
            }
            const NativeProfilerScope scope(*step.profilerSample);
            step.run(run);
        } else {
            step.run(run);
        }
        if (step.slot && run.record != nullptr) {
            (*run.record)[*step.slot] = run.runningHash;
        }
    }
}

void tickCharacters(TickRun& run) {
    if (characterManager != nullptr) {
        characterManager->tickUpdate(run.runningHash);
    }
}

void resetResearchTickSums(TickRun&) {
    researchManager->researchEntitiesActiveThisTick = 0;
    researchManager->powerSatisfactionSumThisTick_fpm = 0;
}

void energyBeforeBuildings(TickRun& run) {
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&run.runningHash, run.record);
}

void buildingManagerTick(TickRun& run) {
    if (run.manager != nullptr) {
        NATIVE_PROFILE_SCOPE("BuildingManager_lockstepSimulation_tickUpdate");
        runSteps(lockstepTickPlan->buildingSteps, run);
    }
}

void skyPlatform(TickRun& run) {
    skyPlatformManager->lockstep_tickUpdate(run.tick, &run.runningHash, run.record);
}

void critters(TickRun& run) {
    critterManager->lockstep_tickUpdate(run.tick);
}

const TickStep PHASES[] = {
    {"researchTickSums", NONE, NO_SLOT, &resetResearchTickSums},
    {"characters", NONE, DesyncSlot::CHARACTERS, &tickCharacters},
    {"energyBeforeBuildings", NONE, NO_SLOT, &energyBeforeBuildings},
    {"buildingManager", NONE, NO_SLOT, &buildingManagerTick},
    {"skyPlatform", NONE, NO_SLOT, &skyPlatform},
    {"critters", NONE, NO_SLOT, &critters},
};

// --- the building manager's event-level pass; it adds no hash ---

void elevatorSegmentEvents(TickRun& run) {
    walkById(run.manager->map_elevatorSegments,
             [](uint64_t, ElevatorSegment* segment) { segment->eventLevelActions(); });
}

// The container of the tag holds construction drone ports only.
void finishPendingConstructions(TickRun& run) {
    auto& ports = run.manager->simulationContainer<Tag::CONSTRUCTION_DRONE_PORT>();
    ports.walk([](BuildableEntityWithLockstepUpdate& entity) {
        static_cast<ConstructionDronePortEntity&>(entity).finishPendingConstruction();
    });
}

void emergencyBeaconsBeforeSimulation(TickRun& run) {
    run.manager->simulationContainer<Tag::EMERGENCY_BEACON>().walk([](BuildableEntityWithLockstepUpdate& entity) {
        static_cast<EmergencyBeaconEntity&>(entity).preSimulationUpdate();
    });
}

const TickStep EVENT_LEVEL_STEPS[] = {
    {"elevatorSegmentEvents", NONE, NO_SLOT, &elevatorSegmentEvents},
    {"constructionDronePortFinishes", NONE, NO_SLOT, &finishPendingConstructions},
    {"emergencyBeaconsBeforeSimulation", NONE, NO_SLOT, &emergencyBeaconsBeforeSimulation},
};

const LockstepTickPlan LIBRARY_PLAN{PHASES, BUILDING_STEPS, EVENT_LEVEL_STEPS};

}  // namespace

const LockstepTickPlan* lockstepTickPlan = &LIBRARY_PLAN;

const LockstepTickPlan& libraryTickPlan() {
    return LIBRARY_PLAN;
}

uint64_t lockstepTickUpdate(uint64_t tick) {
    NATIVE_PROFILE_SCOPE("native_lockstep_tickUpdate");
    // Housekeeping, not simulation state: the clock block reads stamp resident terrain with.
    chunks_refreshTerrainClock();
    TickRun run;
    run.tick = tick;
    run.manager = buildingManager;
    if (pluginManager.desyncDetectionEnabled) {
        run.record = &pluginManager.lockstepHashData;
        *run.record = LockstepHashData{};
        pluginManager.manualDebuggingStr.clear();
        pluginManager.energySystem_lvg_beforeBuildingUpdates.clear();
        pluginManager.energySystem_hvg_beforeBuildingUpdates.clear();
    }
    lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
    runSteps(lockstepTickPlan->phases, run);
    return run.runningHash;
}

void lockstepEventLevelActions(uint64_t tick) {
    int32_t& benchmarkStep = pluginManager.benchmarkFactoryRequest.step;
    if (benchmarkStep != 0 && benchmarkStep != 4 && buildingManager != nullptr) {
        benchmarkStep = buildingManager->benchmarkFactory_step(benchmarkStep);
    }
    ResourceMapRequest& resourceMap = pluginManager.resourceMapRequest;
    if (resourceMap.step != 0 && chunkManager != nullptr) {
        resourceMap.step = ResourceDistributionMap::process(resourceMap.step, resourceMap);
    }
    lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
    if (buildingManager != nullptr) {
        TickRun run;
        run.tick = tick;
        run.manager = buildingManager;
        runSteps(lockstepTickPlan->eventLevelSteps, run);
    }
    if (chunkManager != nullptr) {
        chunkManager->chunkGenerationMainLoop();
    }
}

int32_t generateDesyncDebugString() {
    std::string& text = pluginManager.desyncDebugString;
    text.clear();
    if (pluginManager.desyncDebugTextEnabled) {
        text += "==[CPP/DESYNCDATA/LP]==";
        text += "\n##manualDebuggingStr:\n";
        text += pluginManager.manualDebuggingStr;
        text += "\n##energySystem_lvg_beforeBuildingUpdates:\n";
        text += pluginManager.energySystem_lvg_beforeBuildingUpdates;
        text += "\n##energySystem_hvg_beforeBuildingUpdates:\n";
        text += pluginManager.energySystem_hvg_beforeBuildingUpdates;
    }
    // Up to the first zero byte, as the host reads it.
    return static_cast<int32_t>(std::strlen(text.c_str())) + 1;
}

int32_t copyDesyncDebugString(char* buffer, int32_t bufferLength) {
    const std::string& text = pluginManager.desyncDebugString;
    const size_t length = std::strlen(text.c_str());
    // The host sized the buffer from the generate call; a smaller one is its fault and
    // gets nothing rather than a write past its end.
    if (bufferLength < 0 || static_cast<size_t>(bufferLength) < length + 1) {
        logError("quor_assert failed: strLenWithTerminator <= bufferLength");
        return 0;
    }
    std::memcpy(buffer, text.c_str(), length + 1);
    return static_cast<int32_t>(length + 1);
}
