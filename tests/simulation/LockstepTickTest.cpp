// The building manager's tick: the fixed order of its steps with their profiler samples,
// the desync slots each step writes, the hash selection, the merge queue, the event-level
// pass and walks whose buildings leave or join their containers while they tick.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "belts/ConveyorSegmentGraph.h"
#include "belts/ConveyorSegment.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/LockstepExports.h"
#include "foundation/HashFold.h"
#include "foundation/PluginManager.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "production/AutoProducerEntity.h"
#include "production/ProducerEntity.h"
#include "progression/WorldDecorEntity.h"
#include "simulation/LockstepTick.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"
#include "transport/TransportEntities.h"

namespace {

namespace Tag = EntityIdTag;

// What the recording stand-ins, the recording steps and the profiler saw, in order.
std::vector<std::string>& journal() {
    static std::vector<std::string> lines;
    return lines;
}

// A lockstep building that writes each tick operation it is asked into the journal, with
// its tag, and hashes to a set value.
class RecordingBuilding : public TestLockstepBuilding {
public:
    using TestLockstepBuilding::TestLockstepBuilding;

    void tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) override {
        journal().push_back(fmt::format("tick {:#04x}", id >> 56));
        ticks.push_back(tick);
    }
    void tickUpdate_energyProducer(uint64_t, bool mayRun) override {
        journal().push_back(fmt::format("energy {:#04x} {}", id >> 56, mayRun));
    }
    void tickUpdate_postProcess(uint64_t, bool mayRun) override {
        journal().push_back(fmt::format("post {:#04x} {}", id >> 56, mayRun));
    }
    uint64_t calculateHash_entitySpecific() override {
        ++hashes;
        return entitySpecificHash;
    }
    // A fuel step burns a manager: this tick's demand goes.
    FuelManagerSolid* getFMS() override { return &solidFuel; }
    FuelManagerElemental* getFME() override { return &elementalFuel; }

    int hashes = 0;
    FuelManagerSolid solidFuel;
    FuelManagerElemental elementalFuel;
};

// The library's plan with the steps of the systems around the buildings replaced by
// recorders, which add nothing to the hash; the trains step records before it runs.
const LockstepTickPlan& recordingPlan() {
    static std::vector<TickStep> phases;
    static std::vector<TickStep> buildingSteps;
    static std::vector<TickStep> eventLevelSteps;
    static void (*libraryTrains)(TickRun&) = nullptr;
    static LockstepTickPlan plan;
    const LockstepTickPlan& library = libraryTickPlan();
    phases.assign(library.phases.begin(), library.phases.end());
    buildingSteps.assign(library.buildingSteps.begin(), library.buildingSteps.end());
    eventLevelSteps.assign(library.eventLevelSteps.begin(), library.eventLevelSteps.end());
    const auto replace = [](std::vector<TickStep>& steps, std::string_view name, void (*run)(TickRun&)) {
        const auto step = std::find_if(steps.begin(), steps.end(), [&](const TickStep& s) { return s.name == name; });
        ASSERT_NE(step, steps.end()) << name;
        if (name == "trains") {
            libraryTrains = step->run;
        }
        step->run = run;
    };
    replace(phases, "researchTickSums", [](TickRun&) { journal().push_back("research sums"); });
    replace(phases, "energyBeforeBuildings", [](TickRun&) { journal().push_back("energy before"); });
    replace(phases, "skyPlatform", [](TickRun&) { journal().push_back("sky platform"); });
    replace(phases, "critters", [](TickRun&) { journal().push_back("critters"); });
    replace(buildingSteps, "trains", [](TickRun& run) {
        journal().push_back("trains");
        libraryTrains(run);
    });
    replace(buildingSteps, "fluidBoxManagers_io", [](TickRun& run) {
        for (size_t i = 0; i < run.manager->map_fluidBoxManagers.size(); ++i) {
            journal().push_back("fluid io");
        }
    });
    replace(buildingSteps, "fluidBoxManagers_flowSim", [](TickRun& run) {
        for (size_t i = 0; i < run.manager->map_fluidBoxManagers.size(); ++i) {
            journal().push_back("fluid flow");
        }
    });
    replace(buildingSteps, "fluidBoxManagers_flowSim_postProcess", [](TickRun& run) {
        for (size_t i = 0; i < run.manager->map_fluidBoxManagers.size(); ++i) {
            journal().push_back("fluid post");
        }
    });
    replace(buildingSteps, "autoResearch", [](TickRun& run) {
        if (run.manager->isAutoResearchEnabled == 1) {
            journal().push_back(fmt::format("auto research {}", 100000000000));
        }
    });
    replace(buildingSteps, "elevatorSegments", [](TickRun& run) {
        for (const auto& [id, segment] : run.manager->map_elevatorSegments) {
            journal().push_back(fmt::format("elevator {}", segment->id));
        }
    });
    // Every decor finishes growing at once.
    replace(buildingSteps, "worldDecorGrowings", [](TickRun& run) {
        for (size_t i = 0; i < run.manager->growingWorldDecorEntities.size(); ++i) {
            journal().push_back("decor grows");
        }
        run.manager->growingWorldDecorEntities.clear();
    });
    replace(buildingSteps, "energyAfterConsumption", [](TickRun&) { journal().push_back("energy post"); });
    replace(buildingSteps, "logistics", [](TickRun& run) {
        journal().push_back(fmt::format("logistics {}", run.record != nullptr));
    });
    replace(eventLevelSteps, "elevatorSegmentEvents", [](TickRun& run) {
        for (const auto& [id, segment] : run.manager->map_elevatorSegments) {
            journal().push_back(fmt::format("elevator {}", segment->id));
        }
    });
    replace(eventLevelSteps, "constructionDronePortFinishes", [](TickRun& run) {
        run.manager->simulationContainer<Tag::CONSTRUCTION_DRONE_PORT>().walk([](BuildableEntityWithLockstepUpdate& port) {
            journal().push_back(fmt::format("port {:#04x}", port.id >> 56));
        });
    });
    replace(eventLevelSteps, "emergencyBeaconsBeforeSimulation", [](TickRun& run) {
        run.manager->simulationContainer<Tag::EMERGENCY_BEACON>().walk([](BuildableEntityWithLockstepUpdate& beacon) {
            journal().push_back(fmt::format("beacon {:#04x}", beacon.id >> 56));
        });
    });
    plan = {phases, buildingSteps, eventLevelSteps};
    return plan;
}

