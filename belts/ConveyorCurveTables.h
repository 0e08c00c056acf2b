#pragma once
#include "foundation/Geometry.h"

// Rotations along a conveyor curve: four directions, turning left and right, 71 steps
// of 90/71 degrees. Identities until the first initialisation fills them.
constexpr int CONVEYOR_CURVE_STEPS = 71;
extern Quaternion conveyorCurveTables[8][CONVEYOR_CURVE_STEPS];

void initConveyorCurveTables();
// Shared by the fake-object tables, which follow the same curves.
void fillCurveRotationTables(Quaternion (&tables)[8][CONVEYOR_CURVE_STEPS]);
