#include "foundation/JobQueue.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "foundation/platform/FaultSignals.h"

QuorJobQueue* quorJobQueue = nullptr;

namespace {

std::atomic<int32_t> managedJobCounter{0};

// Min-heap order: a parent never has a larger key than its children.
bool runsLater(const QuorJob* a, const QuorJob* b) {
    return a->priority > b->priority;
}

}  // namespace

// Managed jobs come from their pool; the pool outlives the queue (cleanup shuts the
// queue down first), so a job dropped at shutdown can still go back.
QuorJob_ManagedJob* acquireManagedJob() {
    return poolManager->managedJobs.acquire();
}

void releaseManagedJob(QuorJob_ManagedJob* job) {
    poolManager->managedJobs.release(job);
}

void QuorJob_ManagedJob::execute() {
    invokeCallback(managedCallbacks.jobSystemExecute, managedJobId);
    releaseManagedJob(this);
}

void QuorJob_ManagedJob::dropUnrun() {
    releaseManagedJob(this);
}

int32_t queueManagedJob(uint32_t jobListIndex, int32_t priority) {
    const int32_t id = managedJobCounter.fetch_add(1) + 1;
    QuorJob_ManagedJob* job = acquireManagedJob();
    job->jobListIndex = jobListIndex;
    job->priority = priority;
    job->managedJobId = id;
    quorJobQueue->pushJob(job);
    return id;
}

QuorJobQueue::QuorJobQueue(int32_t threads) : workerCount_(threads) {
    workers_.reserve(static_cast<size_t>(threads));
    for (int32_t i = 0; i < threads; ++i) {
        workers_.push_back(new Worker{static_cast<uint32_t>(i), std::thread()});
    }
}

QuorJobQueue::~QuorJobQueue() {
    // A queue that was never shut down still must not leave running threads behind.
    if (!workers_.empty()) {
        shutdown();
    }
}

void QuorJobQueue::create(int32_t threads) {
    quor_assert(quorJobQueue == nullptr);
    int32_t wanted = threads < 1 ? 1 : threads;
    if (wanted > MAX_JOB_WORKER_THREADS) {
        logError("QuorJobQueue: {} worker threads asked for, {} started", threads, MAX_JOB_WORKER_THREADS);
        wanted = MAX_JOB_WORKER_THREADS;
    }
    auto* queue = new QuorJobQueue(wanted);
    quorJobQueue = queue;
    // Started only once the queue is published: a job may push through quorJobQueue.
    // A thread the system refuses ends the starting; the queue runs with those that did
    // start (none: queued jobs then wait for the next initialisation).
    size_t started = 0;
    for (; started < queue->workers_.size(); ++started) {
        try {
            queue->workers_[started]->thread = std::thread([queue] { queue->workerLoop(); });
        } catch (const std::system_error& error) {
            logError("QuorJobQueue: worker thread {} could not be started ({}); {} of {} run", started + 1,
                     error.what(), started, wanted);
            break;
        }
    }
    for (size_t i = started; i < queue->workers_.size(); ++i) {
        delete queue->workers_[i];
    }
    queue->workers_.resize(started);
    queue->workerCount_.store(static_cast<int32_t>(started), std::memory_order_relaxed);
}

