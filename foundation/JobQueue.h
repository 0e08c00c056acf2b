#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/platform/WordWait.h"

// Work that must not stall the simulation thread runs on the library's own workers.
// Five job lists; a worker always serves the first non-empty list, and within a list
// the job with the smallest priority key (equal keys first in, first out).

constexpr uint32_t JOB_LIST_COUNT = 5;

// Base of every job. A job object belongs to its pool (or whoever made it); the queue
// only holds the pointer while the job waits.
class QuorJob {
public:
    virtual ~QuorJob() = default;
    // Runs on a worker thread.
    virtual void execute() = 0;
    // A job still queued when the queue shuts down never runs; it is told so here.
    // Pooled jobs stay with their pools and need nothing.
    virtual void dropUnrun() {}

    uint32_t jobListIndex = 0;
    // Smaller runs first.
    int32_t priority = 0;
};

// A job the host queued: running it calls the host's execute callback with its id.
class QuorJob_ManagedJob : public QuorJob {
public:
    void execute() override;
    void dropUnrun() override;

    int32_t managedJobId = 0;
};

// The one place managed jobs come from and go back to.
QuorJob_ManagedJob* acquireManagedJob();
void releaseManagedJob(QuorJob_ManagedJob* job);

// Queues a managed job on a list (0 to 4) and returns its id; ids count from 1 for the
// whole process, across cleanups.
int32_t queueManagedJob(uint32_t jobListIndex, int32_t priority);

// More workers are not started: a larger count from the host is logged and capped. Far
// beyond the cores of any machine the game runs on, and low enough that the threads'
// stacks cannot exhaust the address space.
constexpr int32_t MAX_JOB_WORKER_THREADS = 256;

// Short jobs go many to a batch: each trip to the lists moves their cache lines to the
// worker that takes them.
constexpr uint32_t JOB_BATCH_CAPACITY = 128;
constexpr int64_t JOB_BATCH_TIME_NS = 50000;
// A further worker takes the lists' lines over to its core for each batch it takes, and
// waking it costs a system call on each side: jobs of which a full batch takes less than
// this are left to the workers awake, who run them sooner alone.
constexpr int64_t JOB_SHARED_BATCH_TIME_NS = JOB_BATCH_TIME_NS / 4;
// Jobs pushed and not yet sorted into the lists; a power of two. A push that finds it
// full sorts it in itself.
constexpr uint32_t JOB_INTAKE_CAPACITY = 4096;

// A worker that runs out of jobs sleeps at once; waking one costs a system call on each
// side, so a push wakes a sleeper only when no worker is awake to take the job, or when
// what waits would keep the awake workers busy for a batch time or more each (judged by
// how long the last batch's jobs took; while jobs are long or of unknown length, a worker
// inside one does not count). Jobs of which a full batch takes less than
// JOB_SHARED_BATCH_TIME never wake a further worker: a stream of them is served by the
// workers already awake, without a system call and without the lists' lines going round
// the cores, while long jobs get every worker. A worker that takes jobs and leaves such
// a backlog behind wakes the next sleeper itself. The sleeper woken is the
// lowest-numbered, so that the workers that ran last run again and the others sleep on.
// A worker takes short jobs in batches, in the order it would take them one by one:
// workers that take the lock once a job would make each other wait, so that more
// workers would be slower. A batch is the awake worker's share of what waits, at most
// JOB_BATCH_CAPACITY jobs and about JOB_BATCH_TIME of them by the time its last batch
// took a job, so that long jobs still go one by one to whichever worker is free.
// A push takes no lock: it writes the job into an intake ring that the next worker to
// take the lock sorts into the lists before it takes its jobs, so a pushing thread does
// not wait for the workers, and the workers do not wait for it.
class QuorJobQueue {
public:
    // Creates the queue in quorJobQueue with max(threads, 1) workers (at most
    // MAX_JOB_WORKER_THREADS) that start at once. Workers the system cannot start are
    // logged and left out: the queue runs with fewer, never throws.
    static void create(int32_t threads);
    ~QuorJobQueue();

