// The building manager's section: the common record's bytes and reading rules, the
// section of an empty world, a placed base saved, loaded into a fresh game and played on
// with the same hashes, and records a load refuses while the rest of the base loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/StorageEntity.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "foundation/ChunkConstants.h"
#include "foundation/PluginManager.h"
#include "host/SampleContent.h"
#include "power/EnergySystemManager.h"
#include "power/PowerLine.h"
#include "production/BaseStationEntity.h"
#include "production/DroneMinerEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "production/ProducerEntity.h"
#include "production/ProductionRecords.h"
#include "progression/ProgressionRecords.h"
#include "savegame/BuildingSection.h"
#include "support/LogCapture.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "tests/belts/BeltTestSupport.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"

// Checks the packed bytes of a common record at chosen keys, then reads them back. Comparing bytes
// and not just values fixes the form each value is written in, such as a boolean against a 0 or
// binary data against an array, which a round trip through the same code would not notice.
TEST(CommonEntityRecord, WritesItsKeysAndPartsInTheirFixedForms) {
    BuildableEntityData record;
    record.id = 0x0600000000000005ULL;
    // Each box is given as its position, its size and then its far corner, nine numbers in a row.
    // The sizes here are 1, 2 and 1 and the corners differ, so a mix-up of boxes or members shows
    // when the record is read back.
    record.aabb = {{1, 2, 3, 1, 1, 1, 2, 3, 4}, {5, 6, 7, 2, 2, 2, 7, 8, 9}, {9, 9, 9, 1, 1, 1, 10, 10, 10}};
    record.orientationUnlocked = {0.0f, 0.0f, 0.0f, 1.0f};
    record.objectColor = {10, 20, 30};
    const std::vector<uint8_t> bytes = packedSavegameBytes(record);
    // 0xde opens a map with a 16-bit count, needed above 15 entries, and 0x0017 is 23 keys. 0xa2
    // is a string of two characters, so this also fixes "id" as the first key.
    const std::vector<uint8_t> opening = {0xde, 0x00, 0x17, 0xa2, 'i', 'd'};
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), bytes.begin()));
    // 0xc4 is binary data with a one-byte length, here 3: the colour is a run of raw bytes and not
    // an array of numbers.
    EXPECT_EQ(bytesAfterKey(bytes, "objectColor", 5), (std::vector<uint8_t>{0xc4, 0x03, 10, 20, 30}));
    // 21 bytes are one array header and four floats of five bytes each, a 0xca marker and four
    // bytes of value.
    const std::vector<uint8_t> rotation = bytesAfterKey(bytes, "orientationUnlocked", 21);
    ASSERT_EQ(rotation.size(), 21u);
    EXPECT_EQ(rotation[0], 0x94);
    // The markers stand at 1 + 5 * i, so at 1, 6, 11 and 16. A component written as an integer or
    // a double would move them.
    for (size_t at : {1u, 6u, 11u, 16u}) {
        EXPECT_EQ(rotation[at], 0xca);
    }
    // A list with nothing in it is still written, as the empty array 0x90, so its key is present
    // in the record.
    for (const char* list : {"vec_egm", "vec_pgm", "vec_fuelManagerSolid", "vec_fuelManagerElemental", "vec_lfb",
                             "vec_fbm", "vec_lem", "vec_ccm", "vec_sm"}) {
        EXPECT_EQ(bytesAfterKey(bytes, list, 1), std::vector<uint8_t>{0x90}) << list;
    }
    // These flags are binary data, so an empty one is 0xc4 with length 0 and not the empty array
    // 0x90 of the lists above.
    EXPECT_EQ(bytesAfterKey(bytes, "vec_intraBuildingWalkwayRailingFlags", 2), (std::vector<uint8_t>{0xc4, 0x00}));
    // 0xc2 is the boolean false, while the sleep flags below are a number and write a plain 0x00.
    // The two zero-like members must not change places in type.
    EXPECT_EQ(bytesAfterKey(bytes, "isInSimulationIterationList", 1), std::vector<uint8_t>{0xc2});
    EXPECT_EQ(bytesAfterKey(bytes, "runtimeSleepFlags", 1), std::vector<uint8_t>{0x00});
    // The boxes are wrapped: 0x81 is a map of one entry and 0xa9 opens its key of nine characters.
    // The value under "aabb" is therefore not the array itself.
    EXPECT_EQ(bytesAfterKey(bytes, "aabb", 2), (std::vector<uint8_t>{0x81, 0xa9}));
    // A part's flags are booleans too.
    BuildableEntityData withConnection = record;
    withConnection.vec_ccm.push_back({});
    withConnection.vec_ccm[0].vec_connectionData.push_back({});
    withConnection.vec_ccm[0].vec_connectionData[0].isInput = true;
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(withConnection), "isInput", 1), std::vector<uint8_t>{0xc3});
    // A strut column's top block is an "Int3Data" and each strut a record of its id.
    BuildableEntityData withStruts = record;
    withStruts.vec_sm.push_back({});
    withStruts.vec_sm[0].vec_strutPillars.push_back({});
    withStruts.vec_sm[0].vec_strutPillars[0].vec_columns.push_back({{1, 2, 3}, {0x3500000000000009ULL}});
    const std::vector<uint8_t> strutBytes = packedSavegameBytes(withStruts);
    // 0x83 is a map of three entries whose first key is "x". The position is held as an array of
    // three numbers in memory but written with named members.
    EXPECT_EQ(bytesAfterKey(strutBytes, "worldPosTop", 3), (std::vector<uint8_t>{0x83, 0xa1, 'x'}));
    // 0x91 is an array of one strut, 0x81 a map of one entry and 0xa8 a key of eight characters,
    // although memory holds just a list of ids.
    EXPECT_EQ(bytesAfterKey(strutBytes, "vec_builtStruts", 3), (std::vector<uint8_t>{0x91, 0x81, 0xa8}));
    BuildableEntityData strutsBack;
    readSavegameBytes(strutBytes, strutsBack);
    // An assertion and not an expectation, since the lines after it index into the list.
    ASSERT_EQ(strutsBack.vec_sm.size(), 1u);
    EXPECT_EQ(strutsBack.vec_sm[0].vec_strutPillars[0].vec_columns[0].worldPosTop, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(strutsBack.vec_sm[0].vec_strutPillars[0].vec_columns[0].vec_builtStruts,
              std::vector<uint64_t>{0x3500000000000009ULL});
    BuildableEntityData back;
    readSavegameBytes(bytes, back);
    ASSERT_EQ(back.aabb.size(), 3u);
    EXPECT_EQ(back.aabb[1].x0, 5);
    EXPECT_EQ(back.aabb[2].z1, 10);
    EXPECT_EQ(back.objectColor, record.objectColor);
    // Packing the read record again compares the members that have no check of their own here: a
    // value lost in reading would change the bytes.
    EXPECT_EQ(packedSavegameBytes(back), bytes);
}

// Default values that stand for "none" keep their width and sign in the file. The unsigned
// ticksGrown is written as 0xce with four 0xff bytes, while the signed furnace value -1 takes the
// single byte 0xff.
TEST(BuildingRecords, AFullyGrownDecorAndAFurnaceWithoutRunWriteAllBitsSetAndMinusOne) {
    const WorldDecorEntityData decor;
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(decor), "ticksGrown", 5), (std::vector<uint8_t>{0xce, 0xff, 0xff, 0xff, 0xff}));
    BaseStationEntityData station;
    // The key looked up below belongs to a furnace entry, so the station needs one; an empty list
    // would write no such key.
    station.vec_furnaceData.emplace_back();
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(station), "ticksLeftForCurrentAction", 1), std::vector<uint8_t>{0xff});
    // The common record is nested under its own key, with the same map header of 23 keys as when
    // it is packed alone.
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(station), "BuildableEntityData", 3), (std::vector<uint8_t>{0xde, 0x00, 0x17}));
}

