// The walkway, escalator and door records: their keys, what the reader makes of the values
// it is handed, and a game of sample walkways, escalators and a door saved, loaded into a
// new game, saved again to the same bytes and played on with the same hashes; a load refuses
// the escalator and door states no piece can have.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "host/SampleContent.h"
#include "support/LogCapture.h"
#include "support/SavegameDocument.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "transport/TransportRecords.h"

namespace {

// Checks the packed bytes of one record first, then the range each reader accepts for its value.
TEST(WalkwayRecords, WriteTheCommonRecordAndTheirOneValueAndReadItByItsType) {
    WalkwayEntityData walkway;
    walkway.railingsFlags = 26;
    const std::vector<uint8_t> packed = packedSavegameBytes(walkway);
    ASSERT_GE(packed.size(), 2u);
    // In MessagePack 0x82 opens a map of two entries: the common record and the one value. The
    // byte after it is the header of the first key, so the key's 19 characters fill bytes 2 to 20.
    EXPECT_EQ(packed[0], 0x82);
    EXPECT_EQ(std::string(packed.begin() + 2, packed.begin() + 21), "BuildableEntityData");
    const std::string tail = "railingsFlags";
    // A value up to 127 packs into one byte, so 26 is the last byte and its key ends directly
    // before it.
    EXPECT_EQ(std::string(packed.end() - 1 - static_cast<ptrdiff_t>(tail.size()), packed.end() - 1), tail);
    EXPECT_EQ(packed.back(), 26);

    struct Case {
        const char* name;
        // Each read is kept as a function so that it runs inside the expectation, where an
        // exception can be judged.
        std::function<void()> read;
        bool accepted;
    };
    const auto with = [](const char* key, int64_t value) {
        return packedOneKeyMap(key, [value](msgpack::packer<SavegameBuffer>& packer) { packer.pack(value); });
    };
    WalkwayEntityData readWalkway;
    // Neither the default nor an expected result, so the 255 checked below must come from a read.
    readWalkway.railingsFlags = 7;
    EscalatorEntityData readEscalator;
    DoorEntityData readDoor;
    // The limits follow the type of each value: the walkway and escalator values end at 255, while
    // the door state is a signed 32-bit number that takes -1 and refuses 2^31, one past its
    // maximum. The rows run in order on shared records.
    const Case cases[] = {
        {"railings 255", [&] { readSavegameBytes(with("railingsFlags", 255), readWalkway); }, true},
        {"railings 256", [&] { readSavegameBytes(with("railingsFlags", 256), readWalkway); }, false},
        {"railings -1", [&] { readSavegameBytes(with("railingsFlags", -1), readWalkway); }, false},
        {"escalator 200", [&] { readSavegameBytes(with("straightPiecetype", 200), readEscalator); }, true},
        {"escalator 300", [&] { readSavegameBytes(with("straightPiecetype", 300), readEscalator); }, false},
        {"door -1", [&] { readSavegameBytes(with("state", -1), readDoor); }, true},
        {"door 2^31", [&] { readSavegameBytes(with("state", int64_t{1} << 31), readDoor); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(c.read());
        } else {
            EXPECT_THROW(c.read(), msgpack::type_error);
        }
    }
    // The refused reads came after the accepted ones, so these values also show that a refused
    // read leaves the record as it was.
    EXPECT_EQ(readWalkway.railingsFlags, 255);
    EXPECT_EQ(readEscalator.straightPiecetype, 200);
    EXPECT_EQ(readDoor.state, -1);
    // A record without its value holds the reader's default.
    WalkwayEntityData fresh;
    readSavegameBytes(with("other", 1), fresh);
    EXPECT_EQ(fresh.railingsFlags, 0);
}

// Builds one fixed set of pieces in a sample game and reads it back by id, so that the same checks
// can run before a save and after its load.
class SavedWalkways : public SampleContentGame {
protected:
    static constexpr int32_t AT_Y = 200;
    static constexpr int PLAY_ON_TICKS = 30;

    // Both games of a test start from the same arguments, which the comparison of their hashes
    // depends on.
    void startGame() { startSampleGame(8513, [] {}); }
    // Returns the id of the new piece. For a walkway itemMode carries the slope type, as in the
    // fourth tile of build().
    static uint64_t place(const char* identifier, const Int3& at, uint8_t orientation = 0, uint32_t itemMode = 0) {
        const int32_t position[3] = {at.x, at.y, at.z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(
            position, host::templateId(host::TemplateKind::BuildableObject, identifier), itemMode, orientation,
            rotation, 0, 0, 0, 0, 0);
    }
    // An L of walkways with its corner piece, a tile of slope type 2, three escalator pieces
    // and a locked door, all in the chunk at the origin.
    void build() {
        ASSERT_EQ(streamChunks(chunkSquare(-1, -1, 2)).chunks.size(), 4u);
        // The order matters: states() and the refusal test address the pieces by index, with the L
        // at 0 to 2, the sloped tile at 3, the escalator at 4 to 6 and the door at 7.
        ids = {place("_base_walkway", {4, AT_Y, 4}), place("_base_walkway", {5, AT_Y, 4}),
               place("_base_walkway", {4, AT_Y, 5}), place("_base_walkway", {10, AT_Y, 4}, 0, 2),
               place("_base_escalator", {4, AT_Y, 10}), place("_base_escalator", {5, AT_Y, 10}),
               place("_base_escalator", {6, AT_Y, 10}), place("_base_door", {10, AT_Y, 10})};
        auto* door = dynamic_cast<DoorEntity*>(buildingManager->getEntityById(ids.back()));
        ASSERT_NE(door, nullptr);
        // Set directly on the entity, so that the save carries a door state chosen by the test.
        door->doorState = DoorEntity::LOCKED;
    }
    std::vector<uint64_t> hashes() const {
        std::vector<uint64_t> found;
        for (const uint64_t id : ids) {
            BuildableEntity* entity = buildingManager->getEntityById(id);
            // A missing piece counts as 0, which keeps the list aligned with ids.
            found.push_back(entity != nullptr ? entity->calculateHash(nullptr) : 0);
        }
        return found;
    }
    std::vector<int> states() const {
        const auto* corner = dynamic_cast<WalkwayEntity*>(buildingManager->getEntityById(ids[0]));
        const auto* keeping = dynamic_cast<WalkwayEntity*>(buildingManager->getEntityById(ids[3]));
        // A piece that is missing or of another type reads as -1, so a gap shows in the list
        // without moving the entries after it.
        std::vector<int> found = {corner != nullptr ? corner->railingsFlags : -1,
                                  keeping != nullptr ? keeping->railingsFlags : -1};
        for (size_t i = 4; i < 7; ++i) {
            const auto* piece = dynamic_cast<EscalatorEntity*>(buildingManager->getEntityById(ids[i]));
            found.push_back(piece != nullptr ? piece->connectionState : -1);
        }
        const auto* door = dynamic_cast<DoorEntity*>(buildingManager->getEntityById(ids.back()));
        found.push_back(door != nullptr ? static_cast<int>(door->doorState) : -1);
        return found;
    }
    std::vector<uint64_t> playOn() { return tickHashes(PLAY_ON_TICKS); }

    std::vector<uint64_t> ids;
};

TEST_F(SavedWalkways, LoadIntoANewGameSaveTheSameBytesAndPlayOnWithTheSameHashes) {
    startGame();
    build();
    // The corner tile is open toward its neighbours on sides 0 and 2, which leaves bits 2 and 8,
    // and its corner piece adds 16: 26. Slope type 2 keeps all four railings, 15. The escalator
    // pieces read 1, 0 and 2 from first to last, and the locked door is 2.
    ASSERT_EQ(states(), (std::vector<int>{26, 15, 1, 0, 2, 2}));
    const std::vector<uint64_t> hashed = hashes();
    // Saved before playing on, because the loaded game is compared with this moment first and with
    // the ticks after it later.
    const std::vector<uint8_t> saved = saveThroughExports();
    const uint64_t savedAt = tick_;
    const std::vector<uint64_t> wentOn = playOn();
    endGame();

    startGame();
    // Created after the start of the game, so that it holds only what is logged from the load on.
    LogCapture log;
    loadThroughExports(saved);
    // The message is built only when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
    EXPECT_EQ(states(), (std::vector<int>{26, 15, 1, 0, 2, 2}));
    EXPECT_EQ(hashes(), hashed);
    EXPECT_EQ(saveThroughExports(), saved);
    // The second run has to begin at the same tick as the first for its hashes to be comparable.
    tick_ = savedAt;
    EXPECT_EQ(playOn(), wentOn);
}

TEST_F(SavedWalkways, ALoadRefusesEscalatorAndDoorStatesNoPieceHasAndKeepsTheRest) {
    startGame();
    build();
    SavegameDocument document(saveThroughExports());
    // 7 fits the type of the field, so the record itself still reads; the refusal comes
    // afterwards, when the entity is set up from it. The same holds for the door's -1.
    SavegameDocument::setInteger(document.at({"buildingManagerData", "vec_escalators", 1, "straightPiecetype"}), 7);
    SavegameDocument::setInteger(document.at({"buildingManagerData", "vec_doors", 0, "state"}), -1);
    const std::vector<uint8_t> damaged = document.bytes();
    endGame();

    startGame();
    LogCapture log;
    loadThroughExports(damaged);
    // Entry 1 of the saved escalators is the middle piece, ids[5]. Each refusal is expected once,
    // at level 2, and names the piece and the value.
    EXPECT_EQ(log.count("EscalatorEntity::initFromSavegame: escalator " + std::to_string(ids[5]) +
                            " refused: no connection state 7",
                        2),
              1u)
        << testing::PrintToString(log.messages());
    EXPECT_EQ(log.count("DoorEntity::initFromSavegame: door " + std::to_string(ids[7]) + " refused: no door state -1",
                        2),
              1u);
    EXPECT_EQ(buildingManager->getEntityById(ids[5]), nullptr);
    EXPECT_EQ(buildingManager->getEntityById(ids[7]), nullptr);
    const std::vector<int> kept = states();
    // The first escalator piece keeps its saved state 1 although its neighbour was refused; the -1
    // after it is that missing neighbour.
    EXPECT_EQ(std::vector<int>(kept.begin(), kept.begin() + 4), (std::vector<int>{26, 15, 1, -1}));
}

}  // namespace
