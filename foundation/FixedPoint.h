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
