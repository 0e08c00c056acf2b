#include "foundation/FixedPoint.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

int64_t QZ_FPM_BASE = 100000000;
int64_t FPM_PI = 314159265;
int64_t FPM_DEG_TO_RAD = 1745329;
int32_t FPM_TAYLOR_TERMS = 5;

void setWorkingFixedPointConstants() {
    QZ_FPM_BASE = 10000;
    FPM_PI = 31415;
    FPM_DEG_TO_RAD = 174;
    FPM_TAYLOR_TERMS = 10;
}

namespace {

using wide = __int128;

[[noreturn]] void throwOverflow() {
    throw std::overflow_error("fpm_mul: overflow");
}

[[noreturn]] void throwDivisionByZero() {
    throw std::overflow_error("fpm_div: division by zero.");
}

wide absWide(wide v) {
    return v < 0 ? -v : v;
}

// A result that does not fit 64 bits would otherwise wrap silently.
fpm narrow(wide v) {
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) {
        throwOverflow();
    }
    return static_cast<fpm>(v);
}

wide divideTruncating(wide numerator, wide divisor) {
    if (divisor == 0) {
        throwDivisionByZero();
    }
    return numerator / divisor;
}

// Operands this small keep every product, sum and quotient below in 63 bits, so plain
// 64-bit arithmetic gives exactly the 128-bit results without the slow wide divisions.
constexpr int64_t NARROW_OPERAND_LIMIT = int64_t{1} << 30;

bool fitsNarrow(fpm a, fpm b) {
    return a > -NARROW_OPERAND_LIMIT && a < NARROW_OPERAND_LIMIT && b > -NARROW_OPERAND_LIMIT &&
           b < NARROW_OPERAND_LIMIT && QZ_FPM_BASE > 0 && QZ_FPM_BASE < NARROW_OPERAND_LIMIT;
}

// A narrow numerator over the base, truncated. The working base gets its own division
// by a constant, a multiplication rather than the slow divide. The product's overflow test
// of the wide paths has nothing to find here: with r = trunc(a * b / c), c * r / b is
// within c of a for any b, rounded or not.
int64_t divideByBase(int64_t numerator) {
    constexpr int64_t WORKING_BASE = 10000;
    const int64_t c = QZ_FPM_BASE;
    return c == WORKING_BASE ? numerator / WORKING_BASE : numerator / c;
}

}  // namespace

fpm fpm_mul(fpm a, fpm b) {
    if (fitsNarrow(a, b)) {
        return divideByBase(a * b);
    }
    const wide c = QZ_FPM_BASE;
    const fpm r = narrow(static_cast<wide>(a) * b / c);
    if (a != 0 && b != 0) {
        const wide d = c * r / b - a;
        if (absWide(d) > c) {
            throwOverflow();
        }
    }
    return r;
}

fpm fpm_mulRounded(fpm a, fpm b) {
    if (fitsNarrow(a, b)) {
        const int64_t c = QZ_FPM_BASE;
        const int64_t p = a * b;
        return divideByBase(p + (p < 0 ? -(c / 2) : c / 2));
    }
    const wide c = QZ_FPM_BASE;
    const wide p = static_cast<wide>(a) * b;
    const wide h = p < 0 ? -(c / 2) : c / 2;
    const fpm r = narrow((p + h) / c);
    if (a != 0 && b != 0) {
        const wide q = c * r;
        const wide halfB = absWide(static_cast<wide>(b / 2));
        const wide k = q < 0 ? -halfB : halfB;
        const wide d = (q + k) / b - a;
        if (absWide(d) > c) {
            throwOverflow();
        }
    }
    return r;
}

fpm fpm_div(fpm a, fpm b) {
    if (b == 0) {
        throwDivisionByZero();
    }
    if (fitsNarrow(a, b)) {
        const int64_t p = a * QZ_FPM_BASE;
        const int64_t halfB = b / 2 < 0 ? -(b / 2) : b / 2;
        return (p + (p < 0 ? -halfB : halfB)) / b;
    }
    const wide p = static_cast<wide>(a) * QZ_FPM_BASE;
    const wide halfB = absWide(static_cast<wide>(b / 2));
    const wide h = p < 0 ? -halfB : halfB;
    // fpm_div(INT64_MIN, -one) and the like do not fit: an overflow, not a wrap.
    return narrow((p + h) / b);
}

fpm fpm_sin(fpm x) {
    const wide c = QZ_FPM_BASE;
    x = x % (2 * FPM_PI);
    fpm acc = QZ_FPM_BASE;
    const int32_t terms = FPM_TAYLOR_TERMS;
    if (terms > 0) {
        // x does not change between rounds, so neither does its square.
        const fpm s = fpm_mul(x, x);
        int64_t k = 2 * static_cast<int64_t>(terms) + 1;
        for (int32_t round = 0; round < terms; ++round, k -= 2) {
            wide t = divideTruncating(c * s, c * (k - 1));
            t = divideTruncating(c * t, c * k);
            acc = QZ_FPM_BASE - fpm_mul(narrow(t), acc);
        }
    }
    const fpm r = fpm_mul(x, acc);
    return std::clamp(r, -QZ_FPM_BASE, QZ_FPM_BASE);
}

fpm fpm_cos(fpm x) {
    const wide c = QZ_FPM_BASE;
    const int64_t limit = 2 * static_cast<int64_t>(FPM_TAYLOR_TERMS);
    if (limit <= 1) {
        return QZ_FPM_BASE;
    }
    x = x % (2 * FPM_PI);
    fpm sum = QZ_FPM_BASE;
    fpm term = QZ_FPM_BASE;
    const fpm s = fpm_mul(x, x);
    for (int64_t i = 1; i <= limit; i += 2) {
        const fpm u = fpm_mul(s, -term);
        term = narrow(divideTruncating(c * u, c * (i + 1) * i));
        sum += term;
    }
    return std::clamp(sum, -QZ_FPM_BASE, QZ_FPM_BASE);
}