// Packs some default production records for their headers, then feeds single keys to the reader. A
// fixed array accepts fewer elements than it holds and refuses more, and a number is refused when
// its member's type cannot hold it.
TEST(BuildingRecords, ProductionRecordsReadFixedArraysUpToTheirLengthAndTheirMembersInTheirWidths) {
    // The modular furnace's record takes the map16 header: it has 18 keys.
    const std::vector<uint8_t> furnaceBytes = packedSavegameBytes(BlastFurnaceEntityData{});
    EXPECT_EQ(std::vector<uint8_t>(furnaceBytes.begin(), furnaceBytes.begin() + 3), (std::vector<uint8_t>{0xde, 0x00, 0x12}));
    // 0x94 is an array of four and 0xca a float, so an empty buffer still writes its whole length,
    // each content as a float.
    EXPECT_EQ(bytesAfterKey(furnaceBytes, "outputBuffer_content", 6), (std::vector<uint8_t>{0x94, 0xca, 0, 0, 0, 0}));
    // 0x8a is the short map header with the count in its low four bits, here 10 keys, in one byte
    // where the furnace above needs three.
    EXPECT_EQ(packedSavegameBytes(ProducerEntityData{})[0], 0x8a);

    BlastFurnaceEntityData furnace;
    // The tuple packs as the mixed array [1, 2.5]. An integer is accepted where a float is
    // expected, and the two elements left out stay 0.
    ASSERT_TRUE(readsKey("outputBuffer_content", std::tuple<int, double>(1, 2.5), furnace));
    EXPECT_EQ(furnace.outputBuffer_content, (std::array<float, 4>{1.0f, 2.5f, 0.0f, 0.0f}));
    EXPECT_FALSE(readsKey("outputBuffer_elementTemplateIds", std::vector<uint64_t>(5, 1), furnace));
    BlastFurnaceHopperData hopper;
    // Four counts fill the hopper's array and five overflow it, which marks the exact limit.
    EXPECT_TRUE(readsKey("itemCounts", std::vector<int32_t>(4, 3), hopper));
    EXPECT_FALSE(readsKey("itemCounts", std::vector<int32_t>(5, 3), hopper));
    // The second element is the integer 1, which the reader does not take for true. One bad
    // element refuses the whole value.
    EXPECT_FALSE(readsKey("sufficientItemsStates", std::tuple<bool, int>(true, 1), hopper));
    ResourceConverterEntityData converter;
    // Three values go to the front of the eight and the other five stay 0; nine values, tried
    // below, are refused.
    ASSERT_TRUE(readsKey("inputBuffer_content", std::vector<int64_t>{4, 5, 6}, converter));
    EXPECT_EQ(converter.inputBuffer_content, (std::array<int64_t, 8>{4, 5, 6, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(readsKey("inputBuffer_content", std::vector<int64_t>(9, 1), converter));

    // A cycle's progress may be negative, the tick it started at may not.
    ProducerEntityData producer;
    // Reading -1 into tickProgress works because it is signed. Making it unsigned to match
    // tickIdActionStarted would refuse such a save.
    ASSERT_TRUE(readsKey("tickProgress", -1, producer));
    EXPECT_EQ(producer.tickProgress, -1);
    EXPECT_FALSE(readsKey("tickIdActionStarted", -1, producer));
    AutoProducerEntityData autoProducer;
    ASSERT_TRUE(readsKey("tickProgress", -1, autoProducer));
    EXPECT_EQ(autoProducer.tickProgress, -1);
    EXPECT_FALSE(readsKey("tickIdActionStarted", -1, autoProducer));
    GreenhouseEntityData greenhouse;
    // 256 is one more than eight bits hold. It is refused and not cut down to 0.
    EXPECT_FALSE(readsKey("errorState", 256, greenhouse));
    DissolverEntityData dissolver;
    EXPECT_FALSE(readsKey("ticksWithoutElementalContent", -1, dissolver));
}

// Fixes what a record holds when a key is absent or its value is short: the colour falls back to
// 255 per channel, the rotation to zero. Values that are too long or negative for an unsigned
// member throw.
TEST(CommonEntityRecord, ReadsMissingAndShortValuesAsTheReaderPromises) {
    BuildableEntityData bare;
    readSavegameBytes(mapOf("id", 7), bare);
    EXPECT_EQ(bare.objectColor, (std::array<uint8_t, 3>{255, 255, 255}));
    // A missing rotation leaves w at 0, so it reads as all-zero and not as the identity rotation,
    // whose w would be 1.
    EXPECT_EQ(bare.orientationUnlocked.w, 0.0f);

    BuildableEntityData twoChannels;
    readSavegameBytes(mapOf("objectColor", std::vector<unsigned char>{1, 2}), twoChannels);
    // Two bytes set the first two channels and leave the third at its default of 255.
    EXPECT_EQ(twoChannels.objectColor, (std::array<uint8_t, 3>{1, 2, 255}));
    BuildableEntityData shortText;
    readSavegameBytes(mapOf("objectColor", std::string("a")), shortText);
    // Text is accepted for the colour too. One character is followed by a zero, as at the end of a
    // C string, so the channels become 'a', 0 and the untouched 255.
    EXPECT_EQ(shortText.objectColor, (std::array<uint8_t, 3>{'a', 0, 255}));

    struct Refused {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Refused refused[] = {
        {"four colour bytes", mapOf("objectColor", std::vector<unsigned char>{1, 2, 3, 4})},
        {"id -1", mapOf("id", -1)},
        {"five rotation components", mapOf("orientationUnlocked", std::vector<float>{1, 2, 3, 4, 5})},
    };
    // Each entry reads into a fresh record, so nothing half read from the entry before can
    // influence the outcome.
    for (const Refused& entry : refused) {
        BuildableEntityData record;
        EXPECT_THROW(readSavegameBytes(entry.bytes, record), msgpack::type_error) << entry.what;
    }
}

// Packs a section with no buildings and counts its keys, since the keys of empty lists are written
// too. It then reads documents that lack most keys, to show that none of them is required.
TEST(BuildingManagerSection, AnEmptySectionWritesItsSixtyOneKeys) {
    BuildingManagerData section;
    // Sixteen counters are the smallest number that no longer fits the short array header, which
    // ends at 15. That is why the check further down expects 0xdc with the 16-bit count 0x0010.
    section.extraData02.analyticsData.vec_trackingIdCountArray.assign(16, 0);
    const std::vector<uint8_t> bytes = packedSavegameBytes(section);
    // 0x003d is 61 keys, in the map header with a 16-bit count.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{0xde, 0x00, 0x3d}));
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    const msgpack::object& map = handle.get();
    ASSERT_EQ(map.via.map.size, 61u);
    int emptyArrays = 0;
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack::object& value = map.via.map.ptr[i].val;
        emptyArrays += value.type == msgpack::type::ARRAY && value.via.array.size == 0 ? 1 : 0;
    }
    // Of the 61 values two are not empty arrays: the number droneMiner_pathfindingCallsPerFrame
    // and the map extraData02. A new list in the section raises both this count and the header's.
    EXPECT_EQ(emptyArrays, 59);
    // Index 59 is the last but one, so this also fixes the order of the keys, which a reader that
    // looks up names would not reveal.
    EXPECT_EQ(map.via.map.ptr[59].key.as<std::string>(), "droneMiner_pathfindingCallsPerFrame");
    // 0x8f is a map of 15 entries, the most the one-byte header can hold. One more key here would
    // change the header's form as well.
    EXPECT_EQ(bytesAfterKey(bytes, "extraData02", 1), std::vector<uint8_t>{0x8f});
    EXPECT_EQ(bytesAfterKey(bytes, "vec_trackingIdCountArray", 3), (std::vector<uint8_t>{0xdc, 0x00, 0x10}));
    EXPECT_EQ(bytesAfterKey(bytes, "vec_conveyorSegmentIds_markedForMerge", 1), std::vector<uint8_t>{0x90});

    BuildingManagerData read;
    // 0x80 is a map without entries: reading it succeeds and leaves the class lists empty.
    readSavegameBytes(std::vector<uint8_t>{0x80}, read);
    EXPECT_TRUE(std::all_of(read.classLists.begin(), read.classLists.end(),
                            [](const BuildingRecordList& list) { return list.records.empty(); }));
    // A document without "extraData02" reads; "analyticsData" of 3 counters is read whole.
    BuildingManagerData withoutExtra;
    readSavegameBytes(mapOf("droneMiner_pathfindingCallsPerFrame", -5), withoutExtra);
    EXPECT_EQ(withoutExtra.droneMiner_pathfindingCallsPerFrame, -5);
    AnalyticsData analytics;
    analytics.vec_trackingIdCountArray = {4, 5, 6};
    BuildingManagerExtraData extra;
    readSavegameBytes(mapOf("analyticsData", analytics), extra);
    // The reader keeps the three counters as they are and does not pad them to sixteen. Code that
    // uses the list has to look at its length.
    EXPECT_EQ(extra.analyticsData.vec_trackingIdCountArray.size(), 3u);
}

class SegmentRecords : public BeltWorld {};

// Builds a belt of four pieces along x and one piece that joins it from the side, so that there is
// one segment without an output link and one with a side-loading link. The second half packs a
// belt line with items and compares it after reading.
TEST_F(SegmentRecords, WriteTheirLinksAndCarryItemsGapsAndOverlapAcross) {
    std::vector<ConveyorEntity*> belt;
    for (int32_t x = 0; x < 4; ++x) {
        belt.push_back(place({x, 20, 10}, 0));
    }
    // Orientation 3 at z 9 points this piece at the belt's second piece, at x 1. Since another
    // piece already feeds that one from behind, the join stays a side load and does not become a
    // curve.
    ConveyorEntity* side = place({1, 20, 9}, 3);
    mergeAll();
    ConveyorSegment* main = segmentOf(belt[0]);
    ASSERT_EQ(main, segmentOf(belt[3]));
    // A side-loading piece is not merged into the segment it feeds; the link between the two
    // segments is what gets saved.
    ASSERT_NE(segmentOf(side), main);

    const ConveyorSegmentData mainRecord = main->toSavegame();
    // 0x87 is a map of seven entries: a segment with no output still writes the whole link record,
    // with the empty values compared below.
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(mainRecord), "outputConnectionData", 1), std::vector<uint8_t>{0x87});
    const SegmentConnectionData& none = mainRecord.outputConnectionData;
    // With no link the ids are 0, while the two slot indices are -1, because slot 0 is a valid
    // place.
    EXPECT_EQ(std::tuple(none.linkedSegmentId, none.connectionType, none.sideLoader_targetIsFirst,
                         none.sideLoader_targetIsLast, none.sideLoader_firstValidItemCenterInsertIdx,
                         none.sideLoader_lastValidItemCenterInsertIdx, none.sideLoader_targetBeltlineTemplateId),
              std::tuple(uint64_t{0}, 0, false, false, -1, -1, uint64_t{0}));
    const SegmentConnectionData link = segmentOf(side)->toSavegame().outputConnectionData;
    EXPECT_EQ(link.linkedSegmentId, main->id);
    EXPECT_EQ(link.connectionType, 2);
    EXPECT_EQ(link.sideLoader_targetBeltlineTemplateId, belt[1]->beltLineTemplate.id);
    // The target piece's own slots, counted from the output end of its segment.
    EXPECT_EQ(link.sideLoader_lastValidItemCenterInsertIdx - link.sideLoader_firstValidItemCenterInsertIdx,
              belt[1]->beltLineTemplate.slotLength - 1);
    // Straight pieces have 90 slots, so a window here starts at a multiple of 90. Counted from the
    // output end at x 3, the piece at x 1 has two pieces before it and its window runs from 180 to
    // 269.
    EXPECT_EQ(link.sideLoader_firstValidItemCenterInsertIdx % 90, 0);

    // Items with a gap and an overlap, packed and read back.
    ASSERT_EQ(main->beltLine.widthInSlots, 360);
    // Ten free slots come first, then four items followed by gaps of 30, -5, 0 and 145. The -5
    // means that two items overlap by five slots, which the record must carry as a negative
    // number.
    fillBelt(main->beltLine, {10, {30, -5, 0, 145}}, item);
    ConveyorSegmentData record = main->toSavegame();
    ConveyorSegmentData read;
    readSavegameBytes(packedSavegameBytes(record), read);
    EXPECT_EQ(packedSavegameBytes(read), packedSavegameBytes(record));
    ASSERT_EQ(read.beltLineData.vec_items.size(), 4u);
    EXPECT_EQ(read.beltLineData.vec_items[1].emptySlotsAfterItem, -5);
    // The ids of the first item with an overlap and the first with a gap are saved too. The -5 and
    // the 30 above make sure that both are set, as 0 would mean none.
    EXPECT_NE(read.beltLineData.firstItemIdWithOverlap, 0u);
    EXPECT_NE(read.beltLineData.firstItemIdWithGapBehindIt, 0u);
}

// A game of the sample content on 4 x 4 streamed chunks around the origin.
class SavedBase : public SampleContentGame {
protected:
    // The saving and the loading game of a test start from this same seed, which makes their
    // hashes comparable.
    static constexpr uint64_t SEED = 4711;
    static constexpr int TICKS_AFTER_SAVE = 600;
    // The y at which place() puts its buildings.
    static constexpr int32_t GROUND = 133;

    void startGame() {
        startSampleGame(SEED, [] {});
    }
    static uint64_t building(const char* identifier) {
        return host::templateId(host::TemplateKind::BuildableObject, identifier);
    }
    static uint64_t item(const char* identifier) { return host::templateId(host::TemplateKind::Item, identifier); }
    static uint64_t recipe(const char* identifier) {
        return host::templateId(host::TemplateKind::CraftingRecipe, identifier);
    }
    static uint64_t place(const char* identifier, int32_t x, int32_t z, uint8_t orientation = 0,
                          uint64_t additionalData01 = 0) {
        // Buildings of the base differ just in x and z. The returned id is 0 when the building
        // could not be placed, which is why callers compare it with 0.
        const int32_t at[3] = {x, GROUND, z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(at, building(identifier), 0, orientation, rotation, 0,
                                                         additionalData01, 0, 0, 0);
    }
    // A filled storage, an output loader onto a belt, the belt, an input loader into a
    // storage; the belt's first conveyor is at x, z, running east.
    uint64_t storageWithOre(int32_t x, int32_t z) {
        const uint64_t id = place("_base_logistic_container_i", x, z);
        // An expectation and not an assertion, because the function returns a value and a fatal
        // assertion needs a void function. The null check below covers the case in which the test
        // goes on after a failure here.
        EXPECT_NE(id, 0u);
        auto* box = static_cast<StorageEntity*>(buildingManager->getEntityById(id));
        if (box != nullptr) {
            // The ore is put straight into the inventory, 60 pieces, and the change is then
            // reported by the call after it.
            inventoryManager_tryAddItemAtAnyPosition(box->inventory.entityId, item("_base_ore_xenoferrite"), 60, 0);
            inventoryManager_triggerManualChangeCallback(box->inventory.entityId);
        }
        return id;
    }
    // Loaders between storages and the belt at z -4, and a belt from a loader into a
    // balancer whose two outputs end in loaders into storages, at z 12 and 13.
    void buildBeltLines() {
        // This line uses the belt from x -5 to 4 at z -4 that buildBase has already placed:
        // storage at -7, loader at -6, the belt, loader at 5, storage at 6. Called without that
        // belt, the two loaders would have nothing between them.
        storageWithOre(-7, -4);
        loaders.push_back(place("_base_loader_i", -6, -4, 0, OUTPUT_LOADER));
        loaders.push_back(place("_base_loader_i", 5, -4, 2, INPUT_LOADER));
        place("_base_logistic_container_i", 6, -4);
        // The second line runs storage at -8, loader at -7, six conveyors from -6 to -1 and the
        // balancer at 0. The balancer's outputs are continued from x 2 on.
        storageWithOre(-8, 12);
        loaders.push_back(place("_base_loader_i", -7, 12, 0, OUTPUT_LOADER));
        for (int32_t x = -6; x < 0; ++x) {
            ASSERT_NE(place("_base_conveyor_i", x, 12), 0u);
        }
        balancer = place("_base_balancer_i", 0, 12);
        ASSERT_NE(balancer, 0u);
        // One pass for each output of the balancer, at z 12 and 13: two conveyors, a loader turned
        // round with orientation 2, and a storage behind it.
        for (int32_t z = 12; z < 14; ++z) {
            for (int32_t x = 2; x < 4; ++x) {
                ASSERT_NE(place("_base_conveyor_i", x, z), 0u);
            }
            loaders.push_back(place("_base_loader_i", 4, z, 2, INPUT_LOADER));
            place("_base_logistic_container_i", 5, z);
        }
        // Five loaders were collected above, and a refused one shows here as id 0. The tests later
        // look them up by these ids in the loaded game.
        for (const uint64_t loader : loaders) {
            ASSERT_NE(loader, 0u);
        }
        // Played on so that ore gets under way on the lines before the save, instead of saving
        // loaders and belts that have not yet worked.
        for (int i = 0; i < 400; ++i) {
            tick();
        }
    }
    // In the air east of the base: an ore vein (two shell steps, the core), an ore-vein miner
    // in front of it belted to a storage, and a drone miner above a row of surface ore. Played
    // until the miner's rail reached the core and its output queue holds ore.
    void buildMiners() {
        const host::SampleOreVein vein = host::sampleOreVein();
        // High above GROUND, which is 133, so the miners' blocks do not touch the base.
        constexpr int32_t Y = 190;
        constexpr int32_t Z = 20;
        constexpr uint64_t VEIN = 0x0e0a0002;
        // Sets one terrain block and, for blocks with hits, its extra data. Chunks are 32 blocks
        // wide, so x & 31 is the place inside the chunk: x 33 gives 1, and x -1 gives 31.
        const auto block = [](int32_t x, int32_t y, int32_t z, uint8_t type, int32_t kind, int32_t hits) {
            const uint64_t chunk = chunkIdOfBlock(x, z);
            const uint32_t idx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                    static_cast<uint32_t>(z & 31));
            ASSERT_EQ(chunks_addTerrainBlock(chunk, idx, type), 1);
            // The exterior block is passed with 0 hits and so gets no extra data and no vein id.
            if (hits > 0) {
                oreVeinSystem_setAdditionalBlockDataByPtr(chunkManager_getChunkPtr(chunk), static_cast<int32_t>(idx),
                                                          kind, VEIN, hits);
            }
        };
        // The vein lies in a row away from the miner: two shell blocks, the core at 25 and an
        // exterior block behind it. The core needs a single hit, the shell blocks 30 each.
        block(23, Y, Z, vein.shell, 2, 30);
        block(24, Y, Z, vein.shell, 2, 30);
        block(25, Y, Z, vein.core, 3, 1);
        block(26, Y, Z, vein.exterior, 0, 0);
        const int32_t core[3] = {25, Y, Z};
        // The vein is registered after its blocks are in place, with the core's position as its
        // centre.
        oreVeinSystem_spawnOreVein(VEIN, vein.templateId, core);
        const auto placeAt = [](const char* identifier, int32_t x, int32_t y, uint8_t orientation,
                                uint64_t additionalData01 = 0) {
            const int32_t at[3] = {x, y, Z};
            const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            return buildingManager_constructBuildableWrapper(at, building(identifier), 0, orientation, rotation, 0,
                                                             additionalData01, 0, 0, 0);
        };
        // From west to east: storage at 18, loader at 19, conveyor at 20 and the miner at 21.
        // Orientation 2 makes the conveyor run west, away from the miner and towards the loader.
        ASSERT_NE(placeAt("_base_logistic_container_i", 18, Y, 0), 0u);
        ASSERT_NE(placeAt("_base_loader_i", 19, Y, 0, INPUT_LOADER), 0u);
        ASSERT_NE(placeAt("_base_conveyor_i", 20, Y, 2), 0u);
        oreVeinMiner = placeAt("_base_ore_vein_miner_i", 21, Y, 0);
        ASSERT_NE(oreVeinMiner, 0u);
        const uint8_t ore = host::sampleHandOre().blockIdx;
        // Three ore blocks with 40 hits each and vein id 0, as they belong to no vein. The drone
        // miner is placed one block above the middle one.
        for (int32_t x = 30; x < 33; ++x) {
            const uint64_t chunk = chunkIdOfBlock(x, Z);
            const uint32_t idx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), Y, static_cast<uint32_t>(Z & 31));
            ASSERT_EQ(chunks_addTerrainBlock(chunk, idx, ore), 1);
            oreVeinSystem_setAdditionalBlockDataByPtr(chunkManager_getChunkPtr(chunk), static_cast<int32_t>(idx), 0,
                                                      0, 40);
        }
        droneMiner = placeAt("_base_drone_miner_i", 31, Y + 1, 0);
        ASSERT_NE(droneMiner, 0u);
        auto* miner = static_cast<OreVeinMinerEntity*>(buildingManager->getEntityById(oreVeinMiner));
        // A reference into the miner's own connection, so the loop below sees the queue change
        // from tick to tick without looking it up again.
        const OutputBeltQueueData& queue = miner->ccm->vec_connectionData[0]->outputBeltQueueData;
        // The miner is saved at the core with its lines empty, its depot still handing ore to
        // the belt.
        const auto linesEmptyAtCore = [&] {
            return miner->miningStepState == 5 && miner->minecartBeltLine_toDepot.empty() &&
                   miner->minecartBeltLine_toMiner.empty();
        };
        // Stops at the first tick on which the miner is at the core with both lines empty and more
        // than one item is still queued. The bound of 3000 ticks ends a game that never gets
        // there, and the assertions after the loop then tell which condition failed.
        for (int i = 0; i < 3000 && !(linesEmptyAtCore() && queue.cll_itemNodes.nodeCount > 1); ++i) {
            tick();
        }
        ASSERT_TRUE(linesEmptyAtCore());
        ASSERT_GT(queue.cll_itemNodes.nodeCount, 1);
        const auto* drones = static_cast<DroneMinerEntity*>(buildingManager->getEntityById(droneMiner));
        // At least one drone must be carrying ore when the game is saved; otherwise the comparison
        // after loading would not cover loaded drones.
        ASSERT_TRUE(std::any_of(drones->vec_drones.begin(), drones->vec_drones.end(),
                                [](const auto& drone) { return drone.carryingItem_count > 0; }));
        ASSERT_NE(miner->ccm->vec_connectionData[0]->relatedBeltLI, nullptr);
    }
    std::vector<uint64_t> playOn() { return tickHashes(TICKS_AFTER_SAVE); }

    // The base station, ten conveyors, a tree, a full storage, a furnace holding items, a
    // producer in the middle of a craft and a second belt whose pieces still wait to merge,
    // with items on it.
    void buildBase() {
        // Four chunks each way from -2 give x and z from -64 to 63, which covers all positions
        // used here, up to x 32 for the surface ore. Building comes after the chunks are there.
        ASSERT_EQ(streamChunks(chunkSquare(-2, -2, 4)).chunks.size(), 16u);
        // The base station comes from this call and not from place(), so it is searched for by
        // type further down.
        buildingManager_spawnInitialBuildings();
        for (int32_t x = -5; x < 5; ++x) {
            ASSERT_NE(place("_base_conveyor_i", x, -4), 0u);
        }
        ASSERT_NE(place("_base_tree", -7, 3), 0u);
        storage = place("_base_logistic_container_i", -4, 3);
        ASSERT_NE(storage, 0u);
        auto* box = static_cast<StorageEntity*>(buildingManager->getEntityById(storage));
        // Adds stacks of 50 until the inventory refuses one, which leaves the storage full
        // whatever its number of slots.
        while (inventoryManager_tryAddItemAtAnyPosition(box->inventory.entityId, item("_base_ore_xenoferrite"), 50,
                                                        0)) {
        }
        auto* station = findStation();
        ASSERT_NE(station, nullptr);
        ItemTemplate* ore = templateManager->umap_itemTemplates.find(item("_base_ore_xenoferrite"));
        // The furnace's input slot is given a fixed limit of 50 first, so that the seven pieces
        // added next fit. The count 7 is checked again after loading.
        station->furnaces[0].itemBuffer_input.setSlotStateWithFixedMaxItemCount(50, nullptr, 0, 0);
        ASSERT_EQ(station->furnaces[0].itemBuffer_input.addItems(ore, 7, true), 7u);
        const uint64_t smelter = place("_base_furnace_i", 2, 3);
        ASSERT_NE(smelter, 0u);
        producer = static_cast<ProducerEntity*>(buildingManager->getEntityById(smelter));
        // A result of 0 means the recipe was accepted. The task is set before any items, which
        // then go in through the same entry that loaders use.
        ASSERT_EQ(producer->setTask(templateManager_getCraftingRecipe(recipe("_base_xf_plates_furnace")), nullptr), 0);
        ItemTemplate* biomass = templateManager->umap_itemTemplates.find(item("_base_biomass"));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(producer->loader_tryAddItem(biomass));
            ASSERT_TRUE(producer->loader_tryAddItem(ore));
        }
        // Thirty ticks let the first belt merge and the producer begin its craft, so that the save
        // catches it part of the way through.
        for (int i = 0; i < 30; ++i) {
            tick();
        }
        // Placed after those ticks on purpose: just three more follow before the flags are looked
        // at, so the twelve pieces have not finished merging and the saved queue is not empty.
        for (int32_t x = -6; x < 6; ++x) {
            secondBelt.push_back(place("_base_conveyor_i", x, 8));
        }
        for (int i = 0; i < 3; ++i) {
            // Puts one ore on the pieces 0, 4 and 8. The segment is fetched through the piece in
            // each round, because a tick may merge segments and change which one a piece belongs
            // to.
            auto* first = static_cast<ConveyorEntity*>(buildingManager->getEntityById(secondBelt[i * 4]));
            first->beltLineTemplate.relatedSegment->loader_tryAddItem(&first->beltLineTemplate, ore);
            tick();
        }
        // The belt lines add 400 ticks and the miners up to 3000, which gives the second belt time
        // to merge. Tests that need a waiting merge queue leave both flags off.
        if (withBeltLines) {
            buildBeltLines();
        }
        if (withMiners) {
            buildMiners();
        }
    }

    // The first record of a building list of a saved document, packed again on its own (the
    // smallest forms, as the writer packs).
    static std::vector<uint8_t> buildingRecordBytes(const std::vector<uint8_t>& document, const char* list) {
        // The handle owns the unpacked values. The pointers taken below lead into it, so it has to
        // stay alive until the record has been packed.
        const msgpack::object_handle handle = unpackSavegameValue(document.data(), document.size());
        const auto valueOf = [](const msgpack::object& map, std::string_view key) -> const msgpack::object* {
            // The type is part of the loop's condition, so a value that is not a map answers null
            // instead of being read as one.
            for (uint32_t i = 0; map.type == msgpack::type::MAP && i < map.via.map.size; ++i) {
                const msgpack::object& entry = map.via.map.ptr[i].key;
                if (entry.type == msgpack::type::STR && std::string_view(entry.via.str.ptr, entry.via.str.size) == key) {
                    return &map.via.map.ptr[i].val;
                }
            }
            return nullptr;
        };
        const msgpack::object* section = valueOf(handle.get(), "buildingManagerData");
        const msgpack::object* records = section != nullptr ? valueOf(*section, list) : nullptr;
        if (records == nullptr || records->type != msgpack::type::ARRAY || records->via.array.size == 0) {
            // The function returns bytes, which rules out a fatal assertion. The failure is
            // recorded here and a single byte is returned in place of a record.
            ADD_FAILURE() << "no record in " << list;
            return {0};
        }
        return packedSavegameBytes(records->via.array.ptr[0]);
    }

    static BaseStationEntity* findStation() {
        // Searches all buildings for one of the station's class and answers null when there is
        // none, as in a loaded game that refused the record.
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            if (auto* station = dynamic_cast<BaseStationEntity*>(entity)) {
                return station;
            }
        }
        return nullptr;
    }

    // The two loader directions, handed to place() as additionalData01.
    static constexpr uint64_t INPUT_LOADER = 0;
    static constexpr uint64_t OUTPUT_LOADER = 2;
    uint64_t storage = 0;
    // Points into the running game and is no longer valid after endGame(). Tests note the id
    // before that and look the building up again in the loaded game.
    ProducerEntity* producer = nullptr;
    // Both flags take effect in buildBase(), so a test has to set them before calling it.
    bool withBeltLines = false;
    bool withMiners = false;
    // Filled by appending, so a test calls buildBase() once. The ids stay usable after a load, as
    // the saved buildings keep theirs.
    std::vector<uint64_t> loaders;
    uint64_t balancer = 0;
    std::vector<uint64_t> secondBelt;
    uint64_t oreVeinMiner = 0;
    uint64_t droneMiner = 0;
};

