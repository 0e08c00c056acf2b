// The semaphores and spin locks the library lends to the host's threads.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zstd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DeterministicRandom.h"
#include "support/NativeHost.h"

namespace {

using IndexFn = void (*)(uint32_t);
using TryWaitFn = uint8_t (*)(uint32_t);

// Six host threads take the spin lock of the index in turns, rounds times each; every
// holdLongEvery-th round (0: none) holds it for 200 microseconds, long enough for the
// waiters to fall asleep. Every round is counted, and no two threads were inside at once.
void expectSpinLockKeepsHostThreadsApart(uint32_t index, int rounds, int holdLongEvery) {
    NativeHost::initialize();
    auto acquire = NativeHost::fn<IndexFn>("unmanagedSpinlock_acquire");
    auto release = NativeHost::fn<IndexFn>("unmanagedSpinlock_release");
    constexpr int THREADS = 6;
    // Plain counters: only the lock orders the threads' updates.
    int64_t total = 0;
    int64_t inside = 0;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                acquire(index);
                overlapped = overlapped || ++inside != 1;
                ++total;
                if (holdLongEvery > 0 && (i + t) % holdLongEvery == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                --inside;
                release(index);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(total, THREADS * rounds);
    EXPECT_FALSE(overlapped);
    NativeHost::cleanup();
}

TEST(UnmanagedSync, SpinLockKeepsHostThreadsApart) {
    expectSpinLockKeepsHostThreadsApart(7, 5000, 0);
}

// Holders that now and then keep the lock long enough for the waiters to fall asleep,
// while others come and go by the fast path: every sleeper is woken in its turn (a
// wake-up lost between a release and a waiter marking the word would hang the test).
TEST(UnmanagedSync, SpinLockWaitersThatFellAsleepAreWokenInTurn) {
    expectSpinLockKeepsHostThreadsApart(3, 400, 16);
}

// The scheduler's state of a thread of this process: 'S' while it sleeps in the kernel;
// a thread that spins or yields stays 'R'.
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const size_t nameEnd = text.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() ? text[nameEnd + 2] : '?';
}

TEST(UnmanagedSync, AWaiterOnAHeldSpinLockSleepsUntilTheRelease) {
    NativeHost::initialize();
    auto acquire = NativeHost::fn<IndexFn>("unmanagedSpinlock_acquire");
    auto release = NativeHost::fn<IndexFn>("unmanagedSpinlock_release");
    acquire(5);
    std::atomic<pid_t> waiterId{0};
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        waiterId = gettid();
        acquire(5);
        acquired = true;
        release(5);
    });
    // Asleep in several looks in a row, not just passing through the kernel.
    int sleepingLooks = 0;
    for (int look = 0; look < 10000 && sleepingLooks < 5; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const pid_t id = waiterId.load();
        sleepingLooks = id != 0 && threadState(id) == 'S' ? sleepingLooks + 1 : 0;
    }
    EXPECT_EQ(sleepingLooks, 5);
    EXPECT_FALSE(acquired.load());
    release(5);
    waiter.join();
    EXPECT_TRUE(acquired.load());
    NativeHost::cleanup();
}

TEST(UnmanagedSync, EveryNotifyWakesOneWaiter) {
    NativeHost::initialize();
    auto notify = NativeHost::fn<IndexFn>("unmanagedSemaphore_notify");
    auto wait = NativeHost::fn<IndexFn>("unmanagedSemaphore_wait");
    auto tryWait = NativeHost::fn<TryWaitFn>("unmanagedSemaphore_tryWait");
    constexpr int WAITERS = 4;
    constexpr int ROUNDS = 200;
    std::vector<std::thread> waiters;
    for (int t = 0; t < WAITERS; ++t) {
        waiters.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                wait(9);
            }
        });
    }
    std::thread notifier([&] {
        for (int i = 0; i < WAITERS * ROUNDS; ++i) {
            notify(9);
        }
    });
    notifier.join();
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    // Every count was taken: nothing is left over, no waiter is left blocked.
    EXPECT_EQ(tryWait(9), 0);
    NativeHost::cleanup();
}

