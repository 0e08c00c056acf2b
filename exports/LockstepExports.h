#pragma once
// The lockstep tick's C interface.
#include <cstdint>

#include "exports/Export.h"

// Runs one tick and writes its running hash. So far the tick holds its characters' step.
NATIVE_EXPORT void lockstep_tickUpdate(uint64_t tick, uint64_t* hash);
