#include "foundation/platform/SpinLock.h"

#include <algorithm>
#include <chrono>

void spinLockWordAcquireContended(int32_t* word) {
    constexpr auto SPIN_TIME = std::chrono::microseconds(20);
    // The clock costs about as much as a whole uncontended lock and release: it is read
    // only now and then, so that a waiter sees a release as soon as it happens.
    constexpr uint32_t LOOKS_PER_CLOCK_READ = 8;
    // A waiter that lost a race for the free word waits twice as long before its next
    // try, so that several waiters do not keep taking the word's cache line from the holder.
    constexpr uint32_t MAX_PAUSES_BETWEEN_TRIES = 64;
    std::atomic_ref<int32_t> lockWord(*word);
    const auto spinEnd = std::chrono::steady_clock::now() + SPIN_TIME;
    uint32_t pauses = 1;
    do {
        for (uint32_t look = 0; look < LOOKS_PER_CLOCK_READ; ++look) {
            int32_t expected = 0;
            if (lockWord.load(std::memory_order_relaxed) == 0) {
                if (lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                    return;
                }
                pauses = std::min(pauses * 2, MAX_PAUSES_BETWEEN_TRIES);
            }
            for (uint32_t i = 0; i < pauses; ++i) {
                cpuPause();
            }
        }
    } while (std::chrono::steady_clock::now() < spinEnd);
    // Counted until the lock is taken, so that releases exchange the word meanwhile.
    const platform::SleeperOnWord sleeper(word, true);
    while (lockWord.exchange(2, std::memory_order_acquire) != 0) {
        platform::sleepWhileWordIs(word, 2);
    }
}

void spinLockWordReleaseContended(int32_t* word) {
    if (std::atomic_ref<int32_t>(*word).exchange(0, std::memory_order_release) == 2) {
        platform::wakeWord(word, 1);
    }
}
