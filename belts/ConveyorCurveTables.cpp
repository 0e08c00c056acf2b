/*
 * Holds the storage of both curve tables and fills them in one initialisation call.
 */
#include "belts/ConveyorCurveTables.h"

Quaternion conveyorCurveTables[8][CONVEYOR_CURVE_STEPS];
QuarterTurnOffset conveyorCurvePositionTables[8][CONVEYOR_CURVE_STEPS];

void initConveyorCurveTables() {
    fillQuarterTurnRotations(conveyorCurveTables);
    fillQuarterTurnOffsets(conveyorCurvePositionTables);
}
