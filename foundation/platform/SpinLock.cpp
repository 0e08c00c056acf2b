#include "foundation/platform/SpinLock.h"

#include <algorithm>
#include <chrono>

namespace {

// Looks at the word until it is free and takes it as taken, or until the spin time is
// over; answers whether it took the word.
bool spinForWord(std::atomic_ref<int32_t> lockWord, int32_t taken) {
    // A sleep costs the waiter a barrier, which interrupts the holder too, and the holder a
    // wake-up; a lock taken in a loop by one thread (a queue filled while another empties
    // it) leaves waiters few chances, and two such threads wait about this long in turn.
    constexpr auto SPIN_TIME = std::chrono::microseconds(200);
    // The clock costs about as much as a whole uncontended lock and release: it is read
    // only now and then.
    constexpr uint32_t LOOKS_PER_CLOCK_READ = 8;
    // Each look waits twice as long as the one before: a waiter that keeps reading the
    // word keeps taking its cache line from the holder, who needs it for the release
    // and, in a loop, for the next acquire.
    constexpr uint32_t MAX_PAUSES_BETWEEN_LOOKS = 128;
    const auto spinEnd = std::chrono::steady_clock::now() + SPIN_TIME;
    uint32_t pauses = 1;
    do {
        for (uint32_t look = 0; look < LOOKS_PER_CLOCK_READ; ++look) {
            int32_t expected = 0;
            if (lockWord.load(std::memory_order_relaxed) == 0 &&
                lockWord.compare_exchange_weak(expected, taken, std::memory_order_acquire, std::memory_order_relaxed)) {
                return true;
            }
            for (uint32_t i = 0; i < pauses; ++i) {
                cpuPause();
            }
            pauses = std::min(pauses * 2, MAX_PAUSES_BETWEEN_LOOKS);
        }
    } while (std::chrono::steady_clock::now() < spinEnd);
    return false;
}

}  // namespace

void spinLockWordAcquireContended(int32_t* word) {
    std::atomic_ref<int32_t> lockWord(*word);
    if (spinForWord(lockWord, 1)) {
        return;
    }
    for (;;) {
        const int32_t seen = lockWord.exchange(2, std::memory_order_acquire);
        if (seen == 0) {
            return;
        }
        // A word that was 2 already is woken at its release anyway.
        if (seen == 1) {
            platform::arriveToSleepPastReleases(word);
        }
        platform::sleepWhileWordIs(word, 2);
        // A wake-up follows a release, but another thread may have taken the word since:
        // spinning again costs the holder nothing, going straight back to sleep costs it
        // a wake-up at its release. Taken as 2, so that the sleepers behind are woken.
        if (spinForWord(lockWord, 2)) {
            return;
        }
    }
}

void spinLockWordReleaseMarked(int32_t* word) {
    std::atomic_ref<int32_t>(*word).store(0, std::memory_order_release);
    platform::wakeWord(word, 1);
}