void QuorJobQueue::lockLists() {
    if (listLockOwner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        fatalError("QuorJobQueue: job-list lock taken again by the thread that holds it");
    }
    listLock_.lock();
    listLockOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void QuorJobQueue::unlockLists() {
    listLockOwner_.store(std::thread::id(), std::memory_order_relaxed);
    listLock_.unlock();
}

void QuorJobQueue::pushJob(QuorJob* job) {
    quor_assert(job->jobListIndex < JOB_LIST_COUNT);
    lockLists();
    std::vector<QuorJob*>& list = jobLists_[job->jobListIndex];
    list.push_back(job);
    std::push_heap(list.begin(), list.end(), runsLater);
    const uint32_t waiting = queuedCount_.fetch_add(1) + 1;
    unlockLists();
    // After the count: a worker that counted itself idle before seeing this job is
    // seen here, one that counts itself later sees the job (waitForWork).
    wakeWorkerIfWanted(waiting);
}

uint32_t QuorJobQueue::awakeWorkers() const {
    const int32_t awake = workerCount_.load(std::memory_order_relaxed) - idleWorkers_.load();
    return awake > 0 ? static_cast<uint32_t>(awake) : 0;
}

void QuorJobQueue::wakeWorkerIfWanted(uint32_t waiting) {
    int32_t idle = idleWorkers_.load();
    if (idle <= 0) {
        return;
    }
    const int64_t jobTime = jobTimeNs_.load(std::memory_order_relaxed);
    // A worker inside a batch of jobs known to be short comes back for more within a batch
    // time; inside a job as long as a batch (or of unknown length) it may not come back
    // for a long while, and the jobs waiting get a worker of their own.
    auto ready = static_cast<int64_t>(awakeWorkers());
    if (jobTime >= JOB_BATCH_TIME_NS) {
        ready -= busyWorkers_.load(std::memory_order_relaxed);
    }
    // The ready workers take what waits within a batch time: no system call.
    if (ready > 0 && static_cast<int64_t>(waiting) * jobTime < ready * JOB_BATCH_TIME_NS) {
        return;
    }
    while (idle > 0) {
        if (idleWorkers_.compare_exchange_weak(idle, idle - 1)) {
            wakeTokens_.fetch_add(1);
            platform::wakeWord(&wakeTokens_, 1);
            return;
        }
    }
}

uint32_t QuorJobQueue::popNextJobs(std::array<QuorJob*, JOB_BATCH_CAPACITY>& batch, uint32_t limit) {
    const uint32_t waiting = queuedCount_.load(std::memory_order_relaxed);
    if (waiting == 0) {
        return 0;
    }
    // An awake worker's share, rounded up: the last jobs of a burst go one by one to
    // whichever worker is free.
    const uint32_t workers = std::max(awakeWorkers(), 1u);
    const uint32_t wanted = std::clamp(std::min((waiting + workers - 1) / workers, limit), 1u, JOB_BATCH_CAPACITY);
    uint32_t taken = 0;
    lockLists();
    for (std::vector<QuorJob*>& list : jobLists_) {
        while (taken < wanted && !list.empty()) {
            std::pop_heap(list.begin(), list.end(), runsLater);
            batch[taken++] = list.back();
            list.pop_back();
        }
    }
    queuedCount_.fetch_sub(taken, std::memory_order_relaxed);
    unlockLists();
    return taken;
}

void QuorJobQueue::waitForWork() {
    idleWorkers_.fetch_add(1);
    // Looked at again after counting itself: a push from now on sees the count.
    if (queuedCount_.load() != 0 || stop_.load()) {
        int32_t idle = idleWorkers_.load();
        while (idle > 0) {
            if (idleWorkers_.compare_exchange_weak(idle, idle - 1)) {
                return;
            }
        }
    }
    takeWakeToken();
}

void QuorJobQueue::takeWakeToken() {
    for (;;) {
        uint32_t tokens = wakeTokens_.load();
        while (tokens > 0) {
            if (wakeTokens_.compare_exchange_weak(tokens, tokens - 1)) {
                return;
            }
        }
        platform::sleepWhileWordIs(&wakeTokens_, 0);
    }
}

void QuorJobQueue::workerLoop() {
    platform::ensureThreadSignalStack();
    std::array<QuorJob*, JOB_BATCH_CAPACITY> batch{};
    // Jobs of unknown length go one by one until a batch has shown what they take.
    uint32_t limit = 1;
    while (!stop_.load()) {
        const uint32_t taken = popNextJobs(batch, limit);
        if (taken == 0) {
            waitForWork();
            continue;
        }
        busyWorkers_.fetch_add(1, std::memory_order_relaxed);
        // What this batch leaves behind may want another worker.
        wakeWorkerIfWanted(queuedCount_.load(std::memory_order_relaxed));
        const auto start = std::chrono::steady_clock::now();
        batch[0]->execute();
        for (uint32_t i = 1; i < taken; ++i) {
            if (stop_.load(std::memory_order_relaxed)) {
                batch[i]->dropUnrun();
            } else {
                batch[i]->execute();
            }
        }
        const int64_t perJob =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
            taken;
        busyWorkers_.fetch_sub(1, std::memory_order_relaxed);
        // Smoothed: the first jobs after a wake-up run on cold caches and would wake
        // further workers for a stream of short jobs.
        const int64_t estimate = jobTimeNs_.load(std::memory_order_relaxed);
        const int64_t smoothed = estimate + (perJob - estimate) / 4;
        if (smoothed != estimate) {
            jobTimeNs_.store(smoothed, std::memory_order_relaxed);
        }
        limit = static_cast<uint32_t>(std::clamp<int64_t>(JOB_BATCH_TIME_NS / std::max<int64_t>(perJob, 1), 1,
                                                          JOB_BATCH_CAPACITY));
    }
}

void QuorJobQueue::shutdown() {
    stop_.exchange(true);
    // A token for every worker: those asleep wake, and a worker that counts itself idle
    // from now on sees the stop flag.
    wakeTokens_.fetch_add(static_cast<uint32_t>(workers_.size()));
    platform::wakeWord(&wakeTokens_, INT32_MAX);
    for (Worker* worker : workers_) {
        worker->thread.join();
        delete worker;
    }
    workers_.clear();
    workers_.shrink_to_fit();
    lockLists();
    for (std::vector<QuorJob*>& list : jobLists_) {
        for (QuorJob* job : list) {
            job->dropUnrun();
        }
        list.clear();
        list.shrink_to_fit();
    }
    queuedCount_.store(0);
    unlockLists();
}
