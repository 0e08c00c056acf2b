#pragma once
#include <cstdint>

#include "foundation/Geometry.h"

// Walkways and the walkway blocks inside other buildings. So far only the railing rule
// that the buildings ask for their intra-building walkways.
class WalkwayEntity {
public:
    // The railing sides (1 +x, 2 -x, 4 +z, 8 -z) of a walkway block of the slope type and
    // orientation in the one-block box, leaving openSides open. Slope types 2 to 4 leave
    // flags unchanged. The railings follow the neighbouring walkways, which come with the
    // walkway buildings; until then flags stays unchanged.
    static void computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                                    uint8_t openSides);
};