// The game that was saved plays on and its hashes are noted; a second game loads the save and has
// to give the same hashes. State the save leaves out would show as a difference in some tick.
TEST_F(SavedBase, LoadsIntoAFreshGameSavesTheSameBytesAndPlaysOnWithTheSameHashes) {
    startGame();
    buildBase();
    // Without segments waiting to merge, the save would not cover the queue at all, so the test
    // insists on them.
    ASSERT_FALSE(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty());
    const size_t buildings = buildingManager->map_buildableEntities.size();
    LogCapture saveLog;
    const std::vector<uint8_t> saved = saveThroughExports();
    EXPECT_EQ(saveLog.lines.size(), 0u);
    // The tick count at the save is noted because playing on moves tick_ forward.
    const uint64_t savedAt = tick_;
    ASSERT_TRUE(producer->isInternallyProducing);
    const int64_t progress = producer->tickProgress;
    // The id is copied now, as the pointer does not survive the end of this game.
    const uint64_t producerId = producer->id;
    const std::vector<uint64_t> wentOn = playOn();
    endGame();

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u);
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
    // Saved again before any tick: the bytes have to match completely, which compares all that a
    // save contains, its order included.
    EXPECT_EQ(saveThroughExports(), saved);
    ASSERT_NE(findStation(), nullptr);
    EXPECT_EQ(findStation()->furnaces[0].itemBuffer_input.itemCount, 7u);
    auto* restored = dynamic_cast<ProducerEntity*>(buildingManager->getEntityById(producerId));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isInternallyProducing);
    EXPECT_EQ(restored->tickProgress, progress);
    // The replay has to start from the tick of the save. Left at its current value, the loaded
    // game would run on other tick numbers than the recorded hashes.
    tick_ = savedAt;
    EXPECT_EQ(playOn(), wentOn);
}

