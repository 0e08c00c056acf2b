// The savegame records as bytes: the forms the writer packs, and what the reader accepts,
// refuses and ignores.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "savegame/SavegameRoot.h"
#include "support/LogCapture.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// The count goes into a uint8_t vector with parentheses on purpose: braces would ask for a
// two-element list of the count and the byte.
std::vector<uint8_t> repeated(uint8_t byte, size_t count) {
    return std::vector<uint8_t>(count, byte);
}

// The first vector is taken by value, so the caller's own copy stays as it was and a temporary can
// be passed straight in.
std::vector<uint8_t> joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Packs one record per case and compares the bytes right behind a key. An integer's width must
// follow its value, not its declared type, while a float stays at four bytes.
TEST(SavegameRecords, EachMemberTakesTheSmallestFormOfItsType) {
    ChunkAsyncGenData queued;
    // -33 is the first value below the one-byte negative range, which ends at -32, so it needs the
    // int 8 header 0xd0 and then 0xdf, its two's complement byte.
    queued.ticksLeftUntilLoad = -33;
    ChunkData chunk;
    // 2^32 is the smallest value that no longer fits the 32-bit form, so the eight-byte form 0xcf
    // has to appear.
    chunk.id = 1ULL << 32;
    Float3 vector{1.0f, 0.0f, 0.0f};
    ItemBufferSlotData stacks;
    // The same field is packed twice with different signs: -2 fits the single byte 0xfe, while 500
    // = 0x01f4 takes the uint 16 header 0xcd and two bytes.
    stacks._maxItemCountData = -2;
    ItemBufferSlotData items;
    items._maxItemCountData = 500;
    QuorInventoryData inventory;
    // The cast gives 4294967295, which goes out as an unsigned 32-bit number and not as the one
    // byte 0xff that a signed -1 would take.
    inventory.firstSoftLockedSlotIdx = static_cast<uint32_t>(-1);

    struct Case {
        const char* what;
        std::vector<uint8_t> document;
        const char* key;
        std::vector<uint8_t> expected;
    };
    // 0xdc is the array 16 header and 0x0100 its count, so this is 256 entries of one zero byte
    // each: an empty item set still writes its arrays at full length.
    const std::vector<uint8_t> zeros = joined({0xdc, 0x01, 0x00}, repeated(0x00, 256));
    // The expected bytes may be just the start of a value. For the critter, 0x91 opens a list of
    // one, 0xde 0x00 0x1a a map of 26 entries, and 0xa2 'i' 'd' is its first key; the idle queue's
    // 0x0200 means 512 buckets, each an empty array 0x90.
    const Case cases[] = {
        {"i32 -33", packSavegameRecord(queued), "ticksLeftUntilLoad", {0xd0, 0xdf}},
        {"u64 2^32", packSavegameRecord(chunk), "id", {0xcf, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"f32 1.0", packSavegameRecord(vector), "x", {0xca, 0x3f, 0x80, 0x00, 0x00}},
        {"an idle queue's buckets", packSavegameRecord(CraftingQueueData{}), "vec_subActionsWithOverhead",
         joined({0xdc, 0x02, 0x00}, repeated(0x90, 512))},
        {"an empty item set's items", packSavegameRecord(ItemSetData{}), "templateIdArray", zeros},
        {"an empty item set's counts", packSavegameRecord(ItemSetData{}), "countArray", zeros},
        {"two stacks", packSavegameRecord(stacks), "_maxItemCountData", {0xfe}},
        {"500 items", packSavegameRecord(items), "_maxItemCountData", {0xcd, 0x01, 0xf4}},
        {"no soft-locked slot", packSavegameRecord(inventory), "firstSoftLockedSlotIdx", {0xce, 0xff, 0xff, 0xff, 0xff}},
        {"critter simulation off", packSavegameRecord(ChunkData{}), "critterSimEnabledUntilTickId", {0xff}},
        {"a chunk's empty lists", packSavegameRecord(ChunkData{}), "vec_droppedItems", {0x90}},
        {"an empty byte section", packSavegameRecord(ChunkData{}), "bin_mapData", {0xc4, 0x00}},
        {"a critter's 26 keys", packSavegameRecord(CritterSystemData{{CritterData{}}, {}, {}, 0}), "vec_critterData",
         {0x91, 0xde, 0x00, 0x1a, 0xa2, 'i', 'd'}},
        {"a long key", packSavegameRecord(CraftingQueueData{}), "itemSet_itemsToReturnToCharacter", {0x83}},
    };
    for (const Case& c : cases) {
        // The length of the expected bytes decides how many are fetched, so a longer value is
        // compared by its prefix alone.
        EXPECT_EQ(bytesAfterKey(c.document, c.key, c.expected.size()), c.expected) << c.what;
    }
    // The long keys take the str 8 header.
    EXPECT_EQ(bytesAfterKey(packSavegameRecord(CritterData{}), "amountFailedAttemptsBecausOfTetherDistance", 1),
              std::vector<uint8_t>{0x00});
}

// Msgpack bytes of a hand-made value.
class Bytes {
public:
    // The packer keeps a reference to the buffer and writes into it, so the buffer has to be
    // constructed first and live as long as the packer.
    Bytes() : packer_(buffer_) {}
    // The argument's C++ type picks the msgpack type: true becomes a bool, 0 an integer, and a
    // literal such as "chunkX" a str without its closing zero. The mistyped cases below depend on
    // this.
    template <typename T>
    Bytes& operator<<(const T& value) {
        packer_.pack(value);
        return *this;
    }
    // Writes just the header. The caller must follow it with a key and a value per entry, as
    // nothing here counts them; one test uses that to append a raw value after the key.
    Bytes& map(uint32_t entries) {
        packer_.pack_map(entries);
        return *this;
    }
    Bytes& array(uint32_t entries) {
        packer_.pack_array(entries);
        return *this;
    }
    // Hands out a copy, so the result stays valid after the temporary builder of a chained
    // expression is gone.
    std::vector<uint8_t> bytes() const {
        // The buffer holds plain char, so its bytes are viewed as uint8_t to match what the reader
        // takes.
        const auto* data = reinterpret_cast<const uint8_t*>(buffer_.data());
        return std::vector<uint8_t>(data, data + buffer_.size());
    }

private:
    // Must stay declared above the packer, since members are constructed in the order of their
    // declaration.
    msgpack::sbuffer buffer_;
    msgpack::packer<msgpack::sbuffer> packer_;
};

// Reads bytes into a fresh record; answers the error text, or what check made of the record.
template <typename T>
std::string readInto(const std::vector<uint8_t>& bytes, const std::function<std::string(const T&)>& check) {
    // Value-initialised, so a key absent from the document shows up in the check as the record's
    // default.
    T record{};
    std::string error;
    if (!unpackSavegameRecord(bytes.data(), bytes.size(), record, error)) {
        // The prefix keeps failures apart from answers, so one string comparison covers both
        // outcomes; the check never sees a record whose reading failed.
        return "error: " + error;
    }
    return check(record);
}

std::string chunkX(const ChunkData& chunk) {
    return std::to_string(chunk.chunkX);
}

// Each case reads one small document. Where the type or range does not fit, the read fails as a
// whole with "bad cast"; nothing is wrapped or truncated.
TEST(SavegameRecords, TheReaderTakesTheFirstOfARepeatedKeyAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        std::function<std::string()> read;
        std::string expected;
    };
    std::vector<uint8_t> trailing = (Bytes().map(2) << "chunkX" << 7 << "unknownKey" << "ignored").bytes();
    // 0xc1 starts no msgpack value, so reading would fail if the reader went on past the end of
    // the map. It stops after the first whole value and the case still answers 7.
    trailing.push_back(0xc1);
    // In the repeated key case the second value is a str where an integer belongs, yet there is no
    // error: once the first has been taken, the later one is not converted at all.
    const Case cases[] = {
        {"a repeated key, the second mistyped",
         [] { return readInto<ChunkData>((Bytes().map(2) << "chunkX" << 5 << "chunkX" << "five").bytes(), chunkX); },
         "5"},
        {"an integer key",
         [] { return readInto<ChunkData>((Bytes().map(1) << 1 << 2).bytes(), chunkX); }, "error: bad cast"},
        {"i32 2147483647",
         [] { return readInto<ChunkData>((Bytes().map(1) << "chunkX" << 2147483647LL).bytes(), chunkX); },
         "2147483647"},
        {"i32 2147483648",
         [] { return readInto<ChunkData>((Bytes().map(1) << "chunkX" << 2147483648LL).bytes(), chunkX); },
         "error: bad cast"},
        {"i32 -2147483649",
         [] { return readInto<ChunkData>((Bytes().map(1) << "chunkX" << -2147483649LL).bytes(), chunkX); },
         "error: bad cast"},
        {"u8 256",
         [] {
             // 256 is one past the largest uint8_t; wrapping would have given 0.
             return readInto<CraftingActionData>((Bytes().map(1) << "flags" << 256).bytes(),
                                                 [](const CraftingActionData& a) { return std::to_string(a.flags); });
         },
         "error: bad cast"},
        {"u64 -1",
         [] {
             return readInto<ChunkData>((Bytes().map(1) << "id" << -1).bytes(),
                                        [](const ChunkData& c) { return std::to_string(c.id); });
         },
         "error: bad cast"},
        {"bool given 0",
         [] {
             // Numbers do not stand in for a bool, and the long-chunk case further down shows the
             // reverse: true is refused where the record holds a number.
             return readInto<QuorInventorySlotData>((Bytes().map(1) << "isLocked" << 0).bytes(),
                                                    [](const QuorInventorySlotData&) { return std::string("read"); });
         },
         "error: bad cast"},
        {"an f32 given an integer",
         [] {
             // Integers are accepted for a float. The x that the document leaves out stays at 0.
             return readInto<Float3>((Bytes().map(1) << "y" << 3).bytes(), [](const Float3& v) {
                 return std::to_string(v.x) + " " + std::to_string(v.y);
             });
         },
         "0.000000 3.000000"},
        {"a byte section given a str",
         [] {
             return readInto<ChunkData>((Bytes().map(1) << "bin_mapData" << "abc").bytes(), [](const ChunkData& c) {
                 return std::string(c.bin_mapData.begin(), c.bin_mapData.end());
             });
         },
         "abc"},
        {"a chunk without critterSimEnabledUntilTickId",
         [] {
             // The missing key leaves the default of -1, the value that stands for critter
             // simulation being off, so a document without it does not turn the simulation on.
             return readInto<ChunkData>((Bytes().map(1) << "chunkZ" << -3).bytes(), [](const ChunkData& c) {
                 return std::to_string(c.chunkZ) + " " + std::to_string(c.critterSimEnabledUntilTickId);
             });
         },
         "-3 -1"},
        {"a position of two entries",
         [] {
             // A list shorter than the fixed position is accepted: two entries fill the first two
             // places and the third stays 0.
             return readInto<DroppedItemData>(
                 (Bytes().map(1) << "position" << std::vector<int64_t>{10000, 20000}).bytes(),
                 [](const DroppedItemData& d) {
                     return std::to_string(d.position[0]) + " " + std::to_string(d.position[1]) + " " +
                            std::to_string(d.position[2]);
                 });
         },
         "10000 20000 0"},
        {"512 buckets",
         [] {
             // The inner braces make a bucket holding the single id 7, repeated 512 times; index
             // 511 is the last bucket, so the full size is shown to be read.
             return readInto<CraftingQueueData>(
                 (Bytes().map(1) << "vec_subActionsWithOverhead" << std::vector<std::vector<uint64_t>>(512, {7}))
                     .bytes(),
                 [](const CraftingQueueData& q) { return std::to_string(q.vec_subActionsWithOverhead[511][0]); });
         },
         "7"},
        {"513 buckets",
         [] {
             // One bucket more than the record has room for is refused, not cut down to 512.
             return readInto<CraftingQueueData>(
                 (Bytes().map(1) << "vec_subActionsWithOverhead" << std::vector<std::vector<uint64_t>>(513)).bytes(),
                 [](const CraftingQueueData&) { return std::string("read"); });
         },
         "error: bad cast"},
        {"a slot pair of one entry",
         [] {
             // Unlike the position above, a pair needs both its entries, so the list [5] is
             // refused.
             return readInto<QuorInventoryData>(
                 (Bytes().map(1) << "vec_items" << std::vector<std::vector<uint32_t>>{{5}}).bytes(),
                 [](const QuorInventoryData&) { return std::string("read"); });
         },
         "error: bad cast"},
        {"no soft-locked slot given -1",
         [] {
             // The marker for no slot is accepted as a negative number by no path here: it is
             // written as 4294967295, and a -1 does not convert to the unsigned field.
             return readInto<QuorInventoryData>((Bytes().map(1) << "firstSoftLockedSlotIdx" << -1).bytes(),
                                                [](const QuorInventoryData&) { return std::string("read"); });
         },
         "error: bad cast"},
        {"a long-chunk flag given true",
         [] {
             return readInto<LongChunkEntityData>((Bytes().map(1) << "shared_isSurface" << true).bytes(),
                                                  [](const LongChunkEntityData&) { return std::string("read"); });
         },
         "error: bad cast"},
        {"unknown keys and trailing bytes",
         [trailing] { return readInto<ChunkData>(trailing, chunkX); }, "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(), c.expected) << c.what;
    }
}

// What the walk before unpacking refuses, each with msgpack's text: nothing is allocated
// for what the bytes cannot hold.
TEST(SavegameRecords, ValuesTheBytesCannotHoldAreRefusedBeforeAnythingIsBuilt) {
    // Each 0x91 opens an array of one entry and the final 0x90 is the empty innermost one. The
    // bytes are complete, so depth alone is the reason for refusal.
    std::vector<uint8_t> nested(100000, 0x91);
    nested.push_back(0x90);
    // One array fewer than the limit, plus the empty one inside, gives exactly the deepest nesting
    // that is allowed.
    std::vector<uint8_t> deepest(SAVEGAME_MAX_DEPTH - 1, 0x91);
    deepest.push_back(0x90);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    // An array or map count far beyond the bytes left reports a size overflow. A small count that
    // runs dry reports insufficient bytes: 0x82 promises two entries, but the data ends after "a":
    // 1.
    const Case cases[] = {
        {"nothing", {}, "insufficient bytes"},
        {"a cut str", {0xa5, 'a', 'b'}, "insufficient bytes"},
        {"2^32 - 1 array entries", {0xdd, 0xff, 0xff, 0xff, 0xff}, "array size overflow"},
        {"more map entries than bytes", {0xdf, 0x00, 0x01, 0x00, 0x00, 0x80}, "map size overflow"},
        {"a bin longer than the bytes", {0xc6, 0x7f, 0xff, 0xff, 0xff}, "insufficient bytes"},
        {"an ext longer than the bytes", {0xc9, 0x7f, 0xff, 0xff, 0xff, 0x01}, "insufficient bytes"},
        {"100,000 nested arrays", nested, "depth size overflow"},
        {"no value starts with 0xc1", {0x92, 0x01, 0xc1}, "parse error"},
        {"a map cut inside", {0x82, 0xa1, 'a', 0x01}, "insufficient bytes"},
    };
    for (const Case& c : cases) {
        ChunkData record;
        std::string error;
        EXPECT_FALSE(unpackSavegameRecord(c.bytes.data(), c.bytes.size(), record, error)) << c.what;
        EXPECT_EQ(error, c.expected) << c.what;
    }
    // 256 levels unpack (and then do not fit the record).
    const msgpack::object_handle handle = unpackSavegameValue(deepest.data(), deepest.size());
    // Reaching a value at all is the point here, as the array would not convert to a record.
    EXPECT_EQ(handle.get().type, msgpack::type::ARRAY);
}

// A part saved as it stands, with a nested value and a list, a key of the record's own
// among its fields, and a record that keeps a key of its own after them.
struct SavedPartTestOwn {
    uint64_t recipeId = 0;
};

struct SavedPartOfTest {
    int64_t progress = 0;
    // The default is not zero, so a test can tell a missing key that kept 3 from a field that was
    // cleared.
    uint8_t state = 3;
    std::vector<uint64_t> ids;
    Int3 cell;

    using Fields = SavedFields<Field<"progress", &SavedPartOfTest::progress, int64_t>,
                               Field<"state", &SavedPartOfTest::state, uint8_t>,
                               RecordField<"recipeId", &SavedPartTestOwn::recipeId, uint64_t>,
                               Field<"ids", &SavedPartOfTest::ids, std::vector<uint64_t>>,
                               Field<"cell", &SavedPartOfTest::cell, Int3>>;
};

// The key from the first base is named inside the part's field list, so it is saved among the
// part's keys, while closed is added by the record itself.
struct SavedPartTestRecord : SavedPartTestOwn, SavedPartOfTest {
    bool closed = false;
};

// Has the part but no recipeId, so copying between it and the record has to leave that key out.
struct SavedPartTestOwner : SavedPartOfTest {
    // Not saved.
    int32_t scratch = 0;
};

// A part whose members are checked when loaded, beside one that is not.
struct CheckedPartOfTest {
    int64_t rate = 0;
    // The third argument of its range is the name used in the log, "test wait" in place of the key
    // "wait".
    int32_t wait = 0;
    float heading = 0.0f;
    float drift = 0.0f;
    // Carries no check, so whatever the record holds is taken over.
    uint8_t mode = 0;

    using Fields = SavedFields<Field<"rate", &CheckedPartOfTest::rate, int64_t, InRange<0, 10000>>,
                               Field<"wait", &CheckedPartOfTest::wait, int32_t, InRange<-1, 600, "test wait">>,
                               Field<"heading", &CheckedPartOfTest::heading, float, InRange<-180, 180>>,
                               Field<"drift", &CheckedPartOfTest::drift, float, Finite<>>,
                               Field<"mode", &CheckedPartOfTest::mode, uint8_t>>;
};

// Adds no members; it is a type of its own so that the record's keys can be specialised for it.
struct CheckedPartTestRecord : CheckedPartOfTest {};

}  // namespace

