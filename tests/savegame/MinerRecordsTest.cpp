// The miners' records: keys in their fixed order, values that come back as written.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "savegame/BuildingSection.h"
#include "production/MinerRecords.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// Packs any value msgpack can write and hands back a copy of the bytes, since the buffer they lie
// in ends with this call. The two pointers in the return braces are a range for the vector, not
// two elements.
std::vector<uint8_t> minerRecordBytes(const auto& value) {
    SavegameBuffer buffer;
    msgpack::pack(buffer, value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {bytes, bytes + buffer.size()};
}

// Lists the keys of the outermost map in the order they were written; keys of nested records are
// not followed. The bytes must hold a map, because the union member is read without looking at the
// object's type first.
std::vector<std::string> minerRecordKeys(const std::vector<uint8_t>& bytes) {
    // The handle owns the memory the unpacked objects lie in, so it has to outlive the map
    // reference taken from it below.
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    std::vector<std::string> keys;
    const msgpack::object& map = handle.get();
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        keys.push_back(map.via.map.ptr[i].key.as<std::string>());
    }
    return keys;
}

// Unpacks the bytes and converts them into a default-constructed T. The value is returned by copy
// or move, so it does not depend on the handle that dies here.
template <typename T>
T minerRecordRead(const std::vector<uint8_t>& bytes) {
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    T value;
    handle.get().convert(value);
    return value;
}

}  // namespace

// Gives the nested members distinct values, then checks the record in three ways: raw bytes for
// the form of single entries, the key list for number and order, and a read back for the values.
TEST(MinerRecords, OreVeinMinerRecordKeepsItsKeysAndValues) {
    OreVeinMinerEntityData record;
    record.miningStepAABB = {6, 20, 4, 1, 3, 1, 7, 23, 5};
    record.miningStepState = 5;
    // The braces fill the members by position, so reordering them in the struct changes what is
    // tested; the last group is worldPos, whose y of 21 is looked up after the read.
    record.vec_mineableBlockData_regular.push_back({0x77, 1234, 0x5001, {6, 21, 4}});
    record.vec_railMinerInventorySlots = {{9801, 7, 100, 33}, {}, {}};
    record.minecartBeltLine_toDepot.vec_minecarts.push_back({0x3000000000000001ULL, 9801, 12, 340});
    record.minecartBeltLine_toDepot.firstNodeIdWithGapBehindIt = 0x3000000000000001ULL;
    record.vec_managedLightSources.push_back({0x77, 99});
    record.coreMiningOreVeinEntityId = 0x7700;
    record.oreVeinTemplateId = 0x6601;
    const std::vector<uint8_t> bytes = minerRecordBytes(record);
    // 0xde opens a map with a 16-bit big-endian count, here 0x0018 = 24 entries. The one-byte map
    // header ends at 15, so this record needs the longer form.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{0xde, 0x00, 0x18}));
    // The step's box is the nine-entry box of the buildings, its minecarts the node records.
    EXPECT_EQ(bytesAfterKey(bytes, "miningStepAABB", 4), (std::vector<uint8_t>{0x89, 0xa2, 'x', '0'}));
    // 0x91 is an array of one, 0x84 a map of four entries, and 0xa6 a string of six characters,
    // the length of "nodeId".
    EXPECT_EQ(bytesAfterKey(bytes, "vec_minecarts", 3), (std::vector<uint8_t>{0x91, 0x84, 0xa6}));
    for (const char* key : {"nodeId", "count", "emptySlotsAfterMinecart"}) {
        EXPECT_FALSE(bytesAfterKey(bytes, key, 1).empty()) << key;
    }
    // Values up to 127 are packed as the byte itself, so the 33 of the first slot shows up
    // unchanged.
    EXPECT_EQ(bytesAfterKey(bytes, "ticksSinceLastItemAdded", 1), std::vector<uint8_t>{33});
    const std::vector<std::string> keys = minerRecordKeys(bytes);
    // Stops the test on a wrong count, as the fixed indices up to 23 would otherwise run past the
    // end.
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys[0], "BuildableEntityData");
    EXPECT_EQ(keys[1], "miningStepAABB");
    EXPECT_EQ(keys[16], "itemBuffer_depot");
    EXPECT_EQ(keys[23], "oreVeinTemplateId");
    const auto back = minerRecordRead<OreVeinMinerEntityData>(bytes);
    // The box was filled by position: wy is the fifth value, 3, and z1 the ninth, 5.
    EXPECT_EQ(back.miningStepAABB.wy, 3);
    EXPECT_EQ(back.miningStepAABB.z1, 5);
    EXPECT_EQ(back.vec_mineableBlockData_regular[0].worldPos.y, 21);
    EXPECT_EQ(back.vec_railMinerInventorySlots[0].ticksSinceLastItemAdded, 33);
    EXPECT_EQ(back.minecartBeltLine_toDepot.vec_minecarts[0].count, 12);
    EXPECT_EQ(back.minecartBeltLine_toDepot.vec_minecarts[0].emptySlotsAfterMinecart, 340);
    EXPECT_EQ(back.vec_managedLightSources[0].blockIdx, 99u);
    // Packing the read record again covers members not compared one by one: a written value lost
    // or altered in reading would change the bytes.
    EXPECT_EQ(minerRecordBytes(back), bytes);
}

