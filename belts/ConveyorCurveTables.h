#pragma once
#include "foundation/QuarterTurnTables.h"

// The tables items follow through a belt curve, 71 steps of a quarter turn: rotations
// [orientation * 2 + turn] (turn 0 for a type-1 curve, 1 for type 2) and positions from
// the curve's pivot corner (tables 0 to 3 type 1, 4 to 7 type 2, by orientation).
// Identities and zeros until the first initialisation fills them.
constexpr int CONVEYOR_CURVE_STEPS = QUARTER_TURN_STEPS;
extern Quaternion conveyorCurveTables[8][CONVEYOR_CURVE_STEPS];
extern QuarterTurnOffset conveyorCurvePositionTables[8][CONVEYOR_CURVE_STEPS];

void initConveyorCurveTables();
