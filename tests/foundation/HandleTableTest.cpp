// The lock-free table of objects lent to the host by address.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/HandleTable.h"

namespace {

// An object takes 24 bytes, less than a 64-byte cache line, so the growth test can tell the
// spacing of the slots from the size of the object.
struct Counter {
    explicit Counter(int64_t start) : value(start) {}
    int64_t value;
    int64_t padding[2] = {};
};

using CounterTable = HandleTable<Counter>;

TEST(HandleTable, FindsLiveObjectsAndRefusesEveryOtherAddress) {
    CounterTable table;
    Counter* first = table.create(7);
    Counter* second = table.create(8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table.find(first), first);
    EXPECT_EQ(table.find(second)->value, 8);
    EXPECT_EQ(table.liveCount(), 2u);

    Counter onTheStack(1);
    // Eight bytes in is still within the 24-byte object: an inner address has to be refused, not
    // rounded down to the object around it.
    const auto* inside = reinterpret_cast<const char*>(first) + 8;
    const void* refused[] = {nullptr, &onTheStack, inside, reinterpret_cast<const char*>(first) - 64,
                             reinterpret_cast<const void*>(UINTPTR_MAX)};
    for (const void* address : refused) {
        EXPECT_EQ(table.find(address), nullptr) << address;
        EXPECT_FALSE(table.destroy(address)) << address;
    }

    EXPECT_TRUE(table.destroy(first));
    EXPECT_EQ(table.find(first), nullptr) << "a destroyed object is refused";
    EXPECT_FALSE(table.destroy(first)) << "and not destroyed twice";
    EXPECT_EQ(table.find(second), second);
    // Of two objects one was destroyed, so the five refused addresses and the repeated destroy
    // left the count alone.
    EXPECT_EQ(table.liveCount(), 1u);
}

TEST(HandleTable, DestroyedAddressesStayRefusedForAWhileAndThenServeAgain) {
    CounterTable table;
    Counter* destroyed = table.create(1);
    ASSERT_TRUE(table.destroy(destroyed));
    // Every later creation gets a fresh slot until more than the quarantine is waiting.
    std::set<Counter*> later;
    // Each object is destroyed at once, so before creation i there are i + 1 slots waiting, the
    // first being `destroyed`. The last pass still sees no more than QUARANTINE_SLOTS; after it
    // one more waits, and the next creation may reuse the oldest.
    for (size_t i = 0; i < CounterTable::QUARANTINE_SLOTS; ++i) {
        Counter* made = table.create(static_cast<int64_t>(i));
        EXPECT_NE(made, destroyed) << i;
        later.insert(made);
        ASSERT_TRUE(table.destroy(made));
    }
    EXPECT_EQ(table.find(destroyed), nullptr);
    // Now the oldest free slot comes back first, as a new object.
    Counter* reused = table.create(42);
    EXPECT_EQ(reused, destroyed);
    EXPECT_EQ(table.find(destroyed)->value, 42);
    EXPECT_EQ(later.count(reused), 0u);
}

TEST(HandleTable, GrowsBlockByBlockAndFindsEveryObject) {
    CounterTable table;
    std::vector<Counter*> made;
    // Five blocks: 64 + 128 + 256 + 512 + part of the fifth.
    for (int64_t i = 0; i < 1500; ++i) {
        made.push_back(table.create(i));
    }
    std::set<uintptr_t> lines;
    // The first four blocks hold 960 objects, so 540 lie in the fifth. Looking them up after all
    // creations shows that growth left earlier objects at their addresses with their values.
    for (int64_t i = 0; i < 1500; ++i) {
        ASSERT_EQ(table.find(made[i]), made[i]) << i;
        EXPECT_EQ(made[i]->value, i);
        lines.insert(reinterpret_cast<uintptr_t>(made[i]) / 64);
    }
    EXPECT_EQ(lines.size(), made.size()) << "no two objects share a cache line";
    for (Counter* object : made) {
        EXPECT_TRUE(table.destroy(object));
    }
    EXPECT_EQ(table.liveCount(), 0u);
}

}  // namespace
