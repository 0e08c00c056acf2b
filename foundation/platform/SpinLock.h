#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// A lock word taken by compare-and-swap from 0 to 1 and released by a store of 0 with
// release order: only the holder writes the word, so the release needs no locked
// instruction, and everything written under the lock is seen by the next holder.
// The waiter reads the word until it looks free and gives the core away after a short
// spin: with more threads than cores the holder may be descheduled, and spinning on
// would only keep it from running.
inline void spinLockWordAcquire(int32_t* word) {
    constexpr uint32_t SPINS_BEFORE_YIELD = 64;
    std::atomic_ref<int32_t> lockWord(*word);
    uint32_t spins = 0;
    int32_t expected = 0;
    while (!lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        expected = 0;
        while (lockWord.load(std::memory_order_relaxed) != 0) {
            if (++spins < SPINS_BEFORE_YIELD) {
                cpuPause();
            } else {
                std::this_thread::yield();
            }
        }
    }
}

inline bool spinLockWordTryAcquire(int32_t* word) {
    int32_t expected = 0;
    return std::atomic_ref<int32_t>(*word).compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                                   std::memory_order_relaxed);
}

inline void spinLockWordRelease(int32_t* word) {
    std::atomic_ref<int32_t>(*word).store(0, std::memory_order_release);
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
