#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/JobQueue.h"
#include "tests/support/LibrarySettings.h"

namespace {

// Each thread counts the jobs it ran on a line of its own: one count shared by the workers
// would measure its line going round the cores instead of the queue.
struct alignas(64) ThreadJobCount {
    std::atomic<int64_t> done{0};
};
constexpr size_t JOB_COUNT_SLOTS = 64;
std::array<ThreadJobCount, JOB_COUNT_SLOTS> jobCounts;
// Handed out anew for every benchmark run, whose workers are new threads.
std::atomic<size_t> nextJobCountSlot{0};

void startJobCounts() {
    nextJobCountSlot.store(0);
}

void countJob() {
    thread_local std::atomic<int64_t>& own = jobCounts[nextJobCountSlot.fetch_add(1) % JOB_COUNT_SLOTS].done;
    own.fetch_add(1, std::memory_order_relaxed);
}

void resetJobCounts() {
    for (ThreadJobCount& count : jobCounts) {
        count.done.store(0, std::memory_order_relaxed);
    }
}

// Sleeps between looks, leaving the cores to the workers.
void waitUntilDone(int64_t count) {
    for (;;) {
        int64_t done = 0;
        for (const ThreadJobCount& slot : jobCounts) {
            done += slot.done.load(std::memory_order_relaxed);
        }
        if (done >= count) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

class CountingJob : public QuorJob {
public:
    void execute() override { countJob(); }
};

// Computes for steps of about a nanosecond each.
class ComputingJob : public QuorJob {
public:
    void execute() override {
        uint64_t value = seed;
        for (int64_t step = 0; step < steps; ++step) {
            value = value * 6364136223846793005u + 1442695040888963407u;
        }
        benchmark::DoNotOptimize(value);
        countJob();
    }

    uint64_t seed = 0;
    int64_t steps = 0;
};

// Jobs per second through a queue of state.range(0) workers: push a batch from one
// thread and wait until the workers ran it, spread over the five lists with mixed
// priorities; prepare sets up each job beyond that.
template <class Job, class Prepare>
void runJobBatches(benchmark::State& state, Prepare prepare) {
    constexpr int BATCH = 10000;
    startJobCounts();
    QuorJobQueue::create(static_cast<int32_t>(state.range(0)));
    std::vector<Job> jobs(BATCH);
    for (int i = 0; i < BATCH; ++i) {
        jobs[i].jobListIndex = static_cast<uint32_t>(i % 5);
        jobs[i].priority = (i * 7919) % 101;
        prepare(jobs[i], i);
    }
    for (auto _ : state) {
        resetJobCounts();
        for (Job& job : jobs) {
            quorJobQueue->pushJob(&job);
        }
        waitUntilDone(BATCH);
    }
    quorJobQueue->shutdown();
    delete quorJobQueue;
    quorJobQueue = nullptr;
    state.SetItemsProcessed(state.iterations() * BATCH);
}

}  // namespace

// Jobs that only count themselves: the queue's own cost, by workers (argument).
static void BM_JobQueueThroughput(benchmark::State& state) {
    runJobBatches<CountingJob>(state, [](CountingJob&, int) {});
}
BENCHMARK(BM_JobQueueThroughput)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// Jobs that compute for a while (second argument: steps of about a nanosecond each), by
// workers (first argument): jobs too long for one worker to keep up with the pushes and
// too short for a batch of them to take long still go to every worker.
static void BM_JobQueueComputingJobs(benchmark::State& state) {
    runJobBatches<ComputingJob>(state, [&state](ComputingJob& job, int i) {
        job.seed = static_cast<uint64_t>(i);
        job.steps = state.range(1);
    });
}
BENCHMARK(BM_JobQueueComputingJobs)->ArgsProduct({{1, 4}, {50, 200, 1000}})->UseRealTime();

// Managed jobs per second: the host's path, an id and an execute callback per job.
static void BM_ManagedJobThroughput(benchmark::State& state) {
    constexpr int BATCH = 10000;
    startJobCounts();
    JobSystem_RegisterExecuteCallback([](int32_t) { countJob(); });
    initializeLinkedLibrary({.seed = 1, .workerThreads = static_cast<int32_t>(state.range(0))});
    for (auto _ : state) {
        resetJobCounts();
        for (int i = 0; i < BATCH; ++i) {
            JobSystem_QueueJob(i % 5, i % 13);
        }
        waitUntilDone(BATCH);
    }
    cleanupNativePlugin();
    JobSystem_RegisterExecuteCallback(nullptr);
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_ManagedJobThroughput)->Arg(1)->Arg(4)->UseRealTime();
