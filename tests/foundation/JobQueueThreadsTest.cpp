// The job queue: order of service, shutdown, and managed jobs from many host threads.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/JobQueue.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"
#include "support/WaitUntil.h"

namespace {

// A gate a job can wait at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitOpen() {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Records what ran, in order.
class RunLog {
public:
    void add(int value) {
        std::lock_guard guard(mutex_);
        values_.push_back(value);
        changed_.notify_all();
    }
    std::vector<int> waitFor(size_t count) {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [&] { return values_.size() >= count; });
        return values_;
    }
    std::vector<int> values() {
        std::lock_guard guard(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> values_;
};

class RecordingJob : public QuorJob {
public:
    RecordingJob(RunLog& log, int value, uint32_t list, int32_t priorityKey) : log_(log), value_(value) {
        jobListIndex = list;
        priority = priorityKey;
    }
    void execute() override { log_.add(value_); }
    void dropUnrun() override { dropped = true; }

    bool dropped = false;

private:
    RunLog& log_;
    int value_;
};

class GateJob : public QuorJob {
public:
    explicit GateJob(Gate& gate, RunLog& log) : gate_(gate), log_(log) {}
    void execute() override {
        log_.add(-1);  // started
        gate_.waitOpen();
    }

private:
    Gate& gate_;
    RunLog& log_;
};

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

// The process's threads before a test starts its own; a sanitizer's helper thread,
// started with the first thread of the process, is already counted.
int baselineThreadCount() {
    std::thread([] {}).join();
    return threadCount();
}

// A joined thread can stay listed for a moment after the join returns.
int settledThreadCount(int expected) {
    for (int attempt = 0; attempt < 200 && threadCount() != expected; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return threadCount();
}

TEST(QuorJobQueue, ServesListsInOrderThenSmallestPriorityFirst) {
    QuorJobQueue::create(0);
    ASSERT_NE(quorJobQueue, nullptr);
    EXPECT_EQ(quorJobQueue->workerCount(), 1) << "a worker count below 1 still gives one worker";

    Gate gate;
    RunLog log;
    GateJob blocker(gate, log);
    blocker.jobListIndex = 4;
    quorJobQueue->pushJob(&blocker);
    log.waitFor(1);  // the only worker is now held

    std::vector<RecordingJob> jobs;
    jobs.reserve(8);
    jobs.emplace_back(log, 25, 2, 5);
    jobs.emplace_back(log, 21, 2, 1);
    jobs.emplace_back(log, 23, 2, 3);
    jobs.emplace_back(log, 40, 4, -100);
    jobs.emplace_back(log, 30, 3, 0);
    jobs.emplace_back(log, 10, 1, 7);
    jobs.emplace_back(log, 0, 0, 1000);
    jobs.emplace_back(log, 22, 2, 2);
    for (RecordingJob& job : jobs) {
        quorJobQueue->pushJob(&job);
    }
    gate.open();
    EXPECT_THAT(log.waitFor(9), testing::ElementsAre(-1, 0, 10, 21, 22, 23, 25, 30, 40));

    quorJobQueue->shutdown();
    delete quorJobQueue;
    quorJobQueue = nullptr;
}

TEST(QuorJobQueue, ShutdownJoinsWorkersAndQueuedJobsNeverRun) {
    const int threadsBefore = baselineThreadCount();
    QuorJobQueue::create(1);
    Gate gate;
    RunLog log;
    GateJob blocker(gate, log);
    quorJobQueue->pushJob(&blocker);
    log.waitFor(1);
    RecordingJob waiting(log, 1, 0, 0);
    quorJobQueue->pushJob(&waiting);

    std::thread stopper([] { quorJobQueue->shutdown(); });
    // The worker is let go only once the stop flag is set.
    waitUntil([] { return quorJobQueue->stopRequested(); });
    gate.open();
    stopper.join();
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
    EXPECT_THAT(log.values(), testing::ElementsAre(-1));
    EXPECT_TRUE(waiting.dropped);
    delete quorJobQueue;
    quorJobQueue = nullptr;
}

// Workers that found nothing to do go to sleep at once; every later push must
// still wake one, with pushes one at a time and in bursts, from two threads.
TEST(QuorJobQueue, SleepingWorkersWakeForEveryPush) {
    QuorJobQueue::create(3);
    RunLog log;
    std::vector<RecordingJob> jobs;
    constexpr int ROUNDS = 30;
    constexpr int BURST = 4;
    jobs.reserve(ROUNDS * BURST * 2);
    for (int i = 0; i < ROUNDS * BURST * 2; ++i) {
        jobs.emplace_back(log, i, static_cast<uint32_t>(i % 5), i % 7);
    }
    auto ranWithin = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (log.values().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return log.values().size();
    };
    size_t pushed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Long enough for every worker to be asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int burst = round % 2 == 0 ? 1 : BURST;
        std::thread other([&, first = pushed, burst] {
            for (int k = 0; k < burst; ++k) {
                quorJobQueue->pushJob(&jobs[first + static_cast<size_t>(k)]);
            }
        });
        for (int k = 0; k < burst; ++k) {
            quorJobQueue->pushJob(&jobs[pushed + static_cast<size_t>(burst + k)]);
        }
        other.join();
        pushed += static_cast<size_t>(2 * burst);
        ASSERT_EQ(ranWithin(pushed), pushed) << "round " << round;
    }
    quorJobQueue->shutdown();
    delete quorJobQueue;
    quorJobQueue = nullptr;
}

// Jobs whose length the queue does not know yet each get a worker of their own: jobs
// that wait for each other all run at once, as many as there are workers, also past the
// first 64 workers of the idle set.
TEST(QuorJobQueue, JobsOfUnknownLengthGetAWorkerEach) {
    class MeetingJob : public QuorJob {
    public:
        std::function<void()> body;
        void execute() override { body(); }
    };
    for (const int workers : {3, 70}) {
        SCOPED_TRACE(workers);
        QuorJobQueue::create(workers);
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        int finished = 0;
        int metAll = 0;
        std::vector<MeetingJob> jobs(static_cast<size_t>(workers));
        for (MeetingJob& job : jobs) {
            job.body = [&] {
                std::unique_lock guard(mutex);
                ++running;
                changed.notify_all();
                if (changed.wait_for(guard, std::chrono::seconds(10), [&] { return running == workers; })) {
                    ++metAll;
                }
                ++finished;
                changed.notify_all();
            };
            quorJobQueue->pushJob(&job);
        }
        {
            std::unique_lock guard(mutex);
            changed.wait_for(guard, std::chrono::seconds(30), [&] { return finished == workers; });
            EXPECT_EQ(metAll, workers);
        }
        quorJobQueue->shutdown();
        delete quorJobQueue;
        quorJobQueue = nullptr;
    }
}

// Many keys in every list, pushed while the only worker is held: each round runs in list
// order, then key order, then push order, and keys emptied in one round come back in the
// next. Jobs still waiting at shutdown are each handed back once.
TEST(QuorJobQueue, ManyKeysRunInOrderAndShutdownHandsBackEveryWaitingJob) {
    QuorJobQueue::create(1);
    RunLog log;
    std::vector<RecordingJob> jobs;
    constexpr int ROUNDS = 3;
    constexpr int JOBS_PER_ROUND = 1500;
    jobs.reserve(ROUNDS * JOBS_PER_ROUND);
    const int32_t extremeKeys[] = {INT32_MIN, INT32_MAX, -1, 0};
    for (int i = 0; i < ROUNDS * JOBS_PER_ROUND; ++i) {
        const int32_t key = i % 7 == 0 ? extremeKeys[(i / 7) % 4] : (i * 7919) % 409 - 200 + (i / JOBS_PER_ROUND) * 64;
        jobs.emplace_back(log, i, static_cast<uint32_t>((i / 3) % 5), key);
    }
    std::vector<int> expected;
    for (int round = 0; round < ROUNDS; ++round) {
        Gate gate;
        GateJob blocker(gate, log);
        quorJobQueue->pushJob(&blocker);
        log.waitFor(expected.size() + 1);
        expected.push_back(-1);
        std::vector<int> order;
        for (int i = round * JOBS_PER_ROUND; i < (round + 1) * JOBS_PER_ROUND; ++i) {
            quorJobQueue->pushJob(&jobs[static_cast<size_t>(i)]);
            order.push_back(i);
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const RecordingJob& x = jobs[static_cast<size_t>(a)];
            const RecordingJob& y = jobs[static_cast<size_t>(b)];
            return std::pair(x.jobListIndex, x.priority) < std::pair(y.jobListIndex, y.priority);
        });
        if (round == ROUNDS - 1) {
            // Stopped while the worker is still held: nothing of the round runs.
            std::thread stopper([] { quorJobQueue->shutdown(); });
            waitUntil([] { return quorJobQueue->stopRequested(); });
            gate.open();
            stopper.join();
            break;
        }
        gate.open();
        expected.insert(expected.end(), order.begin(), order.end());
        ASSERT_EQ(log.waitFor(expected.size()), expected) << "round " << round;
    }
    EXPECT_EQ(log.values(), expected);
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].dropped, i >= (ROUNDS - 1) * JOBS_PER_ROUND) << i;
    }
    delete quorJobQueue;
    quorJobQueue = nullptr;
}

