#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/JobQueue.h"
#include "tests/support/LibrarySettings.h"

namespace {

std::atomic<int64_t> jobsDone{0};

class CountingJob : public QuorJob {
public:
    void execute() override { jobsDone.fetch_add(1, std::memory_order_relaxed); }
};

void waitUntilDone(int64_t count) {
    while (jobsDone.load(std::memory_order_relaxed) < count) {
    }
}

}  // namespace

// Jobs per second through the queue: push a batch from one thread, run it on the
// workers (argument), spread over the five lists with mixed priorities.
static void BM_JobQueueThroughput(benchmark::State& state) {
    constexpr int BATCH = 10000;
    QuorJobQueue::create(static_cast<int32_t>(state.range(0)));
    std::vector<CountingJob> jobs(BATCH);
    for (int i = 0; i < BATCH; ++i) {
        jobs[i].jobListIndex = static_cast<uint32_t>(i % 5);
        jobs[i].priority = (i * 7919) % 101;
    }
    for (auto _ : state) {
        jobsDone.store(0);
        for (CountingJob& job : jobs) {
            quorJobQueue->pushJob(&job);
        }
        waitUntilDone(BATCH);
    }
    quorJobQueue->shutdown();
    delete quorJobQueue;
    quorJobQueue = nullptr;
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_JobQueueThroughput)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// Managed jobs per second: the host's path, an id and an execute callback per job.
static void BM_ManagedJobThroughput(benchmark::State& state) {
    constexpr int BATCH = 10000;
    JobSystem_RegisterExecuteCallback([](int32_t) { jobsDone.fetch_add(1, std::memory_order_relaxed); });
    initializeLinkedLibrary({.seed = 1, .workerThreads = static_cast<int32_t>(state.range(0))});
    for (auto _ : state) {
        jobsDone.store(0);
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
