#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/Geometry.h"
#include "entities/KindProcs.h"

// A walkway piece, and the railing rule that the buildings also ask for their
// intra-building walkways.
class WalkwayEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::WALKWAY;
    using InertBuildableEntity::InertBuildableEntity;

    // The railing sides (1 +x, 2 -x, 4 +z, 8 -z) of a walkway block of the slope type and
    // orientation in the one-block box, leaving openSides open. Slope types 2 to 4 leave
    // flags unchanged, and so far the neighbouring walkways leave them unchanged too.
    static void computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                                    uint8_t openSides);
    // Makes that rule the one the buildings ask.
    static void installRailingRule();

    // All four sides railed until the first refresh; not saved.
    uint8_t railingsFlags = 15;
    uint8_t previousRailingsFlags = 15;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs WALKWAY_KIND = kindRow<WalkwayEntity>({
    .sectionKey = {"vec_walkways", SectionPart::MAIN, 30},
    .loadRank = 29,
});
