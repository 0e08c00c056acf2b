#include "foundation/JobQueue.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <system_error>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "foundation/platform/FaultSignals.h"

QuorJobQueue* quorJobQueue = nullptr;

namespace {

std::atomic<int32_t> managedJobCounter{0};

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

QuorJobQueue::QuorJobQueue(int32_t threads)
    : workerCount_(threads),
      intake_(std::make_unique<IntakeCell[]>(JOB_INTAKE_CAPACITY)),
      idleSet_(std::make_unique<IdleWord[]>((static_cast<size_t>(threads) + 63) / 64)),
      idleWords_((static_cast<uint32_t>(threads) + 63) / 64),
      wakeWords_(std::make_unique<WakeWord[]>(static_cast<size_t>(threads))) {
    for (uint32_t position = 0; position < JOB_INTAKE_CAPACITY; ++position) {
        intake_[position].sequence.store(position, std::memory_order_relaxed);
    }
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
            const uint32_t index = queue->workers_[started]->index;
            queue->workers_[started]->thread = std::thread([queue, index] { queue->workerLoop(index); });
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
    uint32_t expected = 0;
    if (!listLockWord_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        while (listLockWord_.exchange(2, std::memory_order_acquire) != 0) {
            platform::sleepWhileWordIs(&listLockWord_, 2);
        }
    }
    listLockOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool QuorJobQueue::tryLockLists() {
    uint32_t expected = 0;
    if (listLockWord_.load(std::memory_order_relaxed) != 0 ||
        !listLockWord_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        return false;
    }
    listLockOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void QuorJobQueue::unlockLists() {
    listLockOwner_.store(std::thread::id(), std::memory_order_relaxed);
    if (listLockWord_.exchange(0) == 2) {
        platform::wakeWord(&listLockWord_, 1);
    }
}

static_assert((JOB_INTAKE_CAPACITY & (JOB_INTAKE_CAPACITY - 1)) == 0, "positions wrap through the ring");

bool QuorJobQueue::writeToIntake(QuorJob* job) {
    uint32_t position = intakeTail_.load(std::memory_order_relaxed);
    for (;;) {
        IntakeCell& cell = intake_[position & (JOB_INTAKE_CAPACITY - 1)];
        const auto lag = static_cast<int32_t>(cell.sequence.load(std::memory_order_acquire) - position);
        if (lag < 0) {
            // Still holds a job of the round before.
            return false;
        }
        if (lag > 0) {
            // Another pusher took the position.
            position = intakeTail_.load(std::memory_order_relaxed);
        } else if (intakeTail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
            cell.jobListIndex = job->jobListIndex;
            cell.priority = job->priority;
            cell.job = job;
            // Ordered before the look at the idle workers in pushJob: a worker that
            // counted itself idle before is seen, one that counts itself later sees the job.
            cell.sequence.store(position + 1);
            return true;
        }
    }
}

void QuorJobQueue::pushJob(QuorJob* job) {
    quor_assert(job->jobListIndex < JOB_LIST_COUNT);
    if (!writeToIntake(job)) {
        lockLists();
        listIntake();
        jobLists_[job->jobListIndex].add(job->priority, job);
        // A full fence, as the write to the intake: ordered before the look at the idle workers.
        listedCount_.fetch_add(1);
        unlockLists();
    }
    wakeWorkerIfWanted();
}

uint32_t QuorJobQueue::idleWorkers() const {
    uint32_t idle = 0;
    for (uint32_t word = 0; word < idleWords_; ++word) {
        idle += static_cast<uint32_t>(std::popcount(idleSet_[word].bits.load()));
    }
    return idle;
}

uint32_t QuorJobQueue::awakeWorkers() const {
    const int32_t awake = workerCount_.load(std::memory_order_relaxed) - static_cast<int32_t>(idleWorkers());
    return awake > 0 ? static_cast<uint32_t>(awake) : 0;
}

uint32_t QuorJobQueue::waitingJobs() const {
    const auto inIntake = static_cast<int32_t>(intakeTail_.load(std::memory_order_relaxed) -
                                               intakeHead_.load(std::memory_order_relaxed));
    return static_cast<uint32_t>(std::max(inIntake, 0)) + listedCount_.load(std::memory_order_relaxed);
}

bool QuorJobQueue::jobFindable() const {
    const uint32_t head = intakeHead_.load();
    // Past head + 1: the position was listed by a worker that has not yet moved the
    // head; it is listing the jobs now.
    const auto written = static_cast<int32_t>(intake_[head & (JOB_INTAKE_CAPACITY - 1)].sequence.load() - head);
    return written >= 1 || listedCount_.load() != 0;
}

void QuorJobQueue::wakeWorkerIfWanted() {
    // Every push looks whether a worker is idle and whether one is awake, each word of the
    // set read once, without counting its bits (a library call on plain x86-64).
    const auto workers = static_cast<uint32_t>(workerCount_.load(std::memory_order_relaxed));
    bool someIdle = false;
    bool someAwake = false;
    for (uint32_t word = 0; word < idleWords_; ++word) {
        const uint64_t bits = idleSet_[word].bits.load();
        const uint32_t inWord = std::min(workers - std::min(workers, word * 64), 64u);
        const uint64_t all = inWord == 64 ? ~uint64_t{0} : (uint64_t{1} << inWord) - 1;
        someIdle |= bits != 0;
        someAwake |= (bits & all) != all;
    }
    if (!someIdle) {
        return;
    }
    // Short jobs are served by the awake workers alone; nor does the push look further,
    // at lines the workers write every batch.
    if (someAwake && jobsShort_.load(std::memory_order_relaxed)) {
        return;
    }
    const int64_t jobTime = jobTimeNs_.load(std::memory_order_relaxed);
    auto ready = static_cast<int64_t>(awakeWorkers());
    // A worker inside a batch of jobs known to be short comes back for more within a batch
    // time; inside a job as long as a batch (or of unknown length) it may not come back
    // for a long while, and the jobs waiting get a worker of their own.
    if (jobTime >= JOB_BATCH_TIME_NS) {
        ready -= busyWorkers_.load(std::memory_order_relaxed);
    }
    // The ready workers take what waits within a batch time: no system call.
    if (ready > 0 && static_cast<int64_t>(waitingJobs()) * jobTime < ready * JOB_BATCH_TIME_NS) {
        return;
    }
    wakeLowestIdleWorker();
}

bool QuorJobQueue::wakeLowestIdleWorker() {
    for (uint32_t word = 0; word < idleWords_; ++word) {
        uint64_t bits = idleSet_[word].bits.load();
        while (bits != 0) {
            const int lowest = std::countr_zero(bits);
            if (idleSet_[word].bits.compare_exchange_weak(bits, bits & ~(uint64_t{1} << lowest))) {
                giveWakeToken(word * 64 + static_cast<uint32_t>(lowest));
                return true;
            }
        }
    }
    return false;
}

void QuorJobQueue::giveWakeToken(uint32_t index) {
    std::atomic<uint32_t>& state = wakeWords_[index].state;
    if (state.exchange(WAKE_GIVEN) == WAKE_ASLEEP) {
        platform::wakeWord(&state, 1);
    }
}

uint32_t QuorJobQueue::JobList::homeSlot(int32_t key) const {
    // Fibonacci hashing: nearby keys land far apart.
    const uint32_t mixed = static_cast<uint32_t>(key) * 0x9E3779B1u;
    return (mixed ^ (mixed >> 16)) & static_cast<uint32_t>(slots_.size() - 1);
}

void QuorJobQueue::JobList::growSlots() {
    std::vector<KeySlot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(old.size() * 2, 16), KeySlot{});
    const auto mask = static_cast<uint32_t>(slots_.size() - 1);
    for (const KeySlot& entry : old) {
        if (entry.run != NO_RUN) {
            uint32_t slot = homeSlot(entry.key);
            while (slots_[slot].run != NO_RUN) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = entry;
        }
    }
}

uint32_t QuorJobQueue::JobList::runOf(int32_t key) {
    if (lastRun_ != NO_RUN && lastKey_ == key) {
        return lastRun_;
    }
    if ((keys_.size() + 1) * 2 > slots_.size()) {
        growSlots();
    }
    const auto mask = static_cast<uint32_t>(slots_.size() - 1);
    uint32_t slot = homeSlot(key);
    while (slots_[slot].run != NO_RUN && slots_[slot].key != key) {
        slot = (slot + 1) & mask;
    }
    if (slots_[slot].run == NO_RUN) {
        uint32_t run = 0;
        if (freeRuns_.empty()) {
            run = static_cast<uint32_t>(runs_.size());
            runs_.emplace_back();
        } else {
            run = freeRuns_.back();
            freeRuns_.pop_back();
        }
        slots_[slot] = KeySlot{key, run};
        keys_.emplace_back(key, run);
        std::push_heap(keys_.begin(), keys_.end(), std::greater<>());
    }
    lastKey_ = key;
    lastRun_ = slots_[slot].run;
    return lastRun_;
}

void QuorJobQueue::JobList::dropKey(int32_t key) {
    const auto mask = static_cast<uint32_t>(slots_.size() - 1);
    uint32_t hole = homeSlot(key);
    while (slots_[hole].key != key || slots_[hole].run == NO_RUN) {
        hole = (hole + 1) & mask;
    }
    // Later keys of the probe sequence move back into the hole, so that every key stays
    // reachable from its home slot without markers of deleted keys.
    for (uint32_t slot = (hole + 1) & mask; slots_[slot].run != NO_RUN; slot = (slot + 1) & mask) {
        const uint32_t home = homeSlot(slots_[slot].key);
        if (((slot - home) & mask) >= ((slot - hole) & mask)) {
            slots_[hole] = slots_[slot];
            hole = slot;
        }
    }
    slots_[hole] = KeySlot{};
}

void QuorJobQueue::JobList::add(int32_t priority, QuorJob* job) {
    runs_[runOf(priority)].jobs.push_back(job);
}

uint32_t QuorJobQueue::JobList::take(QuorJob** out, uint32_t count) {
    uint32_t taken = 0;
    while (taken < count && !keys_.empty()) {
        const auto [key, index] = keys_.front();
        Run& run = runs_[index];
        const auto part = static_cast<uint32_t>(std::min<size_t>(count - taken, run.jobs.size() - run.next));
        std::copy_n(run.jobs.begin() + static_cast<ptrdiff_t>(run.next), part, out + taken);
        run.next += part;
        taken += part;
        if (run.next == run.jobs.size()) {
            run.jobs.clear();
            run.next = 0;
            std::pop_heap(keys_.begin(), keys_.end(), std::greater<>());
            keys_.pop_back();
            dropKey(key);
            freeRuns_.push_back(index);
            if (lastRun_ == index) {
                lastRun_ = NO_RUN;
            }
        } else if (run.next >= JOB_BATCH_CAPACITY && run.next * 2 >= run.jobs.size()) {
            // A key that never runs dry, as a steady stream of jobs at one key, would
            // otherwise keep every job it ever held.
            run.jobs.erase(run.jobs.begin(), run.jobs.begin() + static_cast<ptrdiff_t>(run.next));
            run.next = 0;
        }
    }
    return taken;
}

template <class Drop>
void QuorJobQueue::JobList::clear(Drop drop) {
    for (const auto& [key, index] : keys_) {
        const Run& run = runs_[index];
        for (size_t i = run.next; i < run.jobs.size(); ++i) {
            drop(run.jobs[i]);
        }
    }
    *this = JobList();
}

void QuorJobQueue::listIntake() {
    // Up to the first position not yet written: the jobs behind it wait for the next
    // worker, whom their pushes or the write of that position wake.
    const uint32_t first = intakeHead_.load(std::memory_order_relaxed);
    uint32_t head = first;
    for (;;) {
        IntakeCell& cell = intake_[head & (JOB_INTAKE_CAPACITY - 1)];
        if (cell.sequence.load(std::memory_order_acquire) != head + 1) {
            break;
        }
        jobLists_[cell.jobListIndex].add(cell.priority, cell.job);
        cell.sequence.store(head + JOB_INTAKE_CAPACITY, std::memory_order_release);
        ++head;
    }
    listedCount_.store(listedCount_.load(std::memory_order_relaxed) + (head - first), std::memory_order_relaxed);
    intakeHead_.store(head, std::memory_order_relaxed);
}

uint32_t QuorJobQueue::popNextJobs(std::array<QuorJob*, JOB_BATCH_CAPACITY>& batch, uint32_t limit) {
    if (!jobFindable() || !tryLockLists()) {
        return 0;
    }
    listIntake();
    // An awake worker's share, rounded up: the last jobs of a burst go one by one to
    // whichever worker is free.
    const uint32_t listed = listedCount_.load(std::memory_order_relaxed);
    const uint32_t workers = std::max(awakeWorkers(), 1u);
    const uint32_t wanted = std::clamp(std::min((listed + workers - 1) / workers, limit), 1u, JOB_BATCH_CAPACITY);
    uint32_t taken = 0;
    for (JobList& list : jobLists_) {
        taken += list.take(batch.data() + taken, wanted - taken);
    }
    listedCount_.store(listed - taken, std::memory_order_relaxed);
    unlockLists();
    return taken;
}

void QuorJobQueue::waitForWork(uint32_t index) {
    const uint64_t bit = uint64_t{1} << (index % 64);
    std::atomic<uint64_t>& bits = idleSet_[index / 64].bits;
    bits.fetch_or(bit);
    // Looked at again after entering the set: a push from now on sees it, and so does a
    // holder of the lock once it frees it.
    if ((jobFindable() && listLockWord_.load() == 0) || stop_.load()) {
        if ((bits.fetch_and(~bit) & bit) != 0) {
            return;
        }
    }
    takeWakeToken(index);
}

void QuorJobQueue::takeWakeToken(uint32_t index) {
    std::atomic<uint32_t>& state = wakeWords_[index].state;
    uint32_t expected = WAKE_NONE;
    if (state.compare_exchange_strong(expected, WAKE_ASLEEP)) {
        do {
            platform::sleepWhileWordIs(&state, WAKE_ASLEEP);
        } while (state.load() == WAKE_ASLEEP);
    }
    state.store(WAKE_NONE, std::memory_order_relaxed);
}

void QuorJobQueue::workerLoop(uint32_t index) {
    platform::ensureThreadSignalStack();
    std::array<QuorJob*, JOB_BATCH_CAPACITY> batch{};
    // Jobs of unknown length go one by one until a batch has shown what they take.
    uint32_t limit = 1;
    while (!stop_.load()) {
        const uint32_t taken = popNextJobs(batch, limit);
        if (taken == 0) {
            waitForWork(index);
            continue;
        }
        busyWorkers_.fetch_add(1, std::memory_order_relaxed);
        // What this batch leaves behind may want another worker.
        wakeWorkerIfWanted();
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
            const bool jobsShort = smoothed * JOB_BATCH_CAPACITY < JOB_SHARED_BATCH_TIME_NS;
            if (jobsShort_.load(std::memory_order_relaxed) != jobsShort) {
                jobsShort_.store(jobsShort, std::memory_order_relaxed);
            }
        }
        limit = static_cast<uint32_t>(std::clamp<int64_t>(JOB_BATCH_TIME_NS / std::max<int64_t>(perJob, 1), 1,
                                                          JOB_BATCH_CAPACITY));
    }
}

void QuorJobQueue::shutdown() {
    stop_.exchange(true);
    // Every idle worker wakes; a worker that enters the set from now on sees the stop flag.
    while (wakeLowestIdleWorker()) {
    }
    for (Worker* worker : workers_) {
        worker->thread.join();
        delete worker;
    }
    workers_.clear();
    workers_.shrink_to_fit();
    lockLists();
    listIntake();
    for (JobList& list : jobLists_) {
        list.clear([](QuorJob* job) { job->dropUnrun(); });
    }
    listedCount_.store(0);
    unlockLists();
}