TEST(MinerRecords, DroneMinerRecordKeepsItsKeysInstructionsAndCells) {
    DroneMinerEntityData record;
    record.state = 1;
    // 2 * 1 * 2 gives four cells, in step with the four bytes of vec_navArray and with
    // navArraySize.
    record.navAreaSize = {2, 1, 2};
    record.vec_navArray = {0, 1, 255, 0};
    record.navArraySize = 4;
    record.vec_instructions = {{{1, 2, 3}, 2, 7}};
    MiningDroneData drone;
    drone.droneIdx = 0;
    drone.carryingItem_templateId = 9901;
    drone.carryingItem_count = 5;
    drone.vec_instructions = record.vec_instructions;
    record.vec_miningDrones.push_back(drone);
    // One element with two flags, not two elements; the size check after the read relies on that.
    record.vec_lfb = {{false, true}};
    const std::vector<uint8_t> bytes = minerRecordBytes(record);
    const std::vector<std::string> keys = minerRecordKeys(bytes);
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys[11], "vec_navArray");
    EXPECT_EQ(keys[14], "instructionsUntilMiningDestIsReached");
    const auto back = minerRecordRead<DroneMinerEntityData>(bytes);
    EXPECT_EQ(back.vec_navArray, record.vec_navArray);
    EXPECT_EQ(back.vec_instructions[0].command, 7);
    EXPECT_EQ(back.vec_miningDrones[0].carryingItem_count, 5u);
    ASSERT_EQ(back.vec_lfb.size(), 1u);
    EXPECT_TRUE(back.vec_lfb[0].state_output);
    EXPECT_EQ(minerRecordBytes(back), bytes);
}

