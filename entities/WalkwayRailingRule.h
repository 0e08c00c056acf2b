#pragma once
// How a walkway block's railings follow from the blocks around it: the walkways define it,
// and the entity model asks it for the walkways inside a building. While no rule is
// installed the railings stay as they are.
#include <cstdint>

struct AABB;

class WalkwayRailingRule {
public:
    virtual ~WalkwayRailingRule() = default;

    // The side rule: the railing sides (bit i: side i of the orientation; orientation 0
    // gives 1 +x, 2 -x, 4 +z, 8 -z) of a walkway block of the slope type in the one-block
    // box. Sides in sideMask are not tested and keep their bit.
    virtual void computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                                     uint8_t sideMask) const = 0;
    // The corner rule, once every block around has its sides: adds the corner bits (4 to 7)
    // where two neighbours' railings meet.
    virtual void refreshRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box,
                                     uint8_t* flags) const = 0;

    static const WalkwayRailingRule* active;
};