// Records are written in order of id, which makes the bytes of a save independent of the order in
// which the buildings are stored. The merge queue is the exception: its order decides which
// segment is handled next, so it is kept.
TEST_F(SavedBase, SavesRecordsInIdOrderAndTheMergeQueueInQueueOrder) {
    startGame();
    buildBase();
    const std::vector<uint64_t> queue = conveyorSegmentGraph->conveyorSegmentMergeQueueIds();
    BuildingManagerData section;
    populateBuildingManagerSection(*buildingManager, section);
    const BuildingRecordList& conveyors = *section.classList("vec_conveyors");
    // Ten conveyors of the first belt and twelve of the second.
    EXPECT_EQ(conveyors.records.size(), 22u);
    EXPECT_TRUE(std::is_sorted(conveyors.records.begin(), conveyors.records.end(),
                               [](const auto& a, const auto& b) { return a->id < b->id; }));
    EXPECT_EQ(section.vec_conveyorSegmentIds_markedForMerge, queue);
    EXPECT_EQ(section.classList("vec_storages")->records.size(), 1u);
    EXPECT_FALSE(section.classList("vec_worldDecor")->records.empty());
    EXPECT_EQ(section.classList("vec_baseStations")->records.size(), 1u);
    EXPECT_EQ(section.classList("vec_producers")->records.size(), 1u);
}