// Tries values at or near the limits of each member's integer type. A value that fits must be
// read, and one outside must be refused rather than wrapped.
TEST(MinerRecords, ReadTheirMembersInTheWidthsOfTheirKeys) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing and each
        // builds its own fresh record.
        bool (*reads)();
        bool accepted;
    };
    // 3,000,000,000 lies above 2,147,483,647 but below 2^32, so only an unsigned 32-bit or wider
    // member can hold it; the -1 cases rule out signed ones.
    const Case cases[] = {
        {"a drone's droneIdx of 3,000,000,000",
         [] {
             MiningDroneData drone;
             return readsKey("droneIdx", 3000000000u, drone) && drone.droneIdx == 3000000000u;
         },
         true},
        {"a negative droneIdx", [] { MiningDroneData drone; return readsKey("droneIdx", -1, drone); }, false},
        {"ticksLeftForMovement of 3,000,000,000",
         [] {
             MiningDroneData drone;
             return readsKey("ticksLeftForMovement", 3000000000u, drone) && drone.ticksLeftForMovement == 3000000000u;
         },
         true},
        {"a negative ticksLeftForMovement",
         [] { MiningDroneData drone; return readsKey("ticksLeftForMovement", -1, drone); }, false},
        {"an instruction's command 200",
         [] {
             // 200 is beyond a signed byte's 127, and 256 in the next case is the first value an
             // unsigned byte cannot hold.
             DroneInstructionData step;
             return readsKey("command", 200, step) && step.command == 200;
         },
         true},
        {"an instruction's command 256", [] { DroneInstructionData step; return readsKey("command", 256, step); }, false},
        {"a negative originOrientation",
         [] { DroneInstructionData step; return readsKey("originOrientation", -1, step); }, false},
        {"a drone miner's messageState -1",
         [] {
             DroneMinerEntityData miner;
             return readsKey("messageState", -1, miner) && miner.messageState == -1;
         },
         true},
        {"a negative ticksSinceLastDroneStart",
         [] { DroneMinerEntityData miner; return readsKey("ticksSinceLastDroneStart", -1, miner); }, false},
        {"ticksSinceLastDroneStart 4294967295",
         [] { DroneMinerEntityData miner; return readsKey("ticksSinceLastDroneStart", 4294967295u, miner); }, true},
        {"reservedMiningAreaLength -32768",
         [] {
             // -32768 is the lowest signed 16-bit value; 32768 in the next case is one above the
             // highest.
             OreVeinMinerEntityData miner;
             return readsKey("reservedMiningAreaLength", -32768, miner) && miner.reservedMiningAreaLength == -32768;
         },
         true},
        {"reservedMiningAreaLength 32768",
         [] { OreVeinMinerEntityData miner; return readsKey("reservedMiningAreaLength", 32768, miner); }, false},
        {"a rail-miner slot's count -1",
         [] {
             OreVeinMinerEntityData::RailMinerSlotData slot;
             return readsKey("count", -1, slot) && slot.count == -1;
         },
         true},
        {"a rail-miner slot's count 40000",
         [] { OreVeinMinerEntityData::RailMinerSlotData slot; return readsKey("count", 40000, slot); }, false},
        {"ticksSinceLastItemAdded 65535",
         [] {
             // 65535 is the top of an unsigned 16-bit member, unlike the slot's count, which takes
             // -1 and refuses 40000.
             OreVeinMinerEntityData::RailMinerSlotData slot;
             return readsKey("ticksSinceLastItemAdded", 65535, slot) && slot.ticksSinceLastItemAdded == 65535;
         },
         true},
        {"a negative ticksSinceLastItemAdded",
         [] { OreVeinMinerEntityData::RailMinerSlotData slot; return readsKey("ticksSinceLastItemAdded", -1, slot); },
         false},
        {"a light's blockIdx 4294967296",
         [] { OreVeinMinerEntityData::LightSourceData light; return readsKey("blockIdx", 4294967296u, light); },
         false},
    };
    // A failed case is reported by its text and the loop goes on to the others.
    for (const Case& c : cases) {
        EXPECT_EQ(c.reads(), c.accepted) << c.what;
    }
}