// A running library whose tick the test drives directly, with every neighbour step
// replaced by a recorder and the profiler samples journaled.
class LockstepTick : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        lockstepTickPlan = &libraryTickPlan();
        journal().clear();
        tmpl.id = 7100;
        tmpl.identifier = "bot__tick";
        tmpl.simulationType = SimulationType::ALWAYS;
        managedCallbacks.nativeProfilerBegin = [](int32_t, const char* name, int32_t length) {
            journal().push_back("[" + std::string(name, static_cast<size_t>(length)));
        };
    }
    void TearDown() override {
        managedCallbacks.nativeProfilerBegin = nullptr;
        lockstepTickPlan = &libraryTickPlan();
        for (auto& building : buildings) {
            buildingManager->deRegisterFromSimulation(building.get());
        }
        buildings.clear();
        EntityWorld::TearDown();
    }

    // Desync hashing and detection on; every building hashes every tick unless hashAll
    // is off.
    static void enableDesync(bool hashAll) {
        pluginManager.desyncHashEnabled = true;
        pluginManager.desyncDetectionEnabled = true;
        pluginManager.hashAllEntitiesEveryTick = hashAll;
    }

    // A recording building of the tag in its simulation container.
    RecordingBuilding& add(uint8_t tag, uint64_t hash = 0) {
        auto made = build<RecordingBuilding>(tmpl, tag, {4, 20, 4}, {1, 1, 1});
        made->entitySpecificHash = hash;
        buildingManager->registerForSimulation(made.get());
        buildings.push_back(std::move(made));
        return *buildings.back();
    }

    // Every neighbour step writes its name into the journal.
    static void recordNeighbourSteps() { lockstepTickPlan = &recordingPlan(); }

    BuildableObjectTemplate tmpl;
    uint64_t hashOut = 0;
    std::vector<std::unique_ptr<RecordingBuilding>> buildings;
};

std::string sample(const char* name) {
    return std::string("[") + name;
}
std::string ticks(uint8_t tag) {
    return fmt::format("tick {:#04x}", tag);
}

// What a building step leaves in the journal besides its own sample and the buildings it
// ticks (which come last): the recorders' entries and the samples it opens inside its own.
const std::map<std::string, std::vector<std::string>> STEP_ENTRIES = {
    {"loaders", {"[get_temp_vec"}},
    {"trains", {"trains"}},
    {"conveyorIterationArray",
     {"[BuildingManager_rebuildConveyorSystemIterationArray", "[BuildingManager_rebuildAssemblyLineSystemIterationArray"}},
    // In id order.
    {"modularEntityConveyorConnectionBeltQueue", {"belt queue 3", "belt queue 9"}},
    {"fluidBoxManagers_io", {"fluid io"}},
    {"fluidBoxManagers_flowSim", {"fluid flow"}},
    {"fluidBoxManagers_flowSim_postProcess", {"fluid post"}},
    {"autoResearch", {"auto research 100000000000"}},
    {"elevatorSegments", {"elevator 77"}},
    {"worldDecorGrowings", {"decor grows"}},
    {"energyAfterConsumption", {"energy post"}},
    {"logistics", {"logistics false"}},
    {"chunkRefreshes",
     {"[ChunkManager_refreshChunkLightInterfaceStates", "[ChunkManager_refreshLoaderPanelStates",
      "[ChunkManager_refreshPipeFlowAnimations"}},
};

// The recorders of the phases around the building manager's steps.
const std::map<std::string, std::string> PHASE_ENTRIES = {
    {"researchTickSums", "research sums"},
    {"energyBeforeBuildings", "energy before"},
    {"skyPlatform", "sky platform"},
    {"critters", "critters"},
};

bool isEnergyProducer(uint8_t tag) {
    return tag == Tag::LVG_GENERATOR || tag == Tag::SOLAR_PANEL || tag == Tag::BURNER_GENERATOR;
}

