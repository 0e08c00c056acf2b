#pragma once
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// One conveyor piece: its belt piece in a segment and the belt side that loaders and
// belt connections attach to. Its shape, its segment and its savegame come with the
// conveyor's own code.
class ConveyorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONVEYOR;
    using InertBuildableEntity::InertBuildableEntity;

    // The one belt side, whatever the index.
    ILoaderInterface_Belt* getLI_B(int32_t) override { return &beltLoaderInterface; }

    BeltLineTemplate beltLineTemplate{this};
    // 0 straight, 1 and 2 curves, 3 and 4 slopes.
    uint8_t conveyorType = 0;
    uint8_t slopeModelType = 0;
    LoaderInterface_Belt<ConveyorEntity> beltLoaderInterface{this, 0};
};
