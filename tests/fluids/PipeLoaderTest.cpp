// Pipe loaders between a pipe and a building with the pipe-loader interface: what they
// connect, their direction and filter, and the state events they send.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exports/FluidExports.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PipeLoaderInterface.h"
#include "items/CharacterManager.h"
#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"
#include "tests/support/PoweredFloor.h"

namespace {

// Puts a pipe loader at x 5 between a building at x 4 and a pipe at x 6, leaving out a neighbour
// where a test needs it, and checks links, direction, filter and events. The PipeLoaders fixture
// holds the templates and the powered floor. Events gather in a shared queue, so a test drains it
// with takeEvents before the step it watches and then reads that step through loaderStates. In the
// expected records state 0 goes with building and pipe linked, 2 with no building, 3 with a
// building but no pipe.
constexpr uint64_t PIPE_LOADER_PLAYER = 0x7601;

// One pipe-loader state event.
struct LoaderState {
    uint64_t loaderId;
    uint64_t filterElementId;
    uint8_t state;
    uint8_t isInput;
    bool operator==(const LoaderState&) const = default;
};

// A building whose pipe loaders point into it by default and whose conditions hold.
class IntoBuilding final : public IPipeLoaderInterface_Building {
public:
    explicit IntoBuilding(BuildableEntity* ownerEntity) : owner(ownerEntity) {}
    uint64_t getEntityId() const override { return owner->id; }
    int32_t getLoaderPosY() const override { return owner->aabb.y; }
    bool checkConditions() override { return true; }
    bool getDefaultIOConfiguration() override { return true; }
    // Takes nothing in, as removeElement below gives nothing out, so no fluid can pass between the
    // loader and this building in a test.
    float tryAddElement(ElementTemplate*, float) override { return 0.0f; }
    ElementTemplate* tryGetRemovableElement() override { return nullptr; }
    float removeElement(ElementTemplate*, float) override { return 0.0f; }

    BuildableEntity* owner;
};

// Answers getPLI with its own interface object, where a station from the train station template
// logs missing types. The interface keeps a plain pointer back to the station it is a member of.
class FluidStation : public FluidMachine {
public:
    using FluidMachine::FluidMachine;
    BuildingPipeLoaderInterface* getPLI() override { return &pipeLoaders; }
    IntoBuilding pipeLoaders{this};
};

class PipeLoaders : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        // Seen, so that the refreshes during placement already send state events; the
        // loader-height test turns this off again.
        eastChunk->isVisible = 1;
        loader = &addTemplate(7601, "bot_pipe_loader");
        loader->typeCode = BuildableTypeCode::PIPE_LOADER;
        loader->size = {1, 1, 1};
        // The loader ticks only while its HAS_WORK bit is set, which is why the configuration test
        // looks at that bit.
        loader->simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        loader->sleepStateMask = SleepBit::HAS_WORK;
        loader->hasEnergyGridManager = true;
        loader->energyGridConnectorSide = 2;
        auto& data = loader->typeSpecificData.pipeLoaderData;
        data.idlePowerPerSecond_kj_fpm = 600;
        // For a loader at x 5 the three offsets give x 5, 6 and 4: its own cell, the pipe's and
        // the building's.
        data.pipeLoaderOffset1 = {0, 0, 0};
        data.pipeLoaderOffset2 = {1, 0, 0};
        data.pipeLoaderOffset3 = {-1, 0, 0};
        data.vec_allowedPipeGroups = {0};
        station = &addTemplate(7602, "bot_train_station");
        station->typeCode = BuildableTypeCode::TRAIN_LOADING_STATION;
        station->size = {1, 1, 1};
        station->supportsPipeLoaders = true;
        into = &addTemplate(7603, "bot_fluid_station");
        into->size = {1, 1, 1};
        into->supportsPipeLoaders = true;
        characterManager->createCharacter(PIPE_LOADER_PLAYER, "player");
        // The loaders' grid: a floor on top of them.
        floor = std::make_unique<PoweredFloor>(Int3{5, 21, 0}, Int3{5, 21, 7});
    }
    void TearDown() override {
        floor.reset();
        FluidWorld::TearDown();
    }

    // Empties the whole queue and keeps the pipe-loader events in their order; events of other
    // kinds are lost to later calls. The numbers are byte offsets: two 8-byte ids at 8 and 16, the
    // state at 24, the direction at 25.
    static std::vector<LoaderState> loaderStates() {
        std::vector<LoaderState> states;
        for (const PollingEvent& event : takeEvents()) {
            if (event.kind == PollingEventKind::PIPE_LOADER) {
                states.push_back({event.get<uint64_t>(8), event.get<uint64_t>(16), event.get<uint8_t>(24),
                                  event.get<uint8_t>(25)});
            }
        }
        return states;
    }

    PipeLoaderEntity* placeLoader(Int3 p = {5, 20, 2}) { return static_cast<PipeLoaderEntity*>(place(*loader, p)); }

    // Registers a FluidStation by hand, as it comes from build and not from place. The refresh
    // comes last, because it lets loaders near the station find it. After release the unique_ptr
    // no longer deletes the station, and machines holds a plain pointer.
    FluidStation& addStation(Int3 p = {4, 20, 2}) {
        auto made = build<FluidStation>(*into, EntityIdTag::TRAIN_LOADING_STATION, p, into->size);
        made->createComponents();
        buildingManager->registerBuildableEntity(made.get(), false);
        buildingManager->refreshEntitiesInAABB(made->aabb.grownBy(3));
        machines.push_back(made.get());
        return *made.release();
    }

    std::unique_ptr<PoweredFloor> floor;
    BuildableObjectTemplate* loader = nullptr;
    BuildableObjectTemplate* station = nullptr;
    BuildableObjectTemplate* into = nullptr;
};

