/*
 * Fills the two sets of quarter-turn tables, rotations by yaw and offsets by sine and cosine,
 * entry by entry from the step number.
 */
#include "foundation/QuarterTurnTables.h"

void fillQuarterTurnRotations(Quaternion (&tables)[8][QUARTER_TURN_STEPS]) {
    for (int direction = 0; direction < 4; ++direction) {
        for (int turn = 0; turn < 2; ++turn) {
            const float sign = turn == 0 ? -1.0f : 1.0f;
            for (int step = 0; step < QUARTER_TURN_STEPS; ++step) {
                // Direction 1, turn 0, step 70 gives 90 - 70 * 90/71, about 1.27 degrees: the last
                // step stays one short of the full turn.
                const float yaw = 90.0f * static_cast<float>(direction) +
                                  sign * static_cast<float>(step) * (90.0f / QUARTER_TURN_STEPS);
                tables[direction * 2 + turn][step] = eulerDegreesToQuaternion(0.0f, yaw, 0.0f);
            }
        }
    }
}

void fillQuarterTurnOffsets(QuarterTurnOffset (&tables)[8][QUARTER_TURN_STEPS]) {
    constexpr float STEP = 0.022123892f;
    constexpr float HALF_PI = 1.5707964f;
    constexpr float PI = 3.1415927f;
    constexpr float THREE_HALF_PI = 4.712389f;
    constexpr float PHASES[8] = {0.0f, THREE_HALF_PI, PI, HALF_PI, HALF_PI, PI, THREE_HALF_PI, 0.0f};
    for (int table = 0; table < 8; ++table) {
        for (int step = 0; step < QUARTER_TURN_STEPS; ++step) {
            float sine = 0.0f;
            float cosine = 0.0f;
            sinCosRadians(static_cast<float>(step) * STEP + PHASES[table], sine, cosine);
            // At step 0 table 0 has phase 0 and gives (0, 0.5), while table 4 has phase pi/2 and
            // gives about (0, -0.5).
            tables[table][step] = table < 4 ? QuarterTurnOffset{-sine * 0.5f, cosine * 0.5f}
                                            : QuarterTurnOffset{cosine * 0.5f, -sine * 0.5f};
        }
    }
}