// A building's belt output queue that notes its advance.
class JournalledBeltQueue final : public ModularConveyorBeltQueue {
public:
    explicit JournalledBeltQueue(int32_t queueNumber) : number(queueNumber) {}
    void advanceBeltQueue() override { journal().push_back(fmt::format("belt queue {}", number)); }
    void prefetchBeltQueue() const override {}
    int32_t number;
};

TEST_F(LockstepTick, EveryStepRunsInItsFixedOrderWithItsSample) {
    recordNeighbourSteps();
    // One stand-in in every container, the two that no step walks included.
    for (const uint8_t tag : BuildingManager::simulationContainerTags()) {
        add(tag);
    }
    buildingManager->isAutoResearchEnabled = 1;
    RecordingBuilding& fuelled = *buildings.front();
    buildingManager->registerFuelManagerSolid(&fuelled);
    buildingManager->registerFuelManagerElemental(&fuelled);
    fuelled.solidFuel.consumeEnergy(5);
    fuelled.elementalFuel.consumeEnergy(5);
    auto fluidBoxes = std::make_unique<EmptyBuildableEntityComponent>(&fuelled);
    buildingManager->map_fluidBoxManagers[fuelled.id] = fluidBoxes.get();
    auto elevator = std::make_unique<ElevatorSegment>();
    elevator->id = 77;
    buildingManager->map_elevatorSegments[77] = elevator.get();
    auto decor = build<WorldDecorEntity>(tmpl, Tag::WORLD_DECOR, {4, 20, 4}, {1, 1, 1});
    buildingManager->registerGrowingWorldDecorEntity(decor->id, decor.get());
    JournalledBeltQueue laterQueue(9);
    JournalledBeltQueue earlierQueue(3);
    buildingManager->registerModularConveyorBeltQueueConnection(9, &laterQueue);
    buildingManager->registerModularConveyorBeltQueueConnection(3, &earlierQueue);

    lockstep_tickUpdate(5, &hashOut);

    // Every step of the plan in its order, under its own sample, doing what it does; the
    // order itself is the library's (the host's hash lines pin it).
    std::vector<std::string> expected = {sample("native_lockstep_tickUpdate")};
    for (const TickStep& phase : libraryTickPlan().phases) {
        if (PHASE_ENTRIES.contains(phase.name)) {
            expected.push_back(PHASE_ENTRIES.at(phase.name));
        }
        if (std::string(phase.name) != "buildingManager") {
            continue;
        }
        expected.push_back(sample("BuildingManager_lockstepSimulation_tickUpdate"));
        for (const TickStep& step : libraryTickPlan().buildingSteps) {
            const std::string name = step.name;
            if (step.sample == StepSample::OWN) {
                expected.push_back(sample(step.name));
            }
            if (STEP_ENTRIES.contains(name)) {
                const std::vector<std::string>& entries = STEP_ENTRIES.at(name);
                expected.insert(expected.end(), entries.begin(), entries.end());
            }
            if (!step.container) {
                continue;
            }
            const uint8_t tag = *step.container;
            if (isEnergyProducer(tag)) {
                const bool post = name.find("PostProcess") != std::string::npos;
                expected.push_back(fmt::format("{} {:#04x} true", post ? "post" : "energy", tag));
            } else {
                expected.push_back(ticks(tag));
            }
        }
    }
    EXPECT_EQ(journal(), expected);
    // A finished decor leaves the growing map; the building stays.
    EXPECT_TRUE(buildingManager->growingWorldDecorEntities.empty());
    EXPECT_EQ(decor->id >> 56, Tag::WORLD_DECOR);

    EXPECT_EQ(fuelled.solidFuel.tickDemand, 0);
    EXPECT_EQ(fuelled.elementalFuel.tickDemand, 0);

    // Fuel managers tick only for enabled buildings.
    fuelled.isEnabled = 0;
    fuelled.solidFuel.consumeEnergy(5);
    fuelled.elementalFuel.consumeEnergy(5);
    lockstep_tickUpdate(6, &hashOut);
    EXPECT_EQ(fuelled.solidFuel.tickDemand, 5);
    EXPECT_EQ(fuelled.elementalFuel.tickDemand, 5);
    buildingManager->deRegisterFuelManagerSolid(fuelled.id);
    buildingManager->deRegisterFuelManagerElemental(fuelled.id);
    buildingManager->map_fluidBoxManagers.clear();
    buildingManager->map_elevatorSegments.clear();
    buildingManager->map_modularConveyorBeltQueueConnections.clear();
}

TEST_F(LockstepTick, ResearchLabsAndBuddyKennelsNeverTick) {
    RecordingBuilding& lab = add(Tag::RESEARCH_LAB);
    RecordingBuilding& kennel = add(Tag::BUDDY_KENNEL);
    for (uint64_t tick = 0; tick < 3; ++tick) {
        lockstep_tickUpdate(tick, &hashOut);
    }
    EXPECT_TRUE(lab.ticks.empty());
    EXPECT_TRUE(kennel.ticks.empty());
    EXPECT_EQ(lab.hashes + kennel.hashes, 0);
}

