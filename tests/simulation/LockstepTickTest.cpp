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
#include <string>
#include <string_view>
#include <vector>

#include "belts/ConveyorSegmentGraph.h"
#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "exports/LockstepExports.h"
#include "foundation/HashFold.h"
#include "foundation/PluginManager.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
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

// The walked containers in the order of the tick's steps, with the step's sample and
// desync slot (-1 for none).
struct WalkedStep {
    const char* sample;
    uint8_t tag;
    int slot;
};
const std::vector<WalkedStep> WALKED_STEPS = {
    {"biomassBurners", Tag::LVG_GENERATOR, 4},
    {"solarPanels", Tag::SOLAR_PANEL, 5},
    {"burnerGenerators", Tag::BURNER_GENERATOR, 6},
    {"loaders", Tag::LOADER, 7},
    {"freightElevators", Tag::FREIGHT_ELEVATOR, 8},
    {"minecartDepots", Tag::MINECART_DEPOT, 9},
    {"oreVeinMiners", Tag::ORE_VEIN_MINER, 41},
    {"conveyorBalancerEntities", Tag::CONVEYOR_BALANCER, 10},
    {"assemblyLines_starter", Tag::AL_START, 28},
    {"assemblyLines_producers", Tag::AL_PRODUCER, 29},
    {"assemblyLines_splitters", Tag::AL_SPLITTER, 31},
    {"assemblyLines_mergers", Tag::AL_MERGER, 32},
    {"assemblyLines_endConsumers", Tag::AL_END_CONSUMER, 30},
    {"trains", Tag::TRAIN_LOADING_STATION, -1},
    {"drone_transports", Tag::DRONE_TRANSPORT, 33},
    {"resourceConverters", Tag::RESOURCE_CONVERTER, 26},
    {"blastFurnaces", Tag::BLAST_FURNACE, 27},
    {"baseStations", Tag::BASE_STATION, 53},
    {"emergencyBeacons", Tag::EMERGENCY_BEACON, 54},
    {"producers", Tag::PRODUCER, 11},
    {"autoProducers", Tag::AUTO_PRODUCER, 40},
    {"greenhouses", Tag::GREENHOUSE, 49},
    {"dissolvers", Tag::DISSOLVER, 45},
    {"droneMiners", Tag::DRONE_MINER, 12},
    {"pumpJacks", Tag::PUMPJACK, 13},
    {"frackingTowers", Tag::FRACKING_TOWER, 42},
    {"pipeLoaders", Tag::PIPE_LOADER, 14},
    {"pipeIntakes", Tag::PIPE_INTAKE, 44},
    {"pumps", Tag::PUMP, 35},
    {"boilers", Tag::BOILER, 43},
    {"researchEntity", Tag::RESEARCH, 17},
    {"genericSuperBuildingEntities", Tag::GENERIC_SUPER_BUILDING, 18},
    {"radioTowers", Tag::RADIO_TOWER, 47},
    {"constructionDronePorts", Tag::CONSTRUCTION_DRONE_PORT, 46},
    {"transportDronePorts", Tag::TRANSPORT_DRONE_PORT, 50},
    {"constructionWarehouses", Tag::CONSTRUCTION_WAREHOUSE, 48},
    {"salesItemWarehouses", Tag::SALES_ITEM_WAREHOUSE, 51},
    {"currencyItemWarehouses", Tag::SALES_CURRENCY_WAREHOUSE, 52},
    {"scanningEntities", Tag::SCANNING, 59},
    {"biomassBurnersPostProcess", Tag::LVG_GENERATOR, 23},
    {"solarPanelsPostProcess", Tag::SOLAR_PANEL, 24},
    {"burnerGeneratorsPostProcess", Tag::BURNER_GENERATOR, 25},
};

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

    std::vector<std::string> expected = {sample("native_lockstep_tickUpdate"), "research sums", "energy before",
                                         sample("BuildingManager_lockstepSimulation_tickUpdate"),
                                         sample("mergeConveyorSegments")};
    for (const WalkedStep& step : WALKED_STEPS) {
        const std::string name = step.sample;
        expected.push_back(sample(step.sample));
        if (name == "loaders") {
            expected.push_back(sample("get_temp_vec"));
        }
        if (name == "trains") {
            expected.push_back("trains");
        }
        if (step.tag == Tag::LVG_GENERATOR || step.tag == Tag::SOLAR_PANEL || step.tag == Tag::BURNER_GENERATOR) {
            const bool post = name.find("PostProcess") != std::string::npos;
            expected.push_back(fmt::format("{} {:#04x} true", post ? "post" : "energy", step.tag));
        } else {
            expected.push_back(ticks(step.tag));
        }
        if (name == "oreVeinMiners") {
            // The conveyor and assembly-line iteration arrays start flagged for a rebuild.
            for (const char* s : {"BuildingManager_rebuildConveyorSystemIterationArray",
                                  "BuildingManager_rebuildAssemblyLineSystemIterationArray", "advanceBeltSegment",
                                  "advanceAssembyLineSegment", "fakeObjectRendering",
                                  "modularEntityConveyorConnectionBeltQueue"}) {
                expected.push_back(sample(s));
            }
            // In id order.
            expected.push_back("belt queue 3");
            expected.push_back("belt queue 9");
        } else if (name == "blastFurnaces") {
            expected.push_back(sample("startConveyorItemRenderingJobs"));
        } else if (name == "pipeLoaders") {
            for (const char* s : {"fluidBoxManagers_io", "fluid io", "fluidBoxManagers_flowSim", "fluid flow",
                                  "fluidBoxManagers_flowSim_postProcess", "fluid post"}) {
                expected.push_back(std::string(s).find(' ') == std::string::npos ? sample(s) : s);
            }
        } else if (name == "researchEntity") {
            expected.push_back("auto research 100000000000");
        } else if (name == "radioTowers") {
            expected.push_back(sample("elevatorSegments"));
            expected.push_back("elevator 77");
        } else if (name == "scanningEntities") {
            expected.push_back(sample("worldDecorGrowings"));
            expected.push_back("decor grows");
            expected.push_back("energy post");
        }
    }
    for (const char* s : {"[fuelManagerSolid", "[fuelManagerElemental", "logistics false", "[ChunkManager_refreshChunkLightInterfaceStates",
                          "[ChunkManager_refreshLoaderPanelStates", "[ChunkManager_refreshPipeFlowAnimations",
                          "[finishConveyorItemRenderingJobs", "sky platform", "critters"}) {
        expected.push_back(s);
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
    for (const WalkedStep& step : WALKED_STEPS) {
        SCOPED_TRACE(step.sample);
        hash += hashOfTag.at(step.tag);
        if (step.slot >= 0) {
            EXPECT_EQ(record.values[static_cast<size_t>(step.slot)], hash);
        }
        if (std::string(step.sample) == "pipeLoaders") {
            // The fluid passes add nothing here; each still writes its slot.
            for (const size_t slot : {34, 15, 16}) {
                EXPECT_EQ(record.values[slot], hash);
            }
        }
        if (std::string(step.sample) == "radioTowers") {
            EXPECT_EQ(record.values[19], hash);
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

TEST_F(LockstepTick, WithoutDesyncDetectionNoSlotIsWrittenAndNoBuildingHashes) {
    RecordingBuilding& producer = add(Tag::PRODUCER, 12345);
    RecordingBuilding& miner = add(Tag::DRONE_MINER, 678);
    pluginManager.lockstepHashData = LockstepHashData{};
    pluginManager.lockstepHashData.values[36] = 99;
    lockstep_tickUpdate(0, &hashOut);
    EXPECT_EQ(pluginManager.lockstepHashData.values[36], 99u);
    for (size_t slot = 0; slot < 62; ++slot) {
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
            queued->isMarkedForMerge = true;
            conveyorSegmentGraph->list_conveyorSegments_markedForMerge.push_back(queued);
            conveyorSegmentGraph->map_conveyorSegments_markedForMerge[id] = queued;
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
        container.walk([&](BuildableEntityWithLockstepUpdate& building) {
            walked.push_back(building.id);
            changesBy(building.id, container);
        });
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
