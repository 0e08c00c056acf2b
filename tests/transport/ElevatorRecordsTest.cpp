// The elevator's savegame records as bytes: their headers and names as written, and what
// the reader makes of names, maps and sets it is handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "transport/TransportRecords.h"

namespace {

// The bytes of the msgpack map key and the value's first bytes behind it.
std::vector<uint8_t> bytesAfterKey(const std::vector<uint8_t>& packed, const std::string& key, size_t count) {
    std::vector<uint8_t> pattern = {static_cast<uint8_t>(0xa0 | key.size())};
    pattern.insert(pattern.end(), key.begin(), key.end());
    const auto found = std::search(packed.begin(), packed.end(), pattern.begin(), pattern.end());
    if (found == packed.end() || packed.end() - (found + static_cast<ptrdiff_t>(pattern.size())) <
                                     static_cast<ptrdiff_t>(count)) {
        return {};
    }
    const auto value = found + static_cast<ptrdiff_t>(pattern.size());
    return std::vector<uint8_t>(value, value + static_cast<ptrdiff_t>(count));
}

template <typename Record>
bool readRecord(const std::vector<uint8_t>& bytes, Record& record) {
    try {
        const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
        handle.get().convert(record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A one-key map of the key and a value packed by the caller.
std::vector<uint8_t> oneKeyMap(const std::string& key, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> bytes = {0x81};
    if (key.size() < 32) {
        bytes.push_back(static_cast<uint8_t>(0xa0 | key.size()));
    } else {
        bytes.push_back(0xd9);
        bytes.push_back(static_cast<uint8_t>(key.size()));
    }
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

TEST(ElevatorRecords, TheSegmentWritesItsFortyOneKeysAndBothKindsOfNames) {
    ElevatorSegmentData segment;
    ElevatorStationEntityData& station = segment.vec_stations.emplace_back();
    const std::string name = "Upper deck";
    std::copy(name.begin(), name.end(), station.stationName.begin());
    station.stationNameLength = 10;
    ElevatorConstructionTargetData& target = segment.vec_constructionTargetData.emplace_back();
    target.vec_stationName.assign(name.begin(), name.end());
    segment.constructionMode_reservedAreas[-3] = 9;
    const std::vector<uint8_t> packed = packSavegameRecord(segment);
    ASSERT_GE(packed.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 3), (std::vector<uint8_t>{0xde, 0x00, 0x29}));
    // The station's name: a bin of 64 bytes, zero behind the name; the target's: its bytes.
    std::vector<uint8_t> stationName = bytesAfterKey(packed, "stationName", 2 + 64);
    ASSERT_EQ(stationName.size(), 66u);
    EXPECT_EQ(stationName[0], 0xc4);
    EXPECT_EQ(stationName[1], 64);
    EXPECT_EQ(std::string(stationName.begin() + 2, stationName.begin() + 12), name);
    EXPECT_TRUE(std::all_of(stationName.begin() + 12, stationName.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(bytesAfterKey(packed, "stationNameLength", 1), std::vector<uint8_t>{10});
    const std::vector<uint8_t> targetName = bytesAfterKey(packed, "vec_stationName", 12);
    ASSERT_EQ(targetName.size(), 12u);
    EXPECT_EQ(targetName[0], 0xc4);
    EXPECT_EQ(targetName[1], 10);
    EXPECT_EQ(std::string(targetName.begin() + 2, targetName.end()), name);

    ElevatorSegmentData read;
    ASSERT_TRUE(readRecord(packed, read));
    ASSERT_EQ(read.vec_stations.size(), 1u);
    EXPECT_EQ(read.vec_stations[0].stationName, station.stationName);
    EXPECT_EQ(read.vec_constructionTargetData[0].vec_stationName, target.vec_stationName);
    EXPECT_EQ(read.constructionMode_reservedAreas, segment.constructionMode_reservedAreas);
}

TEST(ElevatorRecords, TheReaderTakesNamesMapsAndSetsAsSaved) {
    // A str shorter than 64 bytes is followed by a zero byte; a bin leaves the rest.
    ElevatorStationEntityData station;
    station.stationName.fill(0xff);
    ASSERT_TRUE(readRecord(oneKeyMap("stationName", {0xa5, 0, 0, 0, 0, 0}), station));
    EXPECT_EQ(station.stationName[4], 0);
    EXPECT_EQ(station.stationName[5], 0);
    EXPECT_EQ(station.stationName[6], 0xff);
    station.stationName.fill(0xff);
    ASSERT_TRUE(readRecord(oneKeyMap("stationName", {0xc4, 2, 'a', 'b'}), station));
    EXPECT_EQ(station.stationName[1], 'b');
    EXPECT_EQ(station.stationName[2], 0xff);
    std::vector<uint8_t> tooLong = {0xc4, 65};
    tooLong.resize(2 + 65, 'x');
    EXPECT_FALSE(readRecord(oneKeyMap("stationName", tooLong), station));
    EXPECT_FALSE(readRecord(oneKeyMap("stationName", {0x05}), station));

    // A key twice keeps its last value; the set drops a repeated level.
    ElevatorSegmentData segment;
    ASSERT_TRUE(readRecord(oneKeyMap("constructionMode_reservedAreas", {0x82, 0x03, 0x07, 0x03, 0x09}), segment));
    EXPECT_EQ(segment.constructionMode_reservedAreas, (std::map<int32_t, uint64_t>{{3, 9}}));
    ASSERT_TRUE(readRecord(oneKeyMap("hs_structuresBuiltDuringActiveConstructionMode", {0x93, 0x04, 0xff, 0x04}),
                           segment));
    EXPECT_EQ(segment.hs_structuresBuiltDuringActiveConstructionMode, (std::set<int32_t>{-1, 4}));
    EXPECT_FALSE(readRecord(oneKeyMap("constructionMode_reservedAreas", {0x82, 0x03, 0xff, 0x03, 0x09}), segment));
    EXPECT_FALSE(readRecord(oneKeyMap("hs_structuresBuiltDuringActiveConstructionMode", {0x80}), segment));

    // The target's name takes a str or a bin of any length.
    ElevatorConstructionTargetData target;
    ASSERT_TRUE(readRecord(oneKeyMap("vec_stationName", {0xa3, 'a', 'b', 'c'}), target));
    EXPECT_EQ(target.vec_stationName, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_FALSE(readRecord(oneKeyMap("vec_stationName", {0x03}), target));
}

}  // namespace