TEST(MinerRecords, ADroneMinerWritesNoDronesAndNoCellsInTheirSmallestFormsAndReadsCellsAsGiven) {
    const std::vector<uint8_t> empty = minerRecordBytes(DroneMinerEntityData{});
    // 0x90 is an array of length zero in a single byte.
    EXPECT_EQ(bytesAfterKey(empty, "vec_miningDrones", 1), std::vector<uint8_t>{0x90});
    // 0xc4 opens a binary block with a one-byte length, here 0: the cells are written as raw
    // bytes, not as an array of numbers.
    EXPECT_EQ(bytesAfterKey(empty, "vec_navArray", 2), (std::vector<uint8_t>{0xc4, 0x00}));

    // Only the common record: no drones, no instructions, no cells, the target at the origin.
    DroneMinerEntityData bare;
    readSavegameBytes(mapOf("BuildableEntityData", BuildableEntityData{}), bare);
    EXPECT_TRUE(bare.vec_miningDrones.empty());
    EXPECT_TRUE(bare.vec_instructions.empty());
    EXPECT_TRUE(bare.vec_navArray.empty());
    EXPECT_EQ(bare.miningTarget, (Int3{0, 0, 0}));
    EXPECT_EQ(std::tuple(bare.state, bare.navArraySize, bare.ticksSinceLastDroneStart), std::tuple(0, 0u, 0u));

    // Cells given as a str take its bytes, whatever size the record names.
    SavegameBuffer buffer;
    msgpack::packer<SavegameBuffer> packer(buffer);
    // The count must match the key and value pairs packed after it, two here.
    packer.pack_map(2);
    packer.pack("vec_navArray");
    // The explicit length keeps the zero byte inside the string; without it the text would end at
    // "ab".
    packer.pack(std::string("ab\0de", 5));
    packer.pack("navArraySize");
    // 99 differs on purpose from the five bytes given, so the checks show that neither value is
    // derived from the other.
    packer.pack(99);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    DroneMinerEntityData cells;
    readSavegameBytes(std::vector<uint8_t>(bytes, bytes + buffer.size()), cells);
    EXPECT_EQ(cells.vec_navArray, (std::vector<uint8_t>{'a', 'b', 0, 'd', 'e'}));
    EXPECT_EQ(cells.navArraySize, 99u);
}

TEST(MinerRecords, AMinecartOfTheEarlierFormReadsItsIdCountAndGapAndTheCurrentKeysWin) {
    // Packs the entries as a map in exactly the order given, so earlier and current keys can be
    // mixed, then reads a minecart from it and returns its four members for one comparison.
    const auto minecartOf = [](const std::vector<std::pair<std::string, int64_t>>& entries) {
        SavegameBuffer buffer;
        msgpack::packer<SavegameBuffer> packer(buffer);
        packer.pack_map(static_cast<uint32_t>(entries.size()));
        for (const auto& [key, value] : entries) {
            packer.pack(key);
            packer.pack(value);
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
        MinecartBeltLineData::Minecart minecart;
        readSavegameBytes(std::vector<uint8_t>(bytes, bytes + buffer.size()), minecart);
        return std::tuple(minecart.nodeId, minecart.itemTemplateId, minecart.count, minecart.emptySlotsAfterMinecart);
    };
    // The earlier keys land under other names: id becomes nodeId, emptySlotsAfterItem gives the
    // count of 12, and gapBehindItem gives emptySlotsAfterMinecart.
    EXPECT_EQ(minecartOf({{"id", 5}, {"itemTemplateId", 9801}, {"emptySlotsAfterItem", 12}, {"gapBehindItem", 340}}),
              std::tuple(uint64_t{5}, uint64_t{9801}, 12, 340));
    // Both forms at once, each earlier key ahead of its current one: count 7 beats 12, the gap 20
    // beats 340, and nodeId 6 beats 5. The itemTemplateId left out reads as 0.
    EXPECT_EQ(minecartOf({{"emptySlotsAfterItem", 12}, {"count", 7}, {"gapBehindItem", 340},
                          {"emptySlotsAfterMinecart", 20}, {"id", 5}, {"nodeId", 6}}),
              std::tuple(uint64_t{6}, uint64_t{0}, 7, 20));
    // Without its gap a minecart closes up behind the one ahead.
    EXPECT_EQ(minecartOf({{"nodeId", 6}, {"count", 7}}), std::tuple(uint64_t{6}, uint64_t{0}, 7, 0));
}
