#include "foundation/JobQueue.h"

#include "foundation/Log.h"

QuorJobQueue* quorJobQueue = nullptr;

QuorJobQueue::QuorJobQueue(int32_t threads) {
    for (int32_t i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { workerLoop(); });
    }
}

void QuorJobQueue::create(int32_t threads) {
    quor_assert(quorJobQueue == nullptr);
    quorJobQueue = new QuorJobQueue(threads < 1 ? 1 : threads);
}

void QuorJobQueue::shutdown() {
    {
        std::lock_guard guard(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void QuorJobQueue::workerLoop() {
    std::unique_lock guard(mutex_);
    wake_.wait(guard, [this] { return stop_; });
}
