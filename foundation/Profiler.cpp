/*
 * Gives each named sample a running id and tells the host when a scope under it opens and closes.
 */
#include "foundation/Profiler.h"

#include <atomic>

#include "foundation/Callbacks.h"

namespace {
// Samples are created on the simulation thread in practice; atomic so workers may too.
std::atomic<int32_t> nextProfilerSampleId{0};
}  // namespace

// fetch_add answers the old value, so the first sample gets 0; relaxed order is enough because
// only the uniqueness of the id matters.
NativeProfilerSample::NativeProfilerSample(const char* name)
    : id_(nextProfilerSampleId.fetch_add(1, std::memory_order_relaxed)), name_(name) {}

NativeProfilerScope::NativeProfilerScope(const NativeProfilerSample& sample) : sample_(sample) {
    invokeCallback(managedCallbacks.nativeProfilerBegin, sample_.id(), sample_.name().c_str(),
                   static_cast<int32_t>(sample_.name().size()));
}

NativeProfilerScope::~NativeProfilerScope() {
    invokeCallback(managedCallbacks.nativeProfilerEnd, sample_.id(), sample_.name().c_str(),
                   static_cast<int32_t>(sample_.name().size()));
}