    // Queues a job whose list index and priority are set and wakes one worker.
    void pushJob(QuorJob* job);
    // Sets the stop flag, wakes and joins every worker; jobs still queued, or taken in a
    // batch and not started, never run.
    void shutdown();

    int32_t workerCount() const { return workerCount_.load(std::memory_order_relaxed); }
    bool stopRequested() const { return stop_.load(); }

private:
    struct Worker {
        uint32_t index;
        std::thread thread;
    };
    // 64 workers of the idle set, on a line of their own.
    struct alignas(64) IdleWord {
        std::atomic<uint64_t> bits{0};
    };
    // A worker's own word to sleep on while idle, on a line of its own.
    struct alignas(64) WakeWord {
        std::atomic<uint32_t> state{WAKE_NONE};
    };
    static constexpr uint32_t WAKE_NONE = 0;
    // Set by the waker that took the worker out of the idle set.
    static constexpr uint32_t WAKE_GIVEN = 1;
    // The worker sleeps in the kernel: its waker makes the system call.
    static constexpr uint32_t WAKE_ASLEEP = 2;
    // One list: its jobs by priority key, those of a key first in, first out. A batch is
    // read from the front of the smallest key's run, a few cache lines, where a heap's
    // sifting touched a dozen lines that another worker had written last. A job is added
    // to its key's run through a small hash table: the lock holder sorts every job pushed
    // in, and a walk down a tree per job was most of the time it held the lock.
    class JobList {
    public:
        void add(int32_t priority, QuorJob* job);
        // Moves up to count jobs, in order, to out; answers how many.
        uint32_t take(QuorJob** out, uint32_t count);
        // Hands every job to drop and empties the list.
        template <class Drop>
        void clear(Drop drop);

    private:
        static constexpr uint32_t NO_RUN = UINT32_MAX;
        struct Run {
            std::vector<QuorJob*> jobs;
            size_t next = 0;
        };
        struct KeySlot {
            int32_t key = 0;
            uint32_t run = NO_RUN;
        };
        uint32_t homeSlot(int32_t key) const;
        uint32_t runOf(int32_t key);
        void dropKey(int32_t key);
        void growSlots();

        // Runs of keys with jobs, found by key by linear probing; a power of two at least
        // twice their count.
        std::vector<KeySlot> slots_;
        // Runs by index, their storage kept for the next keys; the free ones listed.
        std::vector<Run> runs_;
        std::vector<uint32_t> freeRuns_;
        // Keys with jobs and their runs, a min-heap on the key.
        std::vector<std::pair<int32_t, uint32_t>> keys_;
        // The run jobs were last added to: a stream of one key finds it at once.
        int32_t lastKey_ = 0;
        uint32_t lastRun_ = NO_RUN;
    };
    // A place in the intake ring. Its sequence is the push position it waits for, that
    // position + 1 once the job is written, and the next round's position once the job
    // is listed: pushers claim positions one after another and write in any order.
    struct IntakeCell {
        std::atomic<uint32_t> sequence{0};
        uint32_t jobListIndex = 0;
        int32_t priority = 0;
        QuorJob* job = nullptr;
    };

