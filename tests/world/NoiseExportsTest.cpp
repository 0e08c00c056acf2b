// The noise generator exports as the host uses them: through the loaded library.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/NativeHost.h"
#include "tests/world/NoiseReference.h"
#include "world/noise/FastNoiseLite.h"

namespace {

using Handle = void*;
using CreateFn = Handle (*)();
using DestroyFn = void (*)(Handle);
using ScaledXYFn = int32_t (*)(Handle, int32_t, int32_t, int32_t);
using ScaledXYZFn = int32_t (*)(Handle, int32_t, int32_t, int32_t, int32_t);
using SetIntFn = void (*)(Handle, int32_t);
using SetFloatFn = void (*)(Handle, float);

// Each helper looks an export up by name and calls it through the function type given to the
// lookup, so that type has to match the export's real signature. The tests never see the generator
// object itself, just the opaque handle that create() returned.
class FastNoiseWrapper : public testing::Test {
protected:
    // The callback is registered first and the log emptied afterwards, so a line logged by the
    // registration itself cannot reach a test. Tests that end by expecting an empty log rely on
    // this.
    void SetUp() override {
        NativeHost::fn<native::RegisterDebugFn>("registerNativeDebugCallback")(NativeHost::onDebugLine);
        NativeHost::clearLog();
    }

    static Handle create() { return NativeHost::fn<CreateFn>("FastNoiseWrapper_createNoiseGenerator")(); }
    static void destroy(Handle handle) { NativeHost::fn<DestroyFn>("FastNoiseWrapper_destroyNoiseGenerator")(handle); }
    static int32_t scaledXY(Handle handle, int32_t x, int32_t y, int32_t scale) {
        return NativeHost::fn<ScaledXYFn>("FastNoiseWrapper_getScaledNoiseXY")(handle, x, y, scale);
    }
    static int32_t scaledXYZ(Handle handle, int32_t x, int32_t y, int32_t z, int32_t scale) {
        return NativeHost::fn<ScaledXYZFn>("FastNoiseWrapper_getScaledNoiseXYZ")(handle, x, y, z, scale);
    }
    // One helper serves all the integer setters: seeds, octave counts and enum choices all cross
    // the boundary as int32_t.
    static void setInt(const char* name, Handle handle, int32_t value) {
        NativeHost::fn<SetIntFn>(name)(handle, value);
    }
    static void setFloat(const char* name, Handle handle, float value) {
        NativeHost::fn<SetFloatFn>(name)(handle, value);
    }

