#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/Geometry.h"

// A walkway's railings, saved as they stand.
struct WalkwaySaved {
    // Railing bit i: side i; corner bit 4 + c: corner c (flat tiles only).
    static constexpr uint8_t ALL_SIDES = 15;

    uint8_t railingsFlags = ALL_SIDES;

    using Fields = SavedFields<Field<"railingsFlags", &WalkwaySaved::railingsFlags, uint8_t>>;
};

// A walkway's record. A record read from a document starts without railings.
struct WalkwayEntityData : BuildableEntityData, WalkwaySaved {
    WalkwayEntityData() { railingsFlags = 0; }
};

// A walkway tile whose slope type is its item mode: 0 flat, 1 sloped (rising toward its
// side 2); types 2 to 4 keep their railings as they are. Its railings stand on every side
// that does not join another walkable surface, and a flat tile adds a corner piece where
// the railings of two neighbours meet. The same rule serves the walkways inside other
// buildings. Sides turn with the orientation:
//
//   side   orientation 0   1    2    3
//   0      +x             -z   -x   +z
//   1      -x             +z   +x   -z
//   2      +z             +x   -z   -x
//   3      -z             -x   +z   +x
class WalkwayEntity : public InertBuildableEntity, public WalkwaySaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::WALKWAY;
    using InertBuildableEntity::InertBuildableEntity;

    // The side rule for a block of the slope type and orientation in the one-block box:
    // every side not in sideMask loses its railing toward an open connection; slope types
    // 2 to 4 leave flags as they are.
    static void computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                                    uint8_t sideMask);
    // The corner rule, flat blocks only, from the neighbours' current railings.
    static void refreshRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags);
    // Makes these rules the ones the buildings ask for their own walkways.
    static void installRailingRule();

    void initFromSavegame(const BuildableEntityData& record) override;
    uint64_t calculateHash_entitySpecific() override;
    // The sides, then (once every building around had its sides) the corners and the event.
    void onSurroundingsChanged() override;
    void onSurroundingsChanged_sendUpdates() override;
    SpawnStateData getSpawnStateData() const override { return {railingsFlags, 0}; }
    void fillSavegameRecord(WalkwayEntityData& record);

    // Beside the railings it saves as they stand (WalkwaySaved): the railings before the
    // last refresh; not saved.
    uint8_t previousRailingsFlags = ALL_SIDES;
};

extern const RecordOps WALKWAY_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs WALKWAY_KIND = kindRow<WalkwayEntity>({
    .record = &WALKWAY_RECORD,
    .sectionKey = {"vec_walkways", SectionPart::MAIN, 30},
    .loadRank = 29,
});