    explicit QuorJobQueue(int32_t threads);
    void workerLoop(uint32_t index);
    // The next jobs to run, in order, into the batch: at least one while any waits, at
    // most limit and the worker's share; answers how many.
    uint32_t popNextJobs(std::array<QuorJob*, JOB_BATCH_CAPACITY>& batch, uint32_t limit);
    // Sleeps until a job may be waiting or the queue stops.
    void waitForWork(uint32_t index);
    void takeWakeToken(uint32_t index);
    // Wakes one idle worker when the jobs waiting call for one more awake worker.
    void wakeWorkerIfWanted();
    // Takes the lowest-numbered idle worker out of the idle set and wakes it; false when
    // none is idle.
    bool wakeLowestIdleWorker();
    void giveWakeToken(uint32_t index);
    // Workers not in the idle set: at least one when the caller is a worker.
    uint32_t awakeWorkers() const;
    uint32_t idleWorkers() const;
    // Jobs pushed and not yet taken, about: in the intake (written or about to be) or
    // the lists.
    uint32_t waitingJobs() const;
    // Whether a worker that takes the lock finds a job: one that only claimed its place
    // in the intake is not found until written, and its pusher wakes a worker then.
    bool jobFindable() const;
    // Writes the job into the intake; false when the intake is full.
    bool writeToIntake(QuorJob* job);
    // Moves the written jobs from the intake into the lists; under the lock.
    void listIntake();
    void lockLists();
    // Takes the lock only when it is free: a worker that finds it held does not queue
    // behind it (see listLockWord_).
    bool tryLockLists();
    void unlockLists();

    // Each group below sits on its own cache line, apart from what other threads write,
    // so that a push does not stall on lines the workers keep writing and the other way
    // round: with them side by side, every worker added slowed the pushing thread.

    // Set once and read by all.
    std::atomic<bool> stop_{false};
    std::vector<Worker*> workers_;
    // Lowered after the start when a thread could not be made, while the others already
    // size their batches by it.
    std::atomic<int32_t> workerCount_ = 0;
    std::unique_ptr<IntakeCell[]> intake_;
    // Idle workers are bits of a set, a word per 64 workers on a line of its own, and
    // each sleeps on a word of its own: a push or a worker that wakes one takes the
    // lowest-numbered out of the set and hands it a wake token. The next pushes see it
    // awake and make no system call while it wakes. Woken by a shared word, the kernel
    // picked the worker that had slept longest, on cold caches and a core asleep. A
    // worker that finds a job after entering the set takes itself out again, or, when a
    // push took it out first, its token.
    std::unique_ptr<IdleWord[]> idleSet_;
    uint32_t idleWords_ = 0;
    std::unique_ptr<WakeWord[]> wakeWords_;

    // Written by pushing threads: the next position to push at.
    alignas(64) std::atomic<uint32_t> intakeTail_{0};

    // The lock over the lists and the intake's head: 0 free, 1 held, 2 held with threads
    // asleep until it is free. Workers only try it: one that finds it held sleeps as an
    // idle worker, since workers queued at the lock for a few short jobs each spent more
    // time handing it on than running jobs. The holder frees it by an exchange, a full
    // fence before its look at the idle workers, so a worker that counted itself idle
    // because the lock was held is seen and woken when the jobs want it. Pushers that
    // found the intake full, and the shutdown, sleep until it is free.
    alignas(64) std::atomic<uint32_t> listLockWord_{0};
    // Guards against a thread taking the list lock while it holds it already.
    std::atomic<std::thread::id> listLockOwner_{};

    // Written by the worker that holds the lock, read by others without it.
    // The next position to list from the intake.
    alignas(64) std::atomic<uint32_t> intakeHead_{0};
    std::atomic<uint32_t> listedCount_{0};
    std::array<JobList, JOB_LIST_COUNT> jobLists_;

    // Read by every push while a worker sleeps, written only when it flips: whether a full
    // batch of jobs takes less than JOB_SHARED_BATCH_TIME_NS by the estimate below. The
    // estimate itself moves with nearly every batch, and a push reading its line would
    // miss on it as often.
    alignas(64) std::atomic<bool> jobsShort_{false};

    // Written by the workers, read by pushes only while jobs are not short.
    // Nanoseconds a job takes, smoothed over the last batches; until a batch ran, a
    // batch time (every job is worth a worker of its own). Written only when it moves.
    alignas(64) std::atomic<int64_t> jobTimeNs_{JOB_BATCH_TIME_NS};
    // Workers running a batch of jobs; written by every worker twice a batch.
    std::atomic<int32_t> busyWorkers_{0};
};

extern QuorJobQueue* quorJobQueue;