// A specialisation has to stand in a namespace enclosing its template, so the unnamed namespace is
// closed around these two and reopened for the tests that use them.
template <>
struct SavegameRecordFields<CheckedPartTestRecord> {
    // Taking auto& lets one list of keys serve both a const record and one that can be written to.
    static auto of(auto& r) {
        return savegameKeys(savedFieldsOf<CheckedPartOfTest>(r));
    }
};

template <>
struct SavegameRecordFields<SavedPartTestRecord> {
    static auto of(auto& r) {
        // The order of the arguments is the order in the document: the part's keys first, then
        // closed.
        return savegameKeys(savedFieldsOf<SavedPartOfTest>(r), "closed", r.closed);
    }
};

namespace {

TEST(SavedFields, APartsFieldsStandAtTheirPlaceAmongTheRecordsKeysAndComeBackWhole) {
    SavedPartTestOwner owner;
    owner.progress = -5;
    owner.state = 255;
    owner.ids = {1, 1ULL << 40};
    owner.cell = {-1, 2, 3};
    owner.scratch = 9;
    SavedPartTestRecord record;
    record.recipeId = 7;
    // The target comes first. The record's recipeId of 7 is not touched, since the owner has
    // nothing to give for it.
    SavedPartOfTest::Fields::copy(record, owner);
    const std::vector<uint8_t> bytes = packSavegameRecord(record);

    // The handle owns the memory of the unpacked entries, so it must outlive the loop that walks
    // them.
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    std::vector<std::string> keys;
    // Walks the raw map instead of a record, because reading into a record would not show the
    // order of the keys.
    for (const msgpack::object_kv& entry : std::span(handle.get().via.map.ptr, handle.get().via.map.size)) {
        keys.push_back(entry.key.as<std::string>());
    }
    // recipeId stands third, where the part's list names it, and not beside closed with the
    // record's own members.
    EXPECT_EQ(keys, (std::vector<std::string>{"progress", "state", "recipeId", "ids", "cell", "closed"}));

    SavedPartTestRecord read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    SavedPartTestOwner back;
    SavedPartOfTest::Fields::copy(back, read);
    EXPECT_EQ(read.recipeId, 7u);
    EXPECT_EQ(back.progress, -5);
    EXPECT_EQ(back.state, 255);
    EXPECT_EQ(back.ids, (std::vector<uint64_t>{1, 1ULL << 40}));
    EXPECT_EQ(back.cell, (Int3{-1, 2, 3}));
    // The source had 9 here; 0 shows that a member missing from the field list is not carried
    // over.
    EXPECT_EQ(back.scratch, 0);
    // Packing what was read gives the same bytes, which also covers members not compared one by
    // one above.
    EXPECT_EQ(packSavegameRecord(read), bytes);
}

TEST(SavedFields, APartsFieldsReadInTheirWidthsAndAHostileDocumentIsRefused) {
    const auto state = [](const SavedPartTestRecord& r) {
        return std::to_string(r.progress) + " " + std::to_string(r.state) + " " + std::to_string(r.ids.size());
    };
    // The 11 bytes taken off the end are the closed entry, 8 bytes with its header, six letters
    // and value, and the 3 bytes of the cell's last entry. The cell's map then promises more than
    // follows.
    std::vector<uint8_t> cut = packSavegameRecord(SavedPartTestRecord{});
    // Up to the cell's second entry.
    cut.resize(cut.size() - 11);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    // The first case answers "0 3 0", where 3 is the default state. The claimed list of 0x7fffffff
    // ids is refused by its count against the bytes left, before any conversion to the vector.
    const Case cases[] = {
        {"a missing key keeps the record's value", (Bytes().map(1) << "closed" << true).bytes(), "0 3 0"},
        {"the widest values", (Bytes().map(2) << "progress" << INT64_MIN << "state" << 255).bytes(),
         std::to_string(INT64_MIN) + " 255 0"},
        {"a byte given 256", (Bytes().map(1) << "state" << 256).bytes(), "error: bad cast"},
        {"a number given a str", (Bytes().map(1) << "progress" << "5").bytes(), "error: bad cast"},
        {"an id given -1", (Bytes().map(1) << "ids" << std::vector<int64_t>{-1}).bytes(), "error: bad cast"},
        {"a nested cell given a float", (Bytes().map(1) << "cell" << std::map<std::string, double>{{"x", 1.5}}).bytes(),
         "error: bad cast"},
        {"a list claiming more ids than bytes", joined((Bytes().map(1) << "ids").bytes(), {0xdd, 0x7f, 0xff, 0xff, 0xff}),
         "error: array size overflow"},
        {"a document cut inside the cell", cut, "error: insufficient bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readInto<SavedPartTestRecord>(c.bytes, state), c.expected) << c.what;
    }
}

TEST(SavedFields, ACheckedFieldTakesAValueInItsRangeAndRefusesAnyOtherKeepingWhatTheBuildingHad) {
    const auto state = [](const CheckedPartOfTest& p) {
        return fmt::format("{} {} {} {} {}", p.rate, p.wait, p.heading, p.drift, p.mode);
    };
    // Rate sits on its upper bound, wait and heading on their lower ones, which shows that the
    // ranges include their ends.
    CheckedPartOfTest saved;
    saved.rate = 10000;
    saved.wait = -1;
    saved.heading = -180.0f;
    saved.drift = -3.25f;
    saved.mode = 9;
    CheckedPartTestRecord written;
    CheckedPartOfTest::Fields::save(written, saved);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string expected;
        std::vector<std::string> logged;
    };
    // A refused field keeps the building's value, but an absent key restores the record's default.
    // Hence "5 7 1.5 0 2": rate, wait and heading are kept, the missing drift becomes 0 over 2.5,
    // and the unchecked mode becomes 2.
    const Case cases[] = {
        {"the bounds, as saved", packSavegameRecord(written), "10000 -1 -180 -3.25 9", {}},
        {"outside the ranges",
         (Bytes().map(4) << "rate" << 10001 << "wait" << 601 << "heading" << 180.5f << "mode" << 2).bytes(),
         "5 7 1.5 0 2",
         {"savegame: rate of 42 refused: 10001 lies outside [0, 10000]",
          "savegame: test wait of 42 refused: 601 lies outside [-1, 600]",
          "savegame: heading of 42 refused: 180.5 lies outside [-180, 180]"}},
        {"below the ranges", (Bytes().map(2) << "rate" << -1 << "wait" << -2).bytes(), "5 7 0 0 0",
         {"savegame: rate of 42 refused: -1 lies outside [0, 10000]",
          "savegame: test wait of 42 refused: -2 lies outside [-1, 600]"}},
        {"floats other than finite",
         (Bytes().map(2) << "heading" << std::nanf("") << "drift" << -HUGE_VALF).bytes(), "0 0 1.5 2.5 0",
         {"savegame: heading of 42 refused: nan lies outside [-180, 180]",
          "savegame: drift of 42 refused: -inf lies outside [-inf, inf]"}},
    };
    for (const Case& c : cases) {
        CheckedPartTestRecord record;
        std::string error;
        // Values outside a range still unpack, as they fit their types; the ranges are applied
        // later, on restore.
        ASSERT_TRUE(unpackSavegameRecord(c.bytes.data(), c.bytes.size(), record, error)) << c.what << ": " << error;
        CheckedPartOfTest building;
        // These starting values differ from the record's zeros, so a kept field and a restored one
        // cannot be confused.
        building.rate = 5;
        building.wait = 7;
        building.heading = 1.5f;
        building.drift = 2.5f;
        building.mode = 1;
        // Created anew for each case and before the restore, so that the messages compared belong
        // to this case.
        const LogCapture log;
        // The 42 is what the messages name after "of", which tells the reader of a log whose value
        // was refused.
        CheckedPartOfTest::Fields::restore(building, record, 42);
        EXPECT_EQ(state(building), c.expected) << c.what;
        // Compares the whole list, so an extra message, a missing one or another order fails; for
        // the values on the bounds it must be empty.
        EXPECT_EQ(log.messages(), c.logged) << c.what;
    }
}

}  // namespace
