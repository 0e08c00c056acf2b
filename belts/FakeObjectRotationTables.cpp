/*
 * Fills the rotation tables through fillCurveRotationTables; initFakeObjectRotationTables must run
 * before they are read.
 */
#include "belts/FakeObjectRotationTables.h"

Quaternion fakeObjectRotationTables[8][CONVEYOR_CURVE_STEPS];

void initFakeObjectRotationTables() {
    fillCurveRotationTables(fakeObjectRotationTables);
}
