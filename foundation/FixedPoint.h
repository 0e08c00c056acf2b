#pragma once
#include <cstdint>

// Signed 64-bit fixed point with QZ_FPM_BASE as one. The constants are process-wide
// variables: they hold their load values until the first initialisation sets the
// working ones, and every operation reads them at each call.
using fpm = int64_t;

extern int64_t QZ_FPM_BASE;
extern int64_t FPM_PI;
extern int64_t FPM_DEG_TO_RAD;
extern int32_t FPM_TAYLOR_TERMS;

// Done once per process, by the first initialisation.
void setWorkingFixedPointConstants();

// The arithmetic below computes products and numerators exactly in 128 bits. Every
// failure throws std::overflow_error with "fpm_mul: overflow" or
// "fpm_div: division by zero."; nothing in the library catches it.

// Product truncated toward zero.
fpm fpm_mul(fpm a, fpm b);
// Product rounded half away from zero.
fpm fpm_mulRounded(fpm a, fpm b);
// Quotient rounded half away from zero.
fpm fpm_div(fpm a, fpm b);
// Sine and cosine of an angle in radians by Taylor series; results in [-1, 1].
fpm fpm_sin(fpm x);
fpm fpm_cos(fpm x);