// A neighbouring cell is not enough for a link: with a loader height of 1 the station at y 20 does
// not serve a loader at y 20, while the pipe is linked as usual.
TEST_F(PipeLoaders, AStationAtAnotherLoaderHeightIsNotConnected) {
    // Unseen, so that the first refresh is the first sending.
    eastChunk->isVisible = 0;
    station->loaderHeight = 1;
    place(*station, {4, 20, 2});
    place(*pipe, {6, 20, 2});
    PipeLoaderEntity* placed = placeLoader();
    EXPECT_EQ(placed->relatedBuilding, nullptr);
    EXPECT_NE(placed->relatedPipeFluidBox, nullptr);
    takeEvents();
    // With false an event goes out only for a state not sent before: the first call sends, the
    // second finds nothing new.
    placed->refreshStateAndSendUpdateEvent(false);
    EXPECT_EQ(loaderStates(), (std::vector<LoaderState>{{placed->id, 0, 2, 0}}));
    placed->refreshStateAndSendUpdateEvent(false);
    EXPECT_TRUE(loaderStates().empty());
}

TEST_F(PipeLoaders, TheStationsDefaultIsWarnedOfAndTheLoaderWorksWithAPipe) {
    BuildableEntity* trainStation = place(*station, {4, 20, 2});
    place(*pipe, {6, 20, 2});
    LogCapture log;
    PipeLoaderEntity* placed = placeLoader();
    EXPECT_EQ(placed->relatedBuilding, trainStation->getPLI());
    EXPECT_EQ(placed->relatedPipeFluidBox, &boxOf(buildingAtBlock({6, 20, 2})));
    EXPECT_EQ(placed->computeStateCode(), 0);
    EXPECT_GE(log.count("PipeLoaderInterface::getDefaultIOConfiguration missing type.", 1), 1u);
    EXPECT_GE(log.count("PipeLoaderInterface::checkConditions missing type.", 1), 1u);
    // The hash is the sum of two separate folds: one over a zero, the station's id and the pipe's
    // id in this order, the other over three zeros.
    const uint64_t h1 = hashFold(hashFold(hashFold(0, 0), trainStation->id), buildingAtBlock({6, 20, 2})->id);
    const uint64_t h2 = hashFold(hashFold(hashFold(0, 0), 0), 0);
    EXPECT_EQ(placed->calculateHash_entitySpecific(), h1 + h2);
    // The station's demolition lets the loader go.
    takeEvents();
    // A link left behind would point into a deleted station. The pipe is still there, yet the
    // state becomes 2, since the missing building decides it.
    demolishAndDelete(trainStation);
    EXPECT_EQ(placed->relatedBuilding, nullptr);
    EXPECT_EQ(loaderStates(), (std::vector<LoaderState>{{placed->id, 0, 2, 0}}));
}

