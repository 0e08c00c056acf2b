// Our two noise generators against the golden samples of the published libraries: every
// file, every row, the same 32-bit float.
#include <gtest/gtest.h>

#include "tests/world/NoiseReference.h"
#include "world/noise/FastNoise.h"
#include "world/noise/FastNoiseLite.h"

namespace {

// Turns the zero-based index into the line number in the file, counting from 1 with the heading
// line included: row 0 is named row 2.
std::string rowName(const std::string& file, size_t row) {
    return file + " row " + std::to_string(row + 2);
}

// Builds a generator from whichever setting columns the file has; a missing column leaves that
// setting at its default, so files with different columns share this function. Seed and frequency
// are read without asking and must be present. The results of the FromInt converters are
// dereferenced directly, so enum columns must hold integers the converters accept.
FastNoiseLite liteFromRow(const ReferenceTable& table, size_t row) {
    FastNoiseLite noise;
    noise.setSeed(table.integer(row, "seed"));
    noise.setFrequency(table.real(row, "frequency"));
    if (table.has("noise_type")) {
        noise.setNoiseType(*FastNoiseLite::noiseTypeFromInt(table.integer(row, "noise_type")));
    }
    if (table.has("rotation_type_3d")) {
        noise.setRotationType3D(*FastNoiseLite::rotationType3DFromInt(table.integer(row, "rotation_type_3d")));
    }
    if (table.has("fractal_type")) {
        noise.setFractalType(*FastNoiseLite::fractalTypeFromInt(table.integer(row, "fractal_type")));
    }
    if (table.has("octaves")) {
        noise.setFractalOctaves(table.integer(row, "octaves"));
    }
    if (table.has("lacunarity")) {
        noise.setFractalLacunarity(table.real(row, "lacunarity"));
    }
    if (table.has("gain")) {
        noise.setFractalGain(table.real(row, "gain"));
    }
    if (table.has("weighted_strength")) {
        noise.setFractalWeightedStrength(table.real(row, "weighted_strength"));
    }
    if (table.has("ping_pong_strength")) {
        noise.setFractalPingPongStrength(table.real(row, "ping_pong_strength"));
    }
    if (table.has("distance_function")) {
        noise.setCellularDistanceFunction(
            *FastNoiseLite::cellularDistanceFunctionFromInt(table.integer(row, "distance_function")));
    }
    if (table.has("return_type")) {
        noise.setCellularReturnType(*FastNoiseLite::cellularReturnTypeFromInt(table.integer(row, "return_type")));
    }
    if (table.has("jitter")) {
        noise.setCellularJitter(table.real(row, "jitter"));
    }
    // The warp columns matter to domainWarp and not to getNoise, so the plain noise files can do
    // without them.
    if (table.has("domain_warp_type")) {
        noise.setDomainWarpType(*FastNoiseLite::domainWarpTypeFromInt(table.integer(row, "domain_warp_type")));
    }
    if (table.has("domain_warp_amp")) {
        noise.setDomainWarpAmp(table.real(row, "domain_warp_amp"));
    }
    return noise;
}

// Works like liteFromRow for the older generator, with the seed passed to the constructor. Seed
// and frequency are again required, and the other columns are optional.
FastNoise legacyFromRow(const ReferenceTable& table, size_t row) {
    FastNoise noise(table.integer(row, "seed"));
    noise.setFrequency(table.real(row, "frequency"));
    if (table.has("noise_type")) {
        noise.setNoiseType(*FastNoise::noiseTypeFromInt(table.integer(row, "noise_type")));
    }
    if (table.has("interp")) {
        noise.setInterp(*FastNoise::interpFromInt(table.integer(row, "interp")));
    }
    if (table.has("fractal_type")) {
        noise.setFractalType(*FastNoise::fractalTypeFromInt(table.integer(row, "fractal_type")));
    }
    if (table.has("octaves")) {
        noise.setFractalOctaves(table.integer(row, "octaves"));
    }
    if (table.has("lacunarity")) {
        noise.setFractalLacunarity(table.real(row, "lacunarity"));
    }
    if (table.has("gain")) {
        noise.setFractalGain(table.real(row, "gain"));
    }
    if (table.has("distance_function")) {
        noise.setCellularDistanceFunction(
            *FastNoise::cellularDistanceFunctionFromInt(table.integer(row, "distance_function")));
    }
    if (table.has("return_type")) {
        noise.setCellularReturnType(*FastNoise::cellularReturnTypeFromInt(table.integer(row, "return_type")));
    }
    if (table.has("jitter")) {
        noise.setCellularJitter(table.real(row, "jitter"));
    }
    // The setter takes both indices at once, so the presence of the first column stands for both:
    // a file with distance_index0 must also have distance_index1.
    if (table.has("distance_index0")) {
        noise.setCellularDistance2Indices(table.integer(row, "distance_index0"), table.integer(row, "distance_index1"));
    }
    if (table.has("gradient_perturb_amp")) {
        noise.setGradientPerturbAmp(table.real(row, "gradient_perturb_amp"));
    }
    return noise;
}

// Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns a table. A wrong count therefore marks the test as failed but still lets the rows
// that were loaded be compared. For an empty table this is the check that fails, as the callers'
// loops then run zero times.
ReferenceTable loadTable(const std::string& file, size_t expectedRows) {
    ReferenceTable table(file);
    EXPECT_EQ(table.size(), expectedRows) << file << " missing or incomplete";
    return table;
}

// ---- FastNoiseLite ----

struct LiteNoiseFile {
    const char* file;
    size_t rows;
    // Selects the three-argument getNoise and the reading of a z column.
    bool threeD;
};
// GoogleTest finds this overload by argument type and prints the file name for a parameter instead
// of the raw bytes of the struct.
void PrintTo(const LiteNoiseFile& param, std::ostream* out) {
    *out << param.file;
}

class FastNoiseLiteGolden : public testing::TestWithParam<LiteNoiseFile> {};

TEST_P(FastNoiseLiteGolden, GetNoiseMatchesEveryRow) {
    const LiteNoiseFile& param = GetParam();
    ReferenceTable table = loadTable(param.file, param.rows);
    // Gathers the differences over the whole file, so one wrong row does not stop the run and the
    // result is reported once, in the summary at the end.
    SampleComparison comparison;
    for (size_t row = 0; row < table.size(); row++) {
        // A new generator for each row, so settings from the row before cannot carry over.
        FastNoiseLite noise = liteFromRow(table, row);
        float x = table.real(row, "x");
        float y = table.real(row, "y");
        float value = param.threeD ? noise.getNoise(x, y, table.real(row, "z")) : noise.getNoise(x, y);
        comparison.check(value, table.real(row, "value"), rowName(param.file, row));
    }
    EXPECT_EQ(comparison.mismatches(), 0u) << comparison.summary();
}

INSTANTIATE_TEST_SUITE_P(Files, FastNoiseLiteGolden,
                         testing::Values(LiteNoiseFile{"fnl_noise_2d.tsv", 12672, false},
                                         LiteNoiseFile{"fnl_noise_3d.tsv", 11904, true},
                                         LiteNoiseFile{"fnl_cellular_2d.tsv", 7168, false}),
                         [](const testing::TestParamInfo<LiteNoiseFile>& info) {
                             // GoogleTest allows just letters, digits and underscores in a test
                             // name, so the part from the dot on is cut: fnl_noise_2d.tsv becomes
                             // fnl_noise_2d.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(FastNoiseLite, DomainWarpMatchesEveryRow) {
    const std::string file = "fnl_domainwarp_2d.tsv";
    ReferenceTable table = loadTable(file, 2880);
    SampleComparison comparison;
    for (size_t row = 0; row < table.size(); row++) {
        FastNoiseLite noise = liteFromRow(table, row);
        float x = table.real(row, "x");
        float y = table.real(row, "y");
        // The call replaces x and y with the warped position, so the inputs have to be read from
        // the table before it and compared after it. The 2880 rows give 5760 comparisons.
        noise.domainWarp(x, y);
        comparison.check(x, table.real(row, "warped_x"), rowName(file, row) + " x");
        comparison.check(y, table.real(row, "warped_y"), rowName(file, row) + " y");
    }
    EXPECT_EQ(comparison.mismatches(), 0u) << comparison.summary();
}

// ---- FastNoise ----

struct LegacyNoiseFile {
    const char* file;
    size_t rows;
    bool threeD;
};
// The same printing hook as for LiteNoiseFile; the overload is chosen by the parameter type.
void PrintTo(const LegacyNoiseFile& param, std::ostream* out) {
    *out << param.file;
}

class FastNoiseGolden : public testing::TestWithParam<LegacyNoiseFile> {};

TEST_P(FastNoiseGolden, GetNoiseMatchesEveryRow) {
    const LegacyNoiseFile& param = GetParam();
    ReferenceTable table = loadTable(param.file, param.rows);
    SampleComparison comparison;
    for (size_t row = 0; row < table.size(); row++) {
        FastNoise noise = legacyFromRow(table, row);
        // These files carry no noise_type column, so legacyFromRow leaves the default type, which
        // would sample the wrong noise without this line.
        if (!table.has("noise_type")) {
            noise.setNoiseType(FastNoise::NoiseType::Cellular);  // the cellular files
        }
        // The NoiseLookup rows sample a second default object of the same seed.
        FastNoise lookup(table.integer(row, "seed"));
        // The generator is handed a pointer, so lookup has to live until getNoise below has
        // returned; as a local of the same loop pass it does. It is set for every row, whether or
        // not the row's return type uses it.
        noise.setCellularNoiseLookup(&lookup);
        float x = table.real(row, "x");
        float y = table.real(row, "y");
        float value = param.threeD ? noise.getNoise(x, y, table.real(row, "z")) : noise.getNoise(x, y);
        comparison.check(value, table.real(row, "value"), rowName(param.file, row));
    }
    EXPECT_EQ(comparison.mismatches(), 0u) << comparison.summary();
}

INSTANTIATE_TEST_SUITE_P(Files, FastNoiseGolden,
                         testing::Values(LegacyNoiseFile{"fn_noise_2d.tsv", 9472, false},
                                         LegacyNoiseFile{"fn_noise_3d.tsv", 9472, true},
                                         LegacyNoiseFile{"fn_cellular_2d.tsv", 1696, false},
                                         LegacyNoiseFile{"fn_cellular_3d.tsv", 1696, true}),
                         [](const testing::TestParamInfo<LegacyNoiseFile>& info) {
                             // Cuts the name at the dot for the same reason as in the suite above.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(FastNoise, GradientPerturbThenPerlinMatchesEveryRow) {
    const std::string file = "fn_gradientperturb_2d.tsv";
    ReferenceTable table = loadTable(file, 2176);
    SampleComparison comparison;
    for (size_t row = 0; row < table.size(); row++) {
        FastNoise noise = legacyFromRow(table, row);
        // The type matters for the getNoise call at the end of the row, which must be Perlin to
        // match the perlin_at_perturbed column.
        noise.setNoiseType(FastNoise::NoiseType::Perlin);
        float x = table.real(row, "x");
        float y = table.real(row, "y");
        // The fractal column tells which of the two perturb functions produced the row; it is
        // separate from the fractal_type setting that legacyFromRow reads.
        if (table.integer(row, "fractal") == 1) {
            noise.gradientPerturbFractal(x, y);
        } else {
            noise.gradientPerturb(x, y);
        }
        comparison.check(x, table.real(row, "perturbed_x"), rowName(file, row) + " x");
        comparison.check(y, table.real(row, "perturbed_y"), rowName(file, row) + " y");
        // Both perturb calls change x and y in place, so this samples the moved point. A wrong
        // perturbation can therefore show up here as well as in the two checks before it.
        comparison.check(noise.getNoise(x, y), table.real(row, "perlin_at_perturbed"), rowName(file, row) + " perlin");
    }
    EXPECT_EQ(comparison.mismatches(), 0u) << comparison.summary();
}

TEST(FastNoise, FourDimensionalFunctionsMatchEveryRow) {
    const std::string file = "fn_4d.tsv";
    ReferenceTable table = loadTable(file, 512);
    SampleComparison comparison;
    for (size_t row = 0; row < table.size(); row++) {
        FastNoise noise = legacyFromRow(table, row);
        float x = table.real(row, "x");
        float y = table.real(row, "y");
        float z = table.real(row, "z");
        float w = table.real(row, "w");
        const std::string& function = table.text(row, "function");
        // The choice below treats every name but GetSimplex as white noise, so an unexpected name
        // must stop the test here.
        ASSERT_TRUE(function == "GetSimplex" || function == "GetWhiteNoise") << function;
        float value = function == "GetSimplex" ? noise.getSimplex(x, y, z, w) : noise.getWhiteNoise(x, y, z, w);
        comparison.check(value, table.real(row, "value"), rowName(file, row));
    }
    EXPECT_EQ(comparison.mismatches(), 0u) << comparison.summary();
}

TEST(FastNoise, SeededPermutationMatchesEveryEntry) {
    const std::string file = "fn_perm.tsv";
    ReferenceTable table = loadTable(file, 1280);
    size_t mismatches = 0;
    for (size_t row = 0; row < table.size(); row++) {
        // The seed alone decides the permutation, so no other settings are applied.
        FastNoise noise(table.integer(row, "seed"));
        int32_t index = table.integer(row, "index");
        int32_t perm = table.integer(row, "perm");
        // Checks the table against itself: perm12 must be the remainder of perm by 12, as 7 is for
        // 151. The generator is not involved, and a failure here is not counted in mismatches.
        EXPECT_EQ(table.integer(row, "perm12"), perm % 12) << rowName(file, row);
        // The comparison yields 0 or 1, so a row adds at most two mismatches, one for each half.
        mismatches += noise.permutation(index) != perm;
        // The upper half repeats the lower half.
        mismatches += noise.permutation(index + 256) != perm;
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
