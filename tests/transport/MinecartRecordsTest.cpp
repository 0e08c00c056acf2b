// The minecart records: their bytes, the reader's fixed tables, a depot restored mid-drill
// with minecarts both ways, and damaged records mended or refused as outside input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "entities/EntityFactory.h"
#include "buildings/ReservedArea.h"
#include "entities/records/RecordOps.h"
#include "tests/transport/MinecartTestSupport.h"
#include "transport/MinecartRecords.h"

namespace {

// Takes depots and pieces through their packed bytes and back into the world. Used together,
// throughBytes and reload act out saving and loading one depot while the pieces of its line stay
// in place.
class MinecartRecords : public MinecartWorld {
protected:
    // The bytes right after the key's string in a packed record.
    static std::vector<uint8_t> bytesAfterKey(const std::vector<uint8_t>& bytes, const std::string& key, size_t n) {
        const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
        // Too few bytes behind the key count as not found, and the empty result then fails the
        // comparison at the caller. The search takes the first place where the text occurs, so a
        // key that is part of an earlier one would match there.
        if (at == bytes.end() || bytes.end() - (at + static_cast<std::ptrdiff_t>(key.size())) < static_cast<std::ptrdiff_t>(n)) {
            return {};
        }
        const auto from = at + static_cast<std::ptrdiff_t>(key.size());
        return {from, from + static_cast<std::ptrdiff_t>(n)};
    }
    template <typename Record>
    static bool read(const msgpack::sbuffer& buffer, Record& record, std::string& error) {
        return unpackSavegameRecord(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), record, error);
    }
    // The depot's record through its bytes, as a load reads it.
    static MinecartDepotEntityData throughBytes(MinecartDepotEntity& depot) {
        MinecartDepotEntityData record;
        depot.fillSavegameRecord(record);
        const std::vector<uint8_t> bytes = packSavegameRecord(record);
        MinecartDepotEntityData read;
        std::string error;
        EXPECT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
        return read;
    }
    // Takes the depot away without touching its line and makes it again from the record.
    MinecartDepotEntity* reload(MinecartDepotEntity* depot, const MinecartDepotEntityData& record) {
        std::vector<MinecartTracksData> pieces;
        if (depot->depotTrackSegment != nullptr) {
            for (MinecartTracksEntity* piece : depot->depotTrackSegment->pieces) {
                piece->fillSavegameRecord(pieces.emplace_back());
            }
        }
        demolishAndDelete(depot);
        if (!MinecartDepotEntity::acceptsSavegameRecord(record)) {
            return nullptr;
        }
        auto* made = dynamic_cast<MinecartDepotEntity*>(
            EntityFactory::createEntityFromSavegame(record, BuildableTypeCode::MINECART_DEPOT));
        for (const MinecartTracksData& piece : pieces) {
            if (auto* entity = dynamic_cast<MinecartTracksEntity*>(buildingManager->getEntityById(piece.id))) {
                entity->restoreLinks(piece);
            }
        }
        return made;
    }
};

TEST_F(MinecartRecords, ADepotWritesItsFixedFormsAndItsSegmentEvenWithoutOne) {
    MinecartDepotEntity* depot = placeDepot();
    MinecartDepotEntityData record;
    depot->fillSavegameRecord(record);
    const std::vector<uint8_t> bytes = packSavegameRecord(record);
    ASSERT_GE(bytes.size(), 3u);
    // MessagePack writes a map of more than 15 keys as 0xde and a 16-bit count, here 0x0026 = 38
    // keys. Likewise 0xdc 0x00 0x10 starts an array of 16 elements, and 0x94 is a short array of
    // 4. The tables are thus written at full length even for a depot that has not run.
    EXPECT_EQ((std::vector<uint8_t>{bytes[0], bytes[1], bytes[2]}), (std::vector<uint8_t>{0xde, 0x00, 0x26}));
    EXPECT_EQ(bytesAfterKey(bytes, "railMiner_targetBlocks", 3), (std::vector<uint8_t>{0xdc, 0x00, 0x10}));
    EXPECT_EQ(bytesAfterKey(bytes, "reservedAreaIds", 1), (std::vector<uint8_t>{0x94}));
    EXPECT_EQ(bytesAfterKey(bytes, "railMiner_miningEfficiencyCounter_fpm", 3),
              (std::vector<uint8_t>{0xdc, 0x00, 0x10}));
    // "hasSegment" false, then the segment's three keys all the same.
    EXPECT_EQ(bytesAfterKey(bytes, "hasSegment", 1), (std::vector<uint8_t>{0xc2}));
    EXPECT_EQ(bytesAfterKey(bytes, "segmentData", 1), (std::vector<uint8_t>{0x83}));

    MinecartTracksEntity* piece = placePiece(0);
    MinecartTracksData tracks;
    piece->fillSavegameRecord(tracks);
    EXPECT_EQ(tracks.connectionData[1].type, MinecartConnection::DEPOT);
    EXPECT_EQ(tracks.connectionData[1].connectedDepotId, depot->id);
    EXPECT_EQ(tracks.connectionPoints_worldPosDestination[1], depot->cp_origin);
}

