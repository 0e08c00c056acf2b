// The miners' records: keys in their fixed order, values that come back as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "savegame/BuildingSection.h"
#include "production/MinerRecords.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

std::vector<uint8_t> minerRecordBytes(const auto& value) {
    SavegameBuffer buffer;
    msgpack::pack(buffer, value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {bytes, bytes + buffer.size()};
}

std::vector<std::string> minerRecordKeys(const std::vector<uint8_t>& bytes) {
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    std::vector<std::string> keys;
    const msgpack::object& map = handle.get();
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        keys.push_back(map.via.map.ptr[i].key.as<std::string>());
    }
    return keys;
}

template <typename T>
T minerRecordRead(const std::vector<uint8_t>& bytes) {
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    T value;
    handle.get().convert(value);
    return value;
}

}  // namespace

TEST(MinerRecords, OreVeinMinerRecordKeepsItsKeysAndValues) {
    OreVeinMinerEntityData record;
    record.miningStepAABB = {6, 20, 4, 1, 3, 1};
    record.miningStepState = 5;
    record.vec_mineableBlockData_regular.push_back({0x77, 1234, 0x5001, {6, 21, 4}});
    record.vec_railMinerInventorySlots = {{9801, 7, 100, 33}, {}, {}};
    record.minecartBeltLine_toDepot.vec_minecarts.push_back({0x3000000000000001ULL, 9801, 12});
    record.minecartBeltLine_toDepot.firstNodeIdWithGapBehindIt = 0x3000000000000001ULL;
    record.vec_managedLightSources.push_back({0x77, 99});
    record.coreMiningOreVeinEntityId = 0x7700;
    record.oreVeinTemplateId = 0x6601;
    const std::vector<uint8_t> bytes = minerRecordBytes(record);
    const std::vector<std::string> keys = minerRecordKeys(bytes);
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys[0], "BuildableEntityData");
    EXPECT_EQ(keys[1], "miningStepAABB");
    EXPECT_EQ(keys[16], "itemBuffer_depot");
    EXPECT_EQ(keys[23], "oreVeinTemplateId");
    const auto back = minerRecordRead<OreVeinMinerEntityData>(bytes);
    EXPECT_EQ(back.miningStepAABB.wy, 3);
    EXPECT_EQ(back.vec_mineableBlockData_regular[0].worldPos.y, 21);
    EXPECT_EQ(back.vec_railMinerInventorySlots[0].ticksSinceLastItemAdded, 33);
    EXPECT_EQ(back.minecartBeltLine_toDepot.vec_minecarts[0].emptySlotsAfterItem, 12);
    EXPECT_EQ(back.vec_managedLightSources[0].blockIdx, 99u);
    EXPECT_EQ(minerRecordBytes(back), bytes);
}

TEST(MinerRecords, DroneMinerRecordKeepsItsKeysInstructionsAndCells) {
    DroneMinerEntityData record;
    record.state = 1;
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
