// The semaphores and spin locks the library lends to the host's threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/NativeHost.h"

namespace {

using IndexFn = void (*)(uint32_t);
using TryWaitFn = uint8_t (*)(uint32_t);

TEST(UnmanagedSync, SpinLockKeepsHostThreadsApart) {
    NativeHost::initialize();
    auto acquire = NativeHost::fn<IndexFn>("unmanagedSpinlock_acquire");
    auto release = NativeHost::fn<IndexFn>("unmanagedSpinlock_release");
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 5000;
    // Plain counters: only the lock orders the threads' updates.
    int64_t total = 0;
    int64_t inside = 0;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                acquire(7);
                overlapped = overlapped || ++inside != 1;
                ++total;
                --inside;
                release(7);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(total, THREADS * ROUNDS);
    EXPECT_FALSE(overlapped);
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

}  // namespace
