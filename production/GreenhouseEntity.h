#pragma once
#include <array>
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

// A greenhouse: grows its seed into its output from items and fluids.
class GreenhouseEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::GREENHOUSE;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    std::array<ItemBufferSlot, 5> itemBuffers_input{};
    ItemBufferSlot itemBuffer_output;
    // -1 until the first growth draws one.
    int64_t doubleOutputRandomNumber = -1;
    LoaderInterface_Building<GreenhouseEntity> loaderInterface{this};
};
