/*
 * Pins the results of the fixed-point functions, where a value stands for itself divided by
 * QZ_FPM_BASE. The scale, pi and the number of series terms are mutable globals, so the fixture
 * loads the working set before each test and puts the earlier values back afterwards. The
 * arithmetic and the series are compared with exact integers, and a sweep checks them against the
 * floating-point library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "foundation/FixedPoint.h"

namespace {

// The working constants for the test, the process's own ones afterwards.
class FixedPoint : public testing::Test {
protected:
    void SetUp() override { setWorkingFixedPointConstants(); }
    void TearDown() override {
        QZ_FPM_BASE = saved_[0];
        FPM_PI = saved_[1];
        FPM_DEG_TO_RAD = saved_[2];
        FPM_TAYLOR_TERMS = static_cast<int32_t>(saved_[3]);
    }

private:
    // Read while the fixture is constructed, which is before SetUp overwrites the globals.
    // TearDown relies on this order of the elements.
    int64_t saved_[4] = {QZ_FPM_BASE, FPM_PI, FPM_DEG_TO_RAD, FPM_TAYLOR_TERMS};
};

// Turns the outcome of a call into text, so that one comparison checks both that it threw and what
// it said. Another exception type is not caught here and fails the test.
template <typename Fn>
std::string overflowText(Fn fn) {
    try {
        fn();
    } catch (const std::overflow_error& error) {
        return error.what();
    }
    return "no error";
}

constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
constexpr int64_t MIN = std::numeric_limits<int64_t>::min();

TEST_F(FixedPoint, ArithmeticVectors) {
    enum Op { MUL, MUL_ROUNDED, DIV };
    struct Case {
        Op op;
        fpm a;
        fpm b;
        fpm expected;
    };
    // At scale 10000, 15001 * 10001 / 10000 is 15002.5001: fpm_mul cuts it to 15002 and
    // fpm_mulRounded gives 15003. Division rounds to nearest, so 20000 / 30000 is 6667 and not
    // 6666.
    const Case cases[] = {
        {MUL, 15000, 15000, 22500},
        {MUL, -15001, 10001, -15002},  // toward zero
        {MUL, 15001, 10001, 15002},
        {MUL, 0, MAX, 0},
        {MUL, 1, 1, 0},
        {MUL, -1, 1, 0},
        {MUL, MAX, 10000, MAX},  // a product beyond 64 bits whose quotient fits
        {MUL_ROUNDED, -15001, 10001, -15003},  // half away from zero
        {MUL_ROUNDED, 15001, 10001, 15003},
        {MUL_ROUNDED, 5000, 1, 1},
        {MUL_ROUNDED, -5000, 1, -1},
        {MUL_ROUNDED, 4999, 1, 0},
        {MUL_ROUNDED, 0, 0, 0},
        {DIV, 10000, 30000, 3333},
        {DIV, 20000, 30000, 6667},
        {DIV, -20000, 30000, -6667},
        {DIV, 20000, -30000, -6667},
        {DIV, -20000, -30000, 6667},
        {DIV, 1, -3, -3333},
        {DIV, 0, 7, 0},
        {DIV, 30000, 10000, 30000},
    };
    for (const Case& c : cases) {
        const fpm result = c.op == MUL ? fpm_mul(c.a, c.b) : c.op == MUL_ROUNDED ? fpm_mulRounded(c.a, c.b)
                                                                              : fpm_div(c.a, c.b);
        EXPECT_EQ(result, c.expected) << "op " << c.op << " a " << c.a << " b " << c.b;
    }
}

TEST_F(FixedPoint, ErrorsAreOverflowErrorsWithTheirTexts) {
    // Division shares this text: a quotient too large for 64 bits is reported under the name of
    // fpm_mul.
    const std::string mulOverflow = "fpm_mul: overflow";
    const std::string divByZero = "fpm_div: division by zero.";
    EXPECT_EQ(overflowText([] { fpm_mul(MAX, MAX); }), mulOverflow);
    EXPECT_EQ(overflowText([] { fpm_mul(MIN, 20000); }), mulOverflow);
    EXPECT_EQ(overflowText([] { fpm_mulRounded(MAX, MAX); }), mulOverflow);
    EXPECT_EQ(overflowText([] { fpm_mulRounded(MIN, MIN); }), mulOverflow);
    EXPECT_EQ(overflowText([] { fpm_div(10000, 0); }), divByZero);
    EXPECT_EQ(overflowText([] { fpm_div(0, 0); }), divByZero);
    // A quotient beyond 64 bits is an overflow, not a silent wrap.
    EXPECT_EQ(overflowText([] { fpm_div(MAX, 1); }), mulOverflow);
    EXPECT_EQ(overflowText([] { fpm_sin(MAX); }), "no error");  // reduced first
}

TEST_F(FixedPoint, SineAndCosineValues) {
    // Exact results of the series with the working constants.
    struct Case {
        fpm x;
        fpm sin;
        fpm cos;
    };
    // These are the values of the series, its error included: the true sine of 10.0 is about
    // -0.5440, yet the entry for 100000 expects -5434.
    const Case cases[] = {
        {0, 0, 10000},        {5000, 4795, 8776},    {15707, 10000, 1},      {31415, 0, -10000},
        {-15707, -10000, 1},  {10000, 8416, 5403},   {-10000, -8416, 5403},  {62829, 0, 10000},
        {62830, 0, 10000},    {100000, -5434, -8391}, {-47123, 10000, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fpm_sin(c.x), c.sin) << c.x;
        EXPECT_EQ(fpm_cos(c.x), c.cos) << c.x;
    }
}

TEST_F(FixedPoint, SineAndCosineSweepStaysInRange) {
    for (fpm x = -200000; x <= 200000; x += 13) {
        const fpm s = fpm_sin(x);
        const fpm c = fpm_cos(x);
        ASSERT_GE(s, -10000) << x;
        ASSERT_LE(s, 10000) << x;
        ASSERT_GE(c, -10000) << x;
        ASSERT_LE(c, 10000) << x;
        // Close to the true values over the first turn, where the series is accurate.
        const double reduced = static_cast<double>(x % (2 * FPM_PI)) / 10000.0;
        // The remainder keeps the sign of x, so reduced can reach almost a full turn either way;
        // only half a turn on each side of zero is compared. The tolerance of 10 is 0.001 at this
        // scale.
        if (std::abs(reduced) <= 3.1416) {
            ASSERT_NEAR(static_cast<double>(s), std::sin(reduced) * 10000.0, 10.0) << x;
            ASSERT_NEAR(static_cast<double>(c), std::cos(reduced) * 10000.0, 10.0) << x;
        }
    }
}

TEST_F(FixedPoint, FewTaylorTermsStillEvaluate) {
    // The count leaves out the leading term: with 0 the cosine is the constant 1 and the sine is
    // x, and with 1 the cosine of 1.0 becomes 1 - 0.5, which is 5000.
    FPM_TAYLOR_TERMS = 0;
    EXPECT_EQ(fpm_cos(12345), 10000);
    EXPECT_EQ(fpm_sin(5000), 5000);  // x itself
    FPM_TAYLOR_TERMS = 1;
    EXPECT_EQ(fpm_cos(10000), 5000);  // 1 - x^2/2
}

TEST_F(FixedPoint, LoadConstantsUseTheirOwnScale) {
    // With this base 150000000 is 1.5 and its square 225000000 is 2.25. The working-scale 15000 is
    // only 0.00015 here, and 15000 * 15000 / 100000000 leaves 2.
    QZ_FPM_BASE = 100000000;
    FPM_PI = 314159265;
    FPM_TAYLOR_TERMS = 5;
    EXPECT_EQ(fpm_mul(150000000, 150000000), 225000000);
    EXPECT_EQ(fpm_div(100000000, 300000000), 33333333);
    EXPECT_EQ(fpm_cos(0), 100000000);
    // A working-scale value read at load scale means something else.
    EXPECT_NE(fpm_mul(15000, 15000), 22500);
}

}  // namespace
