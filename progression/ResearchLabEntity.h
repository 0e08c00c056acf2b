#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "items/QuorInventory.h"
#include "progression/SuperBuildingEntity.h"
#include "entities/KindProcs.h"

// A research lab: a super building that takes science packs into its inventory.
class ResearchLabEntity : public SuperBuildingEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESEARCH_LAB;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    using SuperBuildingEntity::SuperBuildingEntity;

    int32_t state = 0;
    QuorInventory inventory;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs RESEARCH_LAB_KIND = kindRow<ResearchLabEntity>({
    .sectionKey = {"vec_researchLabs", SectionPart::MAIN, 21},
    .loadRank = 22,
    .validatePlacement = &ResearchLabEntity::validatePlacement,
});
