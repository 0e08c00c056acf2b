#pragma once
// How a walkway block's railings follow from the blocks around it: the walkways define it,
// and the entity model asks it for the walkways inside a building. While no rule is
// installed the railings stay as they are.
#include <cstdint>

struct AABB;

class WalkwayRailingRule {
public:
    virtual ~WalkwayRailingRule() = default;

    // The railing sides (1 +x, 2 -x, 4 +z, 8 -z) of a walkway block of the slope type and
    // orientation in the one-block box, leaving openSides open.
    virtual void computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                                     uint8_t openSides) const = 0;

    static const WalkwayRailingRule* active;
};
