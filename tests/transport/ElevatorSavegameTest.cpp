// Elevators of the sample content through a save and a load into a fresh game: saved while
// the shaft grows and while the cabin travels, they come back whole, save to the same bytes
// and play on with the hashes of the game that was never saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "exports/TransportExports.h"
#include "foundation/PluginManager.h"
#include "host/SampleContent.h"
#include "support/LogCapture.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "transport/ElevatorSegment.h"
#include "transport/ElevatorStationEntity.h"

namespace {

class SavedElevators : public SampleContentGame {
protected:
    static constexpr int32_t ELEVATOR_SAVE_Y = 200;
    static constexpr int ELEVATOR_SAVE_TICKS_AFTER = 900;

    void startGame() {
        startSampleGame(7321, [] {});
    }
    // The elevator of a station "Ground" placed in the air, with a request for "Top" six
    // levels up started.
    ElevatorSegment* buildElevator() {
        EXPECT_EQ(streamChunks(chunkSquare(-1, -1, 2)).chunks.size(), 4u);
        registerInteropString("Ground", 6);
        const int32_t at[3] = {4, ELEVATOR_SAVE_Y, 4};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint64_t groundId = buildingManager_constructBuildableWrapper(
            at, host::templateId(host::TemplateKind::BuildableObject, "_base_elevator_station_i"), 0, 0, rotation, 0,
            0, 0, 0, 0);
        freeInteropStrings();
        auto* ground = dynamic_cast<ElevatorStationEntity*>(buildingManager->getEntityById(groundId));
        if (ground == nullptr || ground->relatedSegment == nullptr) {
            return nullptr;
        }
        ElevatorStationData entries[2];
        entries[0].entityId = groundId;
        entries[0].stationHeight = ELEVATOR_SAVE_Y;
        entries[0].stationNameLength = 6;
        std::copy_n("Ground", 6, entries[0].stationName.begin());
        entries[1].stationHeight = ELEVATOR_SAVE_Y + 6;
        entries[1].stationNameLength = 3;
        std::copy_n("Top", 3, entries[1].stationName.begin());
        segmentId = ground->relatedSegment->id;
        EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segmentId, entries, 2), 1);
        return ground->relatedSegment;
    }
    static ElevatorSegment* segmentOf(uint64_t id) {
        const auto found = buildingManager->map_elevatorSegments.find(id);
        return found != buildingManager->map_elevatorSegments.end() ? found->second : nullptr;
    }
    std::vector<uint64_t> playOn() { return tickHashes(ELEVATOR_SAVE_TICKS_AFTER); }
    // Saves, plays on, loads the save into a new game and plays on again: both the same.
    void expectTheSameGameAfterALoad() {
        ElevatorSegment* before = segmentOf(segmentId);
        ASSERT_NE(before, nullptr);
        const uint64_t hash = before->calculateHash();
        const std::vector<uint8_t> saved = saveThroughExports();
        const uint64_t savedAt = tick_;
        const std::vector<uint64_t> wentOn = playOn();
        endGame();

        startGame();
        LogCapture log;
        loadThroughExports(saved);
        EXPECT_EQ(log.lines.size(), 0u);
        ElevatorSegment* after = segmentOf(segmentId);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->calculateHash(), hash);
        EXPECT_EQ(saveThroughExports(), saved);
        tick_ = savedAt;
        EXPECT_EQ(playOn(), wentOn);
    }

    uint64_t segmentId = 0;
};

TEST_F(SavedElevators, SavedWhileTheShaftGrows) {
    startGame();
    ElevatorSegment* segment = buildElevator();
    ASSERT_NE(segment, nullptr);
    for (int i = 0; i < 200 && segment->boundsUpper < ELEVATOR_SAVE_Y + 4; ++i) {
        tick();
    }
    ASSERT_EQ(segment->constructionModeState, ConstructionModeState::BUILD);
    ASSERT_FALSE(segment->constructionMode_reservedAreas.empty());
    expectTheSameGameAfterALoad();
    EXPECT_EQ(segmentOf(segmentId)->vec_stations.size(), 2u);
}

TEST_F(SavedElevators, SavedWhileTheCabinTravels) {
    startGame();
    ElevatorSegment* segment = buildElevator();
    ASSERT_NE(segment, nullptr);
    for (int i = 0; i < 3000 && segment->state != ElevatorState::IDLE; ++i) {
        tick();
    }
    ASSERT_EQ(segment->vec_stations.size(), 2u);
    ElevatorTriggerMoveEvent_processEvent(segmentId, ELEVATOR_SAVE_Y + 6);
    for (int i = 0; i < 300; ++i) {
        tick();
    }
    ASSERT_EQ(segment->state, ElevatorState::MOVING);
    ASSERT_NE(segment->cabinSpeed, 0);
    expectTheSameGameAfterALoad();
}

}  // namespace