// A short array fills the table from the front and leaves the rest at its default; one element too
// many makes the whole read fail. For the counter table 16 and 17 elements try both sides of that
// edge.
TEST_F(MinecartRecords, TheReaderFillsFixedTablesFromTheFrontAndRefusesLongerOnes) {
    struct Case {
        const char* key;
        size_t elements;
        bool reads;
    };
    const Case cases[] = {
        {"railMiner_targetBlocks", 3, true},
        {"railMiner_targetBlocks", 17, false},
        {"railMiner_miningEfficiencyCounter_fpm", 16, true},
        {"railMiner_miningEfficiencyCounter_fpm", 17, false},
        {"reservedAreaIds", 2, true},
        {"reservedAreaIds", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " x " + std::to_string(c.elements));
        msgpack::sbuffer buffer;
        msgpack::packer<msgpack::sbuffer> packer(buffer);
        packer.pack_map(1);
        packer.pack(std::string(c.key));
        packer.pack_array(static_cast<uint32_t>(c.elements));
        // Each element carries a value that tells its place: block index i + 1, area id i + 7,
        // counter -(i + 1). So the third block reads 3, two ids read 7, 8, 0, 0 and the sixteenth
        // counter reads -16.
        for (size_t i = 0; i < c.elements; ++i) {
            if (std::string(c.key) == "railMiner_targetBlocks") {
                packer.pack_map(2);
                packer.pack(std::string("blockIdx"));
                packer.pack(static_cast<uint32_t>(i + 1));
                packer.pack(std::string("passedTargetTest"));
                packer.pack(true);
            } else if (std::string(c.key) == "reservedAreaIds") {
                packer.pack(static_cast<uint64_t>(i + 7));
            } else {
                packer.pack(-static_cast<int64_t>(i) - 1);
            }
        }
        MinecartDepotEntityData record;
        // Set before the read and not named in the buffer: a key the map lacks must leave its
        // field as it was.
        record.railMiner_targetBlockCount = 9;
        std::string error;
        EXPECT_EQ(read(buffer, record, error), c.reads) << error;
        if (!c.reads) {
            continue;
        }
        EXPECT_EQ(record.railMiner_targetBlockCount, 9);
        if (std::string(c.key) == "railMiner_targetBlocks") {
            EXPECT_EQ(record.railMiner_targetBlocks[2].blockIdx, 3u);
            EXPECT_TRUE(record.railMiner_targetBlocks[2].passedTargetTest);
            EXPECT_EQ(record.railMiner_targetBlocks[3].blockIdx, 0u);
            EXPECT_FALSE(record.railMiner_targetBlocks[15].passedTargetTest);
        } else if (std::string(c.key) == "reservedAreaIds") {
            EXPECT_EQ(record.reservedAreaIds, (std::array<uint64_t, 4>{7, 8, 0, 0}));
        } else {
            EXPECT_EQ(record.railMiner_miningEfficiencyCounter_fpm[15], -16);
        }
    }
    // A flag given as a number and a negative id are type errors; one connection fills row 0.
    for (const auto& [key, value] : {std::pair<std::string, int64_t>{"hasSegment", 1},
                                     std::pair<std::string, int64_t>{"connectedTracksId", -1}}) {
        msgpack::sbuffer buffer;
        msgpack::packer<msgpack::sbuffer> packer(buffer);
        packer.pack_map(1);
        packer.pack(key);
        packer.pack(value);
        MinecartDepotEntityData record;
        std::string error;
        EXPECT_FALSE(read(buffer, record, error)) << key;
    }
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_map(1);
    packer.pack(std::string("connectionData"));
    packer.pack_array(1);
    packer.pack_map(1);
    packer.pack(std::string("type"));
    packer.pack(2);
    MinecartTracksData tracks;
    std::string error;
    ASSERT_TRUE(read(buffer, tracks, error)) << error;
    EXPECT_EQ(tracks.connectionData[0].type, 2);
    EXPECT_EQ(tracks.connectionData[1].type, 0);
}

