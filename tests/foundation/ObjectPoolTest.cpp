/*
 * Checks how memory is handed out and taken back, from a growing pointer array and chunked object
 * pools up to the manager that reaches the pools by slot, and the linked list whose links sit
 * inside its nodes. A pool makes a chunk when its free list is empty, hands objects out from that
 * list and keeps its chunks until it or its manager goes. Some tests work on the global managers,
 * so createPools is paired with destroyPools and initialisation with cleanup; a manager left
 * behind would fail the slot test, which expects none at its start.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "entities/EntityPools.h"
#include "exports/FoundationExports.h"
#include "foundation/ObjectPool.h"
#include "foundation/PluginManager.h"
#include "foundation/PoolManager.h"
#include "foundation/QuorLinkedList.h"
#include "foundation/platform/PageMemory.h"
#include "simulation/PluginLifeCycle.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"

namespace {

struct Record {
    int64_t value = 0;
    int64_t padding[3] = {};
};

TEST(PointerArray, CreateAndGrowth) {
    // A capacity of 0 is raised to 1, so there is a first entry to read.
    PointerArray array(0);
    EXPECT_EQ(array.capacity, 1u);
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.items[0], nullptr);
    int values[8] = {};
    // Growth happens when an append finds the array full: the fifth append turns 4 into 4 + 2 + 1
    // = 7, the eighth turns 7 into 7 + 3 + 1 = 11.
    const uint32_t capacities[8] = {1, 2, 4, 4, 7, 7, 7, 11};  // capacity + capacity / 2 + 1
    for (int i = 0; i < 8; ++i) {
        array.append(&values[i]);
        EXPECT_EQ(array.capacity, capacities[i]) << i;
    }
    ASSERT_EQ(array.count, 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(array.items[i], &values[i]);
    }
    PointerArray zeroed(5);
    for (uint32_t i = 0; i < zeroed.capacity; ++i) {
        EXPECT_EQ(zeroed.items[i], nullptr);
    }
}

TEST(ObjectPool, AcquireAndReleaseOrder) {
    // The free list starts as a, a+1, a+2, a+3 and is served from the front. Taking a moves a+3 to
    // the front, taking that moves a+2 there, and then a+1 is left alone.
    ObjectPool<Record> pool(4, true);
    EXPECT_EQ(pool.chunkCount(), 0u);
    Record* a = pool.acquire();
    EXPECT_EQ(pool.chunkCount(), 1u);
    EXPECT_EQ(pool.freeCount(), 3u);
    // The first comes from the lowest address, the next from the highest (the last
    // free entry moves into the taken one's place).
    Record* b = pool.acquire();
    EXPECT_EQ(b, a + 3);
    Record* c = pool.acquire();
    EXPECT_EQ(c, a + 2);
    a->value = 77;
    // A released object joins the end of the list, now a+1, a, so a+1 is still served before it.
    pool.release(a);
    Record* d = pool.acquire();
    EXPECT_EQ(d, a + 1);
    // The released object comes back as it was left.
    Record* e = pool.acquire();
    EXPECT_EQ(e, a);
    // Neither release nor acquire resets an object, so whoever acquires one must set its fields
    // and not count on defaults.
    EXPECT_EQ(e->value, 77);
    EXPECT_EQ(pool.freeCount(), 0u);
    // An empty free list takes a whole new chunk.
    Record* f = pool.acquire();
    EXPECT_EQ(pool.chunkCount(), 2u);
    EXPECT_EQ(pool.freeCount(), 3u);
    EXPECT_TRUE(f < a || f > a + 3);
    for (Record* r : {b, c, d, e, f}) {
        pool.release(r);
    }
    // Five released objects and the three still free make up both chunks of four: releasing gives
    // no chunk back.
    EXPECT_EQ(pool.freeCount(), 8u);
}

struct Counted {
    static int constructed;
    static int destroyed;
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

TEST(ObjectPool, ChunksAreBuiltWholeAndDestroyedWithObjectsInUse) {
    // The counters are static and would keep their values if the test ran again in one process.
    Counted::constructed = 0;
    Counted::destroyed = 0;
    {
        ObjectPool<Counted> pool(8, false);
        EXPECT_FALSE(pool.isLocked());
        EXPECT_EQ(Counted::constructed, 0);
        pool.acquire();  // never released
        EXPECT_EQ(Counted::constructed, 8);
        // Reusing an object runs neither constructor nor destructor. Constructors run for all 8
        // when the chunk is made, destructors when the pool goes, also for the object still out.
        pool.release(pool.acquire());
        EXPECT_EQ(Counted::destroyed, 0);
    }
    EXPECT_EQ(Counted::destroyed, 8);
}

struct ZeroedRecord {
    int64_t value = 0;
    int32_t count = 0;
};

}  // namespace

// The specialisation has to stand outside the unnamed namespace, in the scope of the template, and
// before the first use of ObjectPool<ZeroedRecord>, which would otherwise settle on the general
// value.
template <>
inline constexpr bool POOL_STARTS_ZEROED<ZeroedRecord> = true;

namespace {

// A type whose default is zero bytes takes its chunk as fresh pages: its objects read as
// defaults, keep what they held when released, and pages no object was used on stay
// unfaulted.
TEST(ObjectPool, ZeroedTypesUseFreshPagesUnbuilt) {
    const auto pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // A record takes 16 bytes with its tail padding, so 4096-byte pages give 64 * 4096 / 16 =
    // 16384 objects, filling the 64 pages exactly.
    const uint32_t perChunk = static_cast<uint32_t>(64 * pageBytes / sizeof(ZeroedRecord));
    ObjectPool<ZeroedRecord> pool(perChunk, true);
    ZeroedRecord* first = pool.acquire();
    ZeroedRecord* last = pool.acquire();
    // The second object is the last of the chunk, so the two zero checks below read its first and
    // its last page.
    EXPECT_EQ(last, first + perChunk - 1);
    EXPECT_EQ(first->value, 0);
    EXPECT_EQ(last->count, 0);
    first->value = -5;
    first->count = 9;
    pool.release(first);
    ZeroedRecord* again = nullptr;
    // Two were taken and one came back, so perChunk - 1 are free. The loop takes exactly those,
    // without a second chunk, and must meet `first` among them.
    for (uint32_t i = 0; i < perChunk - 1; ++i) {
        ZeroedRecord* r = pool.acquire();
        if (r == first) {
            again = r;
        } else {
            EXPECT_EQ(r->value, 0);
        }
    }
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->value, -5);
    EXPECT_EQ(again->count, 9);

    ObjectPool<ZeroedRecord> untouched(perChunk, true);
    ZeroedRecord* one = untouched.acquire();
    std::vector<unsigned char> resident(64);
    // mincore wants a page-aligned address, which the first object of a fresh chunk has, and
    // writes one byte per page whose lowest bit says whether the page is in memory.
    ASSERT_EQ(mincore(one, 64 * pageBytes, resident.data()), 0);
    int residentPages = 0;
    for (unsigned char page : resident) {
        residentPages += page & 1;
    }
    // One object touches one page, but the system may bring in neighbours with it, so the bound is
    // half the chunk and not a single page.
    EXPECT_LT(residentPages, 32);
}

// Committing pages ahead of writing them changes no byte: not those a heap block holds
// (its ends inside pages), nor the zeroes of fresh pages, nor a byte already written there.
TEST(PageMemory, CommittingPagesKeepsWhatTheyHold) {
    constexpr size_t PAGE = 4096;
    std::vector<uint8_t> block(3 * PAGE + 100);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // This range starts and ends inside pages, so the partly covered pages at its ends also hold
    // bytes from outside it. The ten bytes of the next call contain no whole page at all.
    platform::commitWholePagesWithin(block.data() + 1, block.size() - 2);
    platform::commitWholePagesWithin(block.data() + 5, 10);
    for (size_t i = 0; i < block.size(); ++i) {
        ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7 + 1)) << i;
    }
    constexpr size_t BYTES = 5 * PAGE + 10;
    auto* pages = static_cast<uint8_t*>(platform::allocatePages(BYTES));
    ASSERT_NE(pages, nullptr);
    // Written before the commit, in the second page: a commit that replaced pages by fresh ones
    // would lose this byte, and the count of nonzero bytes below would be 0.
    pages[PAGE + 3] = 9;
    platform::commitWholePagesWithin(pages, BYTES);
    size_t nonZero = 0;
    for (size_t i = 0; i < BYTES; ++i) {
        nonZero += pages[i] != 0;
    }
    EXPECT_EQ(nonZero, 1u);
    EXPECT_EQ(pages[PAGE + 3], 9);
    platform::freePages(pages, BYTES);
}

TEST(PoolManager, TwentyTwoPoolsInOrder) {
    struct Expected {
        uint32_t chunkSize;
        bool locked;
    };
    // The position in the table is the slot number, so changing the order of the pools fails here
    // even if their sizes stay the same.
    const Expected expected[PoolManager::POOL_COUNT] = {
        {128, true},  {1024, true}, {16384, true}, {8192, true}, {512, true},   {512, true},
        {1024, true}, {4, true},    {4, true},     {64, true},   {8, true},     {8, true},
        {8, true},    {8, true},    {6144, true},  {8, true},    {12288, true}, {1024, false},
        {1024, true}, {1024, true}, {512, true},   {1024, false}};
    // Each floor's pools enter the manager at their slots as the life cycle makes them.
    ASSERT_EQ(poolManager, nullptr);
    createPools();
    PoolManager& pools = *poolManager;
    for (int i = 0; i < PoolManager::POOL_COUNT; ++i) {
        ASSERT_NE(pools.pool(i), nullptr);
        EXPECT_EQ(pools.pool(i)->chunkSize(), expected[i].chunkSize) << i;
        EXPECT_EQ(pools.pool(i)->isLocked(), expected[i].locked) << i;
        EXPECT_EQ(pools.pool(i)->chunkCount(), 0u) << i;
    }
    // Slots run from 0 to POOL_COUNT - 1; a number on either side gives null.
    EXPECT_EQ(pools.pool(PoolManager::POOL_COUNT), nullptr);
    EXPECT_EQ(pools.pool(-1), nullptr);
    EXPECT_EQ(pools.pool(0), &pools.queryResultMaps);
    // Slot 0 is a member of the manager, slot 21 one of entityPools: the manager also lists pools
    // that belong to others.
    EXPECT_EQ(pools.pool(21), &entityPools->modularEntityConfigurationNodes);
    destroyPools();
    EXPECT_EQ(poolManager, nullptr);
    EXPECT_EQ(entityPools, nullptr);
}

TEST(PoolManager, ChunksGoWithTheManagerSlotBySlot) {
    // A pool entered from above loses its chunks, with the objects still out, when the
    // manager goes, and is left empty for its owner to drop.
    auto owned = std::make_unique<ObjectPool<Record>>(4, true);
    {
        PoolManager pools;
        // The manager keeps the address of the pool, not a copy, and empties the pool when it is
        // destroyed. An entered pool must therefore outlive the manager, as `owned` does by
        // standing outside the block.
        pools.enter(7, *owned);
        EXPECT_EQ(pools.pool(7), owned.get());
        EXPECT_EQ(pools.pool(8), nullptr);
        owned->acquire();
        pools.queryResultMaps.acquireMap();
        EXPECT_EQ(owned->chunkCount(), 1u);
    }
    EXPECT_EQ(owned->chunkCount(), 0u);
    EXPECT_EQ(owned->freeCount(), 0u);
}

TEST(PoolManager, QueryMapsComeBackEmpty) {
    PoolManager pools;
    QueryResultMap* map = pools.queryResultMaps.acquireMap();
    EXPECT_EQ(pools.queryResultMaps.chunkCount(), 1u);
    EXPECT_EQ(pools.queryResultMaps.freeCount(), 127u);
    map->emplace(5, nullptr);
    map->emplace(3, nullptr);
    pools.queryResultMaps.releaseMap(map);
    // The map can still be read after its release because it stays built inside its chunk;
    // releasing has only emptied it.
    EXPECT_TRUE(map->empty());
    // A map still out when the pools go is freed with its chunk.
    pools.queryResultMaps.acquireMap()->emplace(1, nullptr);
}

TEST(PoolManager, EveryInitialisationStartsWithFreshPools) {
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    ASSERT_NE(poolManager, nullptr);
    // What the systems take when they start (render lists begin with a block).
    std::vector<uint32_t> fresh;
    // Starting up may itself take chunks, so the second start is compared with these counts and
    // not with zero.
    for (int i = 0; i < PoolManager::POOL_COUNT; ++i) {
        fresh.push_back(poolManager->pool(i)->chunkCount());
    }
    // This map is deliberately still out at cleanup, so the next start has to come up fresh even
    // after a pool was left in use.
    poolManager->queryResultMaps.acquireMap()->emplace(9, nullptr);
    EXPECT_EQ(poolManager->queryResultMaps.chunkCount(), 1u);
    cleanupNativePlugin();
    EXPECT_EQ(poolManager, nullptr);
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    ASSERT_NE(poolManager, nullptr);
    for (int i = 0; i < PoolManager::POOL_COUNT; ++i) {
        EXPECT_EQ(poolManager->pool(i)->chunkCount(), fresh[static_cast<size_t>(i)]) << i;
    }
    cleanupNativePlugin();
}

// The links are part of the node, so linking allocates nothing, and a node can be in one list at a
// time, named by its parentList.
struct ListNode {
    int value = 0;
    QuorLinkedListLinks<ListNode> links;
};

std::vector<int> valuesOf(const QuorLinkedList<ListNode>& list) {
    std::vector<int> values;
    for (const ListNode* node = list.head; node != nullptr; node = node->links.next) {
        values.push_back(node->value);
    }
    return values;
}

TEST(QuorLinkedList, LinksAndUnlinksAtBothEndsAndInsideAndLogsMisuse) {
    LogCapture log;
    ListNode nodes[6];
    for (int i = 0; i < 6; ++i) {
        nodes[i].value = i;
    }
    QuorLinkedList<ListNode> list;
    // The list goes from 1 to 0 1, then 0 2 1, then 0 2 1 3.
    list.addLast(&nodes[1]);
    list.addFirst(&nodes[0]);
    list.addAfter(&nodes[0], &nodes[2]);
    // After the tail it is addLast.
    list.addAfter(&nodes[1], &nodes[3]);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(list.tail, &nodes[3]);
    EXPECT_EQ(list.nodeCount, 4);

    list.removeNode(&nodes[2]);
    // Removal clears the parent, without which adding the node again would be logged as misuse.
    EXPECT_EQ(nodes[2].links.parentList, nullptr);
    EXPECT_EQ(list.removeLast(), &nodes[3]);
    EXPECT_EQ(list.removeFirst(), &nodes[0]);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1}));
    EXPECT_EQ(nodes[3].links.previous, nullptr);

    // Misuse: a node still in a list, an anchor or a node of no list, an empty list.
    QuorLinkedList<ListNode> other;
    other.addLast(&nodes[4]);
    // This is logged but carried out: node 4 becomes the head of `list`. The two calls after it
    // are logged and change nothing, which leaves 4, 1.
    list.addFirst(&nodes[4]);
    list.addAfter(&nodes[5], &nodes[2]);
    list.removeNode(&nodes[5]);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{4, 1}));
    list.removeFirst();
    list.removeFirst();
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);
    // Node 4 went out through `list`, so `other` still points to it and counts it. Emptying it by
    // hand keeps its destructor from warning about a leak.
    other.head = other.tail = nullptr;
    other.nodeCount = 0;
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"QuorLinkedList: node parent is not null (addFirst)",
                                                        "quorlinkedlist.addAfter: node not in list!",
                                                        "quorlinkedlist.removeNode: node not in list!",
                                                        "quorlinkedlist.removeFirst called, but count is 0!",
                                                        "quorlinkedlist.removeLast called, but count is 0!"}));
}

TEST(QuorLinkedList, DestroyedWithNodesWarnsUnlessTheGameExits) {
    LogCapture log;
    const bool exiting = pluginManager.gameExitCalled;
    // Earlier warnings could have used up the limit, and the expected line would then be missing.
    warningLogCount = 0;
    pluginManager.gameExitCalled = false;
    { QuorLinkedList<ListNode> empty; }
    {
        QuorLinkedList<ListNode> leaking;
        // The destructor goes by the count, so setting it is enough and no node is needed. Of the
        // three lists here only this one warns: the first is empty, the last is destroyed after
        // the game exit was flagged.
        leaking.nodeCount = 2;
    }
    pluginManager.gameExitCalled = true;
    {
        QuorLinkedList<ListNode> atExit;
        atExit.nodeCount = 2;
    }
    // The flag is global, so its earlier value is put back for the tests that follow.
    pluginManager.gameExitCalled = exiting;
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "~QuorLinkedList(): node count > 0, most likely a memory leak!");
    EXPECT_EQ(log.lines[0].level, 1);
}

}  // namespace
