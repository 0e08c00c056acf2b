#pragma once
#include <cstdint>

#include "belts/BeltLineTemplates.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumerManager.h"

struct ItemTemplate;

// The end of an assembly line: turns every item that reaches it into its sell item and
// offers that to the transport drones.
class AL_EndConsumerEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AL_END_CONSUMER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &logisticsEntityManager; }

    RailLineTemplate railLineTemplate{this};
    ItemTemplate* configuredItemTemplate = nullptr;
    ItemBufferSlot itemBuffer;
    // The height of its drones' take-off area; -1 until reserved.
    int32_t reservedAreaHeight = -1;
    LogisticsEntityManager logisticsEntityManager{this};
};
