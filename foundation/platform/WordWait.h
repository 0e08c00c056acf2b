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

// Threads that sleep on words, counted by a hash of the word's address: a waker whose
// count is 0 skips the system call. Words that share a record only cost a wasted look.
struct alignas(64) SleepersOfWords {
    std::atomic<int32_t> count{0};
    // Sleepers that went to sleep past plain-store releases, ever: a release that sees
    // it change while it stores has to wake one (arrivedToSleepPastReleases).
    std::atomic<uint32_t> arrivals{0};
};
inline constexpr uint32_t SLEEPER_RECORDS = 64;
extern SleepersOfWords sleeperRecords[SLEEPER_RECORDS];
// Set at load when the kernel offers the process-wide barrier (membarrier).
extern bool processBarrierWorks;

inline SleepersOfWords& sleepersOf(const void* word) {
    const auto address = reinterpret_cast<uintptr_t>(word);
    return sleeperRecords[((address >> 2) ^ (address >> 8)) % SLEEPER_RECORDS];
}

// A full fence in every running thread of the process.
void processBarrier();

}  // namespace detail

// A waker that changes the word by a plain store: its store and its look at the sleepers
// must not pass each other, or a sleeper that arrived in between sleeps on. A lock
// release cannot afford a fence for that on every call, so a sleeper that arrives past
// releases makes every running thread of the process execute one (membarrier) before it
// sleeps; the release then only keeps the compiler from reordering. Without that barrier
// from the kernel the release fences.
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

// The sleepers that arrived on the word (or one sharing its record) past releases so
// far. A release reads it before its look at the word and again after its store: a
// change means a sleeper may have marked the word after the look, which the store then
// cleared, and the release wakes one.
inline uint32_t sleepArrivalsOf(const void* word) {
    return detail::sleepersOf(word).arrivals.load(std::memory_order_acquire);
}

// Called by a thread that marked a word held by another and will sleep on it, before it
// sleeps: counts the arrival, then orders it and the mark past the holder's release.
inline void arriveToSleepPastReleases(const void* word) {
    detail::sleepersOf(word).arrivals.fetch_add(1);
    detail::processBarrier();
}

// Counts the calling thread as a sleeper on a word while it lives; the wakers change
// the word by a read-modify-write (a full fence) and then look at the count.
class SleeperOnWord {
public:
    explicit SleeperOnWord(const void* word) : count_(detail::sleepersOf(word).count) { count_.fetch_add(1); }
    ~SleeperOnWord() { count_.fetch_sub(1, std::memory_order_release); }
    SleeperOnWord(const SleeperOnWord&) = delete;
    SleeperOnWord& operator=(const SleeperOnWord&) = delete;

private:
    std::atomic<int32_t>& count_;
};

// Wakes the sleepers of the word after a change made by a read-modify-write; a look at
// a count when nobody sleeps.
inline void wakeSleepersOf(const void* word) {
    if (detail::sleepersOf(word).count.load() != 0) {
        wakeWord(word, INT32_MAX);
    }
}

}  // namespace platform
