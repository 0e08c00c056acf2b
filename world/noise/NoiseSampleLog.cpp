/*
 * Records the outermost noise samples of a thread and replays them through the same generators. An
 * open log is reached through a thread-local pointer, so recording needs no lock; only the count
 * of open logs is shared between threads. Each enter that answers true raises the thread's depth
 * and its leave lowers it again.
 */
#include "world/noise/NoiseSampleLog.h"

#include "world/noise/FastNoise.h"
#include "world/noise/FastNoiseLite.h"

std::atomic<int32_t> NoiseSampleLog::openLogs_{0};

namespace {

thread_local NoiseSampleLog* threadLog = nullptr;
thread_local int32_t samplingDepth = 0;

}  // namespace

NoiseSampleLog::NoiseSampleLog() {
    threadLog = this;
    openLogs_.fetch_add(1);
}

NoiseSampleLog::~NoiseSampleLog() {
    openLogs_.fetch_sub(1);
    threadLog = nullptr;
}

// The open count covers all threads, so a thread without a log gets here while another has one;
// false then tells the scope to skip leave.
bool NoiseSampleLog::enter(NoiseSample::Call call, const void* generator, float x, float y, float z) {
    if (threadLog == nullptr) {
        return false;
    }
    // Depth 0 marks an outermost sample. A lookup made inside it finds depth 1 and is not stored,
    // but still raises the depth to 2 so that its own leave balances.
    if (samplingDepth == 0) {
        threadLog->samples_.push_back({call, generator, x, y, z});
    }
    ++samplingDepth;
    return true;
}

void NoiseSampleLog::leave() {
    --samplingDepth;
}

float replayNoiseSamples(std::span<const NoiseSample> samples) {
    // Not recorded again, even on a thread with a log open.
    NoiseSampleLog* const open = threadLog;
    // With no log set, enter answers false and leaves the depth alone.
    threadLog = nullptr;
    float sum = 0.0f;
    for (const NoiseSample& sample : samples) {
        // Copies, so a warp cannot alter the recorded coordinates and a later replay starts from
        // the same input.
        float x = sample.x;
        float y = sample.y;
        float z = sample.z;
        // Both casts are made up front, but only the one matching the call is used.
        const auto* lite = static_cast<const FastNoiseLite*>(sample.generator);
        const auto* legacy = static_cast<const FastNoise*>(sample.generator);
        switch (sample.call) {
            case NoiseSample::Call::LITE_2D:
                sum += lite->getNoise(x, y);
                break;
            case NoiseSample::Call::LITE_3D:
                sum += lite->getNoise(x, y, z);
                break;
            case NoiseSample::Call::LITE_WARP_2D:
                lite->domainWarp(x, y);
                sum += x + y;
                break;
            case NoiseSample::Call::LITE_WARP_3D:
                lite->domainWarp(x, y, z);
                sum += x + y + z;
                break;
            case NoiseSample::Call::LEGACY_2D:
                sum += legacy->getNoise(x, y);
                break;
            case NoiseSample::Call::LEGACY_3D:
                sum += legacy->getNoise(x, y, z);
                break;
            case NoiseSample::Call::LEGACY_PERTURB_2D:
                legacy->gradientPerturb(x, y);
                sum += x + y;
                break;
            case NoiseSample::Call::LEGACY_PERTURB_3D:
                legacy->gradientPerturb(x, y, z);
                sum += x + y + z;
                break;
            case NoiseSample::Call::LEGACY_PERTURB_FRACTAL_2D:
                legacy->gradientPerturbFractal(x, y);
                sum += x + y;
                break;
            case NoiseSample::Call::LEGACY_PERTURB_FRACTAL_3D:
                legacy->gradientPerturbFractal(x, y, z);
                sum += x + y + z;
                break;
        }
    }
    threadLog = open;
    return sum;
}
