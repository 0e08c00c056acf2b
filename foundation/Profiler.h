#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// Named samples opened and closed through the host's profiler callbacks. Samples are
// created once (function-local statics) and take a running id.
class NativeProfilerSample {
public:
    explicit NativeProfilerSample(const char* name);
    int32_t id() const { return id_; }
    const std::string& name() const { return name_; }

private:
    int32_t id_;
    std::string name_;
};

class NativeProfilerScope {
public:
    explicit NativeProfilerScope(const NativeProfilerSample& sample);
    ~NativeProfilerScope();
    NativeProfilerScope(const NativeProfilerScope&) = delete;
    NativeProfilerScope& operator=(const NativeProfilerScope&) = delete;

private:
    const NativeProfilerSample& sample_;
};

// Opens a scope under a sample made once for this call site.
#define NATIVE_PROFILE_SCOPE(name)                                 \
    static const NativeProfilerSample nativeProfilerSample_(name); \
    const NativeProfilerScope nativeProfilerScope_(nativeProfilerSample_)

// A stopwatch for timing steps of generation and meshing.
class HighResolutionTimer {
public:
    void start() { start_ = now(); }
    void stop() { stop_ = now(); }
    double getElapsedMs() const { return static_cast<double>(stop_ - start_) * 1000.0 / FREQUENCY; }

    int64_t startTicks() const { return start_; }
    int64_t stopTicks() const { return stop_; }
    void setTicks(int64_t start, int64_t stop) {
        start_ = start;
        stop_ = stop;
    }

    static constexpr double FREQUENCY = 1e9;  // ticks per second

private:
    static int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t start_ = 0;
    int64_t stop_ = 0;
};
