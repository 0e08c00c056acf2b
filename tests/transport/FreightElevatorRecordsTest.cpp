// A freight elevator part's record as bytes and as the reader takes it, and parts restored
// from records in the same world: what the records hold comes back, and what names what the
// world does not hold, or numbers the tick cannot work with, is refused or mended as logged.
#include <functional>
#include <string>

#include "entities/records/RecordOps.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/transport/FreightElevatorTestSupport.h"
#include "transport/FreightElevatorRecords.h"

namespace {

// Turns freight elevator parts into records, records into bytes and back, and rebuilds live parts
// from records. The first test works on bytes alone; the fixtures after it run a linked pair, fill
// a record from each part, delete the parts and create them again from those records. Linking is a
// separate pass once the parts exist, since a part can only be joined to a partner that is already
// there. The table-driven test spoils one detail of good records before restoring them, and
// expects either a refusal or a mended part that still runs.
TEST(FreightRecords, APartWritesNineteenKeysAndTheReaderKeepsWhatItIsGiven) {
    FreightElevatorEntityData part;
    part.list_containerUpwards.push_back({7, 8414, 16, true});
    const std::vector<uint8_t> packed = packedSavegameBytes(part);
    ASSERT_GE(packed.size(), 3u);
    // In MessagePack 0xde opens a map whose entry count follows as two big-endian bytes, here
    // 0x0013, which is 19. The short map form ends at 15 entries, so adding or dropping a key
    // changes these bytes.
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 3), (std::vector<uint8_t>{0xde, 0x00, 0x13}));
    FreightElevatorEntityData read;
    readSavegameBytes(packed, read);
    ASSERT_EQ(read.list_containerUpwards.size(), 1u);
    EXPECT_EQ(read.list_containerUpwards[0].itemTemplateId, 8414u);
    EXPECT_EQ(read.list_containerUpwards[0].itemCount, 16u);
    EXPECT_TRUE(read.list_containerUpwards[0].headingUpwards);

    // Only the common record: empty sets and lists, a top part, timers 0.
    FreightElevatorEntityData common;
    readSavegameBytes(mapOf("BuildableEntityData", BuildableEntityData{}), common);
    EXPECT_EQ(common.itemSet_input.size, 0u);
    EXPECT_EQ(common.itemSet_output.size, 0u);
    EXPECT_TRUE(common.list_containerUpwards.empty());
    EXPECT_TRUE(common.list_containerDownwards.empty());
    EXPECT_FALSE(common.isBottomPart);
    EXPECT_EQ(common.checkForElevatorLinkTimer + common.timer_mining + common.timerNextPossibleContainerSpawn_top, 0);

    // A set's size and the total are read as they stand, not reconciled.
    ItemSetData twoEntries;
    twoEntries.size = 2;
    FreightElevatorEntityData unreconciled;
    // Both keys go into the same record, so the total of 0 arrives after a set that claims two
    // entries and must leave that set's size alone.
    ASSERT_TRUE(readsKey("itemSet_input", twoEntries, unreconciled));
    ASSERT_TRUE(readsKey("itemSet_input_count", 0, unreconciled));
    EXPECT_EQ(unreconciled.itemSet_input.size, 2u);
    EXPECT_EQ(unreconciled.itemSet_input_count, 0);

    // Flags are booleans; a container without its count carries none.
    FreightElevatorContainerData container;
    EXPECT_FALSE(readsKey("headingUpwards", 1, container));
    EXPECT_FALSE(readsKey("isBottomPart", 1, unreconciled));
    EXPECT_FALSE(readsKey("linkedFreightElevatorEntityId", -1, unreconciled));
    EXPECT_FALSE(readsKey("itemCount", -3, container));
    FreightElevatorContainerData fresh;
    readSavegameBytes(mapOf("itemTemplateId", uint64_t{8414}), fresh);
    EXPECT_EQ(fresh.itemCount, 0u);
}

