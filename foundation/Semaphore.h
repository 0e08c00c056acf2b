#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A counting semaphore: notify increments and wakes one waiter; wait blocks while the
// count is 0 and then decrements. The count saturates at INT32_MAX: the host can notify
// without end, and a wrapped count would block every later wait.
class Semaphore {
public:
    explicit Semaphore(int32_t initialCount = 0) : count_(initialCount) {}

    // Wakes after unlocking: a waiter woken under the lock would block on it at once.
    void notify() {
        {
            std::lock_guard guard(mutex_);
            if (count_ < INT32_MAX) {
                ++count_;
            }
        }
        condition_.notify_one();
    }
    void wait() {
        std::unique_lock guard(mutex_);
        condition_.wait(guard, [this] { return count_ > 0; });
        --count_;
    }
    bool tryWait() {
        std::lock_guard guard(mutex_);
        if (count_ > 0) {
            --count_;
            return true;
        }
        return false;
    }
    // Back to a fresh state (count 0) without destroying it.
    void reset() {
        std::lock_guard guard(mutex_);
        count_ = 0;
    }
    int32_t count() {
        std::lock_guard guard(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int32_t count_ = 0;
};

using UnmanagedSemaphore = Semaphore;