TEST_F(LockstepTick, EachStepWritesTheRunningHashAfterItIntoItsSlot) {
    enableDesync(true);
    recordNeighbourSteps();
    // Each building hashes to a value of its own, so every slot differs from the last.
    std::map<uint8_t, uint64_t> hashOfTag;
    uint64_t value = 1;
    for (const uint8_t tag : BuildingManager::simulationContainerTags()) {
        RecordingBuilding& building = add(tag, value * 0x9e3779b97f4a7c15ULL);
        hashOfTag[tag] = building.calculateHash(nullptr);
        ++value;
    }
    lockstep_tickUpdate(3, &hashOut);
    const LockstepHashData& record = pluginManager.lockstepHashData;

    // No characters: 0; no building parts: folding 0 into 0.
    uint64_t hash = hashFold(0, 0);
    EXPECT_EQ(record.values[3], hash);
    for (const TickStep& step : libraryTickPlan().buildingSteps) {
        SCOPED_TRACE(step.name);
        if (step.container) {
            hash += hashOfTag.at(*step.container);
        }
        if (step.slot) {
            EXPECT_EQ(record[*step.slot], hash);
        }
    }
    EXPECT_EQ(hashOut, hash);
    for (const size_t slot : {55, 56, 57, 58}) {
        EXPECT_EQ(record.values[slot], 0u) << slot;
    }
    // The drone miner's extras: its membership and its sleep flags folded; no energy-grid
    // consumer or loader interface in its template.
    const RecordingBuilding& miner = **std::find_if(buildings.begin(), buildings.end(), [](const auto& building) {
        return building->id >> 56 == Tag::DRONE_MINER;
    });
    EXPECT_EQ(record.values[36], hashFold(0, 1));
    EXPECT_EQ(record.values[37], hashFold(0, miner.runtimeSleepFlags));
    EXPECT_EQ(record.values[38], 0u);
    EXPECT_EQ(record.values[39], 0u);
}

// A step's slot is its number beside it: no two steps share one, none is a slot the
// systems below the tick write themselves, and all fit the record.
TEST(LockstepTickPlan, EachStepWritesASlotOfItsOwn) {
    std::set<size_t> written;
    const LockstepTickPlan& plan = libraryTickPlan();
    for (const std::span<const TickStep> steps : {plan.phases, plan.buildingSteps, plan.eventLevelSteps}) {
        for (const TickStep& step : steps) {
            if (step.slot) {
                const auto slot = static_cast<size_t>(*step.slot);
                EXPECT_LT(slot, DESYNC_SLOT_COUNT) << step.name;
                EXPECT_TRUE(written.insert(slot).second) << step.name;
            }
        }
    }
    using enum DesyncSlot;
    for (const DesyncSlot system :
         {ENERGY_SYSTEMS_BEFORE_BUILDINGS, POLE_GRIDS_BEFORE_BUILDINGS, ENERGY_SYSTEMS_DEMAND,
          POLE_GRIDS_AFTER_CONSUMPTION, ENERGY_SYSTEMS_SETTLEMENT, DRONE_MINER_SIMULATION_FLAGS, DRONE_MINER_SLEEP_FLAGS,
          DRONE_MINER_ENERGY_GRIDS, DRONE_MINER_LOADER_INTERFACES, FLUID_IO_TRANSFER_RATES, FLUID_IO_CONTENTS,
          FLUID_IO_CAPACITIES, FLUID_IO_CONNECTIONS, LOGISTICS, SKY_PLATFORM}) {
        EXPECT_FALSE(written.contains(static_cast<size_t>(system))) << static_cast<int>(system);
    }
    EXPECT_TRUE(written.contains(static_cast<size_t>(CHARACTERS)));
}

// Steps that walk their buildings in stages ask for the lines of their own class: buildings
// of another class filed under the same tag, more than the walk looks ahead, each tick once.
TEST_F(LockstepTick, StandInsUnderAStagedKindsTagTickOnceEach) {
    std::vector<RecordingBuilding*> standIns;
    for (const uint8_t tag : {Tag::LOADER, Tag::TRANSPORT_DRONE_PORT}) {
        for (int i = 0; i < 40; ++i) {
            standIns.push_back(&add(tag));
        }
    }
    lockstep_tickUpdate(0, &hashOut);
    lockstep_tickUpdate(1, &hashOut);
    for (const RecordingBuilding* standIn : standIns) {
        EXPECT_EQ(standIn->ticks, (std::vector<uint64_t>{0, 1}));
    }
}