class FreightRestore : public FreightWorld {
protected:
    // A pair mid-transport both ways as its two records (bottom first); the parts themselves
    // are gone again, out of every registry, their shaft's area kept.
    std::vector<std::unique_ptr<BuildableEntityData>> savedPair() {
        // Loading 20 ore and 5 plates gives containers of 16 and 4 going up and one of 5 going
        // down. The first leaves on tick 1 and the second on tick 31, once 180 slots at 6 a tick
        // are covered, so 40 ticks put all three on their way. Hashes and records are taken before
        // the parts are deleted.
        auto [bottom, top] = operatingPair();
        load(*bottom, ore, 20);
        load(*top, plate, 5);
        step(40);
        EXPECT_EQ(bottom->list_containerUpwards.size(), 2u);
        EXPECT_EQ(bottom->list_containerDownwards.size(), 1u);
        savedHashes = {bottom->calculateHash(nullptr), top->calculateHash(nullptr)};
        std::vector<std::unique_ptr<BuildableEntityData>> records;
        for (FreightElevatorEntity* part : {bottom, top}) {
            records.push_back(FREIGHT_ELEVATOR_RECORD.fill(*part));
        }
        // The parts are taken out by hand because demolishing would refund the items and drop the
        // reserved area, which the records still name by id.
        eastChunk->deRegisterFreightElevator(bottom->id);
        for (FreightElevatorEntity* part : {bottom, top}) {
            buildingManager->deRegisterFromSimulation(part);
            buildingManager->deRegisterBuildableEntity(part);
            delete part;
        }
        return records;
    }
    // The parts the records accepted, linked by the load's pass.
    static std::vector<FreightElevatorEntity*> restore(const std::vector<std::unique_ptr<BuildableEntityData>>& records) {
        // A refused record leaves a null entry, so parts[i] belongs to records[i].
        std::vector<FreightElevatorEntity*> parts;
        for (const auto& record : records) {
            FreightElevatorEntity* part = nullptr;
            if (FREIGHT_ELEVATOR_RECORD.accepts(*record)) {
                part = dynamic_cast<FreightElevatorEntity*>(EntityFactory::createEntityFromSavegame(*record, 30));
            }
            parts.push_back(part);
        }
        // The pass gets the full list, refused records included, and runs after the loop because
        // the bottom part is created before its partner exists.
        FreightElevatorEntity::afterLoad(FREIGHT_ELEVATOR_KIND, records);
        return parts;
    }
    // The cast is unchecked; it holds because savedPair fills each record through
    // FREIGHT_ELEVATOR_RECORD. Index 0 is the bottom part, 1 the top.
    static FreightElevatorEntityData& recordOf(std::vector<std::unique_ptr<BuildableEntityData>>& records, size_t i) {
        return static_cast<FreightElevatorEntityData&>(*records[i]);
    }

    std::vector<uint64_t> savedHashes;
};

TEST_F(FreightRestore, ARestoredPairHashesAsSavedAndCarriesOn) {
    auto records = savedPair();
    // Containers of both directions are kept by the bottom part, so the top part's record has none
    // to write.
    EXPECT_TRUE(recordOf(records, 1).list_containerUpwards.empty());
    EXPECT_TRUE(recordOf(records, 1).list_containerDownwards.empty());
    // Capturing starts after savedPair, so the lines counted come from the restore alone.
    LogCapture log;
    const std::vector<FreightElevatorEntity*> parts = restore(records);
    EXPECT_TRUE(log.lines.empty());
    ASSERT_NE(parts[0], nullptr);
    ASSERT_NE(parts[1], nullptr);
    EXPECT_EQ(parts[0]->linkedFreightElevatorEntity, parts[1]);
    EXPECT_EQ(parts[1]->linkedFreightElevatorEntity, parts[0]);
    // Compared before the first step, because a tick moves the containers and with them the state
    // that was hashed.
    EXPECT_EQ((std::vector<uint64_t>{parts[0]->calculateHash(nullptr), parts[1]->calculateHash(nullptr)}), savedHashes);
    EXPECT_EQ(eastChunk->map_freightElevators.count(parts[0]->id), 1u);
    ASSERT_TRUE(stepUntil([&] { return parts[0]->list_containerUpwards.empty() &&
                                       parts[0]->list_containerDownwards.empty(); },
                          400));
    EXPECT_EQ(countOf(parts[1]->itemSet_output, ore), 20);
    EXPECT_EQ(countOf(parts[0]->itemSet_output, plate), 5);
}

// One row of the table: spoil edits the two records before the restore, and logged is a piece of
// text that some captured line must contain.
struct FreightBadRecord {
    const char* name;
    std::function<void(FreightElevatorEntityData& bottom, FreightElevatorEntityData& top)> spoil;
    // The bottom part's record refused whole, or restored with the log line.
    bool refused;
    const char* logged;
    // Does nothing unless a row sets it. It runs on a restored bottom part, as the test returns
    // earlier for a refused one.
    std::function<void(FreightElevatorEntity& bottom)> check = [](FreightElevatorEntity&) {};
};

// The parameter interface is mixed in alone because FreightRestore already brings in the test base
// class, which TestWithParam would add a second time.
class FreightBadRecords : public FreightRestore, public testing::WithParamInterface<FreightBadRecord> {};

