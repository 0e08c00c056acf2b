/*
 * Holds the curve tables that FakeObject::addRenderInstance indexes; initFakeObjectRotationTables
 * must fill them before a curve is drawn.
 */
#include "buildings/FakeObjectRotationTables.h"

Quaternion fakeObjectRotationTables[8][QUARTER_TURN_STEPS];
QuarterTurnOffset fakeObjectOffsetTables[8][QUARTER_TURN_STEPS];

void initFakeObjectRotationTables() {
    fillQuarterTurnRotations(fakeObjectRotationTables);
    fillQuarterTurnOffsets(fakeObjectOffsetTables);
}
