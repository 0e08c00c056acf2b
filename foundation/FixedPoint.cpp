#include "foundation/FixedPoint.h"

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