TEST_P(FreightBadRecords, AreRefusedOrMendedAsLogged) {
    const FreightBadRecord& c = GetParam();
    auto records = savedPair();
    c.spoil(recordOf(records, 0), recordOf(records, 1));
    LogCapture log;
    const std::vector<FreightElevatorEntity*> parts = restore(records);
    bool found = false;
    for (const CapturedLogLine& line : log.lines) {
        found = found || line.message.find(c.logged) != std::string::npos;
    }
    EXPECT_TRUE(found) << c.logged;
    // This has to stop the test on a mismatch, since the code below dereferences parts[0].
    ASSERT_EQ(parts[0] == nullptr, c.refused);
    if (c.refused) {
        EXPECT_TRUE(eastChunk->map_freightElevators.empty());
        EXPECT_EQ(buildingManager->getEntityById(records[0]->id), nullptr);
        return;
    }
    c.check(*parts[0]);
    // Whatever came back ticks on and goes again without a fault.
    step(300);
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(parts[0]->id, PLAYER, 0, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreightBadRecords,
    testing::Values(
        FreightBadRecord{"UnknownState", [](auto& b, auto&) { b.state = 3; }, true, "unknown state"},
        FreightBadRecord{"NegativeGap",
                         [](auto& b, auto&) {
                             // After 40 ticks the path reads 750 free, 90 container, 90 gap, 90
                             // container, 60 gap, which is 1080. The edit makes it 751 + 90 - 1 +
                             // 90 + 60 = 990, so the sum is off too, but the expected line is the
                             // one about the sign.
                             b.list_containerUpwards[0].emptySlotsAtBack = -1;
                             b.emptySlotsInFront_upwards += 1;
                         },
                         true, "negative path length or gap"},
        FreightBadRecord{"GapsBeyondThePath",
                         [](auto& b, auto&) { b.list_containerDownwards[0].emptySlotsAtBack += 2000000000; }, true,
                         "do not fill the path"},
        FreightBadRecord{"HugeLoad", [](auto& b, auto&) { b.list_containerUpwards[0].itemCount = 3000000000u; },
                         true, "beyond 32 bits"},
        FreightBadRecord{"UnknownItemInASet", [](auto& b, auto&) {
                             // The set is empty by now, all 20 ore having left, so entry 0 is free
                             // to use. An unknown item in a set refuses the record, while one in a
                             // container is mended.
                             b.itemSet_input.size = 1;
                             b.itemSet_input.templateIdArray[0] = 99;
                             b.itemSet_input.countArray[0] = 1;
                         }, true,
                         "names the unknown item 99"},
        FreightBadRecord{"PartnerOfTheSameKind",
                         [](auto& b, auto& t) {
                             // Two bottom parts cannot form a pair, so the bottom part comes back
                             // unlinked although its own record is untouched.
                             t.isBottomPart = true;
                             (void)b;
                         },
                         false, "not the other part of its freight elevator",
                         [](FreightElevatorEntity& bottom) {
                             EXPECT_EQ(bottom.linkedFreightElevatorEntity, nullptr);
                         }},
        FreightBadRecord{"PartnerNotNamingItBack", [](auto&, auto& t) { t.linkedFreightElevatorEntityId = 0; }, false,
                         "not the other part of its freight elevator",
                         [](FreightElevatorEntity& bottom) {
                             // A link needs both records to name each other; one side alone is
                             // dropped.
                             EXPECT_EQ(bottom.linkedFreightElevatorEntity, nullptr);
                         }},
        FreightBadRecord{"PartnerNotAnElevator", [](auto& b, auto&) { b.linkedFreightElevatorEntityId = 12345; },
                         false, "not the other part of its freight elevator"},
        FreightBadRecord{"UnknownContainerItem",
                         [](auto& b, auto&) { b.list_containerUpwards[0].itemTemplateId = 77; }, false,
                         "carries 16 items of the unknown item 77",
                         [](FreightElevatorEntity& bottom) {
                             // The container stays in the list, emptied, rather than being
                             // removed.
                             EXPECT_EQ(bottom.list_containerUpwards.front().itemTemplate, nullptr);
                             EXPECT_EQ(bottom.list_containerUpwards.front().itemCount, 0);
                         }},
        FreightBadRecord{"MissingReservedArea", [](auto& b, auto&) { b.reservedAreaId = 4242; }, false,
                         "holds the missing reserved area 4242",
                         [](FreightElevatorEntity& bottom) { EXPECT_EQ(bottom.reservedAreaId, 0u); }},
        FreightBadRecord{"NoLoaderStates", [](auto& b, auto&) { b.vec_lfb.clear(); }, false, "has no loader states",
                         [](FreightElevatorEntity& bottom) {
                             // Without saved states both loader sides fall back to 1.
                             EXPECT_EQ(bottom.loaderInterface.inputLoaderState, 1);
                             EXPECT_EQ(bottom.loaderInterface.outputLoaderState, 1);
                         }}),
    [](const testing::TestParamInfo<FreightBadRecord>& info) { return std::string(info.param.name); });

}  // namespace
