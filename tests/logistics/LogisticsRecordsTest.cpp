// The logistics records as bytes: the widths and headers the writer gives them, and what
// the reader takes from documents written elsewhere, or refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logistics/ConstructionRecords.h"
#include "logistics/LogisticsRecords.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

using RecordPacker = msgpack::packer<SavegameBuffer>;

// A document the test writes value by value.
std::vector<uint8_t> logisticsDocument(const std::function<void(RecordPacker&)>& write) {
    // The bytes are copied out before the buffer goes out of scope, so the returned vector stands
    // on its own. Nothing checks that the callback writes one complete value: pack_map(1) must be
    // followed by a key and a value, or the document is cut short.
    SavegameBuffer buffer;
    RecordPacker packer(buffer);
    write(packer);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {bytes, bytes + buffer.size()};
}

// A map of one key and the value the test writes.
std::vector<uint8_t> logisticsOneKey(const std::string& key, const std::function<void(RecordPacker&)>& value) {
    // Capturing by reference works because logisticsDocument calls the lambda before this function
    // returns. With the key "id" and the number 3 the document is 0x81, 0xa2, 'i', 'd', 0x03.
    return logisticsDocument([&](RecordPacker& packer) {
        packer.pack_map(1);
        packer.pack(key);
        value(packer);
    });
}

template <typename Record>
bool readsLogisticsRecord(const std::vector<uint8_t>& bytes, Record& record) {
    std::string error;
    return unpackSavegameRecord(bytes.data(), bytes.size(), record, error);
}

// Whether a record as constructed reads the bytes.
template <typename Record>
bool readsFreshLogisticsRecord(const std::vector<uint8_t>& bytes) {
    // A fresh record for each call keeps one document's values out of the next reading.
    Record record;
    return readsLogisticsRecord(bytes, record);
}

// Compares the raw bytes after a key, because a value read back would look the same whichever
// MessagePack form had carried it. A changed width or member count shows here even when a round
// trip would still pass.
TEST(LogisticsRecords, PortsDronesWarehousesAndHandlersKeepTheirWidths) {
    TransportDronePortEntityData port;
    EXPECT_EQ(bytesAfterKey(packSavegameRecord(port), "vec_transportDrones", 1), std::vector<uint8_t>{0x90});
    // A drone without an interaction point, as every idle drone stands.
    TransportDroneEntityData& drone = port.vec_transportDrones.emplace_back();
    // -1 fits MessagePack's one-byte negative form, hence the single 0xff below. 0x0102 is 258,
    // too large for one byte, so it goes out as 0xcd and two bytes, high byte first; two different
    // bytes would show a swapped order.
    drone.transportEntity.assignedInteractionPositionIdx = -1;
    drone.drone.managedGoRenderingFlags = 0x0102;
    const std::vector<uint8_t> withDrone = packSavegameRecord(port);
    // 0x91 is an array of one. The drone is a map of 0x11, that is 17, entries, more than the 15 a
    // short map header can count, so its header is 0xde and a 16-bit count. Adding or dropping a
    // key of the drone changes this number.
    EXPECT_EQ(bytesAfterKey(withDrone, "vec_transportDrones", 4), (std::vector<uint8_t>{0x91, 0xde, 0x00, 0x11}));
    EXPECT_EQ(bytesAfterKey(withDrone, "assignedInteractionPositionIdx", 1), std::vector<uint8_t>{0xff});
    EXPECT_EQ(bytesAfterKey(withDrone, "orientation", 1), std::vector<uint8_t>{0x84});
    EXPECT_EQ(bytesAfterKey(withDrone, "managedGoRenderingFlags", 3), (std::vector<uint8_t>{0xcd, 0x01, 0x02}));

    ConstructionWarehouseEntityData warehouse;
    const std::vector<uint8_t> empty = packSavegameRecord(warehouse);
    EXPECT_EQ(bytesAfterKey(empty, "map_itemData_constructionMaterials", 1), std::vector<uint8_t>{0x80});
    EXPECT_EQ(bytesAfterKey(empty, "map_itemData_constructionRubble", 1), std::vector<uint8_t>{0x80});

    GenericLogisticsHandlerData handler;
    // 200 is above 127, the largest number MessagePack fits into a single byte, so it takes the
    // prefix 0xcc and one more byte. Taken for a signed byte it would be -56.
    handler.vec_lem.emplace_back().nextAssignedInteractionPoint = 200;
    const std::vector<uint8_t> handlerBytes = packSavegameRecord(handler);
    EXPECT_EQ(bytesAfterKey(handlerBytes, "vec_lem", 2), (std::vector<uint8_t>{0x91, 0x88}));
    EXPECT_EQ(bytesAfterKey(handlerBytes, "nextAssignedInteractionPoint", 2), (std::vector<uint8_t>{0xcc, 200}));
    // The distance is not set in this test, so this pins its default: 0xca marks a 32-bit float
    // and 0x42480000 is 50.0. A double would begin with 0xcb and take nine bytes.
    EXPECT_EQ(bytesAfterKey(handlerBytes, "interactionPointAssignmentDistance", 5),
              (std::vector<uint8_t>{0xca, 0x42, 0x48, 0x00, 0x00}));
}

