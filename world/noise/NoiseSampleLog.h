#pragma once
// A thread's noise samples, kept only while a log is open on that thread (benchmarks): the
// samples a piece of work took, replayed through the same generators, tell what the work
// spends in noise. While no log is open anywhere, a sample pays one relaxed load.
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

struct NoiseSample {
    enum class Call : uint8_t {
        LITE_2D,
        LITE_3D,
        LITE_WARP_2D,
        LITE_WARP_3D,
        LEGACY_2D,
        LEGACY_3D,
        LEGACY_PERTURB_2D,
        LEGACY_PERTURB_3D,
        LEGACY_PERTURB_FRACTAL_2D,
        LEGACY_PERTURB_FRACTAL_3D,
    };
    Call call;
    // A FastNoiseLite or FastNoise, as the call says; it must outlive the log's replays.
    const void* generator;
    float x;
    float y;
    float z;
};

// Records the samples its thread takes from its opening to its destruction (one log a
// thread at a time); a sample taken inside another (a cellular lookup) is part of it.
class NoiseSampleLog {
public:
    NoiseSampleLog();
    ~NoiseSampleLog();
    NoiseSampleLog(const NoiseSampleLog&) = delete;
    NoiseSampleLog& operator=(const NoiseSampleLog&) = delete;

    const std::vector<NoiseSample>& samples() const { return samples_; }
    void clear() { samples_.clear(); }

    static bool anyOpen() { return openLogs_.load(std::memory_order_relaxed) != 0; }
    // The generators' entry points: this thread's log takes the sample unless it lies
    // inside another; leave follows every enter that answered true.
    static bool enter(NoiseSample::Call call, const void* generator, float x, float y, float z);
    static void leave();

private:
    std::vector<NoiseSample> samples_;
    static std::atomic<int32_t> openLogs_;
};

// Takes the samples again, in order, recording none; answers the sum of what they gave,
// so that none can be left out.
float replayNoiseSamples(std::span<const NoiseSample> samples);

// Put at the top of each public sampling call of the generators.
class NoiseSampleScope {
public:
    NoiseSampleScope(NoiseSample::Call call, const void* generator, float x, float y, float z) {
        if (NoiseSampleLog::anyOpen()) [[unlikely]] {
            entered_ = NoiseSampleLog::enter(call, generator, x, y, z);
        }
    }
    ~NoiseSampleScope() {
        if (entered_) [[unlikely]] {
            NoiseSampleLog::leave();
        }
    }
    NoiseSampleScope(const NoiseSampleScope&) = delete;
    NoiseSampleScope& operator=(const NoiseSampleScope&) = delete;

private:
    bool entered_ = false;
};
