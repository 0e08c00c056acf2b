#include "belts/ConveyorCurveTables.h"

Quaternion conveyorCurveTables[8][CONVEYOR_CURVE_STEPS];

void fillCurveRotationTables(Quaternion (&tables)[8][CONVEYOR_CURVE_STEPS]) {
    for (int direction = 0; direction < 4; ++direction) {
        for (int turn = 0; turn < 2; ++turn) {
            const float sign = turn == 0 ? -1.0f : 1.0f;
            for (int step = 0; step < CONVEYOR_CURVE_STEPS; ++step) {
                const float yaw = 90.0f * static_cast<float>(direction) +
                                  sign * static_cast<float>(step) * (90.0f / CONVEYOR_CURVE_STEPS);
                tables[direction * 2 + turn][step] = eulerDegreesToQuaternion(0.0f, yaw, 0.0f);
            }
        }
    }
}

void initConveyorCurveTables() {
    fillCurveRotationTables(conveyorCurveTables);
}