// A stand-in filed under a crafting machine's (or a loader's) tag whose tick takes itself
// and a later stand-in out of the container leaves machines of the class alone in it; the
// step's snapshot walk still reaches the later one, which ticks as itself.
TEST_F(LockstepTick, AStandInThatLeftDuringACraftingStepTicksAsItself) {
    struct TakingOut final : RecordingBuilding {
        using RecordingBuilding::RecordingBuilding;
        void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override {
            RecordingBuilding::tickUpdate(tick, runningHash, record);
            for (BuildableEntityWithLockstepUpdate* building : leaving) {
                buildingManager->deRegisterFromSimulation(building);
            }
        }
        std::vector<BuildableEntityWithLockstepUpdate*> leaving;
    };
    const auto check = [&]<typename Machine>() {
        auto first = build<TakingOut>(tmpl, Machine::TYPE_TAG, {4, 20, 4}, {1, 1, 1});
        buildingManager->registerForSimulation(first.get());
        auto machine = build<Machine>(tmpl, Machine::TYPE_TAG, {4, 20, 4}, {1, 1, 1});
        buildingManager->registerForSimulation(machine.get());
        RecordingBuilding& last = add(Machine::TYPE_TAG);
        first->leaving = {first.get(), &last};
        TakingOut& taking = *first;
        buildings.push_back(std::move(first));
        lockstep_tickUpdate(0, &hashOut);
        EXPECT_EQ(taking.ticks, (std::vector<uint64_t>{0})) << typeid(Machine).name();
        EXPECT_EQ(last.ticks, (std::vector<uint64_t>{0})) << typeid(Machine).name();
        buildingManager->deRegisterFromSimulation(machine.get());
    };
    check.operator()<ProducerEntity>();
    check.operator()<AutoProducerEntity>();
    check.operator()<LoaderEntity>();
}

TEST_F(LockstepTick, WithoutDesyncDetectionNoSlotIsWrittenAndNoBuildingHashes) {
    RecordingBuilding& producer = add(Tag::PRODUCER, 12345);
    RecordingBuilding& miner = add(Tag::DRONE_MINER, 678);
    pluginManager.lockstepHashData = LockstepHashData{};
    pluginManager.lockstepHashData.values[36] = 99;
    lockstep_tickUpdate(0, &hashOut);
    EXPECT_EQ(pluginManager.lockstepHashData.values[36], 99u);
    for (size_t slot = 0; slot < DESYNC_SLOT_COUNT; ++slot) {
        if (slot != 36) {
            EXPECT_EQ(pluginManager.lockstepHashData.values[slot], 0u) << slot;
        }
    }
    EXPECT_EQ(producer.hashes + miner.hashes, 0);
    EXPECT_EQ(producer.ticks.size(), 1u);
    EXPECT_EQ(hashOut, hashFold(0, 0));
}

TEST_F(LockstepTick, MaskFifteenHashesABuildingOnTheTicksOfItsLastHexDigit) {
    enableDesync(false);
    std::vector<RecordingBuilding*> producers;
    for (int i = 0; i < 3; ++i) {
        producers.push_back(&add(Tag::PRODUCER, 1));
    }
    std::map<uint64_t, std::vector<uint64_t>> hashedOnTicks;
    for (uint64_t tick = 0; tick < 40; ++tick) {
        std::vector<int> before;
        for (RecordingBuilding* producer : producers) {
            before.push_back(producer->hashes);
        }
        lockstep_tickUpdate(tick, &hashOut);
        for (size_t i = 0; i < producers.size(); ++i) {
            if (producers[i]->hashes != before[i]) {
                hashedOnTicks[producers[i]->id].push_back(tick);
            }
        }
    }
    for (RecordingBuilding* producer : producers) {
        const uint64_t digit = producer->id & 15;
        std::vector<uint64_t> expected;
        for (uint64_t tick = digit; tick < 40; tick += 16) {
            expected.push_back(tick);
        }
        EXPECT_EQ(hashedOnTicks[producer->id], expected) << producer->id;
        EXPECT_EQ(producer->ticks.size(), 40u);
    }
}

TEST_F(LockstepTick, TheMergeStepTakesAtMostItsCountFromTheFrontOfTheQueue) {
    struct MergeCase {
        int32_t perTick;
        std::vector<uint64_t> merged;
    };
    for (const MergeCase& c : std::vector<MergeCase>{{0, {}}, {-4, {}}, {2, {31, 32}}, {3, {31, 32, 33}},
                                                    {50, {31, 32, 33}}}) {
        SCOPED_TRACE(c.perTick);
        // Lone segments: their merge finds nothing to join.
        std::vector<std::unique_ptr<ConveyorSegment>> segments;
        for (const uint64_t id : {31, 32, 33}) {
            ConveyorSegment* queued = segments.emplace_back(std::make_unique<ConveyorSegment>(id)).get();
            conveyorSegmentGraph->queueConveyorSegmentForMerge(queued, ConveyorSegmentGraph::MERGE_QUEUE_BACK);
            queued->isMarkedForMerge = true;
        }
        conveyorSegmentGraph->numberOfSegmentsToMergePerTick = c.perTick;
        lockstep_tickUpdate(1, &hashOut);
        // The step clears the mark of each segment it merges.
        std::vector<uint64_t> merged;
        for (const auto& segment : segments) {
            if (!segment->isMarkedForMerge) {
                merged.push_back(segment->id);
            }
        }
        EXPECT_EQ(merged, c.merged);
        const size_t left = 3 - c.merged.size();
        EXPECT_EQ(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.size(), left);
        EXPECT_EQ(conveyorSegmentGraph->map_conveyorSegments_markedForMerge.size(), left);
        if (left > 0) {
            EXPECT_EQ(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.front()->id, 31 + c.merged.size());
        }
        conveyorSegmentGraph->list_conveyorSegments_markedForMerge.clear();
        conveyorSegmentGraph->map_conveyorSegments_markedForMerge.clear();
        for (const auto& segment : segments) {
            segment->isMarkedForMerge = false;
        }
    }
}