TEST(LogisticsRecords, AStationReadFromAnotherWriterTakesWhatItHolds) {
    DroneTransportEntityData station;
    ASSERT_TRUE(readsLogisticsRecord(logisticsDocument([](RecordPacker& p) { p.pack_map(0); }), station));
    EXPECT_TRUE(station.vec_stationName.empty());
    EXPECT_TRUE(station.vec_destinationName.empty());
    EXPECT_TRUE(station.itemBuffer_content.vec_slots.empty());
    // Absent keys leave a member as it was constructed, and this default is not zero. The rotation
    // checked next starts as four zeros, not as an identity rotation.
    EXPECT_EQ(station.lastTargetDockingPosition, (Float3{0.0f, -1000.0f, 0.0f}));
    EXPECT_EQ(station.droneShipOrientation, (std::array<float, 4>{}));

    // A str and a bin of the same bytes give the same name, whatever the length says.
    for (const bool asBin : {false, true}) {
        DroneTransportEntityData named;
        ASSERT_TRUE(readsLogisticsRecord(logisticsOneKey("vec_stationName",
                                                         [&](RecordPacker& p) {
                                                             // The header announces the length and the body must
                                                             // supply exactly that many bytes. For three bytes
                                                             // the str form begins with 0xa3 and the bin form
                                                             // with 0xc4 0x03.
                                                             if (asBin) {
                                                                 p.pack_bin(3);
                                                                 p.pack_bin_body("abc", 3);
                                                             } else {
                                                                 p.pack_str(3);
                                                                 p.pack_str_body("abc", 3);
                                                             }
                                                         }),
                                         named))
            << asBin;
        EXPECT_EQ(named.vec_stationName, (std::vector<uint8_t>{'a', 'b', 'c'})) << asBin;
    }

    DroneTransportEntityData turned;
    ASSERT_TRUE(readsLogisticsRecord(logisticsOneKey("droneShipOrientation",
                                                     [](RecordPacker& p) {
                                                         // Two numbers for four places: they fill the front,
                                                         // and the rest stay zero. The second is packed as an
                                                         // integer, which the float member takes as 2.0. Five
                                                         // numbers are refused in the last test.
                                                         p.pack_array(2);
                                                         p.pack(0.5f);
                                                         p.pack(2);
                                                     }),
                                     turned));
    EXPECT_EQ(turned.droneShipOrientation, (std::array<float, 4>{0.5f, 2.0f, 0.0f, 0.0f}));

    DroneTransportEntityData cargo;
    ASSERT_TRUE(readsLogisticsRecord(logisticsOneKey("itemBuffer_content",
                                                     [](RecordPacker& p) {
                                                         // Packs the buffer record with its slots inside it,
                                                         // as the key expects; a bare list of slots is
                                                         // refused below. The count is set on the second
                                                         // slot, so slots read in the wrong order would be
                                                         // noticed.
                                                         ItemBufferData buffer;
                                                         buffer.vec_slots.resize(2);
                                                         buffer.vec_slots[1].itemCount = 7;
                                                         p.pack(buffer);
                                                     }),
                                     cargo));
    ASSERT_EQ(cargo.itemBuffer_content.vec_slots.size(), 2u);
    EXPECT_EQ(cargo.itemBuffer_content.vec_slots[1].itemCount, 7);
}

TEST(LogisticsRecords, DronesWarehousesAndTheSectionReadFromAnotherWriterTakeWhatTheyHold) {
    TransportDroneEntityData drone;
    // The key stands at the top level of the document and yet fills a member of the nested drone
    // part, so that part's keys are mixed in with the entity's own.
    ASSERT_TRUE(readsLogisticsRecord(logisticsOneKey("droneIdx", [](RecordPacker& p) { p.pack(2); }), drone));
    EXPECT_EQ(drone.drone.droneIdx, 2);
    EXPECT_EQ(drone.orientation.w, 1.0f);
    EXPECT_EQ(drone.orientation.x, 0.0f);

    // A key twice in an item map: its last count.
    ConstructionWarehouseEntityData warehouse;
    ASSERT_TRUE(readsLogisticsRecord(logisticsOneKey("map_itemData_constructionMaterials",
                                                     [](RecordPacker& p) {
                                                         // Written by hand because a std::map could not hold
                                                         // the key 7 twice. The count 3 comes first and 5
                                                         // replaces it, leaving a single entry.
                                                         p.pack_map(2);
                                                         p.pack(7);
                                                         p.pack(3);
                                                         p.pack(7);
                                                         p.pack(5);
                                                     }),
                                     warehouse));
    EXPECT_EQ(warehouse.map_itemData_constructionMaterials, (std::map<uint64_t, int32_t>{{7, 5}}));

    // The amount under the other list's key is not this list's.
    LogisticsSystemData section;
    ASSERT_TRUE(readsLogisticsRecord(logisticsOneKey("vec_deliveryRequests",
                                                     [](RecordPacker& p) {
                                                         // The request record does not know this key. Unknown
                                                         // keys are passed over, so the reading succeeds, the
                                                         // entry is created and its amount stays 0 instead of
                                                         // becoming 4.
                                                         p.pack_array(1);
                                                         p.pack_map(1);
                                                         p.pack("availableAmount");
                                                         p.pack(4);
                                                     }),
                                     section));
    ASSERT_EQ(section.vec_deliveryRequests.size(), 1u);
    EXPECT_EQ(section.vec_deliveryRequests[0].amount, 0);

    LogisticsSystemData empty;
    ASSERT_TRUE(readsLogisticsRecord(logisticsDocument([](RecordPacker& p) { p.pack_map(0); }), empty));
    EXPECT_TRUE(empty.vec_deliveryRequests.empty() && empty.vec_activeProviderTasks.empty() &&
                empty.vec_providerInfos.empty() && empty.vec_storageSlotInfos.empty() &&
                empty.vec_availableTransportEntities.empty() &&
                empty.vec_transportEntitiesWhichRequireInventoryEmptying.empty() && empty.vec_genericHandlers.empty());

    LogisticsInteractionPoint point;
    ASSERT_TRUE(readsLogisticsRecord(logisticsOneKey("useTargetRotation", [](RecordPacker& p) { p.pack(true); }), point));
    EXPECT_TRUE(point.useTargetRotation);
}