// Loads the saved base after the change to its section; answers the log.
class RefusedRecords : public SavedBase {
protected:
    std::vector<uint8_t> savedBase() {
        startGame();
        buildBase();
        std::vector<uint8_t> saved = saveThroughExports();
        endGame();
        return saved;
    }
    std::vector<CapturedLogLine> loadChanged(void (*change)(SavegameRoot& root)) {
        // For tests with one change: builds and saves the base itself. The other form takes bytes
        // saved earlier, so that several changes can share one base.
        return loadChanged(savedBase(), change);
    }
    std::vector<CapturedLogLine> loadChanged(std::vector<uint8_t> saved, void (*change)(SavegameRoot& root)) {
        // The change is made to the unpacked document, which is then packed again, so the load
        // sees a well-formed file with a wrong value in it.
        auto root = std::make_unique<SavegameRoot>();
        readSavegameBytes(saved, *root);
        change(*root);
        saved = packedSavegameBytes(*root);
        // The log is captured after the game has started, so the lines returned come from the
        // load. The game is left running for the caller to inspect and end.
        startGame();
        LogCapture log;
        loadThroughExports(saved);
        return log.lines;
    }
    static bool logged(const std::vector<CapturedLogLine>& lines, const std::string& text) {
        // Looks for the text anywhere in a message, since many messages add ids or other details
        // around it.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const CapturedLogLine& line) { return line.message.find(text) != std::string::npos; });
    }
};

