#pragma once
// The calling thread's CPU time: what a benchmark measures of its own thread while other
// processes share the machine.
#include <time.h>

inline double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}
