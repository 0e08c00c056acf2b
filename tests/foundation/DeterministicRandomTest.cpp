#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "foundation/DeterministicRandom.h"

namespace {

// The generator renews its state a block of 312 words at a time: the draws are compared
// across several blocks, for seeds at the ends of the range, and after a reseed inside a
// block, with the standard library's engine as the reference.
TEST(DeterministicRandom, DrawsAreThoseOfTheStandardEngineAcrossBlocksAndReseeds) {
    for (const uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{5489}, ~uint64_t{0}, uint64_t{1} << 63,
                                uint64_t{0x1234'0000'5678} + 20240611}) {
        std::mt19937_64 reference(seed);
        DeterministicRandomWrapper generator(seed);
        for (int32_t draw = 0; draw < 2000; ++draw) {
            ASSERT_EQ(generator.next(), reference()) << "seed " << seed << ", draw " << draw;
            if (draw == 400) {
                reference.seed(seed ^ 0x9E3779B97F4A7C15ULL);
                generator.setSeed(seed ^ 0x9E3779B97F4A7C15ULL);
            }
        }
    }
}

TEST(DeterministicRandom, ModuloTakesItsDrawAlsoForAnEmptyRange) {
    std::mt19937_64 reference(77);
    DeterministicRandomWrapper generator(77);
    EXPECT_EQ(generator.nextModulo(0), 0u);
    reference();
    EXPECT_EQ(generator.nextModulo(1000), reference() % 1000);
    EXPECT_EQ(generator.next(), reference());
}

}  // namespace