// Each case spoils one entry of the same saved base and states how many buildings are then
// missing. Spoiled buildings cost one; bad queue entries, segment lists and construction sites
// cost none, because the buildings themselves still load.
TEST_F(RefusedRecords, BadRecordsAreLoggedAndSkippedWholeWhileTheRestLoads) {
    struct Case {
        const char* text;
        void (*change)(SavegameRoot& root);
        size_t buildingsMissing;
    };
    const Case cases[] = {
        {"quor_assert failed",
         [](SavegameRoot& root) {
             // No template has this id, so the storage cannot be created.
             root.buildingManagerData.classList("vec_storages")->records[0]->buildableObjectTemplateId = 999999;
         },
         1},
        {"BuildableEntity:initFromSavegame: missing chunk",
         [](SavegameRoot& root) {
             auto& record = *root.buildingManagerData.classList("vec_storages")->records[0];
             // 5000 / 32 is chunk 156, far outside the loaded chunks -2 to 1, so the record stands
             // on a chunk that does not exist.
             record.aabb[0].x0 = 5000;
             record.aabb[0].z0 = 5000;
         },
         1},
        {"already exists",
         [](SavegameRoot& root) {
             auto& records = root.buildingManagerData.classList("vec_conveyors")->records;
             // Two conveyors now share an id. One of them loads and the other is refused, so one
             // building is missing and not two.
             records[1]->id = records[0]->id;
         },
         1},
        {"could not find segment for merge list load.",
         [](SavegameRoot& root) { root.buildingManagerData.vec_conveyorSegmentIds_markedForMerge.push_back(0x0700000000999999ULL); },
         0},
        {"critical error in merge list build.",
         [](SavegameRoot& root) {
             auto& ids = root.buildingManagerData.vec_conveyorSegmentIds_markedForMerge;
             // The segment exists but stands in the queue twice, unlike the case above, whose id
             // belongs to no segment.
             ids.push_back(ids.front());
         },
         0},
        {"BuildingManager::initFromSavegame: construction site 12345 not found",
         [](SavegameRoot& root) { root.buildingManagerData.extraData02.vec_constructionSites.push_back(12345); },
         0},
        {"names missing belt piece",
         [](SavegameRoot& root) {
             root.buildingManagerData.vec_conveyorSegments.back().vec_beltLineTemplateIds.push_back(0x3900000000999999ULL);
         },
         0},
        // A piece its segment does not list goes on in a segment of its own; the segment,
        // dissolved for the piece it names and lacks, leaves no piece naming it.
        {"couldn't insert beltlinetemplate into segment",
         [](SavegameRoot& root) {
             auto& segments = root.buildingManagerData.vec_conveyorSegments;
             segments[0].vec_beltLineTemplateIds[0] = segments[1].vec_beltLineTemplateIds[0];
         },
         0},
        {"restoreConveyorSegments: segment id",
         [](SavegameRoot& root) {
             auto& segments = root.buildingManagerData.vec_conveyorSegments;
             segments.push_back(segments.front());
         },
         0},
        {"more slots saved than a furnace buffer",
         [](SavegameRoot& root) {
             auto& station = static_cast<BaseStationEntityData&>(
                 *root.buildingManagerData.classList("vec_baseStations")->records[0]);
             // The other cases with a missing building change its common record; here a value of
             // the station's own record is too large, and the whole station is dropped, not just
             // the furnace.
             station.vec_furnaceData[0].itemBuffer_input.vec_slots.resize(2);
         },
         1},
    };
    startGame();
    buildBase();
    const size_t buildings = buildingManager->map_buildableEntities.size();
    const std::vector<uint8_t> saved = saveThroughExports();
    endGame();
    // The base is saved once and each case changes its own copy, loaded into a game of its own.
    // One case can so not affect the next.
    for (const Case& entry : cases) {
        const std::vector<CapturedLogLine> lines = loadChanged(saved, entry.change);
        EXPECT_TRUE(logged(lines, entry.text)) << entry.text;
        EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings - entry.buildingsMissing) << entry.text;
        // Ticking and saving again uses the links between buildings, where a reference to a
        // skipped record would make itself felt.
        for (int i = 0; i < 60; ++i) {
            tick();
        }
        EXPECT_FALSE(saveThroughExports().empty()) << entry.text;
        endGame();
    }
}

// A record under another kind's array, or with another kind's id tag or template, would be
// built as the array's class and cast, ticked or saved as one.
TEST_F(RefusedRecords, ARecordOfAnotherKindsIdTagOrTemplateIsRefusedWhereverItIsListed) {
    struct Case {
        const char* name;
        void (*change)(SavegameRoot& root);
        const char* text;
    };
    // Static, so that the lambdas in the table can use it without capturing; a lambda with
    // captures would not convert to the table's function pointer.
    static const auto retag = [](BuildableEntityData& record, uint64_t tag) {
        // The top byte of an id is its kind's tag and the low 40 bits are kept. An id
        // 0x0600000000000005 with tag 0x08 becomes 0x0800000000000005.
        record.id = (tag << 56) | (record.id & 0xFFFFFFFFFFULL);
    };
    static const auto first = [](SavegameRoot& root, const char* list) -> BuildableEntityData& {
        return *root.buildingManagerData.classList(list)->records[0];
    };
    const Case cases[] = {
        {"balancer without id", [](SavegameRoot& root) { first(root, "vec_conveyor_balancers").id = 0; },
         "does not belong in vec_conveyor_balancers"},
        {"balancer id -1", [](SavegameRoot& root) { first(root, "vec_conveyor_balancers").id = UINT64_MAX; },
         "does not belong in vec_conveyor_balancers"},
        {"balancer with a storage's tag",
         [](SavegameRoot& root) { retag(first(root, "vec_conveyor_balancers"), 0x08); },
         "does not belong in vec_conveyor_balancers"},
        {"balancer with an assembly line start's tag",
         [](SavegameRoot& root) { retag(first(root, "vec_conveyor_balancers"), 0x4e); },
         "does not belong in vec_conveyor_balancers"},
        {"balancer with a storage's template",
         [](SavegameRoot& root) {
             first(root, "vec_conveyor_balancers").buildableObjectTemplateId =
                 first(root, "vec_storages").buildableObjectTemplateId;
         },
         "does not belong in vec_conveyor_balancers"},
        {"storage with a generator's tag", [](SavegameRoot& root) { retag(first(root, "vec_storages"), 0x25); },
         "does not belong in vec_storages"},
        {"storage listed as a base station",
         [](SavegameRoot& root) {
             auto& storages = root.buildingManagerData.classList("vec_storages")->records;
             auto moved = std::make_unique<BaseStationEntityData>();
             // Copies just the common part of the storage into a station record, so its id and
             // template still say storage. It has to be copied before the entry is erased from the
             // storages.
             static_cast<BuildableEntityData&>(*moved) = *storages[0];
             storages.erase(storages.begin());
             root.buildingManagerData.classList("vec_baseStations")->records.push_back(std::move(moved));
         },
         "does not belong in vec_baseStations"},
    };
    // The base has a balancer only with the belt lines, and most cases change the balancer's
    // record.
    withBeltLines = true;
    startGame();
    buildBase();
    const size_t buildings = buildingManager->map_buildableEntities.size();
    const std::vector<uint8_t> saved = saveThroughExports();
    endGame();
    for (const Case& entry : cases) {
        const std::vector<CapturedLogLine> lines = loadChanged(saved, entry.change);
        EXPECT_TRUE(logged(lines, entry.text)) << entry.name;
        EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings - 1) << entry.name;
        // Longer than in the test before, as the belt lines keep running with a balancer or a
        // storage missing among them.
        for (int i = 0; i < 600; ++i) {
            tick();
        }
        EXPECT_FALSE(saveThroughExports().empty()) << entry.name;
        endGame();
    }
}

// Loads two additions that are not errors: an area whose saved far corner disagrees with its size,
// and analytics with three counters. The log has to stay empty for both.
TEST_F(RefusedRecords, AReservedAreaTakesPositionPlusSizeAndShortAnalyticsKeepTheOtherCounters) {
    constexpr uint64_t AREA = 0x0d00000000000077ULL;
    const std::vector<CapturedLogLine> lines = loadChanged([](SavegameRoot& root) {
        root.buildingManagerData.vec_reservedAreas.push_back({AREA, AABBData{10, 140, 10, 2, 3, 4, 99, 99, 99}});
        root.buildingManagerData.extraData02.analyticsData.vec_trackingIdCountArray = {400, 401, 402};
    });
    EXPECT_TRUE(lines.empty());
    const ReservedArea* area = buildingManager->getReservedAreaById(AREA);
    ASSERT_NE(area, nullptr);
    // The far corner is worked out from position and size: 10 + 2, 140 + 3 and 10 + 4 give 12, 143
    // and 14. The saved 99s have no effect.
    EXPECT_EQ(std::tuple(area->aabb.x2, area->aabb.y2, area->aabb.z2), std::tuple(12, 143, 14));
    const auto& counters = buildingManager->constructionCountByCategory;
    EXPECT_EQ(std::vector<int32_t>(counters.begin(), counters.begin() + 3), (std::vector<int32_t>{400, 401, 402}));
    // From the fourth counter on there is no saved value, and the counts gathered while the loaded
    // buildings were registered stay.
    for (size_t i = 3; i < counters.size(); ++i) {
        EXPECT_EQ(counters[i], buildingManager->registrationCountByCategory[i]) << i;
    }
}

// An elevator station's record stands inside its segment's: its kind has no array of its
// own and is not named as a class left unsaved.
class ElevatorStationSave : public EntityWorld {};

