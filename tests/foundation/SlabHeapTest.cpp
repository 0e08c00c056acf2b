// The heap of objects packed by size: alignment, slots that never overlap, sizes that share
// or do not share slabs, slabs given back, and the poisoning of free slots under
// AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/SlabHeap.h"

#ifdef VORLUND_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

uintptr_t slabOf(const void* memory) {
    return reinterpret_cast<uintptr_t>(memory) / SlabHeap::SLAB_BYTES;
}

struct Block {
    void* memory;
    size_t bytes;
    size_t alignment;
};

void fill(const Block& block, uint8_t value) {
    std::memset(block.memory, value, block.bytes);
}

bool holds(const Block& block, uint8_t value) {
    const auto* bytes = static_cast<const uint8_t*>(block.memory);
    return std::all_of(bytes, bytes + block.bytes, [value](uint8_t b) { return b == value; });
}

TEST(SlabHeap, SlotsAreAlignedApartAndPackedBySize) {
    struct Case {
        size_t bytes;
        size_t alignment;
        bool fromSlabs;
    };
    const Case cases[] = {
        {1, 16, true},
        {40, 16, true},
        {64, 16, true},
        {200, 64, true},
        {6664, 16, true},
        {SlabHeap::LARGEST_SLOT, 64, true},
        {SlabHeap::LARGEST_SLOT + 16, 16, false},
        {256, 128, false},
    };
    SlabHeap heap;
    std::vector<Block> blocks;
    size_t slabsBefore = 0;
    for (const Case& c : cases) {
        const size_t slabsBeforeCase = heap.slabCount();
        Block made[3];
        for (Block& block : made) {
            block = {heap.allocate(c.bytes, c.alignment), c.bytes, c.alignment};
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.memory) % c.alignment, 0u) << c.bytes;
            fill(block, static_cast<uint8_t>(blocks.size() + 1));
            blocks.push_back(block);
        }
        if (c.fromSlabs) {
            // A new size takes one slab of its own; its objects follow each other in it.
            EXPECT_EQ(heap.slabCount(), slabsBeforeCase + 1) << c.bytes;
            EXPECT_EQ(slabOf(made[0].memory), slabOf(made[2].memory)) << c.bytes;
            for (const Block& other : blocks) {
                if (other.memory != made[0].memory && other.bytes != c.bytes) {
                    EXPECT_NE(slabOf(other.memory), slabOf(made[0].memory)) << c.bytes << " " << other.bytes;
                }
            }
        } else {
            EXPECT_EQ(heap.slabCount(), slabsBeforeCase) << c.bytes;
        }
        slabsBefore = heap.slabCount();
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(holds(blocks[i], static_cast<uint8_t>(i + 1))) << blocks[i].bytes;
    }
    for (const Block& block : blocks) {
        heap.release(block.memory, block.bytes, block.alignment);
    }
    // Each size keeps its emptied slab in reserve and makes no other.
    EXPECT_EQ(heap.slabCount(), slabsBefore);
    for (const Case& c : cases) {
        Block again{heap.allocate(c.bytes, c.alignment), c.bytes, c.alignment};
        EXPECT_EQ(heap.slabCount(), slabsBefore) << c.bytes;
        heap.release(again.memory, again.bytes, again.alignment);
    }
}

TEST(SlabHeap, EmptiedSlabsGoBackAndTheirSlotsAreReused) {
    SlabHeap heap;
    constexpr size_t BYTES = 1000;
    constexpr size_t PER_SLAB = (SlabHeap::SLAB_BYTES - SlabHeap::HEAD_BYTES) / 1008;
    std::vector<Block> blocks;
    for (size_t i = 0; i < 3 * PER_SLAB; ++i) {
        blocks.push_back({heap.allocate(BYTES, 16), BYTES, 16});
        fill(blocks.back(), static_cast<uint8_t>(i));
    }
    ASSERT_EQ(heap.slabCount(), 3u);
    // Every other one freed from the first two slabs, then refilled: no new slab.
    std::vector<Block> kept;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i < 2 * PER_SLAB && i % 2 == 0) {
            heap.release(blocks[i].memory, BYTES, 16);
        } else {
            kept.push_back(blocks[i]);
        }
    }
    const size_t freed = blocks.size() - kept.size();
    for (size_t i = 0; i < freed; ++i) {
        kept.push_back({heap.allocate(BYTES, 16), BYTES, 16});
        fill(kept.back(), 0xEE);
    }
    // Under AddressSanitizer the slots in quarantine are not reused yet: they fill a new
    // slab (the quarantine is smaller than a slab).
    static_assert(SlabHeap::QUARANTINE_SLOTS < PER_SLAB);
    EXPECT_EQ(heap.slabCount(), SlabHeap::POISONS_FREE_SLOTS ? 4u : 3u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!(i < 2 * PER_SLAB && i % 2 == 0)) {
            EXPECT_TRUE(holds(blocks[i], static_cast<uint8_t>(i))) << i;
        }
    }
    // Freed in a shuffled order: one slab stays in reserve.
    std::reverse(kept.begin() + static_cast<ptrdiff_t>(kept.size() / 3), kept.end());
    for (const Block& block : kept) {
        heap.release(block.memory, block.bytes, block.alignment);
    }
    // Under AddressSanitizer the last releases still wait in quarantine.
    if (SlabHeap::POISONS_FREE_SLOTS) {
        EXPECT_LE(heap.slabCount(), 2u);
    } else {
        EXPECT_EQ(heap.slabCount(), 1u);
    }
}

#ifdef VORLUND_ADDRESS_SANITIZER
TEST(SlabHeap, FreeSlotsAndSlackArePoisoned) {
    SlabHeap heap;
    auto* memory = static_cast<char*>(heap.allocate(40, 16));
    EXPECT_EQ(__asan_region_is_poisoned(memory, 40), nullptr);
    // The slot is 48 bytes; its last 8 and the untouched slots after it are poisoned.
    EXPECT_TRUE(__asan_address_is_poisoned(memory + 40));
    EXPECT_TRUE(__asan_address_is_poisoned(memory + 48));
    heap.release(memory, 40, 16);
    EXPECT_TRUE(__asan_address_is_poisoned(memory));
    // A freed slot is handed out again only after the quarantine.
    for (size_t i = 0; i < SlabHeap::QUARANTINE_SLOTS; ++i) {
        void* other = heap.allocate(40, 16);
        EXPECT_NE(other, memory);
        heap.release(other, 40, 16);
    }
}
#endif

}  // namespace
