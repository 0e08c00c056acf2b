#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Background jobs on the library's worker threads.
class QuorJobQueue {
public:
    // Creates the queue with max(threads, 1) workers that start at once.
    static void create(int32_t threads);
    // Stop flag, wake and join every worker.
    void shutdown();

    int32_t workerCount() const { return static_cast<int32_t>(workers_.size()); }

private:
    explicit QuorJobQueue(int32_t threads);
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

extern QuorJobQueue* quorJobQueue;