using CreateRandomFn = void* (*)(uint64_t);
using NextFn = uint64_t (*)(void*);
using HandleFn = void (*)(void*);

// Draws checked without a lock: every thread draws its own sequences while the others
// create generators (growing the handle table under the readers) and destroy them.
TEST(RandomGeneratorThreads, EachThreadDrawsItsOwnSequenceWhileOthersComeAndGo) {
    auto create = NativeHost::fn<CreateRandomFn>("DeterministicRandomWrapper_createRandomNumberGenerator");
    auto next = NativeHost::fn<NextFn>("DeterministicRandomWrapper_next");
    auto destroy = NativeHost::fn<HandleFn>("DeterministicRandomWrapper_destroyRandomNumberGenerator");
    constexpr int THREADS = 8;
    constexpr int GENERATORS = 40;
    constexpr int DRAWS = 50;
    std::latch start(THREADS);
    std::vector<std::vector<uint64_t>> drawn(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round) {
                std::vector<void*> handles;
                for (int g = 0; g < GENERATORS; ++g) {
                    handles.push_back(create(static_cast<uint64_t>(t * 1000 + g)));
                }
                for (int i = 0; i < DRAWS; ++i) {
                    for (void* handle : handles) {
                        drawn[t].push_back(next(handle));
                    }
                }
                for (void* handle : handles) {
                    destroy(handle);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        std::vector<DeterministicRandomWrapper> expected;
        for (int g = 0; g < GENERATORS; ++g) {
            expected.emplace_back(static_cast<uint64_t>(t * 1000 + g));
        }
        ASSERT_EQ(drawn[t].size(), size_t{3} * GENERATORS * DRAWS);
        size_t k = 0;
        for (int round = 0; round < 3; ++round) {
            std::vector<DeterministicRandomWrapper> fresh = expected;
            for (int i = 0; i < DRAWS; ++i) {
                for (DeterministicRandomWrapper& random : fresh) {
                    ASSERT_EQ(drawn[t][k++], random.next()) << "thread " << t << " round " << round;
                }
            }
        }
    }
    EXPECT_EQ(NativeHost::countMessage("DeterministicRandomWrapper_next: not a random number generator of the library"),
              0u);
}

// The one-shot zstd exports use each thread's own contexts: frames stay those of the
// one-shot library call, whichever thread made them.
TEST(ZstdThreads, OneShotFramesAreTheLibraryFramesOnEveryThread) {
    using OneShotFn = uint8_t (*)(const void*, uint64_t, void*, uint64_t, int32_t*, uint64_t*);
    auto compress = NativeHost::fn<OneShotFn>("compressZSTD");
    auto decompress = NativeHost::fn<OneShotFn>("decompressZSTD");
    constexpr int THREADS = 6;
    std::vector<std::vector<uint8_t>> sources(THREADS);
    std::vector<std::vector<uint8_t>> expected(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        uint32_t random = 12345u + static_cast<uint32_t>(t);
        for (int i = 0; i < 100000; ++i) {
            random = random * 1664525u + 1013904223u;
            sources[t].push_back(static_cast<uint8_t>(i / (50 + t) + ((random >> 28) == 0 ? random >> 20 : 0)));
        }
        expected[t].resize(ZSTD_compressBound(sources[t].size()));
        expected[t].resize(ZSTD_compress(expected[t].data(), expected[t].size(), sources[t].data(),
                                         sources[t].size(), 1));
    }
    std::latch start(THREADS);
    std::vector<int> failures(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round) {
                // Each round another thread's data, so every context serves several inputs.
                const int k = (t + round) % THREADS;
                std::vector<uint8_t> packed(ZSTD_compressBound(sources[k].size()));
                int32_t isError = 0;
                uint64_t size = 0;
                compress(sources[k].data(), sources[k].size(), packed.data(), packed.size(), &isError, &size);
                packed.resize(size);
                std::vector<uint8_t> unpacked(sources[k].size());
                decompress(packed.data(), packed.size(), unpacked.data(), unpacked.size(), &isError, &size);
                failures[t] += packed != expected[k] || unpacked != sources[k] || isError != 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

}  // namespace