TEST_F(LockstepTick, TheLightQueueIsEmptiedAndSkipsBuildingsThatAreGone) {
    buildingManager->vec_lightStateRefreshQueue = {makeEntityId(Tag::LIGHT), 12345};
    LogCapture log;
    lockstep_tickUpdate(1, &hashOut);
    EXPECT_TRUE(buildingManager->vec_lightStateRefreshQueue.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LockstepTick, TheEventLevelPassFinishesPendingConstructionsAndAddsNoHash) {
    recordNeighbourSteps();
    add(Tag::EMERGENCY_BEACON);
    add(Tag::CONSTRUCTION_DRONE_PORT);
    ElevatorSegment elevator;
    elevator.id = 9;
    buildingManager->map_elevatorSegments[9] = &elevator;
    uint64_t out = 7;
    journal().clear();
    lockstepTickUpdate_eventLevelActions(4, &out);
    EXPECT_EQ(out, 0u);
    std::vector<std::string> seen;
    std::copy_if(journal().begin(), journal().end(), std::back_inserter(seen),
                 [](const std::string& line) { return line.front() != '['; });
    EXPECT_EQ(seen, (std::vector<std::string>{"elevator 9", "port 0x44", "beacon 0x74"}));
    buildingManager->map_elevatorSegments.clear();
}

TEST_F(LockstepTick, TheLibrarysPortStepClearsAPendingFinish) {
    auto port = build<ConstructionDronePortEntity>(tmpl, Tag::CONSTRUCTION_DRONE_PORT, {4, 20, 4}, {1, 1, 1});
    port->triggerFinishOnNextEventLevelActions = 1;
    buildingManager->registerForSimulation(port.get());
    uint64_t out = 7;
    lockstepTickUpdate_eventLevelActions(1, &out);
    EXPECT_EQ(port->triggerFinishOnNextEventLevelActions, 0);
    buildingManager->deRegisterFromSimulation(port.get());
}

// A greenhouse that, on some ticks, leaves its container in its own tick or wakes its
// neighbour, as sleeping buildings do.
class SleepyGreenhouse : public RecordingBuilding {
public:
    using RecordingBuilding::RecordingBuilding;

    void tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) override {
        entitySpecificHash = id * (tick + 1);
        // The odd ones fall asleep now and then; the even ones stay and keep waking others.
        if (index % 2 == 1 && (tick + index) % 4 == 0) {
            leave(this);
        }
        if ((tick + index) % 3 == 0 && neighbour != nullptr) {
            join(neighbour);
        }
    }

    uint64_t index = 0;
    SleepyGreenhouse* neighbour = nullptr;
    void (*leave)(SleepyGreenhouse*) = nullptr;
    void (*join)(SleepyGreenhouse*) = nullptr;
};

// The hash stream of 60 ticks over 24 sleepy greenhouses with fixed ids, walked by the
// tick (container of the building manager) or by the reference walk, which goes on after
// every call at the first id above the current one.
std::vector<uint64_t> sleepyHashes(BuildableObjectTemplate& tmpl, bool reference) {
    static std::map<uint64_t, BuildableEntityWithLockstepUpdate*> referenceContainer;
    referenceContainer.clear();
    std::vector<std::unique_ptr<SleepyGreenhouse>> greenhouses;
    for (uint64_t i = 0; i < 24; ++i) {
        const uint64_t id = (uint64_t{Tag::GREENHOUSE} << 56) | (0x7000 + i * 3);
        greenhouses.push_back(std::make_unique<SleepyGreenhouse>(id, Int3{4, 20, 4}, 0, Quaternion{}, Int3{1, 1, 1},
                                                                 &tmpl, 0, 0));
    }
    for (uint64_t i = 0; i < greenhouses.size(); ++i) {
        SleepyGreenhouse& greenhouse = *greenhouses[i];
        greenhouse.index = i;
        greenhouse.neighbour = greenhouses[(i + 7) % greenhouses.size()].get();
        if (reference) {
            greenhouse.leave = [](SleepyGreenhouse* g) {
                referenceContainer.erase(g->id);
                g->isInSimulationIterationList = 0;
            };
            greenhouse.join = [](SleepyGreenhouse* g) {
                referenceContainer[g->id] = g;
                g->isInSimulationIterationList = 1;
            };
        } else {
            greenhouse.leave = [](SleepyGreenhouse* g) {
                if (g->isInSimulationIterationList == 1) buildingManager->deRegisterFromSimulation(g);
            };
            greenhouse.join = [](SleepyGreenhouse* g) {
                if (g->isInSimulationIterationList == 0) buildingManager->registerForSimulation(g);
            };
        }
        greenhouse.join(&greenhouse);
    }
    std::vector<uint64_t> hashes;
    for (uint64_t tick = 0; tick < 60; ++tick) {
        uint64_t hash = 0;
        if (reference) {
            lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
            hash = hashFold(0, 0);
            for (auto entry = referenceContainer.begin(); entry != referenceContainer.end();) {
                const uint64_t id = entry->first;
                entry->second->tickUpdateAndHash(tick, &hash, nullptr);
                entry = referenceContainer.upper_bound(id);
            }
        } else {
            hash = lockstepTickUpdate(tick);
        }
        hashes.push_back(hash);
    }
    for (auto& greenhouse : greenhouses) {
        greenhouse->leave(greenhouse.get());
    }
    return hashes;
}

