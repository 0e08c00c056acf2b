#pragma once
// The tables of a quarter turn of radius half a block in 71 steps, which items follow
// through a belt curve and into a building's hopper: built once, read by placement and
// rendering on any thread afterwards.
#include "foundation/Geometry.h"

constexpr int QUARTER_TURN_STEPS = 71;

// A step's offset in blocks from the turn's pivot.
struct QuarterTurnOffset {
    float x = 0.0f;
    float z = 0.0f;
};

// [direction * 2 + turn]: yaw 90 * direction, then each step turns 90/71 degrees further,
// right for turn 0 and left for turn 1.
void fillQuarterTurnRotations(Quaternion (&tables)[8][QUARTER_TURN_STEPS]);

// Table k, step i, with a = (pi / 2) / 71: tables 0 to 3 (-0.5 sin t, 0.5 cos t) with
// t = i a, i a + 3 pi / 2, i a + pi, i a + pi / 2; tables 4 to 7 (0.5 cos t, -0.5 sin t)
// with t = i a + pi / 2, i a + pi, i a + 3 pi / 2, i a. Single-precision constants.
void fillQuarterTurnOffsets(QuarterTurnOffset (&tables)[8][QUARTER_TURN_STEPS]);