    // Samples over a small grid of 2-D and 3-D points, scaled up so that any change of the
    // noise shows in the integers.
    static std::vector<int32_t> fingerprint(Handle handle) {
        std::vector<int32_t> values;
        // Seven steps with two samples each give 14 values. At i = -3 the points are (-111, 38)
        // and (-69, 10, -123), so negative and positive coordinates are both covered.
        for (int32_t i = -3; i <= 3; i++) {
            // With a scale of 1048576, a noise change of about one millionth already moves the
            // integer by one. The points, their order and the scale must stay the same as in the
            // overload below, or comparisons between the two fail.
            values.push_back(scaledXY(handle, i * 37, i * -11 + 5, 1 << 20));
            values.push_back(scaledXYZ(handle, i * 23, 7 - i, i * 41, 1 << 20));
        }
        return values;
    }
    // Samples the same points directly on the C++ class and repeats the float multiplication and
    // truncating cast, so that the result can be compared with the handle's vector by equality.
    // The plain cast is defined just while the product fits an int32_t, so settings used here must
    // keep the noise magnitude below 2048.
    static std::vector<int32_t> fingerprint(const FastNoiseLite& noise) {
        std::vector<int32_t> values;
        for (int32_t i = -3; i <= 3; i++) {
            values.push_back(static_cast<int32_t>(
                static_cast<float>(1 << 20) * noise.getNoise(static_cast<float>(i * 37), static_cast<float>(i * -11 + 5))));
            values.push_back(static_cast<int32_t>(static_cast<float>(1 << 20) *
                                                  noise.getNoise(static_cast<float>(i * 23), static_cast<float>(7 - i),
                                                                 static_cast<float>(i * 41))));
        }
        return values;
    }
};

TEST_F(FastNoiseWrapper, ScaledNoiseMatchesGoldenSamples) {
    // Seed 1337 rows come from an untouched generator, so they also check the defaults.
    Handle defaults = create();
    Handle reseeded = create();
    setInt("FastNoiseWrapper_setSeed", reseeded, 9533857);

    // Two handles are enough for both files because the rows differ in nothing but seed, position
    // and scale; the assertions on the setting columns below hold them to that.
    for (bool threeD : {false, true}) {
        const std::string file = threeD ? "fnl_scaled_int_3d.tsv" : "fnl_scaled_int_2d.tsv";
        ReferenceTable table(file);
        // The fixed row counts make a missing or shortened file fail instead of passing with fewer
        // comparisons.
        ASSERT_EQ(table.size(), threeD ? 200u : 240u) << file;
        size_t mismatches = 0;
        for (size_t row = 0; row < table.size(); row++) {
            int32_t seed = table.integer(row, "seed");
            ASSERT_TRUE(seed == 1337 || seed == 9533857);
            // These columns are checked, not applied. A row recorded with other settings would
            // otherwise be compared with a generator that was never given them.
            ASSERT_EQ(table.real(row, "frequency"), 0.01f);
            ASSERT_EQ(table.integer(row, "noise_type"), 0);
            ASSERT_EQ(table.integer(row, "fractal_type"), 0);
            Handle handle = seed == 1337 ? defaults : reseeded;
            int32_t x = table.integer(row, "x");
            int32_t y = table.integer(row, "y");
            int32_t scale = table.integer(row, "scale");
            // The z column is read just for the 3-D file.
            int32_t result = threeD ? scaledXYZ(handle, x, y, table.integer(row, "z"), scale)
                                    : scaledXY(handle, x, y, scale);
            int32_t expected = table.integer(row, "result");
            if (result != expected) {
                ++mismatches;
                // The index counts from 0, while the report counts file lines from 1 with a
                // heading line in front, so row 0 is reported as row 2.
                ADD_FAILURE() << file << " row " << row + 2 << ": " << result << " instead of " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
    destroy(defaults);
    destroy(reseeded);
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

TEST_F(FastNoiseWrapper, FreshGeneratorsAgreeAndSeedRoundTrips) {
    Handle first = create();
    Handle second = create();
    std::vector<int32_t> initial = fingerprint(first);
    // Sampling the same handle twice shows that reading noise does not change the generator's
    // state.
    EXPECT_EQ(fingerprint(first), initial);
    EXPECT_EQ(fingerprint(second), initial);

    setInt("FastNoiseWrapper_setSeed", first, 42);
    EXPECT_NE(fingerprint(first), initial);
    // 1337 is the default seed, so setting it again must bring back the first samples exactly.
    // That also shows that the change to 42 left nothing else behind.
    setInt("FastNoiseWrapper_setSeed", first, 1337);
    EXPECT_EQ(fingerprint(first), initial);

    destroy(first);
    destroy(second);
}

TEST_F(FastNoiseWrapper, ScaleZeroGivesZeroAndTruncationIsTowardZero) {
    Handle handle = create();
    bool sawNegative = false;
    // 58 positions from -200 to 199, enough to meet noise of both signs.
    for (int32_t x = -200; x <= 200; x += 7) {
        EXPECT_EQ(scaledXY(handle, x, 3 * x, 0), 0);
        EXPECT_EQ(scaledXYZ(handle, x, 1, -x, 0), 0);
        // noise * 10 truncated, against the same noise scaled by 1000 then divided.
        int32_t fine = scaledXY(handle, x, 3 * x, 1000);
        int32_t coarse = scaledXY(handle, x, 3 * x, 10);
        // C++ integer division drops the fraction toward zero, so the two agree when the export
        // truncates the same way. Noise of -0.456 gives fine -456 and coarse -4, and -456 / 100 is
        // -4; an export rounding down would give coarse -5.
        EXPECT_EQ(coarse, fine / 100) << x;
        // Truncating and rounding down differ for negative values alone. Below -100 the quotient
        // is also at least one whole unit away from zero, so the comparison is not merely 0
        // against 0.
        sawNegative = sawNegative || fine < -100;
    }
    EXPECT_TRUE(sawNegative);
    destroy(handle);
}

TEST_F(FastNoiseWrapper, ExtremeSettingsStayDefined) {
    Handle handle = create();
    // A scale beyond what noise times it can hold saturates instead of wrapping.
    setInt("FastNoiseWrapper_setNoiseType", handle, 2);
    setInt("FastNoiseWrapper_setCellularReturnType", handle, 2);
    setFloat("FastNoiseWrapper_setCellularJitter", handle, 1000.0f);
    EXPECT_EQ(scaledXY(handle, 5, 5, std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(scaledXY(handle, 5, 5, std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());

    // Positions far beyond the int32 lattice and NaN frequencies run through the wrapping
    // paths of every noise type (the undefined-behaviour sanitizer watches them).
    for (int32_t type = 0; type <= 5; type++) {
        setInt("FastNoiseWrapper_setNoiseType", handle, type);
        // 2147483647 times 1e30 is about 2.1e39, above the largest finite float of about 3.4e38,
        // so scaled x and y become infinite, while z at 12345 stays finite but huge.
        setFloat("FastNoiseWrapper_setFrequency", handle, 1e30f);
        // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int
        // literal. The results are ignored here: what counts is that the calls finish without
        // undefined behaviour.
        scaledXY(handle, 2147483647, -2147483647 - 1, 100);
        scaledXYZ(handle, 2147483647, -2147483647 - 1, 12345, 100);
        setFloat("FastNoiseWrapper_setFrequency", handle, std::nanf(""));
        scaledXY(handle, 1, 2, 100);
        scaledXYZ(handle, 1, 2, 3, 100);
    }
    // A NaN noise value becomes 0.
    setInt("FastNoiseWrapper_setNoiseType", handle, 0);
    // The frequency is still NaN from the last pass of the loop, which is what makes the noise
    // NaN. Resetting the frequency before this check would take away its point.
    EXPECT_EQ(scaledXY(handle, 1, 2, 100), 0);
    // Ping-pong folding with a strength near the float limit is tried at an ordinary frequency, so
    // the extreme values come from the strength and not from the position.
    setInt("FastNoiseWrapper_setFractalType", handle, 3);
    setFloat("FastNoiseWrapper_setPingPongStrength", handle, 1e38f);
    setFloat("FastNoiseWrapper_setFrequency", handle, 0.01f);
    scaledXY(handle, 10, 20, 100);
    destroy(handle);
    // Extreme floats are accepted settings: none of the calls above may log a refusal.
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

// Each setter export against the generator's own setter with the same value.
struct SetterCase {
    const char* exportName;
    // Chooses between setFloat and setInt, and so the function type the export is called with.
    bool isFloat;
    // Held as a float for integer exports too, and cast back before the call. The small integers
    // used here, such as 77, are exact in a float.
    float value;
    std::function<void(FastNoiseLite&)> prepare;  // the settings that make the setter matter
    // Has to use the same number as value, or the enum constant that stands for it, since the two
    // are written out separately.
    std::function<void(FastNoiseLite&)> apply;
};

TEST_F(FastNoiseWrapper, EverySetterActsLikeTheGeneratorSetter) {
    // Octaves, lacunarity, gain and weighted strength have no influence until several octaves are
    // summed, so their cases start from FBm.
    auto fbm = [](FastNoiseLite& n) { n.setFractalType(FastNoiseLite::FractalType::FBm); };
    auto cellular = [](FastNoiseLite& n) { n.setNoiseType(FastNoiseLite::NoiseType::Cellular); };
    // A null prepare means that the setter already shows on a default generator. Each value must
    // differ from the default, or the check for an effect fails. The enum rows also pin the
    // numbers the host passes, for example 3 for Perlin and 4 for Distance2Sub.
    const std::vector<SetterCase> cases = {
        {"FastNoiseWrapper_setSeed", false, 77, nullptr, [](FastNoiseLite& n) { n.setSeed(77); }},
        {"FastNoiseWrapper_setNoiseType", false, 3, nullptr,
         [](FastNoiseLite& n) { n.setNoiseType(FastNoiseLite::NoiseType::Perlin); }},
        {"FastNoiseWrapper_setNoiseType", false, 1, nullptr,
         [](FastNoiseLite& n) { n.setNoiseType(FastNoiseLite::NoiseType::OpenSimplex2S); }},
        {"FastNoiseWrapper_setFractalType", false, 2, nullptr,
         [](FastNoiseLite& n) { n.setFractalType(FastNoiseLite::FractalType::Ridged); }},
        {"FastNoiseWrapper_setFrequency", true, 0.037f, nullptr, [](FastNoiseLite& n) { n.setFrequency(0.037f); }},
        {"FastNoiseWrapper_setOctaves", false, 5, fbm, [](FastNoiseLite& n) { n.setFractalOctaves(5); }},
        {"FastNoiseWrapper_setLacunarity", true, 1.7f, fbm, [](FastNoiseLite& n) { n.setFractalLacunarity(1.7f); }},
        {"FastNoiseWrapper_setWeightedStrength", true, 0.6f, fbm,
         [](FastNoiseLite& n) { n.setFractalWeightedStrength(0.6f); }},
        {"FastNoiseWrapper_setFractalGain", true, 0.3f, fbm, [](FastNoiseLite& n) { n.setFractalGain(0.3f); }},
        {"FastNoiseWrapper_setPingPongStrength", true, 1.3f,
         [](FastNoiseLite& n) { n.setFractalType(FastNoiseLite::FractalType::PingPong); },
         [](FastNoiseLite& n) { n.setFractalPingPongStrength(1.3f); }},
        {"FastNoiseWrapper_setCellularDistanceFunction", false, 2, cellular,
         [](FastNoiseLite& n) {
             n.setCellularDistanceFunction(FastNoiseLite::CellularDistanceFunction::Manhattan);
         }},
        {"FastNoiseWrapper_setCellularReturnType", false, 4, cellular,
         [](FastNoiseLite& n) { n.setCellularReturnType(FastNoiseLite::CellularReturnType::Distance2Sub); }},
        {"FastNoiseWrapper_setCellularJitter", true, 0.35f, cellular,
         [](FastNoiseLite& n) { n.setCellularJitter(0.35f); }},
    };

    for (const SetterCase& setter : cases) {
        // A new pair for each case keeps one case's settings out of the next.
        FastNoiseLite reference;
        Handle handle = create();
        if (setter.prepare) {
            setter.prepare(reference);
            // The same preparation through the exports.
            if (reference.fractalType() != FastNoiseLite::FractalType::None) {
                // The fractal type and noise type are read back from the reference and sent
                // through the exports. A prepare function that changes anything else needs a
                // matching step here, or the baseline comparison fails.
                setInt("FastNoiseWrapper_setFractalType", handle, static_cast<int32_t>(reference.fractalType()));
            }
            if (reference.noiseType() != FastNoiseLite::NoiseType::OpenSimplex2) {
                setInt("FastNoiseWrapper_setNoiseType", handle, static_cast<int32_t>(reference.noiseType()));
            }
        }
        std::vector<int32_t> before = fingerprint(reference);
        // Both sides must agree before the setter runs; otherwise a later difference could not be
        // blamed on that setter.
        ASSERT_EQ(fingerprint(handle), before) << setter.exportName;

        setter.apply(reference);
        if (setter.isFloat) {
            setFloat(setter.exportName, handle, setter.value);
        } else {
            setInt(setter.exportName, handle, static_cast<int32_t>(setter.value));
        }
        std::vector<int32_t> after = fingerprint(reference);
        // Without this check, an export that ignored its value would still pass whenever the value
        // made no difference to the samples.
        EXPECT_NE(after, before) << setter.exportName << " had no effect in this fixture";
        EXPECT_EQ(fingerprint(handle), after) << setter.exportName;
        destroy(handle);
    }
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

TEST_F(FastNoiseWrapper, OutOfRangeValuesAreRefusedWithAnErrorLog) {
    struct Refusal {
        const char* exportName;
        int32_t value;
        std::string message;
    };
    // Most values lie right next to the accepted range, such as -1 and 6 around noise types 0 to
    // 5, or 33 above 32 octaves. The smallest int32_t adds a far case and checks how it is
    // printed.
    const std::vector<Refusal> refusals = {
        {"FastNoiseWrapper_setNoiseType", -1, "FastNoiseWrapper_setNoiseType: invalid noise type -1"},
        {"FastNoiseWrapper_setNoiseType", 6, "FastNoiseWrapper_setNoiseType: invalid noise type 6"},
        {"FastNoiseWrapper_setFractalType", -1, "FastNoiseWrapper_setFractalType: invalid fractal type -1"},
        {"FastNoiseWrapper_setFractalType", 6, "FastNoiseWrapper_setFractalType: invalid fractal type 6"},
        {"FastNoiseWrapper_setCellularDistanceFunction", 4,
         "FastNoiseWrapper_setCellularDistanceFunction: invalid distance function 4"},
        {"FastNoiseWrapper_setCellularDistanceFunction", std::numeric_limits<int32_t>::min(),
         "FastNoiseWrapper_setCellularDistanceFunction: invalid distance function -2147483648"},
        {"FastNoiseWrapper_setCellularReturnType", 7, "FastNoiseWrapper_setCellularReturnType: invalid return type 7"},
        {"FastNoiseWrapper_setCellularReturnType", -1,
         "FastNoiseWrapper_setCellularReturnType: invalid return type -1"},
        {"FastNoiseWrapper_setOctaves", 33, "FastNoiseWrapper_setOctaves: octave count 33 above 32"},
    };

    Handle handle = create();
    // Cellular FBm, so that every refused setting would have changed the samples.
    setInt("FastNoiseWrapper_setNoiseType", handle, 2);
    setInt("FastNoiseWrapper_setFractalType", handle, 1);
    std::vector<int32_t> before = fingerprint(handle);
    for (const Refusal& refusal : refusals) {
        // Emptying the log for each entry ties the count of exactly one message to this call.
        NativeHost::clearLog();
        setInt(refusal.exportName, handle, refusal.value);
        EXPECT_EQ(NativeHost::countMessage(refusal.message, 2), 1u) << refusal.message;
        // A refused call must leave the previous setting in place. All entries share one handle
        // and one baseline, so damage done by one refusal would also show in the entries after it.
        EXPECT_EQ(fingerprint(handle), before) << refusal.exportName;
    }
    // The highest accepted values still pass.
    NativeHost::clearLog();
    // Acceptance is judged here by the silent log alone; no samples are taken with these settings.
    setInt("FastNoiseWrapper_setNoiseType", handle, 5);
    setInt("FastNoiseWrapper_setFractalType", handle, 5);
    setInt("FastNoiseWrapper_setCellularDistanceFunction", handle, 3);
    setInt("FastNoiseWrapper_setCellularReturnType", handle, 6);
    setInt("FastNoiseWrapper_setOctaves", handle, 32);
    EXPECT_TRUE(NativeHost::takeLog().empty());
    destroy(handle);
}

TEST_F(FastNoiseWrapper, UnknownHandlesAreRefused) {
    Handle destroyed = create();
    destroy(destroyed);
    int32_t local = 0;
    // Three kinds of unknown handle: null, one that was valid until destroyed, and an address
    // never handed out. No generator is created after the destroy, since a new one could get the
    // same address and make the stale handle valid again.
    for (Handle handle : {Handle{nullptr}, destroyed, Handle{&local}}) {
        NativeHost::clearLog();
        EXPECT_EQ(scaledXY(handle, 1, 2, 100), 0);
        EXPECT_EQ(scaledXYZ(handle, 1, 2, 3, 100), 0);
        setInt("FastNoiseWrapper_setSeed", handle, 5);
        setFloat("FastNoiseWrapper_setFrequency", handle, 0.5f);
        // For the stale handle this is a second destroy, and for the local variable it names
        // memory that was never allocated on the heap, so the export must refuse before freeing
        // anything.
        destroy(handle);
        // Each message starts with its export's name, so the five refused calls are counted
        // separately and each must log once.
        EXPECT_EQ(NativeHost::countMessage("FastNoiseWrapper_getScaledNoiseXY: unknown noise generator", 2), 1u);
        EXPECT_EQ(NativeHost::countMessage("FastNoiseWrapper_getScaledNoiseXYZ: unknown noise generator", 2), 1u);
        EXPECT_EQ(NativeHost::countMessage("FastNoiseWrapper_setSeed: unknown noise generator", 2), 1u);
        EXPECT_EQ(NativeHost::countMessage("FastNoiseWrapper_setFrequency: unknown noise generator", 2), 1u);
        EXPECT_EQ(NativeHost::countMessage("FastNoiseWrapper_destroyNoiseGenerator: unknown noise generator", 2),
                  1u);
    }
    // A setter that wrote through the handle without looking it up could have changed this
    // variable.
    EXPECT_EQ(local, 0);
}

TEST_F(FastNoiseWrapper, CreateDestroyCycles) {
    // Under the address sanitizer, a leak or a double free here fails the run.
    std::vector<Handle> handles;
    // Each round keeps 200 generators alive together before freeing them, and later rounds can be
    // given memory that earlier ones released.
    for (int cycle = 0; cycle < 3; cycle++) {
        for (int i = 0; i < 200; i++) {
            handles.push_back(create());
            setInt("FastNoiseWrapper_setSeed", handles.back(), i);
        }
        for (Handle handle : handles) {
            destroy(handle);
        }
        handles.clear();
    }
    // A silent log means that all 600 handles were still known when they were seeded and
    // destroyed.
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

}  // namespace