// Creates a single station and collects the section with the log captured; a warning about an
// unsaved class would appear there.
TEST_F(ElevatorStationSave, AStationIsSavedByItsSegmentNotAsAClassOfItsOwn) {
    BuildableObjectTemplate& station = addTemplate(5901, "bot_elevator_station");
    station.typeCode = BuildableTypeCode::ELEVATOR_STATION;
    station.size = {1, 1, 1};
    ASSERT_NE(createNew(station), nullptr);
    LogCapture log;
    BuildingManagerData section;
    populateBuildingManagerSection(*buildingManager, section);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(SavedBase, ALoadWithPowerLinesLeftOverWarnsFirst) {
    startGame();
    // Puts an entry by hand into the map that holds power line data during a load, as if an
    // earlier load had left it behind.
    energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId[77] = {nullptr, PowerLineData{}};
    BuildingManagerData section;
    LogCapture log;
    loadBuildingManagerSection(*buildingManager, section);
    // The leftover is dropped as well as reported, so it cannot be taken for data of the load that
    // follows.
    EXPECT_TRUE(energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, 1);
    EXPECT_EQ(log.lines[0].message,
              "BuildingManager.initFromSavegame: energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId not "
              "empty!");
}

// The window of a side-loading link is its target piece's slots, counted from the output
// end: behind a 90-slot head piece, a 71-slot curve covers 90 to 160.
TEST_F(SegmentRecords, ASideLoadingLinkOntoACurveBehindAStraightPieceWritesItsWindow) {
    place({1, 20, 10}, 0);
    ConveyorEntity* curve = place({0, 20, 10}, 0);
    // Feeds the piece at x 0 from the side while nothing stands behind that piece, so the piece
    // turns into a curve and the three pieces form one segment.
    place({0, 20, 9}, 3);
    mergeAll();
    ASSERT_EQ(curve->beltLineTemplate.slotLength, 71);
    ConveyorSegment* target = segmentOf(curve);
    ASSERT_EQ(target->getBeltLineTemplateCount(), 3);
    // Placed away from the others, so it has a segment of its own and gets no link by itself. The
    // link to the curve is then set directly.
    ConveyorEntity* loader = place({6, 20, 4}, 0);
    segmentOf(loader)->setOutputConnection(target, SegmentConnection::ConnectionType::SIDE_LOADER,
                                           &curve->beltLineTemplate);
    const SegmentConnectionData link = segmentOf(loader)->toSavegame().outputConnectionData;
    // The head piece takes slots 0 to 89, and the curve's 71 slots follow: 90 + 71 - 1 is 160. The
    // curve is neither first nor last, having one piece on each side.
    EXPECT_EQ(std::tuple(link.connectionType, link.sideLoader_targetIsFirst, link.sideLoader_targetIsLast,
                         link.sideLoader_firstValidItemCenterInsertIdx, link.sideLoader_lastValidItemCenterInsertIdx,
                         link.sideLoader_targetBeltlineTemplateId),
              std::tuple(2, false, false, 90, 160, curve->beltLineTemplate.id));
    // The link was made by hand and joins pieces that do not touch, so it is taken off again
    // before the fixture is torn down.
    segmentOf(loader)->clearOutputConnectionWithoutReconnection();
}

TEST(BeltAndAssemblyLineRecords, WriteTheirHeadersAndEmptyValuesInTheirFixedForms) {
    const std::vector<uint8_t> balancer = packedSavegameBytes(ConveyorBalancerEntityData{});
    // 0x11 is 17 keys, above the 15 of the short header, so the header takes three bytes.
    EXPECT_EQ(std::vector<uint8_t>(balancer.begin(), balancer.begin() + 3), (std::vector<uint8_t>{0xde, 0x00, 0x11}));
    AL_ProducerEntityData producer;
    // Eight entries are added so that the list is not empty: 0x98 is then an array of eight and
    // 0x83 the first entry's map of three keys.
    producer.vec_painterRequirementData.resize(8);
    const std::vector<uint8_t> producerBytes = packedSavegameBytes(producer);
    EXPECT_EQ(producerBytes[0], 0x8a);
    EXPECT_EQ(bytesAfterKey(producerBytes, "painterAlotId", 1), std::vector<uint8_t>{0x00});
    EXPECT_EQ(bytesAfterKey(producerBytes, "map_painter_colorVariantByObjectPartIdx", 1), std::vector<uint8_t>{0x80});
    EXPECT_EQ(bytesAfterKey(producerBytes, "vec_painterRequirementData", 2), (std::vector<uint8_t>{0x98, 0x83}));
    EXPECT_EQ(bytesAfterKey(producerBytes, "elementTemplateId", 1), std::vector<uint8_t>{0x00});
    // An index of "none" is the largest unsigned 32-bit number, in five bytes, and not the single
    // byte 0xff of a signed -1.
    EXPECT_EQ(bytesAfterKey(producerBytes, "relatedIOFBIdx", 5), (std::vector<uint8_t>{0xce, 0xff, 0xff, 0xff, 0xff}));
    AL_ItemSaveData item;
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(item), "set_finishedActions", 1), std::vector<uint8_t>{0x90});
    item.set_finishedActions = {9, 3, 5};
    // The actions were given as 9, 3, 5 and are written in ascending order, so equal sets give
    // equal bytes.
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(item), "set_finishedActions", 4), (std::vector<uint8_t>{0x93, 3, 5, 9}));
    const std::vector<uint8_t> loader = packedSavegameBytes(LoaderEntityData{});
    EXPECT_EQ(bytesAfterKey(loader, "filterInterfaceData", 1), std::vector<uint8_t>{0x83});
    EXPECT_EQ(bytesAfterKey(loader, "itemTemplateId", 1), std::vector<uint8_t>{0x00});
    // 0xc3 is true: a loader record that nothing has filled in counts as an input loader.
    EXPECT_EQ(bytesAfterKey(loader, "isInput", 1), std::vector<uint8_t>{0xc3});
    ConveyorConnectionSaveData point;
    point.outputBeltQueueData = {};
    const std::vector<uint8_t> pointBytes = packedSavegameBytes(point);
    for (const char* key : {"relatedBeltInterfaceId", "relatedBeltLI_idx", "relatedBeltInterfaceConnectionIdx"}) {
        EXPECT_EQ(bytesAfterKey(pointBytes, key, 1), std::vector<uint8_t>{0x00}) << key;
    }
    EXPECT_EQ(bytesAfterKey(pointBytes, "vec_itemNodes", 1), std::vector<uint8_t>{0x90});
    // The end consumer's one slot is an item buffer of one slot.
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(AL_EndConsumerEntityData{}), "itemBuffer_content", 3),
              (std::vector<uint8_t>{0x81, 0xa9, 'v'}));
    AL_EndConsumerEntityData consumer;
    consumer.itemBuffer_content.itemCount = 4;
    AL_EndConsumerEntityData consumerBack;
    readSavegameBytes(packedSavegameBytes(consumer), consumerBack);
    EXPECT_EQ(consumerBack.itemBuffer_content.itemCount, 4);
}

// Feeds single keys to the reader and notes which values it takes: a number must fit its member's
// width and sign, and a boolean or a map key must have the right type.
TEST(BeltAndAssemblyLineRecords, ReadTheirValuesByTheTypesOfTheirMembers) {
    AL_ItemSaveData item;
    ASSERT_TRUE(readsKey("set_finishedActions", std::vector<uint64_t>{5, 3, 5}, item));
    // The repeated 5 is accepted and stored once; a list with duplicates is no error.
    EXPECT_EQ(item.set_finishedActions, (std::set<uint64_t>{3, 5}));
    EXPECT_FALSE(readsKey("set_finishedActions", std::vector<int64_t>{-1}, item));
    EXPECT_FALSE(readsKey("currentStageIdx", -1, item));
    AL_SegmentConnectionData link;
    EXPECT_TRUE(readsKey("connectionType", 255, link));
    EXPECT_EQ(link.connectionType, 255);
    EXPECT_FALSE(readsKey("connectionType", 256, link));
    AL_ProducerEntityData producer;
    {
        // {"map_painter_colorVariantByObjectPartIdx": {3: 7, 3: 9}}
        SavegameBuffer buffer;
        msgpack::packer<SavegameBuffer> packer(buffer);
        packer.pack_map(1);
        packer.pack("map_painter_colorVariantByObjectPartIdx");
        packer.pack_map(2);
        packer.pack(3);
        packer.pack(7);
        packer.pack(3);
        packer.pack(9);
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
        readSavegameBytes(std::vector<uint8_t>(bytes, bytes + buffer.size()), producer);
        EXPECT_EQ(producer.map_painter_colorVariantByObjectPartIdx, (std::map<uint64_t, uint64_t>{{3, 9}}));
    }
    // The key is the text "3" and not the number, and the reader does not convert it.
    EXPECT_FALSE(readsKey("map_painter_colorVariantByObjectPartIdx", std::map<std::string, uint64_t>{{"3", 7}},
                          producer));
    AL_MergerEntityData merger;
    ASSERT_TRUE(readsKey("priorityByLane", std::vector<int32_t>{2, 2}, merger));
    // Two priorities fill the first two lanes and the third stays 0; four are too many for the
    // three lanes.
    EXPECT_EQ(merger.priorityByLane, (std::array<int32_t, 3>{2, 2, 0}));
    EXPECT_FALSE(readsKey("priorityByLane", std::vector<int32_t>{1, 1, 1, 1}, merger));
    LoaderEntityData loader;
    EXPECT_FALSE(readsKey("isInput", 1, loader));
    // {} : the filter as a record without it.
    readSavegameBytes(std::vector<uint8_t>{0x80}, loader);
    EXPECT_EQ(std::tuple(loader.filterInterfaceData.filterIdx, loader.filterInterfaceData.itemTemplateId,
                         loader.filterInterfaceData.isFixed),
              std::tuple(0u, uint64_t{0}, false));
    ConveyorConnectionSaveData point;
    EXPECT_FALSE(readsKey("relatedBeltLI_idx", -1, point));
    RailLineTemplateData piece;
    EXPECT_FALSE(readsKey("orientationY", 256, piece));
    // The largest unsigned 32-bit number is accepted, so slotLength has the full unsigned range.
    EXPECT_TRUE(readsKey("slotLength", 4294967295u, piece));
}