// Jobs pushed at once from several threads and from jobs on the workers, more than the
// intake holds: each runs exactly once, whichever of the eight workers takes it.
TEST(QuorJobQueue, JobsPushedFromThreadsAndJobsEachRunOnce) {
    QuorJobQueue::create(8);
    constexpr int PUSHERS = 4;
    constexpr int JOBS_PER_PUSHER = 3000;
    class CountedJob : public QuorJob {
    public:
        void execute() override {
            runs.fetch_add(1);
            if (child != nullptr) {
                quorJobQueue->pushJob(child);
            }
        }
        std::atomic<int> runs{0};
        CountedJob* child = nullptr;
    };
    // Each pushed job pushes its child when it runs.
    std::vector<CountedJob> jobs(PUSHERS * JOBS_PER_PUSHER * 2);
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].jobListIndex = static_cast<uint32_t>(i % 5);
        jobs[i].priority = static_cast<int32_t>(i % 11);
        if (i % 2 == 0) {
            jobs[i].child = &jobs[i + 1];
        }
    }
    std::vector<std::thread> pushers;
    for (int t = 0; t < PUSHERS; ++t) {
        pushers.emplace_back([t, &jobs] {
            for (int i = 0; i < JOBS_PER_PUSHER; ++i) {
                quorJobQueue->pushJob(&jobs[static_cast<size_t>((t * JOBS_PER_PUSHER + i) * 2)]);
            }
        });
    }
    for (std::thread& pusher : pushers) {
        pusher.join();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto allRan = [&] {
        return std::all_of(jobs.begin(), jobs.end(), [](const CountedJob& job) { return job.runs.load() != 0; });
    };
    while (!allRan() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    quorJobQueue->shutdown();
    delete quorJobQueue;
    quorJobQueue = nullptr;
    for (size_t i = 0; i < jobs.size(); ++i) {
        ASSERT_EQ(jobs[i].runs.load(), 1) << i;
    }
}

// ---- managed jobs through the loaded library ------------------------------------

using QueueJobFn = int32_t (*)(int32_t, int32_t);
using RegisterExecuteFn = void (*)(JobExecuteCallback);

struct ExecutedJobs {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int32_t, int> timesRun;
    std::set<std::thread::id> threads;
    size_t total = 0;
};
ExecutedJobs* executed = nullptr;

void recordExecution(int32_t id) {
    std::lock_guard guard(executed->mutex);
    ++executed->timesRun[id];
    executed->threads.insert(std::this_thread::get_id());
    ++executed->total;
    executed->changed.notify_all();
}

void waitForExecutions(size_t count) {
    std::unique_lock guard(executed->mutex);
    executed->changed.wait(guard, [&] { return executed->total >= count; });
}

TEST(JobSystem, ManagedJobIdsCountFromOneAndEachRunsOnceOnAWorker) {
    ExecutedJobs jobs;
    executed = &jobs;
    auto queueJob = NativeHost::fn<QueueJobFn>("JobSystem_QueueJob");
    NativeHost::fn<RegisterExecuteFn>("JobSystem_RegisterExecuteCallback")(recordExecution);
    NativeHost::initialize();
    NativeHost::clearLog();

    std::vector<int32_t> ids;
    for (int i = 0; i < 20; ++i) {
        ids.push_back(queueJob(i % 5, 10 - i));
    }
    // The counter belongs to the process: only the first run after loading starts at 1.
    static bool firstRunInProcess = true;
    const int32_t first = firstRunInProcess ? 1 : ids[0];
    firstRunInProcess = false;
    std::vector<int32_t> expected(20);
    for (int i = 0; i < 20; ++i) {
        expected[i] = first + i;
    }
    EXPECT_EQ(ids, expected);

    // Refused lists queue nothing and issue no id.
    EXPECT_EQ(queueJob(5, 0), 0);
    EXPECT_EQ(queueJob(-1, 0), 0);
    EXPECT_EQ(NativeHost::countMessage("JobSystem_QueueJob: job list out of range: 5", 2), 1u);
    EXPECT_EQ(NativeHost::countMessage("JobSystem_QueueJob: job list out of range: -1", 2), 1u);

    waitForExecutions(20);
    NativeHost::cleanup();
    // Ids keep counting across a cleanup.
    NativeHost::initialize();
    EXPECT_EQ(queueJob(0, 0), first + 20);
    waitForExecutions(21);
    NativeHost::cleanup();

    std::lock_guard guard(jobs.mutex);
    EXPECT_EQ(jobs.timesRun.size(), 21u);
    for (const auto& [id, times] : jobs.timesRun) {
        EXPECT_EQ(times, 1) << id;
    }
    EXPECT_EQ(jobs.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(queueJob(0, 0), 0) << "no queue after cleanup";
    executed = nullptr;
}

TEST(JobSystem, ManyHostThreadsQueueWhileWorkersRun) {
    ExecutedJobs jobs;
    executed = &jobs;
    // The linked-in library: its own queue, callback table and id counter.
    JobSystem_RegisterExecuteCallback(recordExecution);
    const int threadsBefore = baselineThreadCount();
    initializeLinkedLibrary({.seed = 1, .workerThreads = 4});

    constexpr int HOST_THREADS = 8;
    constexpr int JOBS_PER_THREAD = 400;
    std::vector<std::thread> hosts;
    std::vector<std::vector<int32_t>> idsPerThread(HOST_THREADS);
    for (int t = 0; t < HOST_THREADS; ++t) {
        hosts.emplace_back([t, &idsPerThread] {
            for (int i = 0; i < JOBS_PER_THREAD; ++i) {
                idsPerThread[t].push_back(JobSystem_QueueJob((t + i) % 5, i % 17));
            }
        });
    }
    for (std::thread& host : hosts) {
        host.join();
    }
    waitForExecutions(HOST_THREADS * JOBS_PER_THREAD);
    cleanupNativePlugin();
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore) << "every worker joined";
    JobSystem_RegisterExecuteCallback(nullptr);

    std::set<int32_t> issued;
    for (const std::vector<int32_t>& ids : idsPerThread) {
        issued.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(issued.size(), static_cast<size_t>(HOST_THREADS * JOBS_PER_THREAD)) << "ids are unique";
    std::lock_guard guard(jobs.mutex);
    EXPECT_EQ(jobs.total, static_cast<size_t>(HOST_THREADS * JOBS_PER_THREAD));
    for (const auto& [id, times] : jobs.timesRun) {
        ASSERT_EQ(times, 1) << id;
        ASSERT_EQ(issued.count(id), 1u) << id;
    }
    executed = nullptr;
}

}  // namespace
