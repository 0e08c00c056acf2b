#pragma once
#include <array>
#include <cstdint>
#include <map>

#include "belts/BeltLineTemplates.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

// The assembly-line producer and painter: adds its action's part to the items passing
// it.
class AL_ProducerEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_PRODUCER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    RailLineTemplate railLineTemplate_input{this};
    RailLineTemplate railLineTemplate_output{this};
    std::array<ItemBufferSlot, 8> itemBuffers{};
    std::map<uint64_t, uint64_t> map_actionState;
};
