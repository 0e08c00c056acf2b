// Determinism of the noise generators across threads: the same settings give the same
// bits on every thread, with any number of threads sampling at once.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "support/NativeHost.h"
#include "world/noise/FastNoise.h"
#include "world/noise/FastNoiseLite.h"

namespace {

// Every kind of sample world generation takes, over a grid, as raw bits.
std::vector<uint32_t> sampleAll(const FastNoiseLite& lite, const FastNoise& legacy) {
    // Each of the 40 grid positions adds five values, so a result holds 200 entries in a fixed
    // order, and an unequal index leads back to the position and the kind of sample.
    std::vector<uint32_t> out;
    for (int32_t i = -20; i < 20; i++) {
        // x runs from 9375 to 10593.75 in steps of 31.25, and y, which depends on the square, from
        // -640 to -340.
        float x = static_cast<float>(i) * 31.25f + 10000.0f;
        float y = static_cast<float>(i * i) * 0.75f - 640.0f;
        out.push_back(std::bit_cast<uint32_t>(lite.getNoise(x, y)));
        out.push_back(std::bit_cast<uint32_t>(lite.getNoise(x, y, static_cast<float>(i))));
        float wx = x;
        float wy = y;
        lite.domainWarp(wx, wy);
        out.push_back(std::bit_cast<uint32_t>(wx));
        out.push_back(std::bit_cast<uint32_t>(wy));
        float px = x;
        float py = y;
        // The point is perturbed first and sampled where it lands, so a deviation in either step
        // can show in the one value stored.
        legacy.gradientPerturbFractal(px, py);
        out.push_back(std::bit_cast<uint32_t>(legacy.getNoise(px, py)));
    }
    return out;
}

struct Configured {
    FastNoiseLite lite;
    FastNoise legacy;
};

std::vector<Configured> configurations() {
    std::vector<Configured> list;
    // The six noise types are paired with fractal types 0, 1, 2, 3, 0, 1 and warp types 0, 1, 2,
    // 0, 1, 2. Fractal types 4 and 5 do not occur here.
    for (int32_t type = 0; type <= 5; type++) {
        Configured c;
        // Another seed for each entry keeps the configurations apart, so a thread that mixed up
        // two of them would be noticed.
        c.lite.setSeed(9533857 + type);
        c.lite.setNoiseType(*FastNoiseLite::noiseTypeFromInt(type));
        c.lite.setFractalType(*FastNoiseLite::fractalTypeFromInt(type % 4));
        c.lite.setDomainWarpType(*FastNoiseLite::domainWarpTypeFromInt(type % 3));
        c.lite.setDomainWarpAmp(30.0f);
        c.legacy.setSeed(1892709 + type);
        c.legacy.setNoiseType(FastNoise::NoiseType::Perlin);
        c.legacy.setFrequency(0.02f);
        c.legacy.setGradientPerturbAmp(5.0f * static_cast<float>(type + 1));
        list.push_back(c);
    }
    return list;
}

TEST(NoiseThreads, SharedGeneratorsGiveTheSameBitsOnEveryThread) {
    // Const, so the threads can call only const methods on the shared generators. The expected
    // values are taken on this thread before any other is started.
    const std::vector<Configured> configured = configurations();
    std::vector<std::vector<uint32_t>> expected;
    for (const Configured& c : configured) {
        expected.push_back(sampleAll(c.lite, c.legacy));
    }

    for (int threadCount : {1, 2, 4, 8, 16}) {
        // Sized in full before the threads start. Each thread appends only to its own element and
        // the outer vector never grows, so no lock is needed.
        std::vector<std::vector<std::vector<uint32_t>>> results(threadCount);
        // Holds every thread until the last one has arrived; otherwise the first could be finished
        // before the others begin and little would overlap.
        std::latch start(threadCount);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; t++) {
            // t is captured by value because the loop changes it; the rest is captured by
            // reference and outlives the threads, which are joined below.
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Each thread walks the configurations from its own starting point.
                for (size_t k = 0; k < configured.size(); k++) {
                    // With six configurations, thread 7 begins at (0 + 7) % 6 = 1, so neighbouring
                    // threads work on different generators at the same moment.
                    const Configured& c = configured[(k + static_cast<size_t>(t)) % configured.size()];
                    results[t].push_back(sampleAll(c.lite, c.legacy));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Read only after the joins, which make the writes of the threads visible here.
        for (int t = 0; t < threadCount; t++) {
            for (size_t k = 0; k < configured.size(); k++) {
                EXPECT_EQ(results[t][k], expected[(k + static_cast<size_t>(t)) % configured.size()])
                    << threadCount << " threads, thread " << t << ", configuration " << k;
            }
        }
    }
}

using Handle = void*;

TEST(NoiseThreads, GeneratorsThroughTheExportsAgreeAcrossThreads) {
    auto create = NativeHost::fn<Handle (*)()>("FastNoiseWrapper_createNoiseGenerator");
    auto destroy = NativeHost::fn<void (*)(Handle)>("FastNoiseWrapper_destroyNoiseGenerator");
    auto setInt = [](const char* name) { return NativeHost::fn<void (*)(Handle, int32_t)>(name); };
    auto setSeed = setInt("FastNoiseWrapper_setSeed");
    auto setNoiseType = setInt("FastNoiseWrapper_setNoiseType");
    auto setFractalType = setInt("FastNoiseWrapper_setFractalType");
    auto scaledXY = NativeHost::fn<int32_t (*)(Handle, int32_t, int32_t, int32_t)>("FastNoiseWrapper_getScaledNoiseXY");
    auto scaledXYZ =
        NativeHost::fn<int32_t (*)(Handle, int32_t, int32_t, int32_t, int32_t)>("FastNoiseWrapper_getScaledNoiseXYZ");

    // Each thread creates, configures, samples and destroys its own generators, so that the
    // handle registry is used from all threads at once.
    auto run = [&](int32_t type) {
        // Several threads run this lambda at once. It only reads the captured function pointers,
        // and the handle and the values belong to the single call.
        std::vector<int32_t> values;
        Handle handle = create();
        setSeed(handle, 4242 + type);
        setNoiseType(handle, type);
        setFractalType(handle, type % 4);
        for (int32_t i = -50; i < 50; i++) {
            // The exports return int32_t, so the results can be compared directly, without a bit
            // cast.
            values.push_back(scaledXY(handle, i * 17, i * -29, 1 << 20));
            values.push_back(scaledXYZ(handle, i * 5, i * 13, -i, 1 << 20));
        }
        // Destroying within each run makes creations and removals of different threads interleave,
        // instead of leaving one quiet phase of sampling.
        destroy(handle);
        return values;
    };
    std::vector<std::vector<int32_t>> expected;
    for (int32_t type = 0; type <= 5; type++) {
        expected.push_back(run(type));
    }

    const int threadCount = 12;
    std::vector<std::vector<std::vector<int32_t>>> results(threadCount);
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 3; round++) {
                for (int32_t type = 0; type <= 5; type++) {
                    results[t].push_back(run((type + t) % 6));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; t++) {
        // Three rounds of six types make 18 runs. The assertion is fatal because a shorter result
        // would leave runs unchecked in the loop below.
        ASSERT_EQ(results[t].size(), 18u);
        for (size_t k = 0; k < results[t].size(); k++) {
            // The index repeats the order used in the thread: run 7 of thread 3 is round 1, type
            // 1, so it used (1 + 3) % 6 = 4.
            EXPECT_EQ(results[t][k], expected[(k % 6 + static_cast<size_t>(t)) % 6]) << "thread " << t << " run " << k;
        }
    }
}

}  // namespace
