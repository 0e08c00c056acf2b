/*
 * Lets the host queue a job on one of the numbered lists; a refused call is logged and answered
 * with 0.
 */
#include "exports/FoundationExports.h"
#include "foundation/JobQueue.h"
#include "foundation/Log.h"

NATIVE_EXPORT int32_t JobSystem_QueueJob(int32_t jobList, int32_t priority) {
    // Checked while still signed, because -1 cast to uint32_t would become 4294967295.
    if (jobList < 0 || jobList >= static_cast<int32_t>(JOB_LIST_COUNT)) {
        logError("JobSystem_QueueJob: job list out of range: {}", jobList);
        return 0;
    }
    if (quorJobQueue == nullptr) {
        logError("JobSystem_QueueJob: the job queue does not exist");
        return 0;
    }
    return queueManagedJob(static_cast<uint32_t>(jobList), priority);
}
