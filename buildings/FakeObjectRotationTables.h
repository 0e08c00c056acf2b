#pragma once
#include "foundation/QuarterTurnTables.h"

// The tables of the fake objects that carry items along a curve into a hopper: rotations
// [orientation * 2 + turn] (turn 0 for path kind 2, 1 for kind 1) and offsets (tables 0 to
// 3 kind 2, 4 to 7 kind 1, by orientation).
extern Quaternion fakeObjectRotationTables[8][QUARTER_TURN_STEPS];
extern QuarterTurnOffset fakeObjectOffsetTables[8][QUARTER_TURN_STEPS];

void initFakeObjectRotationTables();
