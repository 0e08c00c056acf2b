// The records of beacons, scanners and signs: their keys in order, what comes back as
// written, what a read refuses and what a load refuses before the factory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "progression/ProgressionRecords.h"
#include "tests/entities/EntityTestSupport.h"
#include "entities/records/SavegameRecord.h"

namespace {

// Checks the saved form of beacons, scanners and signs without a whole savegame. A record is
// packed to bytes, unpacked into a generic map to check key order and value types, and converted
// back to compare the values. The result, or a record changed by hand, then goes to
// acceptsSavegameRecord, which has to turn down values that can be read but not used. Reading and
// accepting are thus two separate steps: a wrong type fails in the first, a value out of range in
// the second.
std::vector<uint8_t> featureRecordBytes(const auto& value) {
    SavegameBuffer buffer;
    msgpack::pack(buffer, value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {bytes, bytes + buffer.size()};
}

// The keys of the record's map, and the object under each (alive with the handle).
struct FeatureRecordMap {
    explicit FeatureRecordMap(const std::vector<uint8_t>& bytes)
        : handle(unpackSavegameValue(bytes.data(), bytes.size())) {}
    // Keeps the order of the bytes, which the tests compare. The object is read as a map without a
    // check, so the bytes must hold one; a key that is not a string throws.
    std::vector<std::string> keys() const {
        std::vector<std::string> found;
        const msgpack::object& map = handle.get();
        for (uint32_t i = 0; i < map.via.map.size; ++i) {
            found.push_back(map.via.map.ptr[i].key.as<std::string>());
        }
        return found;
    }
    // The reference points into the handle and is valid only as long as this object lives. A
    // missing key throws, which ends the test instead of reading a wrong value.
    const msgpack::object& value(const std::string& key) const {
        const msgpack::object& map = handle.get();
        for (uint32_t i = 0; i < map.via.map.size; ++i) {
            if (map.via.map.ptr[i].key.as<std::string>() == key) {
                return map.via.map.ptr[i].val;
            }
        }
        throw std::runtime_error("no key " + key);
    }
    msgpack::object_handle handle;
};

class WorldFeatureRecords : public EntityWorld {};

TEST_F(WorldFeatureRecords, AnIdleBeaconWritesItsThirteenKeysWithNothingProcessed) {
    BuildableObjectTemplate& tmpl = addTemplate(8801, "bot_beacon_record");
    tmpl.typeCode = 69;
    auto beacon = build<EmergencyBeaconEntity>(tmpl, EntityIdTag::EMERGENCY_BEACON, {4, 20, 4}, {2, 2, 2});
    EmergencyBeaconEntityData record;
    beacon->fillSavegameRecord(record);
    const FeatureRecordMap map(featureRecordBytes(record));
    // The base class's record sits under a key of its own and comes first, followed by the
    // beacon's twelve. The comparison covers order and number, so a new key has to be added here
    // too.
    EXPECT_EQ(map.keys(), (std::vector<std::string>{
                              "BuildableEntityData", "beaconHasBeenActivated", "dropPodHasLanded", "dropPodPosY",
                              "dropPodTargetPosY", "lastVoxelYProcessed", "lastVoxelWithDestruction",
                              "amountDestroyedBuildings", "oneTimeLandingActionsComplete", "podHasMovedLastTick",
                              "descentCreatesCrater", "reservedAreaId_crater", "reservedAreaId_descentPath"}));
    // The value of a beacon that has not processed any height yet; the area ids below are 0 for
    // the same idle state.
    EXPECT_EQ(map.value("lastVoxelYProcessed").as<int32_t>(), 1000000);
    EXPECT_EQ(map.value("reservedAreaId_crater").as<uint64_t>(), 0u);
    EXPECT_EQ(map.value("reservedAreaId_descentPath").as<uint64_t>(), 0u);
    // The flag must be written as a boolean; an integer 0 would be another type in the bytes.
    EXPECT_EQ(map.value("beaconHasBeenActivated").type, msgpack::type::BOOLEAN);

    // A pod below the world reads back as it was; heights beyond the block range are refused.
    record.dropPodPosY = -20;
    EmergencyBeaconEntityData back;
    // The temporary map lives until the end of the statement, so its objects are still there while
    // convert copies from them.
    FeatureRecordMap(featureRecordBytes(record)).handle.get().convert(back);
    EXPECT_EQ(back.dropPodPosY, -20);
    EXPECT_TRUE(EmergencyBeaconEntity::acceptsSavegameRecord(back));
    back.dropPodPosY = std::numeric_limits<int64_t>::min();
    EXPECT_FALSE(EmergencyBeaconEntity::acceptsSavegameRecord(back));
}

TEST_F(WorldFeatureRecords, AScannerQueueReadsInOrderAndAFloatInItFails) {
    // Packs the queue by hand, since the record type could not hold a float in it. Two ids need
    // more than 32 bits and one sets the top bit, so a narrower or signed read would show. They
    // are not sorted, so the order read has to be the order written.
    const auto queueRecord = [](bool withFloat) {
        SavegameBuffer buffer;
        msgpack::packer<SavegameBuffer> packer(buffer);
        packer.pack_map(2);
        packer.pack(std::string("currentScanRingIdx"));
        packer.pack(1);
        packer.pack(std::string("deque_chunksToScan"));
        packer.pack_array(3);
        packer.pack(uint64_t{0x300000005ull});
        packer.pack(uint64_t{1});
        if (withFloat) {
            packer.pack(1.5);
        } else {
            packer.pack(uint64_t{0xFFFFFFFF00000002ull});
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
        return std::vector<uint8_t>(bytes, bytes + buffer.size());
    };
    ScanningEntityData read;
    FeatureRecordMap(queueRecord(false)).handle.get().convert(read);
    EXPECT_EQ(read.deque_chunksToScan, (std::deque<uint64_t>{0x300000005ull, 1, 0xFFFFFFFF00000002ull}));
    EXPECT_EQ(read.currentScanRingIdx, 1);
    // This key was not in the map, so the field keeps its default.
    EXPECT_EQ(read.scanProgress_fpm, 0);
    ScanningEntityData refused;
    // The float comes after two good entries and must still make the read throw, not be cut to 1.
    EXPECT_THROW(FeatureRecordMap(queueRecord(true)).handle.get().convert(refused), msgpack::type_error);

    // Keys in their order, the modular base first.
    const FeatureRecordMap map(featureRecordBytes(read));
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"ModularEntityBaseData", "currentScanRingIdx",
                                                    "deque_chunksToScan", "scanProgress_fpm",
                                                    "scanSpeedMultiplier_fpm", "totalScanRange",
                                                    "powerCostMultiplier_fpm"}));
    struct Case {
        const char* what;
        int32_t ring;
        fpm progress;
        fpm speed;
        bool accepted;
    };
    // Each refused row has one bad value, so the row's name tells which check turned it down.
    const Case cases[] = {
        {"mid-ring", 1, 300000, 10000, true},
        {"negative ring", -1, 0, 10000, false},
        {"ring beyond the limit", ScanningEntity::MAX_SCAN_RING + 1, 0, 10000, false},
        {"negative progress", 1, -1, 10000, false},
        {"speed beyond 64-bit products", 1, 0, std::numeric_limits<int64_t>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanningEntityData record;
        record.currentScanRingIdx = c.ring;
        // Range and power cost are the same good values for all rows and play no part in a
        // refusal.
        record.totalScanRange = 2;
        record.scanProgress_fpm = c.progress;
        record.scanSpeedMultiplier_fpm = c.speed;
        record.powerCostMultiplier_fpm = 10000;
        EXPECT_EQ(ScanningEntity::acceptsSavegameRecord(record), c.accepted);
    }
}

TEST_F(WorldFeatureRecords, ASignsTextIsABinOfItsLengthWithItsZeroBytes) {
    SignEntityData record;
    // The zero in the middle would end a C string after one byte; all three have to survive.
    record.vec_signText = {'a', 0, 'b'};
    record.useAutoTextSize = true;
    record.textMinSize = 4.0f;
    record.textMaxSize = 12.0f;
    const FeatureRecordMap map(featureRecordBytes(record));
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"BuildableEntityData", "vec_signText", "useAutoTextSize",
                                                    "textMinSize", "textMaxSize"}));
    const msgpack::object& text = map.value("vec_signText");
    // ASSERT, because via is a union: its bin member may be read only when the type is BIN.
    ASSERT_EQ(text.type, msgpack::type::BIN);
    EXPECT_EQ(text.via.bin.size, 3u);
    SignEntityData back;
    map.handle.get().convert(back);
    EXPECT_EQ(back.vec_signText, (std::vector<uint8_t>{'a', 0, 'b'}));
    EXPECT_EQ(back.textMaxSize, 12.0f);
    EXPECT_TRUE(SignEntity::acceptsSavegameRecord(back));
    // The same record was accepted one line earlier, so the infinite size alone is refused.
    back.textMinSize = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(SignEntity::acceptsSavegameRecord(back));
}

}  // namespace
