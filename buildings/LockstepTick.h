#pragma once
#include <cstdint>

// One lockstep tick as far as the simulation exists so far: the tick-hash selection and
// the characters' step, whose running hash the desync record keeps as entry 0. The
// building systems join it in their fixed order.
uint64_t lockstepTickUpdate(uint64_t tick);

// The event-level actions before a tick: the debug requests' steps, the tick-hash
// selection and the chunk generation loop.
void lockstepEventLevelActions(uint64_t tick);
