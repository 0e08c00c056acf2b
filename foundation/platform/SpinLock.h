#pragma once
#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// A word-sized lock taken by compare-and-swap from 0 to 1 and released by exchange.
// Not re-entrant; for short critical sections only.
class SpinLock {
public:
    void lock() {
        int32_t expected = 0;
        while (!word_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            expected = 0;
            cpuPause();
        }
    }
    bool try_lock() {
        int32_t expected = 0;
        return word_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() { word_.exchange(0, std::memory_order_release); }

private:
    std::atomic<int32_t> word_{0};
};

// The same protocol on a plain lock word that other code owns (the spin locks lent to
// the host).
inline void spinLockWordAcquire(int32_t* word) {
    std::atomic_ref<int32_t> lockWord(*word);
    int32_t expected = 0;
    while (!lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        expected = 0;
        cpuPause();
    }
}

inline void spinLockWordRelease(int32_t* word) {
    std::atomic_ref<int32_t>(*word).exchange(0, std::memory_order_release);
}