TEST_F(LockstepTick, BuildingsLeavingAndJoiningDuringTheWalkGiveTheReferenceHashes) {
    enableDesync(true);
    recordNeighbourSteps();
    const std::vector<uint64_t> ticked = sleepyHashes(tmpl, false);
    const std::vector<uint64_t> reference = sleepyHashes(tmpl, true);
    EXPECT_EQ(ticked, reference);
    EXPECT_EQ(std::count(ticked.begin(), ticked.end(), hashFold(0, 0)), 0);
}

// A container walked while buildings leave, return and arrive with new ids, inside the
// walk and between walks, visits what the reference walk over an id map visits: the
// emptied slots, the in-place insertions, the rebuilds and the compactions of its flat
// copy all keep the order.
TEST_F(LockstepTick, AContainerChangingInAndBetweenWalksWalksLikeTheIdMap) {
    // Ids with gaps, made in shuffled order, so that new ids fall between present ones.
    std::mt19937_64 random(28);
    std::vector<std::unique_ptr<TestLockstepBuilding>> pool;
    for (uint64_t i = 0; i < 96; ++i) {
        const uint64_t id = (uint64_t{Tag::GREENHOUSE} << 56) | (0x100 + i * 5);
        pool.push_back(std::make_unique<TestLockstepBuilding>(id, Int3{4, 20, 4}, 0, Quaternion{}, Int3{1, 1, 1},
                                                              &tmpl, 0, 0));
    }
    std::shuffle(pool.begin(), pool.end(), random);
    SimulationContainer container;
    std::map<uint64_t, BuildableEntityWithLockstepUpdate*> reference;
    const auto change = [&](uint64_t pick, bool leave, auto& target) {
        TestLockstepBuilding& building = *pool[pick % pool.size()];
        if (leave) {
            target.erase(building.id);
        } else {
            target.insert_or_assign(building.id, &building);
        }
    };
    for (uint64_t round = 0; round < 300; ++round) {
        // Between walks: a burst of arrivals, or every fourth round one of departures.
        const bool leaving = round % 4 == 3;
        const uint64_t burst = random() % (leaving ? 64 : 24);
        for (uint64_t i = 0; i < burst; ++i) {
            const uint64_t pick = random();
            change(pick, leaving, container);
            change(pick, leaving, reference);
        }
        // During the walk: each visited building makes zero to two changes of its own.
        const auto changesBy = [&](uint64_t id, auto& target) {
            const uint64_t mixed = (id ^ (round * 0x9e3779b97f4a7c15ULL)) * 0xff51afd7ed558ccdULL;
            for (uint64_t i = 0; i < mixed % 3; ++i) {
                change(mixed >> (8 + 16 * i), ((mixed >> (4 + i)) & 1) != 0, target);
            }
        };
        std::vector<uint64_t> walked;
        const auto visit = [&](BuildableEntityWithLockstepUpdate& building) {
            walked.push_back(building.id);
            changesBy(building.id, container);
        };
        // The walk that asks for no first lines walks alike.
        if (round % 2 == 0) {
            container.walk(visit);
        } else {
            container.walkInStagesPast(2, visit, [](const BuildableEntityWithLockstepUpdate*) {});
        }
        std::vector<uint64_t> expected;
        for (auto entry = reference.begin(); entry != reference.end();) {
            const uint64_t id = entry->first;
            expected.push_back(id);
            changesBy(id, reference);
            entry = reference.upper_bound(id);
        }
        ASSERT_EQ(walked, expected) << "round " << round;
        std::vector<BuildableEntityWithLockstepUpdate*> members;
        for (const auto& [id, building] : reference) {
            members.push_back(building);
            ASSERT_EQ(container.count(id), 1u);
        }
        ASSERT_EQ(container.snapshot(), members) << "round " << round;
        ASSERT_EQ(container.size(), reference.size());
    }
}

