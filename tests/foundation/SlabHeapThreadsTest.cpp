// The heap of objects packed by size, made and freed on several threads at once (a load and
// the workers may make buildings while the simulation thread frees others).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/SlabHeap.h"

namespace {

TEST(SlabHeapThreads, ThreadsMakeAndFreeWithoutSharingASlot) {
    SlabHeap heap;
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 3000;
    const size_t sizes[] = {48, 720, 4000};
    std::vector<std::thread> threads;
    std::vector<int> faults(THREADS, 0);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            struct Held {
                uint8_t* memory;
                size_t bytes;
                size_t alignment;
            };
            std::vector<Held> held;
            for (int round = 0; round < ROUNDS; ++round) {
                const size_t bytes = sizes[(round + t) % 3];
                const size_t alignment = round % 4 < 2 ? 16 : 64;
                auto* memory = static_cast<uint8_t*>(heap.allocate(bytes, alignment));
                std::memset(memory, t + 1, bytes);
                held.push_back({memory, bytes, alignment});
                // Frees every other one as it goes, the rest at the end.
                if (round % 2 == 1) {
                    const Held& oldest = held[held.size() / 2];
                    for (size_t i = 0; i < oldest.bytes; ++i) {
                        faults[t] += oldest.memory[i] != t + 1 ? 1 : 0;
                    }
                    heap.release(oldest.memory, oldest.bytes, oldest.alignment);
                    held.erase(held.begin() + static_cast<ptrdiff_t>(held.size() / 2));
                }
            }
            for (const Held& h : held) {
                for (size_t i = 0; i < h.bytes; ++i) {
                    faults[t] += h.memory[i] != t + 1 ? 1 : 0;
                }
                heap.release(h.memory, h.bytes, h.alignment);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(faults[t], 0) << t;
    }
    // Only the reserves are left, at most one a size and alignment.
    if (!SlabHeap::POISONS_FREE_SLOTS) {
        EXPECT_LE(heap.slabCount(), 6u);
    }
}

}  // namespace