// Runs the same scene twice, once straight through and once with the depot saved and made again
// after 700 ticks, and compares the entity hash after each of the next 200 ticks. Both runs must
// take the same steps up to the save, or the hashes may differ for reasons that have nothing to do
// with the record.
TEST_F(MinecartRecords, ADepotMidDrillWithMinecartsBothWaysGoesOnAsIfNeverSaved) {
    // Slow minecarts and hard stone: loaded and empty minecarts are under way together
    // while the miner is still on its first slab.
    miner->minecartSpeed = 3;
    stone->railMiningTime = 200;
    stone->railMiningPasses = 5;
    constexpr int SAVED_AT = 700;
    constexpr int AFTER = 200;
    std::vector<uint64_t> uninterrupted;
    for (const bool reloaded : {false, true}) {
        SCOPED_TRACE(reloaded ? "reloaded" : "uninterrupted");
        MinecartDepotEntity* depot = depotWithLine(2);
        fillSlab(1, 0, STONE_BYTE);
        ItemSets::addItem(depot->railMiner_inventoryItemSet, ore, 250);
        depot->railMiner_inventoryItemSet_count = 250;
        switchOn(*depot);
        tickDepot(*depot, SAVED_AT);
        ASSERT_EQ(depot->railMiner_state, RailMinerState::DRILLING);
        ASSERT_FALSE(depot->vec_minecartsToDepot.empty());
        ASSERT_FALSE(depot->vec_minecartsToMiner.empty());
        if (reloaded) {
            LogCapture log;
            depot = reload(depot, throughBytes(*depot));
            ASSERT_NE(depot, nullptr);
            EXPECT_FALSE(loggedLine(log, "MinecartDepotEntity") || loggedLine(log, "MinecartTrackSegment"))
                << "nothing of the depot was mended";
            // The new entity is given full power by hand; drilling needs it, and the hashes are
            // compared from the next tick on.
            setPower(*depot, QZ_FPM_BASE);
        }
        std::vector<uint64_t> hashes;
        for (int i = 0; i < AFTER; ++i) {
            tickDepot(*depot);
            hashes.push_back(depot->calculateHash_entitySpecific());
        }
        EXPECT_TRUE(depot->depotTrackSegment->validateMinecartIntegrity());
        if (!reloaded) {
            uninterrupted = hashes;
            // Back to an empty world for the second run.
            TearDown();
            SetUp();
            miner->minecartSpeed = 3;
            stone->railMiningTime = 200;
            stone->railMiningPasses = 5;
        } else {
            EXPECT_EQ(hashes, uninterrupted);
        }
    }
}