// The snapshot walk reaches the members the container had when it started, in id order,
// whatever its calls change: those that leave are still reached, those that join are not,
// and the container itself follows every change. Its stages, one or two, ask ahead only
// for such members.
TEST_F(LockstepTick, ASnapshotWalkReachesTheMembersItStartedWith) {
    std::vector<std::unique_ptr<TestLockstepBuilding>> pool;
    for (uint64_t i = 0; i < 64; ++i) {
        const uint64_t id = (uint64_t{Tag::GREENHOUSE} << 56) | (0x100 + i * 3);
        pool.push_back(std::make_unique<TestLockstepBuilding>(id, Int3{4, 20, 4}, 0, Quaternion{}, Int3{1, 1, 1},
                                                              &tmpl, 0, 0));
    }
    std::mt19937_64 random(96);
    SimulationContainer container;
    std::map<uint64_t, BuildableEntityWithLockstepUpdate*> reference;
    for (uint64_t round = 0; round < 200; ++round) {
        for (uint64_t i = 0; i < 8; ++i) {
            TestLockstepBuilding& building = *pool[random() % pool.size()];
            container.insert_or_assign(building.id, &building);
            reference.insert_or_assign(building.id, &building);
        }
        std::vector<uint64_t> expected;
        for (const auto& [id, building] : reference) {
            expected.push_back(id);
        }
        // Rounds without changes walk the flat copy alone; the others change it from the
        // call given on.
        const uint64_t changesFrom = round % 3 == 0 ? expected.size() : random() % (expected.size() + 1);
        std::vector<uint64_t> walked;
        std::vector<uint64_t> walkedIds;
        std::set<uint64_t> askedFor;
        const auto ask = [&](const BuildableEntityWithLockstepUpdate* building, uint64_t id) {
            EXPECT_EQ(building->id, id);
            askedFor.insert(id);
        };
        const auto operation = [&](BuildableEntityWithLockstepUpdate& building, uint64_t id) {
            walked.push_back(building.id);
            walkedIds.push_back(id);
            if (walked.size() > changesFrom) {
                TestLockstepBuilding& other = *pool[random() % pool.size()];
                if ((random() & 1) != 0) {
                    container.erase(other.id);
                    reference.erase(other.id);
                } else {
                    container.insert_or_assign(other.id, &other);
                    reference.insert_or_assign(other.id, &other);
                }
            }
        };
        if (round % 2 == 0) {
            container.walkSnapshotAhead(2, ask, operation);
        } else if (round % 4 == 1) {
            container.walkSnapshotInStages(2, operation, ask, ask);
        } else {
            container.walkSnapshotInStagesPast(2, operation, ask, ask);
        }
        ASSERT_EQ(walked, expected) << "round " << round;
        ASSERT_EQ(walkedIds, expected) << "round " << round;
        for (const uint64_t id : askedFor) {
            ASSERT_TRUE(std::binary_search(expected.begin(), expected.end(), id)) << "round " << round;
        }
        std::vector<BuildableEntityWithLockstepUpdate*> members;
        for (const auto& [id, building] : reference) {
            members.push_back(building);
        }
        ASSERT_EQ(container.snapshot(), members) << "round " << round;
    }
}

// Whether a container holds buildings of one class alone follows its members as they join,
// leave and have their ids pointed at buildings of another class.
TEST_F(LockstepTick, AContainerKnowsWhenItHoldsOneClassAlone) {
    struct OtherBuilding final : TestLockstepBuilding {
        using TestLockstepBuilding::TestLockstepBuilding;
    };
    std::vector<std::unique_ptr<TestLockstepBuilding>> pool;
    for (uint64_t i = 0; i < 16; ++i) {
        const uint64_t id = (uint64_t{Tag::GREENHOUSE} << 56) | (0x100 + i);
        const Int3 size{1, 1, 1};
        pool.push_back(i % 3 == 0 ? std::make_unique<OtherBuilding>(id, Int3{4, 20, 4}, 0, Quaternion{}, size, &tmpl, 0, 0)
                                  : std::make_unique<TestLockstepBuilding>(id, Int3{4, 20, 4}, 0, Quaternion{}, size,
                                                                           &tmpl, 0, 0));
    }
    std::mt19937_64 random(7);
    SimulationContainer container;
    std::map<uint64_t, TestLockstepBuilding*> reference;
    std::set<bool> seenAlone;
    for (uint64_t step = 0; step < 2000; ++step) {
        // An id of the pool, pointed at any building of it (of either class).
        const uint64_t id = pool[random() % pool.size()]->id;
        TestLockstepBuilding& building = *pool[random() % pool.size()];
        if (random() % 3 == 0) {
            container.erase(id);
            reference.erase(id);
        } else {
            container.insert_or_assign(id, &building);
            reference.insert_or_assign(id, &building);
        }
        const auto all = [&](auto test) {
            return !reference.empty() && std::all_of(reference.begin(), reference.end(), [&](const auto& entry) {
                return test(entry.second);
            });
        };
        ASSERT_EQ(container.holdsOnly(typeid(OtherBuilding)),
                  all([](TestLockstepBuilding* member) { return dynamic_cast<OtherBuilding*>(member) != nullptr; }))
            << "step " << step;
        const bool plainAlone =
            all([](TestLockstepBuilding* member) { return dynamic_cast<OtherBuilding*>(member) == nullptr; });
        ASSERT_EQ(container.holdsOnly(typeid(TestLockstepBuilding)), plainAlone) << "step " << step;
        seenAlone.insert(plainAlone);
    }
    // The steps went through both states.
    EXPECT_EQ(seenAlone.size(), 2u);
}

TEST_F(LockstepTick, TheBuildingPartCountIsFoldedFirst) {
    enableDesync(true);
    recordNeighbourSteps();
    auto part = build(tmpl, Tag::BUILDING_PART, {4, 20, 4}, {1, 1, 1});
    buildingManager->map_buildingParts[part->id] = part.get();
    buildingManager->map_buildingParts[part->id + 1] = part.get();
    lockstep_tickUpdate(1, &hashOut);
    EXPECT_EQ(pluginManager.lockstepHashData.values[3], hashFold(0, 2));
    EXPECT_EQ(hashOut, hashFold(0, 2));
    buildingManager->map_buildingParts.clear();
}

}  // namespace
