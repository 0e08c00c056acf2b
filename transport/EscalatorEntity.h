#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// An escalator piece. Its shape follows its neighbours with its own code.
class EscalatorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::ESCALATOR;
    using InertBuildableEntity::InertBuildableEntity;

    // The piece types its refresh picks from; not saved.
    int32_t pieceType_0 = 0;
    int32_t pieceType_1 = 1;
    int32_t pieceType_2 = 2;
    // 200 is no piece type, so that the first refresh always sends an update.
    uint8_t straightPiecetype = 200;
    uint8_t previousPieceType = 0;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs ESCALATOR_KIND = kindRow<EscalatorEntity>({
    .sectionKey = {"vec_escalators", SectionPart::MAIN, 44},
    .loadRank = 45,
});
