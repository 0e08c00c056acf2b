// A freight elevator of the sample content saved with containers on their way both ways,
// loaded into a fresh game: the pair is linked again by the load, saves to the same bytes
// and plays on with the hashes of the game that was never saved.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "host/SampleContent.h"
#include "support/LogCapture.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "templates/TemplateManager.h"
#include "transport/FreightElevatorEntity.h"

namespace {

// Plays one game twice from the same moment: once straight on, and once from a save loaded into a
// newly started game. A pair of parts is placed and run until it operates, then loaded at both
// ends and saved with containers under way. The per-tick hashes of the first game are the
// yardstick for the second. Parts are found again by id, because pointers from the first game mean
// nothing after it ends.
class SavedFreightElevator : public SampleContentGame {
protected:
    static constexpr int32_t FREIGHT_SAVE_Y = 200;
    static constexpr int FREIGHT_TICKS_AFTER = 400;

    void startGame() { startSampleGame(8431, [] {}); }
    // Returns null when the id given back by the construct call does not lead to a freight
    // elevator, which the test checks before using the part.
    static FreightElevatorEntity* placePart(int32_t y, uint32_t itemMode) {
        const int32_t at[3] = {4, y, 4};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint64_t id = buildingManager_constructBuildableWrapper(
            at, host::templateId(host::TemplateKind::BuildableObject, "_base_freight_elevator"), itemMode, 0,
            rotation, 0, 0, 0, 0, 0);
        return dynamic_cast<FreightElevatorEntity*>(buildingManager->getEntityById(id));
    }
    static FreightElevatorEntity* partOf(uint64_t id) {
        return dynamic_cast<FreightElevatorEntity*>(buildingManager->getEntityById(id));
    }
    std::vector<uint64_t> playOn() { return tickHashes(FREIGHT_TICKS_AFTER); }
};

TEST_F(SavedFreightElevator, SavedWithContainersBothWaysItPlaysOnAsIfNeverSaved) {
    startGame();
    ASSERT_EQ(streamChunks(chunkSquare(-1, -1, 2)).chunks.size(), 4u);
    FreightElevatorEntity* bottom = placePart(FREIGHT_SAVE_Y, 0);
    FreightElevatorEntity* top = placePart(FREIGHT_SAVE_Y + 6, 1);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(bottom->linkedFreightElevatorEntity, top);
    // The limit of 200 ticks keeps a shaft that is never finished from hanging the test; the
    // assertion after the loop then reports it.
    for (int i = 0; i < 200 && bottom->state != FreightElevatorState::OPERATING; ++i) {
        tick();
    }
    ASSERT_EQ(bottom->state, FreightElevatorState::OPERATING);
    ItemTemplate* ore = templateManager_getItemTemplate(host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite"));
    ASSERT_NE(ore, nullptr);
    for (int i = 0; i < 20; ++i) {
        bottom->getLI()->loader_tryAddItem(ore);
        top->getLI()->loader_tryAddItem(ore);
    }
    // Both ways under way: the first containers left 30 ticks after the shaft was done.
    for (int i = 0; i < 80; ++i) {
        tick();
    }
    ASSERT_FALSE(bottom->list_containerUpwards.empty());
    ASSERT_FALSE(bottom->list_containerDownwards.empty());
    // Ids and hash are copied out now, since the part itself does not outlast endGame.
    const uint64_t bottomId = bottom->id;
    const uint64_t topId = top->id;
    const uint64_t hash = bottom->calculateHash(nullptr);

    const std::vector<uint8_t> saved = saveThroughExports();
    // Noted before playOn, which moves the tick counter forward.
    const uint64_t savedAt = tick_;
    const std::vector<uint64_t> wentOn = playOn();
    endGame();

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u);
    FreightElevatorEntity* loadedBottom = partOf(bottomId);
    ASSERT_NE(loadedBottom, nullptr);
    EXPECT_EQ(loadedBottom->linkedFreightElevatorEntity, partOf(topId));
    EXPECT_EQ(partOf(topId)->linkedFreightElevatorEntity, loadedBottom);
    EXPECT_EQ(loadedBottom->calculateHash(nullptr), hash);
    // Saving again has to come before any tick, or the containers would have moved and the bytes
    // would differ.
    EXPECT_EQ(saveThroughExports(), saved);
    // Puts the counter back to the moment of the save, so both runs go through the same tick
    // numbers and their hashes can be compared one by one.
    tick_ = savedAt;
    EXPECT_EQ(playOn(), wentOn);
}

}  // namespace
