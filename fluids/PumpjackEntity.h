#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PoleGridManager.h"

// A pumpjack: pumps a reservoir below it.
class PumpjackEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PUMPJACK;
    using InertLockstepEntity::InertLockstepEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }

    // Walks down from the drill point of a pumpjack placed at p: true, with the depth and
    // the reservoir block, at the first terrain block of flag 1 before anything else (a
    // building, a power line, a reserved area, a building part, other terrain, the
    // template's depth or height 1) stops it.
    static bool findDrillDepth(const Int3& p, const BuildableObjectTemplate& tmpl, uint8_t orientation,
                               int32_t* depth, Int3* reservoirBlock);

    int32_t currentState = -1;
    PoleGridManager poleGridManager;
};
