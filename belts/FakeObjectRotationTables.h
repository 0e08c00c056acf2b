#pragma once
#include "belts/ConveyorCurveTables.h"

// Rotations of the fake objects that render items along curves.
extern Quaternion fakeObjectRotationTables[8][CONVEYOR_CURVE_STEPS];

void initFakeObjectRotationTables();
