// Starting the job queue with what the host asks for: never more than the bound, and a
// refused thread costs a worker, not the host process.
#include <gtest/gtest.h>
#include <pthread.h>

#include "foundation/JobQueue.h"
#include "support/LogCapture.h"

namespace {

TEST(JobQueueStart, AWorkerCountAboveTheBoundIsCapped) {
    LogCapture log;
    QuorJobQueue::create(1'000'000);
    ASSERT_NE(quorJobQueue, nullptr);
    EXPECT_EQ(quorJobQueue->workerCount(), MAX_JOB_WORKER_THREADS);
    quorJobQueue->shutdown();
    delete quorJobQueue;
    quorJobQueue = nullptr;
    EXPECT_EQ(log.messages(), std::vector<std::string>{"QuorJobQueue: 1000000 worker threads asked for, 256 started"});
}

// Threads whose stack cannot be mapped are refused by the system (EAGAIN), as when a
// process runs out of threads or memory.
TEST(JobQueueStart, RefusedThreadsLeaveAQueueWithoutThem) {
    pthread_attr_t defaults;
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    pthread_attr_t unstartable;
    pthread_attr_init(&unstartable);
    ASSERT_EQ(pthread_attr_setstacksize(&unstartable, size_t{1} << 52), 0);
    ASSERT_EQ(pthread_setattr_default_np(&unstartable), 0);
    LogCapture log;
    QuorJobQueue::create(4);
    ASSERT_EQ(pthread_setattr_default_np(&defaults), 0);
    pthread_attr_destroy(&unstartable);
    pthread_attr_destroy(&defaults);

    ASSERT_NE(quorJobQueue, nullptr);
    EXPECT_EQ(quorJobQueue->workerCount(), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].message.starts_with("QuorJobQueue: worker thread 1 could not be started (Resource"))
        << log.lines[0].message;
    EXPECT_TRUE(log.lines[0].message.ends_with("); 0 of 4 run")) << log.lines[0].message;
    quorJobQueue->shutdown();
    delete quorJobQueue;
    quorJobQueue = nullptr;
}

}  // namespace
