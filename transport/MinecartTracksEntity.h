#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A piece of minecart track.
class MinecartTracksEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MINECART_TRACKS;
    using InertBuildableEntity::InertBuildableEntity;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs MINECART_TRACKS_KIND = kindRow<MinecartTracksEntity>({
    .sectionKey = {"vec_minecartTracks", SectionPart::MAIN, 26},
    .loadRank = 24,
});
