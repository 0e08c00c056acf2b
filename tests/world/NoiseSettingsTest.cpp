// Settings of the two noise generators: defaults, derived values and refused input.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "exports/FoundationExports.h"
#include "world/noise/FastNoise.h"
#include "world/noise/FastNoiseLite.h"

namespace {

// Comparing bit patterns tells 0.0 from -0.0 and allows no rounding tolerance, unlike a comparison
// of the floats.
uint32_t bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// No setter runs here, so the values come from the constructor alone, including the two transform
// types and the bounding, which are derived from other settings.
TEST(FastNoiseLite, DefaultsAreTheLibraryDefaults) {
    FastNoiseLite noise;
    EXPECT_EQ(noise.seed(), 1337);
    EXPECT_EQ(bits(noise.frequency()), 0x3c23d70au);
    EXPECT_EQ(noise.noiseType(), FastNoiseLite::NoiseType::OpenSimplex2);
    EXPECT_EQ(noise.rotationType3D(), FastNoiseLite::RotationType3D::None);
    EXPECT_EQ(noise.transformType3D(), FastNoiseLite::TransformType3D::DefaultOpenSimplex2);
    EXPECT_EQ(noise.fractalType(), FastNoiseLite::FractalType::None);
    EXPECT_EQ(noise.octaves(), 3);
    EXPECT_EQ(noise.lacunarity(), 2.0f);
    EXPECT_EQ(noise.gain(), 0.5f);
    EXPECT_EQ(noise.weightedStrength(), 0.0f);
    EXPECT_EQ(noise.pingPongStrength(), 2.0f);
    EXPECT_EQ(bits(noise.fractalBounding()), 0x3f124925u);
    EXPECT_EQ(noise.cellularDistanceFunction(), FastNoiseLite::CellularDistanceFunction::EuclideanSq);
    EXPECT_EQ(noise.cellularReturnType(), FastNoiseLite::CellularReturnType::Distance);
    EXPECT_EQ(noise.cellularJitter(), 1.0f);
    EXPECT_EQ(noise.domainWarpType(), FastNoiseLite::DomainWarpType::OpenSimplex2);
    EXPECT_EQ(noise.warpTransformType3D(), FastNoiseLite::TransformType3D::DefaultOpenSimplex2);
    EXPECT_EQ(noise.domainWarpAmp(), 1.0f);
}

// The bounding is 1 divided by the sum of the octave amplitudes, each being the previous one times
// the gain. Three octaves at 0.5 give 1 + 0.5 + 0.25 = 1.75; five at 0.6 give 1 + 0.6 + 0.36 +
// 0.216 + 0.1296 = 2.3056, hence 0.4337.
TEST(FastNoiseLite, FractalBoundingFollowsOctavesAndAbsoluteGain) {
    struct Case {
        int32_t octaves;
        float gain;
        uint32_t boundingBits;
    };
    const Case cases[] = {
        {3, 0.5f, 0x3f124925u},   // 1 / 1.75
        {5, 0.6f, 0x3ede1168u},   // 0.433726549
        {1, 0.5f, 0x3f800000u},   // a single octave is not scaled
        {0, 0.5f, 0x3f800000u},
        {3, -0.5f, 0x3f124925u},  // the gain counts by its magnitude
    };
    for (const Case& c : cases) {
        FastNoiseLite noise;
        // The gain is set while the octaves are still at their default 3, so the value checked
        // below is right only if the octave setter calculates it again with the stored gain.
        noise.setFractalGain(c.gain);
        noise.setFractalOctaves(c.octaves);
        EXPECT_EQ(bits(noise.fractalBounding()), c.boundingBits) << c.octaves << " " << c.gain;
    }
}

TEST(FastNoiseLite, TransformTypesFollowNoiseWarpAndRotation) {
    using T = FastNoiseLite::TransformType3D;
    // One generator goes through all the steps up to the 2-D check, so each expectation depends on
    // the setters called before it.
    FastNoiseLite noise;
    noise.setNoiseType(FastNoiseLite::NoiseType::Perlin);
    EXPECT_EQ(noise.transformType3D(), T::None);
    noise.setNoiseType(FastNoiseLite::NoiseType::OpenSimplex2S);
    EXPECT_EQ(noise.transformType3D(), T::DefaultOpenSimplex2);
    noise.setDomainWarpType(FastNoiseLite::DomainWarpType::BasicGrid);
    EXPECT_EQ(noise.warpTransformType3D(), T::None);
    noise.setDomainWarpType(FastNoiseLite::DomainWarpType::OpenSimplex2Reduced);
    EXPECT_EQ(noise.warpTransformType3D(), T::DefaultOpenSimplex2);

    // A rotation type overrides both, whatever the noise and warp types.
    noise.setRotationType3D(FastNoiseLite::RotationType3D::ImproveXZPlanes);
    EXPECT_EQ(noise.transformType3D(), T::ImproveXZPlanes);
    EXPECT_EQ(noise.warpTransformType3D(), T::ImproveXZPlanes);
    noise.setNoiseType(FastNoiseLite::NoiseType::Value);
    EXPECT_EQ(noise.transformType3D(), T::ImproveXZPlanes);
    // Without a rotation the transforms are derived again from the current types: Value, set while
    // the rotation was active, needs none, and the warp type is still OpenSimplex2Reduced.
    noise.setRotationType3D(FastNoiseLite::RotationType3D::None);
    EXPECT_EQ(noise.transformType3D(), T::None);
    EXPECT_EQ(noise.warpTransformType3D(), T::DefaultOpenSimplex2);

    // The rotation changes 3-D samples only.
    FastNoiseLite plain;
    FastNoiseLite rotated;
    rotated.setRotationType3D(FastNoiseLite::RotationType3D::ImproveXYPlanes);
    EXPECT_EQ(bits(rotated.getNoise(12.5f, -3.0f)), bits(plain.getNoise(12.5f, -3.0f)));
    EXPECT_NE(bits(rotated.getNoise(12.5f, -3.0f, 40.0f)), bits(plain.getNoise(12.5f, -3.0f, 40.0f)));
}

// Each conversion gives an optional that is empty for a number outside its enumeration. The tests
// take the highest valid number and the one after it, which pins both the numbering and the count
// of values.
TEST(FastNoiseLite, EnumerationsFromIntegersRefuseOutOfRange) {
    EXPECT_EQ(FastNoiseLite::noiseTypeFromInt(5), FastNoiseLite::NoiseType::Value);
    EXPECT_FALSE(FastNoiseLite::noiseTypeFromInt(6));
    EXPECT_FALSE(FastNoiseLite::noiseTypeFromInt(-1));
    EXPECT_EQ(FastNoiseLite::rotationType3DFromInt(2), FastNoiseLite::RotationType3D::ImproveXZPlanes);
    EXPECT_FALSE(FastNoiseLite::rotationType3DFromInt(3));
    EXPECT_EQ(FastNoiseLite::fractalTypeFromInt(5), FastNoiseLite::FractalType::DomainWarpIndependent);
    EXPECT_FALSE(FastNoiseLite::fractalTypeFromInt(6));
    EXPECT_EQ(FastNoiseLite::cellularDistanceFunctionFromInt(3), FastNoiseLite::CellularDistanceFunction::Hybrid);
    EXPECT_FALSE(FastNoiseLite::cellularDistanceFunctionFromInt(4));
    EXPECT_EQ(FastNoiseLite::cellularReturnTypeFromInt(6), FastNoiseLite::CellularReturnType::Distance2Div);
    EXPECT_FALSE(FastNoiseLite::cellularReturnTypeFromInt(7));
    EXPECT_EQ(FastNoiseLite::domainWarpTypeFromInt(2), FastNoiseLite::DomainWarpType::BasicGrid);
    EXPECT_FALSE(FastNoiseLite::domainWarpTypeFromInt(3));
    // The most negative integer must be refused like -1, so the lower bound has to be checked as
    // well as the upper one.
    EXPECT_FALSE(FastNoiseLite::domainWarpTypeFromInt(INT32_MIN));
}

TEST(FastNoiseLite, DomainWarp3DMovesThePointByAtMostTheAmplitudeScale) {
    // No reference samples exist for 3-D warp; check that each warp type moves the point,
    // stays bounded and is reproducible.
    for (int32_t type = 0; type <= 2; type++) {
        // None takes a single warp step; the other two are the fractal modes that apply to
        // warping.
        for (auto fractal : {FastNoiseLite::FractalType::None, FastNoiseLite::FractalType::DomainWarpProgressive,
                             FastNoiseLite::FractalType::DomainWarpIndependent}) {
            FastNoiseLite noise;
            noise.setDomainWarpType(*FastNoiseLite::domainWarpTypeFromInt(type));
            noise.setFractalType(fractal);
            noise.setDomainWarpAmp(30.0f);
            float moved = 0;
            for (int i = 0; i < 50; i++) {
                // The 50 points spread over x from -300 to 371.3, y from 0 down to -259.7 and z
                // from 0 to 2160.9, so they fall into many different lattice cells.
                float x = static_cast<float>(i) * 13.7f - 300.0f;
                float y = static_cast<float>(i) * -5.3f;
                float z = static_cast<float>(i * i) * 0.9f;
                // domainWarp overwrites its arguments, so the starting point is kept in x, y and z
                // for the repeat call and for the distance.
                float wx = x, wy = y, wz = z;
                noise.domainWarp(wx, wy, wz);
                float again[3] = {x, y, z};
                noise.domainWarp(again[0], again[1], again[2]);
                EXPECT_EQ(bits(again[0]), bits(wx));
                EXPECT_EQ(bits(again[1]), bits(wy));
                EXPECT_EQ(bits(again[2]), bits(wz));
                float distance = std::sqrt((wx - x) * (wx - x) + (wy - y) * (wy - y) + (wz - z) * (wz - z));
                // With an amplitude of 30 the bound is 90 units, a loose limit that still catches
                // a warp that runs away; it is strict, so a NaN distance fails too.
                EXPECT_LT(distance, 3 * 30.0f) << type;
                moved += distance;
            }
            // Over 50 points this asks for an average shift of more than one unit. A warp that
            // left its points alone would add up to 0 and pass the other two checks.
            EXPECT_GT(moved, 50.0f) << type;
        }
    }
}

// The defaults of this generator are not those of FastNoiseLite: it starts with fractal FBM
// switched on, a plain Euclidean distance and the cell value as cellular result. Neither list can
// stand in for the other.
TEST(FastNoise, DefaultsAreTheLibraryDefaults) {
    FastNoise noise;
    EXPECT_EQ(noise.seed(), 1337);
    EXPECT_EQ(bits(noise.frequency()), 0x3c23d70au);
    EXPECT_EQ(noise.interp(), FastNoise::Interp::Quintic);
    EXPECT_EQ(noise.noiseType(), FastNoise::NoiseType::Simplex);
    EXPECT_EQ(noise.octaves(), 3);
    EXPECT_EQ(noise.lacunarity(), 2.0f);
    EXPECT_EQ(noise.gain(), 0.5f);
    EXPECT_EQ(noise.fractalType(), FastNoise::FractalType::FBM);
    EXPECT_EQ(bits(noise.fractalBounding()), 0x3f124925u);
    EXPECT_EQ(noise.cellularDistanceFunction(), FastNoise::CellularDistanceFunction::Euclidean);
    EXPECT_EQ(noise.cellularReturnType(), FastNoise::CellularReturnType::CellValue);
    EXPECT_EQ(noise.cellularDistanceIndex0(), 0);
    EXPECT_EQ(noise.cellularDistanceIndex1(), 1);
    EXPECT_EQ(bits(noise.cellularJitter()), 0x3ee66666u);
    EXPECT_EQ(noise.gradientPerturbAmp(), 1.0f);
}

TEST(FastNoise, FractalBoundingKeepsTheGainSign) {
    FastNoise noise;
    noise.setFractalGain(-0.5f);
    // The signed sum is 1 - 0.5 + 0.25 = 0.75. FastNoiseLite takes the magnitude and gets 1.75
    // from the same settings, so the two calculations must not be shared.
    EXPECT_EQ(noise.fractalBounding(), 1 / 0.75f);
    noise.setFractalGain(0.6f);
    noise.setFractalOctaves(5);
    EXPECT_EQ(bits(noise.fractalBounding()), 0x3ede1168u);
}

TEST(FastNoise, DistanceIndicesAreOrderedAndClamped) {
    struct Case {
        int32_t index0, index1, expected0, expected1;
    };
    // The pair ends up in ascending order and inside 0..3. {3, 1} is swapped to 1, 3; {2, -1}
    // becomes -1, 2 and then 0, 2; {7, 7} shows that both may end on the same index.
    const Case cases[] = {{0, 1, 0, 1}, {3, 1, 1, 3}, {-5, 9, 0, 3}, {7, 7, 3, 3}, {2, -1, 0, 2}};
    for (const Case& c : cases) {
        FastNoise noise;
        noise.setCellularDistance2Indices(c.index0, c.index1);
        EXPECT_EQ(noise.cellularDistanceIndex0(), c.expected0) << c.index0 << " " << c.index1;
        EXPECT_EQ(noise.cellularDistanceIndex1(), c.expected1) << c.index0 << " " << c.index1;
    }
}

TEST(FastNoise, SeedRebuildsThePermutation) {
    FastNoise noise(1337);
    FastNoise other(99);
    // The generator was built with 1337, so its table matches the other one only if the setter
    // fills it anew; storing the number alone would leave the old entries in place.
    noise.setSeed(99);
    for (int32_t i = 0; i < 512; i++) {
        ASSERT_EQ(noise.permutation(i), other.permutation(i)) << i;
    }
}

TEST(FastNoise, NoiseLookupWithoutLookupGivesZeroAndCyclesAreRefused) {
    // Static because a lambda passed as a plain function pointer cannot capture, yet it can use a
    // static local. The reset on the next line matters when the test is repeated in one process.
    static int errorLines = 0;
    errorLines = 0;
    // The comparison adds 1 for a message of level 2 and 0 for all others.
    registerNativeDebugCallback([](const char*, int32_t level) { errorLines += level == 2; });
    FastNoise cellular;
    cellular.setNoiseType(FastNoise::NoiseType::Cellular);
    cellular.setCellularReturnType(FastNoise::CellularReturnType::NoiseLookup);
    EXPECT_EQ(cellular.getNoise(10.0f, 20.0f), 0.0f);
    EXPECT_EQ(cellular.getNoise(10.0f, 20.0f, 30.0f), 0.0f);

    // The copy carries over the cellular type and the NoiseLookup return type, so second needs
    // nothing but its lookup.
    FastNoise second = cellular;
    // Allowed, since cellular has no lookup of its own and the chain ends there. The two calls
    // after it would make it endless, once through second and once directly, so two error lines
    // are expected.
    second.setCellularNoiseLookup(&cellular);
    cellular.setCellularNoiseLookup(&second);  // would close the loop: refused
    cellular.setCellularNoiseLookup(&cellular);
    registerNativeDebugCallback(nullptr);
    EXPECT_EQ(errorLines, 2);
    // The refused calls must leave the lookup unset, not half set; the result is therefore still
    // the 0 seen before them.
    EXPECT_EQ(cellular.getNoise(10.0f, 20.0f), 0.0f);
    // second looks up cellular, which still has no lookup.
    EXPECT_EQ(second.getNoise(10.0f, 20.0f), 0.0f);
}

}  // namespace
