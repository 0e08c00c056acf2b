#include "foundation/platform/SpinLock.h"

#include <algorithm>
#include <chrono>

void spinLockWordAcquireContended(int32_t* word) {
    constexpr auto SPIN_TIME = std::chrono::microseconds(20);
    constexpr uint32_t MAX_PAUSES_BETWEEN_LOOKS = 64;
    std::atomic_ref<int32_t> lockWord(*word);
    const auto spinEnd = std::chrono::steady_clock::now() + SPIN_TIME;
    uint32_t pauses = 1;
    do {
        for (uint32_t i = 0; i < pauses; ++i) {
            cpuPause();
        }
        int32_t expected = 0;
        if (lockWord.load(std::memory_order_relaxed) == 0 &&
            lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return;
        }
        pauses = std::min(pauses * 2, MAX_PAUSES_BETWEEN_LOOKS);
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