// Each document fails its record's reading: a value of another kind, or out of the
// member's width.
TEST(LogisticsRecords, ValuesOfAnotherKindOrWidthAreRefused) {
    // One reader per record type, all with the same signature, so the table below can mix record
    // types.
    const auto station = readsFreshLogisticsRecord<DroneTransportEntityData>;
    const auto drone = readsFreshLogisticsRecord<TransportDroneEntityData>;
    const auto warehouse = readsFreshLogisticsRecord<ConstructionWarehouseEntityData>;
    const auto lem = readsFreshLogisticsRecord<LogisticsEntityManagerData>;
    const auto point = readsFreshLogisticsRecord<LogisticsInteractionPoint>;
    // The inner lambda holds the value by copy, as it runs after the outer one has returned. The
    // packer picks the shortest form, 0xff for -1 and 0xcd 0x01 0x00 for 256, so the int64_t type
    // does not reach the bytes.
    const auto integer = [](int64_t value) { return [value](RecordPacker& p) { p.pack(value); }; };
    struct Refused {
        const char* what;
        std::function<bool(const std::vector<uint8_t>&)> read;
        std::vector<uint8_t> bytes;
    };
    // The range cases sit just outside an unsigned member: -1 below zero, 256 above one byte,
    // 65536 above two. Cut down to the member's width, 256 and 65536 would both turn into 0
    // unnoticed, so the reading has to fail instead.
    const std::vector<Refused> cases = {
        {"a rotation keyed as a map", station,
         logisticsOneKey("droneShipOrientation",
                         [](RecordPacker& p) {
                             p.pack(QuaternionData{});
                         })},
        {"a rotation of five numbers", station,
         logisticsOneKey("droneShipOrientation",
                         [](RecordPacker& p) {
                             p.pack(std::vector<float>{0, 0, 0, 1, 0});
                         })},
        {"bare cargo slots", station,
         logisticsOneKey("itemBuffer_content", [](RecordPacker& p) { p.pack(std::vector<ItemBufferSlotData>(10)); })},
        {"a negative comparison", station, logisticsOneKey("loadCondition_comparisonType", integer(-1))},
        {"a comparison of 256", station, logisticsOneKey("loadCondition_comparisonType", integer(256))},
        {"a fill rate of 256", station, logisticsOneKey("loadCondition_fillRatePercentage", integer(256))},
        {"negative seconds", station, logisticsOneKey("loadCondition_seconds", integer(-5))},
        {"a negative area timer", station, logisticsOneKey("reserveAreaTimer", integer(-1))},
        {"a name of a number", station, logisticsOneKey("vec_stationName", integer(3))},
        {"render flags of 65536", drone, logisticsOneKey("managedGoRenderingFlags", integer(65536))},
        {"a negative carrier id", drone,
         logisticsOneKey("LogisticsSystemTransportEntityData",
                         [](RecordPacker& p) {
                             p.pack_map(1);
                             p.pack("id");
                             p.pack(-1);
                         })},
        {"a rubble key of -1", warehouse,
         logisticsOneKey("map_itemData_constructionRubble",
                         [](RecordPacker& p) {
                             // The count of 2 is valid, so the refusal comes from the key, a
                             // uint64_t. Wrapped round, -1 would become the largest possible key.
                             p.pack_map(1);
                             p.pack(-1);
                             p.pack(2);
                         })},
        {"a negative next point", lem, logisticsOneKey("nextAssignedInteractionPoint", integer(-1))},
        {"a rotation flag of 1", point, logisticsOneKey("useTargetRotation", integer(1))},
    };
    for (const Refused& refused : cases) {
        EXPECT_FALSE(refused.read(refused.bytes)) << refused.what;
    }
}

}  // namespace