// The default counts only if a building is found on the first refresh. If later refreshes applied
// it too, any building work nearby would undo a direction set by setConfig.
TEST_F(PipeLoaders, TheBuildingsDefaultDirectionAppliesOnTheFirstRefreshOnly) {
    FluidStation& building = addStation();
    takeEvents();
    PipeLoaderEntity* placed = placeLoader();
    EXPECT_TRUE(placed->isInput);
    EXPECT_EQ(placed->relatedBuilding, &building.pipeLoaders);
    // Shown unconnected, then turned in by the building.
    EXPECT_EQ(loaderStates(), (std::vector<LoaderState>{{placed->id, 0, 2, 0}, {placed->id, 0, 3, 1}}));
    placed->setConfig(false, 0);
    buildingManager->refreshEntitiesInAABB(placed->aabb.grownBy(1));
    EXPECT_FALSE(placed->isInput);

    // A loader that found no building on its first refresh never takes the default.
    PipeLoaderEntity* early = placeLoader({5, 20, 6});
    auto made = build<FluidStation>(*into, EntityIdTag::TRAIN_LOADING_STATION, {4, 20, 6}, into->size);
    made->createComponents();
    buildingManager->registerBuildableEntity(made.get(), false);
    buildingManager->refreshEntitiesInAABB(made->aabb.grownBy(3));
    machines.push_back(made.get());
    // The expectation evaluates release once. Without it the unique_ptr would delete a station
    // that is still registered when the test ends.
    EXPECT_EQ(early->relatedBuilding, &made.release()->pipeLoaders);
    EXPECT_FALSE(early->isInput);
}

// The building has already turned the loader in, so the first 0 is a change, the second 0 is none
// and the 1 is a change again: three calls, two events.
TEST_F(PipeLoaders, TogglesAndConfigurationSendForcedEventsOnlyForChanges) {
    addStation();
    place(*pipe, {6, 20, 2});
    PipeLoaderEntity* placed = placeLoader();
    takeEvents();
    placed->interactableObjectCallback(0, nullptr, 0);
    placed->interactableObjectCallback(0, nullptr, 0);
    placed->interactableObjectCallback(1, nullptr, 0);
    EXPECT_TRUE(placed->isInput);
    EXPECT_EQ(loaderStates(), (std::vector<LoaderState>{{placed->id, 0, 0, 0}, {placed->id, 0, 0, 1}}));

    placed->setConfig(true, 0);
    EXPECT_TRUE(loaderStates().empty());
    placed->setConfig(true, WATER_ID);
    EXPECT_EQ(loaderStates(), (std::vector<LoaderState>{{placed->id, WATER_ID, 0, 1}}));
    // Filter, building and pipe: it works on the tick.
    EXPECT_EQ(placed->runtimeSleepFlags & SleepBit::HAS_WORK, SleepBit::HAS_WORK);

    placed->elementFilter.isFixed = true;
    LogCapture log;
    placed->setConfig(true, OIL_ID);
    EXPECT_EQ(placed->elementFilter.selectedTemplateId, WATER_ID);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"ElementTemplateFilterInterface::setFilter is called for "
                                                        "fixed filter. parentEntityType: bot_pipe_loader (level 1)"}));
}

// Two calls are turned away, one with a pipe's id and one from an unknown character. Both ask for
// water, so a filter still at 0 shows that neither reached the loader.
TEST_F(PipeLoaders, TheConfigurationExportActsOnlyOnPipeLoaders) {
    PipeLoaderEntity* placed = placeLoader();
    BuildableEntity* other = place(*pipe, {6, 20, 2});
    LogCapture log;
    pipeLoaderEntity_processSetConfigEvent(PIPE_LOADER_PLAYER, other->id, WATER_ID, 1);
    pipeLoaderEntity_processSetConfigEvent(0x9999, placed->id, WATER_ID, 1);
    EXPECT_EQ(placed->elementFilter.selectedTemplateId, 0u);
    // Only 1 means input: a 2 sets the filter but leaves the direction out, so the byte is not
    // read as zero or non-zero.
    pipeLoaderEntity_processSetConfigEvent(PIPE_LOADER_PLAYER, placed->id, WATER_ID, 2);
    EXPECT_EQ(placed->elementFilter.selectedTemplateId, WATER_ID);
    EXPECT_FALSE(placed->isInput);
    pipeLoaderEntity_processSetConfigEvent(PIPE_LOADER_PLAYER, placed->id, 0, 1);
    EXPECT_EQ(placed->elementFilter.selectedTemplateId, 0u);
    EXPECT_TRUE(placed->isInput);
    EXPECT_EQ(boxOf(other).content_l, 0.0f);
}

}  // namespace
