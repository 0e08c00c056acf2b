#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// One part of a freight elevator pair: carries item containers up and down between the two.
class FreightElevatorEntity : public InertLockstepEntity, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::FREIGHT_ELEVATOR;
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // The container transport; not saved: slot units of segment length per block, the
    // length of a container, the items its output set may hold, the items one container
    // takes, and the mining ticks per block mined.
    int32_t segmentSlotsPerBlock = 90;
    int32_t containerSlotLength = 90;
    int32_t maxOutputItems = 32;
    int32_t maxItemsPerContainer = 16;
    int32_t miningTicksPerBlock = 120;
    // -1 makes the item-rendering worker draw the containers on its first pass; not saved.
    int64_t lastRenderedTick = -1;
    LoaderInterface_Building<FreightElevatorEntity> loaderInterface{this};
};