// The same comparison as for the plain base, with belt lines and miners added. Their state lies
// largely in links between buildings, so those are checked one by one before the hashes.
TEST_F(SavedBase, LoadersBalancerMinersAndAMidHandOverQueueLoadWithTheirLinksAndPlayOnWithTheSameHashes) {
    withBeltLines = true;
    withMiners = true;
    startGame();
    buildBase();
    // The balancer holds an item for each of its outputs.
    ItemTemplate* ore = templateManager->umap_itemTemplates.find(item("_base_ore_xenoferrite"));
    auto* held = static_cast<ConveyorBalancerEntity*>(buildingManager->getEntityById(balancer));
    // Set directly just before the save, with no tick in between, so both sides are occupied in
    // the saved record.
    held->itemBuffer_left = ore;
    held->itemBuffer_right = ore;
    auto* miner = static_cast<OreVeinMinerEntity*>(buildingManager->getEntityById(oreVeinMiner));
    const int32_t queued = miner->ccm->vec_connectionData[0]->outputBeltQueueData.cll_itemNodes.nodeCount;
    // The two miners are compared by their own hashes as well, which points at the building when
    // the hash of the whole game would just differ.
    const uint64_t minerHash = miner->calculateHash_entitySpecific();
    const uint64_t droneHash = buildingManager->getEntityById(droneMiner)->calculateHash_entitySpecific();
    LogCapture saveLog;
    const std::vector<uint8_t> saved = saveThroughExports();
    EXPECT_EQ(saveLog.messages(), std::vector<std::string>{});
    const uint64_t savedAt = tick_;
    const std::vector<uint64_t> wentOn = playOn();
    endGame();

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    // A loader is saved with the ids of its building and belt, and both have to be pointers again
    // after the load.
    for (const uint64_t id : loaders) {
        auto* loader = dynamic_cast<LoaderEntity*>(buildingManager->getEntityById(id));
        ASSERT_NE(loader, nullptr);
        EXPECT_NE(loader->relatedBuilding.ptr, nullptr);
        EXPECT_NE(loader->relatedBelt, nullptr);
    }
    auto* restored = dynamic_cast<OreVeinMinerEntity*>(buildingManager->getEntityById(oreVeinMiner));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->miningStepState, 5);
    EXPECT_EQ(restored->ccm->vec_connectionData[0]->outputBeltQueueData.cll_itemNodes.nodeCount, queued);
    EXPECT_NE(restored->ccm->vec_connectionData[0]->relatedBeltLI, nullptr);
    EXPECT_EQ(restored->calculateHash_entitySpecific(), minerHash);
    BuildableEntity* drones = buildingManager->getEntityById(droneMiner);
    ASSERT_NE(dynamic_cast<DroneMinerEntity*>(drones), nullptr);
    EXPECT_EQ(drones->calculateHash_entitySpecific(), droneHash);
    auto* balancerBack = dynamic_cast<ConveyorBalancerEntity*>(buildingManager->getEntityById(balancer));
    ASSERT_NE(balancerBack, nullptr);
    EXPECT_NE(balancerBack->itemBuffer_left, nullptr);
    EXPECT_NE(balancerBack->itemBuffer_right, nullptr);
    // Compared before playing on, since the first tick would change the state that was saved.
    EXPECT_EQ(saveThroughExports(), saved);
    tick_ = savedAt;
    EXPECT_EQ(playOn(), wentOn);

    // The records as the buildings wrote them: every slot of their buffers, the miner's
    // step box of nine entries, the producer in a fixmap, the miner in a map16.
    const std::vector<uint8_t> producerBytes = buildingRecordBytes(saved, "vec_producers");
    EXPECT_EQ(producerBytes[0], 0x8a);
    // A buffer is a map of one entry, "vec_slots", whose array 0x98 has eight slots. Empty slots
    // are written too, so the length does not depend on the contents.
    const std::vector<uint8_t> eightSlots = {0x81, 0xa9, 'v', 'e', 'c', '_', 's', 'l', 'o', 't', 's', 0x98};
    EXPECT_EQ(bytesAfterKey(producerBytes, "itemBuffer_input", eightSlots.size()), eightSlots);
    EXPECT_EQ(bytesAfterKey(producerBytes, "itemBuffer_output", eightSlots.size()), eightSlots);
    const std::vector<uint8_t> minerBytes = buildingRecordBytes(saved, "vec_oreVeinMinerData");
    // 0x18 is 24 keys.
    EXPECT_EQ(std::vector<uint8_t>(minerBytes.begin(), minerBytes.begin() + 3), (std::vector<uint8_t>{0xde, 0x00, 0x18}));
    EXPECT_EQ(bytesAfterKey(minerBytes, "miningStepAABB", 1), std::vector<uint8_t>{0x89});
    // The depot has three slots (0x93), and the first of them is a map of seven entries (0x87).
    EXPECT_EQ(bytesAfterKey(minerBytes, "itemBuffer_depot", 13),
              (std::vector<uint8_t>{0x81, 0xa9, 'v', 'e', 'c', '_', 's', 'l', 'o', 't', 's', 0x93, 0x87}));
}

TEST_F(RefusedRecords, ALoaderNamingAMissingBeltOrBuildingLoadsUnboundAndTheRestPlaysOn) {
    withBeltLines = true;
    // Three loaders are changed at once: the first names a belt and the second a building that do
    // not exist, and the third gets an unknown template. The first two are created without the
    // link, the third is not created.
    const std::vector<CapturedLogLine> lines = loadChanged([](SavegameRoot& root) {
        auto& records = root.buildingManagerData.classList("vec_loaders")->records;
        static_cast<LoaderEntityData&>(*records[0]).relatedBeltEntityId = 0x0600000000999999ULL;
        static_cast<LoaderEntityData&>(*records[1]).relatedBuildingEntityId = 0x0800000000999999ULL;
        // A loader the factory refuses leaves its record without a loader.
        records[2]->buildableObjectTemplateId = 999999;
    });
    EXPECT_TRUE(logged(lines, "LoaderEntity::finalizeAfterSavegameLoad: missing belt entity."));
    EXPECT_TRUE(logged(lines, "LoaderEntity::finalizeAfterSavegameLoad: missing building entity."));
    EXPECT_TRUE(logged(lines, "BuildingManager::initFromSavegame: vec_loaders entity"));
    for (int i = 0; i < 120; ++i) {
        tick();
    }
}

TEST_F(RefusedRecords, ABeltConnectionNamingABalancerSideFiveLoadsUnlinkedWithItsError) {
    // The miner's record supplies the belt connection and the belt lines supply the balancer, so
    // this test needs both parts of the base.
    withMiners = true;
    withBeltLines = true;
    const std::vector<CapturedLogLine> lines = loadChanged([](SavegameRoot& root) {
        // The id of a real balancer is used, so the lookup of the belt succeeds and just the side
        // number 5 is wrong.
        const uint64_t balancerId = root.buildingManagerData.classList("vec_conveyor_balancers")->records[0]->id;
        auto& record = *root.buildingManagerData.classList("vec_oreVeinMinerData")->records[0];
        record.vec_ccm.front().vec_connectionData[0].relatedBeltInterfaceId = balancerId;
        record.vec_ccm.front().vec_connectionData[0].relatedBeltLI_idx = 5;
    });
    EXPECT_TRUE(logged(lines, "ModularEntityConveyorConnectionManager::finalizeSavegameLoad: balancer"));
    EXPECT_TRUE(logged(lines, "has no side 5"));
    // Separates the two errors: the balancer was found, so the message about a missing belt must
    // not appear.
    EXPECT_FALSE(logged(lines, "missing belt entity"));
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        if (auto* miner = dynamic_cast<OreVeinMinerEntity*>(entity)) {
            // The miner itself loads and just its belt link stays empty. The ticks below then run
            // it with ore queued and no belt to hand it to.
            EXPECT_EQ(miner->ccm->vec_connectionData[0]->relatedBeltLI, nullptr);
        }
    }
    for (int i = 0; i < 120; ++i) {
        tick();
    }
}