TEST_F(MinecartRecords, DamagedDepotRecordsAreMendedOrRefused) {
    // Brings a depot to a known point: 8 ticks after the start the miner has its 16 target blocks
    // and, of the 120 ore, one minecart is on the line. The damages below rely on both, as some
    // change the first target block or the first minecart.
    const auto running = [&] {
        MinecartDepotEntity* depot = depotWithLine(2);
        fillSlab(1, 0, STONE_BYTE);
        ItemSets::addItem(depot->railMiner_inventoryItemSet, ore, 120);
        depot->railMiner_inventoryItemSet_count = 120;
        switchOn(*depot);
        tickDepot(*depot, 8);
        return depot;
    };
    struct Case {
        const char* name;
        void (*damage)(MinecartDepotEntityData&);
        bool accepted;
        // Runs on the restored depot; it is null for the refused cases, where it is not called.
        void (*check)(const MinecartDepotEntity&);
    };
    // There are two kinds of damage. Values that can be cut to range and references to things that
    // do not exist are mended: a position of 5000 on a line of 800 becomes 799. Other numbers
    // refuse the record: a load of 101 is one more than the loads of 100 that minecarts take, and
    // a front of 2147483600 is 47 below the largest int32_t, so adding a minecart's 50 slots would
    // overflow.
    const Case cases[] = {
        {"17 target blocks counted, the validation index past them",
         [](MinecartDepotEntityData& r) {
             r.railMiner_targetBlockCount = 40;
             r.railMiner_targetBlockValidationIdx = 99;
         },
         true,
         [](const MinecartDepotEntity& d) {
             // The count of 40 is cut to the 16 entries of the table, and the index of 99 to the
             // last of them, 15.
             EXPECT_EQ(d.railMiner_targetBlockCount, 16);
             EXPECT_EQ(d.railMiner_targetBlockValidationIdx, 15);
         }},
        {"a target block of an unknown type",
         [](MinecartDepotEntityData& r) { r.railMiner_targetBlocks[0].tbtId = 0xdead; },
         true, [](const MinecartDepotEntity& d) { EXPECT_EQ(d.railMiner_targetBlockCount, 15); }},
        {"a minecart of an unknown item",
         [](MinecartDepotEntityData& r) { r.vec_minecartsToDepot.front().itemTemplateId = 0xbeef; },
         true,
         [](const MinecartDepotEntity& d) {
             EXPECT_TRUE(d.vec_minecartsToDepot.empty());
             // Front, minecart and gap together filled the 800 slots. With the only minecart
             // dropped, all of them fall to the front, and the queue still adds up to the line.
             EXPECT_EQ(d.minecartsToDepot_emptySlotsInFront, 2 * PIECE) << "its place joined the front";
         }},
        {"a segment naming a piece that does not exist",
         [](MinecartDepotEntityData& r) { r.segmentData.vec_tracks.push_back(0x31ull << 56 | 999); },
         true,
         [](const MinecartDepotEntity& d) {
             EXPECT_EQ(d.depotTrackSegment->pieces.size(), 2u);
             EXPECT_EQ(d.depotTrackSegment->slotLength, 2 * PIECE);
         }},
        {"an unknown rail miner",
         [](MinecartDepotEntityData& r) { r.railMiner_itemTemplateId = 0xfeed; },
         true,
         [](const MinecartDepotEntity& d) {
             // Without a known miner the depot cannot run on, so it comes back switched off, with
             // the slot unlocked and the load on the line dropped.
             EXPECT_EQ(d.currentState, 0);
             EXPECT_EQ(d.transitionInProgress, 0);
             EXPECT_EQ(d.railMiner_itemTemplate, nullptr);
             EXPECT_EQ(d.railMiner_parentChunk, nullptr);
             EXPECT_TRUE(d.vec_minecartsToDepot.empty());
             EXPECT_EQ(d.inventory_railMiner.slots[0].isLocked, 0);
         }},
        {"a parent chunk that does not exist",
         [](MinecartDepotEntityData& r) { r.railMiner_parentChunkId = 0x7777; },
         true, [](const MinecartDepotEntity& d) { EXPECT_EQ(d.railMiner_parentChunk, nullptr); }},
        {"a miner past the end of its line",
         [](MinecartDepotEntityData& r) { r.railMiner_slotPosition = 5000; },
         true, [](const MinecartDepotEntity& d) { EXPECT_EQ(d.railMiner_slotPosition, 2 * PIECE - 1); }},
        {"a negative timer", [](MinecartDepotEntityData& r) { r.minecarts_timerForNextPossibleSpawn = -5; }, false,
         nullptr},
        {"a state of 7", [](MinecartDepotEntityData& r) { r.transitionState = 7; }, false, nullptr},
        {"an overflowing front", [](MinecartDepotEntityData& r) { r.minecartsToDepot_emptySlotsInFront = 2147483600; },
         false, nullptr},
        {"a minecart of 101", [](MinecartDepotEntityData& r) { r.vec_minecartsToDepot.front().itemCount = 101; },
         false, nullptr},
        {"a huge mining counter",
         [](MinecartDepotEntityData& r) { r.railMiner_miningEfficiencyCounter_fpm[3] = int64_t{1} << 62; }, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MinecartDepotEntity* depot = running();
        ASSERT_EQ(depot->railMiner_targetBlockCount, 16);
        ASSERT_EQ(depot->vec_minecartsToDepot.size(), 1u);
        MinecartDepotEntityData record = throughBytes(*depot);
        c.damage(record);
        // Opened before the reload, so it catches both what the check of the record logs and what
        // the making of the depot logs.
        LogCapture log;
        MinecartDepotEntity* restored = reload(depot, record);
        EXPECT_EQ(restored != nullptr, c.accepted);
        EXPECT_FALSE(log.lines.empty()) << "every damage is logged";
        if (restored == nullptr) {
            // The line stays; the depot is gone, with what the world holds for it.
            for (auto& [id, area] : std::map<uint64_t, ReservedArea*>(buildingManager->map_reservedAreas)) {
                buildingManager->releaseReservedArea(area);
            }
        } else {
            c.check(*restored);
            // It plays on.
            tickDepot(*restored, 700);
            demolishAndDelete(restored);
            for (auto& [id, area] : std::map<uint64_t, ReservedArea*>(buildingManager->map_reservedAreas)) {
                buildingManager->releaseReservedArea(area);
            }
        }
        // The pieces are collected first, since demolishing one changes the map being walked.
        std::vector<BuildableEntity*> pieces;
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            if (dynamic_cast<MinecartTracksEntity*>(entity) != nullptr) {
                pieces.push_back(entity);
            }
        }
        for (BuildableEntity* piece : pieces) {
            ASSERT_TRUE(buildingManager->demolishBuildable(piece, nullptr, &player->inventory, false));
        }
        // Whether the stone was mined depends on the case, so the slab is cleared and each case
        // starts from the same terrain.
        fillSlab(1, 0, 0);
    }
}

}  // namespace
