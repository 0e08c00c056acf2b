// Drone-ship stations through a save and a load into a fresh game of the sample content:
// the queue and the targets come back and the hashes go on alike; saved ids that name no
// ship station queue nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/LogisticsExports.h"
#include "host/SampleContent.h"
#include "logistics/DroneTransportEntity.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"

namespace {

class SavedDroneShips : public SampleContentGame {
protected:
    static constexpr uint64_t SHIP_SAVE_SEED = 4711;
    static constexpr int32_t SHIP_SAVE_Y = 200;
    static constexpr int SHIP_SAVE_TICKS_AFTER = 300;

    void startGame() {
        startSampleGame(SHIP_SAVE_SEED, [] {});
    }
    static DroneTransportEntity* station(uint64_t id) {
        return dynamic_cast<DroneTransportEntity*>(buildingManager->getEntityById(id));
    }
    static uint64_t place(const char* identifier, int32_t x, int32_t z) {
        const int32_t at[3] = {x, SHIP_SAVE_Y, z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(
            at, host::templateId(host::TemplateKind::BuildableObject, identifier), 0, 0, rotation, 0, 0, 0, 0, 0);
    }
    // A receiver and two loaded ships bound for it; played until the first ship flies and the
    // second waits in the receiver's queue.
    void buildAndPlay() {
        ASSERT_EQ(streamChunks(chunkSquare(-1, -1, 2)).chunks.size(), 4u);
        receiverId = place("_base_drone_receiving_station_i", 20, -20);
        firstId = place("_base_drone_ship_station_i", -20, -20);
        secondId = place("_base_drone_ship_station_i", -20, 10);
        ASSERT_NE(station(receiverId), nullptr);
        ASSERT_NE(station(firstId), nullptr);
        ASSERT_NE(station(secondId), nullptr);
        const std::string name = "Saved pier";
        const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
        droneTransportEntity_setStationName(receiverId, bytes, static_cast<int32_t>(name.size()));
        ItemTemplate* ore = templateManager_getItemTemplate(host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite"));
        ASSERT_NE(ore, nullptr);
        for (const uint64_t ship : {firstId, secondId}) {
            droneTransportEntity_setDestinationName(ship, bytes, static_cast<int32_t>(name.size()));
            droneTransportEntity_setLoadConditions(ship, 2, 100, 1, 0);
            for (int i = 0; i < 30; ++i) {
                ASSERT_TRUE(station(ship)->loaderInterface.loader_tryAddItem(ore));
            }
        }
        for (int i = 0; i < 600 && station(firstId)->droneState != DroneShipState::FLYING_OUT; ++i) {
            tick();
        }
        for (int i = 0; i < 20; ++i) {
            tick();
        }
        ASSERT_EQ(station(firstId)->droneState, DroneShipState::FLYING_OUT);
        ASSERT_EQ(station(secondId)->droneState, DroneShipState::QUEUED);
    }
    std::vector<uint64_t> playOn() { return tickHashes(SHIP_SAVE_TICKS_AFTER); }
    // Builds, plays and saves a game and ends it; answers the document with edit applied
    // to its stations' records, which it is handed a finder of by id.
    template <typename Edit>
    std::vector<uint8_t> savedAndEdited(Edit&& edit) {
        startGame();
        buildAndPlay();
        const std::vector<uint8_t> saved = saveThroughExports();
        endGame();
        auto root = std::make_unique<SavegameRoot>();
        readSavegameBytes(saved, *root);
        auto& records = root->buildingManagerData.classList("vec_droneTransports")->records;
        edit([&](uint64_t id) {
            return static_cast<DroneTransportEntityData*>(
                std::find_if(records.begin(), records.end(), [&](const auto& r) { return r->id == id; })->get());
        });
        return packedSavegameBytes(*root);
    }

    uint64_t receiverId = 0;
    uint64_t firstId = 0;
    uint64_t secondId = 0;
};

TEST_F(SavedDroneShips, LoadWithTheirQueueAndTargetsAndPlayOnWithTheSameHashes) {
    startGame();
    buildAndPlay();
    const std::vector<uint8_t> saved = saveThroughExports();
    // Three stations of 27 keys; the ship's rotation as four plain floats, the cargo as an
    // item buffer of ten slots, each name as the whole buffer.
    EXPECT_EQ(bytesAfterKey(saved, "vec_droneTransports", 4), (std::vector<uint8_t>{0x93, 0xde, 0x00, 0x1b}));
    EXPECT_EQ(bytesAfterKey(saved, "droneShipOrientation", 2), (std::vector<uint8_t>{0x94, 0xca}));
    const std::string slots = "vec_slots";
    std::vector<uint8_t> buffer = {0x81, 0xa9};
    buffer.insert(buffer.end(), slots.begin(), slots.end());
    buffer.push_back(0x9a);
    EXPECT_EQ(bytesAfterKey(saved, "itemBuffer_content", buffer.size()), buffer);
    EXPECT_EQ(bytesAfterKey(saved, "vec_stationName", 2), (std::vector<uint8_t>{0xc4, 0x80}));
    EXPECT_EQ(bytesAfterKey(saved, "vec_destinationName", 2), (std::vector<uint8_t>{0xc4, 0x80}));
    const uint64_t savedAt = tick_;
    const Float3 shipAt = station(firstId)->droneShipPosition;
    const std::vector<uint64_t> wentOn = playOn();
    endGame();

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u);
    DroneTransportEntity* receiver = station(receiverId);
    ASSERT_NE(receiver, nullptr);
    ASSERT_EQ(receiver->incomingQueue.size(), 2u);
    EXPECT_EQ(receiver->incomingQueue[0], station(firstId));
    EXPECT_EQ(receiver->incomingQueue[1], station(secondId));
    EXPECT_EQ(station(firstId)->targetStation, receiver);
    EXPECT_EQ(station(secondId)->targetStation, receiver);
    EXPECT_EQ(station(firstId)->droneShipPosition, shipAt);
    EXPECT_TRUE(station(firstId)->shipRenderSlot.isAssigned());
    EXPECT_EQ(station(firstId)->itemBuffer_content[0].itemCount, 30);
    EXPECT_EQ(saveThroughExports(), saved);
    tick_ = savedAt;
    EXPECT_EQ(playOn(), wentOn);
}

TEST_F(SavedDroneShips, SavedIdsThatNameNoShipStationQueueNothing) {
    // The receiver names itself (no ship station) and an id nothing has; the queued ship's
    // target is gone.
    const std::vector<uint8_t> saved = savedAndEdited([this](const auto& recordOf) {
        recordOf(receiverId)->vec_incomingDronesEntityIds = {firstId, receiverId, 0x6200000000999999ULL};
        recordOf(secondId)->targetStationEntityId = 0x6200000000999998ULL;
    });

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.count("DroneTransportEntity::finalizeSavegameLoad: invalid incoming station.", 2), 2u);
    EXPECT_EQ(log.count("DroneTransportEntity::finalizeSavegameLoad: target station invalid", 2), 1u);
    DroneTransportEntity* receiver = station(receiverId);
    ASSERT_NE(receiver, nullptr);
    ASSERT_EQ(receiver->incomingQueue.size(), 1u);
    EXPECT_EQ(receiver->incomingQueue[0], station(firstId));
    // Queued without a target: back to docked.
    EXPECT_EQ(station(secondId)->droneState, DroneShipState::DOCKED);
    EXPECT_EQ(station(secondId)->targetStation, nullptr);
    for (int i = 0; i < 120; ++i) {
        tick();
    }
    EXPECT_EQ(station(secondId)->itemBuffer_content[0].itemCount, 30);
}

// The flight squares the ship's coordinates: a saved coordinate or heading that is not
// finite, or beyond the flight's range, is refused with an error, and the dock's
// coordinate, a heading of 0 or the default docking point's coordinate stands in its
// place; the game plays on.
TEST_F(SavedDroneShips, FlightValuesOutOfRangeAreRefusedAndTheShipFliesOn) {
    const std::vector<uint8_t> saved = savedAndEdited([this](const auto& recordOf) {
        DroneTransportEntityData* flying = recordOf(firstId);
        const float huge = std::numeric_limits<float>::infinity();
        flying->droneShipPosition = {std::numeric_limits<float>::quiet_NaN(), 2.0e9f, 3.0f};
        flying->droneTargetRotationY = huge;
        flying->lastTargetDockingPosition = {-huge, 4.0f, 5.0f};
    });

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    const auto refused = std::count_if(log.lines.begin(), log.lines.end(), [](const CapturedLogLine& line) {
        return line.message.starts_with("savegame: drone-ship station ") &&
               line.message.find(" refused: ") != std::string::npos;
    });
    EXPECT_EQ(refused, 4);
    DroneTransportEntity* ship = station(firstId);
    ASSERT_NE(ship, nullptr);
    const Float3 dock = ship->dockPoint();
    EXPECT_EQ(ship->droneShipPosition, (Float3{dock.x, dock.y, 3.0f}));
    EXPECT_EQ(ship->droneTargetRotationY, 0.0f);
    EXPECT_EQ(ship->lastTargetDockingPosition, (Float3{0.0f, 4.0f, 5.0f}));
    for (int i = 0; i < 120; ++i) {
        tick();
    }
    EXPECT_TRUE(std::isfinite(ship->droneShipPosition.x));
}

}  // namespace
