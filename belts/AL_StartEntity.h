#pragma once
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

struct AssemblyLineObjectTemplate;
struct ItemTemplate;

// The assembly-line start station: takes a start item, pre-charges its energy and puts a
// new assembly-line item onto its rail.
class AL_StartEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_START;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    RailLineTemplate railLineTemplate{this};
    AssemblyLineObjectTemplate* configuredObjectTemplate = nullptr;
    ItemTemplate* configuredStartItem = nullptr;
    ItemBufferSlot itemBuffer;
};
