// The curve tables are read by placement on every peer: their bits are pinned.
#include <gtest/gtest.h>

#include <string>

#include "belts/ConveyorCurveTables.h"
#include "buildings/FakeObjectRotationTables.h"
#include "support/QuaternionBits.h"

namespace {

TEST(ConveyorCurveTables, ExactBitsOfSampleEntries) {
    initConveyorCurveTables();
    initFakeObjectRotationTables();
    struct Case {
        int table;
        int step;
        QuaternionBits bits;
    };
    // The first three hold a sine that this machine's C library (sinf) rounds one bit
    // away from the correctly rounded value (y = 0x3e55a3e3, 0xbe55a3e3, 0x3f16ee4a).
    const Case cases[] = {
        {1, 19, {0x00000000u, 0x3e55a3e2u, 0x00000000u, 0x3f7a5dd1u}},
        {0, 19, {0x00000000u, 0xbe55a3e2u, 0x00000000u, 0x3f7a5dd1u}},
        {7, 14, {0x00000000u, 0x3f16ee4bu, 0x80000000u, 0xbf4ec664u}},
        {3, 35, {0x00000000u, 0x3f6bf7bbu, 0x00000000u, 0x3ec68c15u}},
        {4, 0, {0x00000000u, 0x3f800000u, 0x80000000u, 0xb33bbd2eu}},
        {6, 70, {0x00000000u, 0x3f7ffbfeu, 0x80000000u, 0xbc353c3du}},
    };
    for (const Case& c : cases) {
        for (const auto* tables : {&conveyorCurveTables, &fakeObjectRotationTables}) {
            expectQuaternionBits((*tables)[c.table][c.step], c.bits,
                                 std::to_string(c.table) + " " + std::to_string(c.step));
        }
    }
}

}  // namespace
