#pragma once
#include <array>
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

// An auto producer: crafts whatever its input item makes under its crafting tag.
class AutoProducerEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AUTO_PRODUCER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    ItemBufferSlot itemBuffer_input;
    std::array<ItemBufferSlot, 8> itemBuffers_output{};
    LoaderInterface_Building<AutoProducerEntity> loaderInterface{this};
};
