#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/platform/WordWait.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// A lock word: 0 free, 1 held, 2 held with sleepers that wait for its release. Taken by
// compare-and-swap from 0 to 1; a waiter reads the word for a short while, waiting longer
// after each look, then marks the word 2 and sleeps until a release wakes it: with more
// threads than cores the holder may be descheduled, and spinning on would only keep it
// from running. The release is a store of 0 with release order and no locked
// instruction (everything written under the lock is seen by the next holder); it wakes
// one sleeper when the word was 2, or when a sleeper arrived while it stored. The woken
// one spins again and takes the word as 2 or marks it 2 again before it sleeps, so the
// sleepers behind it are woken in turn, and a release by a thread that took the lock in
// between wakes nobody.
void spinLockWordAcquireContended(int32_t* word);
void spinLockWordReleaseMarked(int32_t* word);

inline void spinLockWordAcquire(int32_t* word) {
    int32_t expected = 0;
    if (!std::atomic_ref<int32_t>(*word).compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                                                std::memory_order_relaxed)) {
        spinLockWordAcquireContended(word);
    }
}

inline bool spinLockWordTryAcquire(int32_t* word) {
    int32_t expected = 0;
    return std::atomic_ref<int32_t>(*word).compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                                   std::memory_order_relaxed);
}

inline void spinLockWordRelease(int32_t* word) {
    std::atomic_ref<int32_t> lockWord(*word);
    const uint32_t arrivals = platform::sleepArrivalsOf(word);
    // Only sleepers write the word while it is held, and only 2.
    if (lockWord.load(std::memory_order_relaxed) == 2) {
        spinLockWordReleaseMarked(word);
        return;
    }
    lockWord.store(0, std::memory_order_release);
    // A sleeper that marked the word 2 after the look above, which the store just
    // cleared, has arrived by now: it is woken here.
    platform::orderReleaseBeforeLook();
    if (platform::sleepArrivalsOf(word) != arrivals) {
        platform::wakeWord(word, 1);
    }
}

// A lock of its own word. Not re-entrant; for short critical sections only.
class SpinLock {
public:
    void lock() { spinLockWordAcquire(&word_); }
    bool try_lock() { return spinLockWordTryAcquire(&word_); }
    void unlock() { spinLockWordRelease(&word_); }

private:
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t word_ = 0;
};
