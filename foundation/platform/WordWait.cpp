#include "foundation/platform/WordWait.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>


namespace platform {

namespace {

void futexWait(const void* word, uint32_t value) {
    // EAGAIN (the word changed), EINTR and a wake-up all return to the caller's loop.
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

// Registered once at load, before any thread of the library waits: only a registered
// process may ask for the private expedited barrier.
bool registerProcessBarrier() {
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) {
        return false;
    }
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

namespace detail {

SleepersOfWords sleeperRecords[SLEEPER_RECORDS];
// Read as false until set: a release before then fences, which is sound either way.
bool processBarrierWorks = registerProcessBarrier();

void processBarrier() {
    if (processBarrierWorks) {
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    }
}

}  // namespace detail

void sleepWhileWordIs(const int32_t* word, int32_t value) {
    futexWait(word, static_cast<uint32_t>(value));
}

void sleepWhileWordIs(const std::atomic<uint32_t>* word, uint32_t value) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    futexWait(word, value);
}

void wakeWord(const void* word, int32_t count) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, count < 1 ? 1 : count, nullptr, nullptr, 0);
}

}  // namespace platform
