#pragma once
#include <atomic>
#include <cstdint>

// Threads that wait for a 32-bit word to change sleep in the kernel (futexes) instead
// of spinning or yielding. The standard library's atomic wait is not used: it yields
// several times before it sleeps, and its notify is only sound after a store that is a
// full fence, which would cost every spin-lock release a locked instruction.
namespace platform {

// Blocks while the word still holds value when the kernel looks. Returns on a wake-up,
// a signal or spuriously: the caller looks at the word again.
void sleepWhileWordIs(const int32_t* word, int32_t value);
void sleepWhileWordIs(const std::atomic<uint32_t>* word, uint32_t value);
// Wakes up to count threads blocked on the word.
void wakeWord(const void* word, int32_t count);

namespace detail {

// Threads asleep on words, counted by a hash of the word's address: a waker whose
// count is 0 skips the system call. Words that share a count only cost a wasted look.
struct alignas(64) SleeperCount {
    std::atomic<int32_t> count{0};
};
inline constexpr uint32_t SLEEPER_COUNTS = 64;
extern SleeperCount sleeperCounts[SLEEPER_COUNTS];
// Set at load when the kernel offers the process-wide barrier (membarrier).
extern bool processBarrierWorks;

inline std::atomic<int32_t>& sleepersOf(const void* word) {
    const auto address = reinterpret_cast<uintptr_t>(word);
    return sleeperCounts[((address >> 2) ^ (address >> 8)) % SLEEPER_COUNTS].count;
}

// A full fence in every running thread of the process.
void processBarrier();

}  // namespace detail

// Whether a thread may be asleep on the word (or about to sleep on it).
inline bool mayHaveSleepers(const void* word) {
    return detail::sleepersOf(word).load(std::memory_order_relaxed) != 0;
}

// A waker's plain store to the word and its look at the sleepers must not pass each
// other, or a sleeper that counted itself in between sleeps on. A lock release cannot
// afford a fence for that on every call, so a sleeper that orders itself past releases
// makes every running thread of the process execute one (membarrier) before it looks at
// the word; the release then only keeps the compiler from reordering. Without that
// barrier from the kernel the release fences.
inline void orderReleaseBeforeLook() {
    if (detail::processBarrierWorks) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer takes no fences; a locked read-modify-write is a full one on x86.
        static std::atomic<int32_t> fenceWord{0};
        fenceWord.fetch_add(0, std::memory_order_seq_cst);
#else
        std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
    }
}

// Counts the calling thread as a sleeper on a word while it lives. With
// orderPastReleases the wakers change the word by a plain store and look at the count
// after orderReleaseBeforeLook; without, by a read-modify-write (a full fence).
class SleeperOnWord {
public:
    SleeperOnWord(const void* word, bool orderPastReleases) : count_(detail::sleepersOf(word)) {
        count_.fetch_add(1);
        if (orderPastReleases) {
            detail::processBarrier();
        }
    }
    ~SleeperOnWord() { count_.fetch_sub(1, std::memory_order_release); }
    SleeperOnWord(const SleeperOnWord&) = delete;
    SleeperOnWord& operator=(const SleeperOnWord&) = delete;

private:
    std::atomic<int32_t>& count_;
};

// Wakes the sleepers of the word after a change made by a read-modify-write; a look at
// a count when nobody sleeps.
inline void wakeSleepersOf(const void* word) {
    if (detail::sleepersOf(word).load() != 0) {
        wakeWord(word, INT32_MAX);
    }
}

}  // namespace platform
