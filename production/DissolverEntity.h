#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

struct ElementTemplate;
struct ItemTemplate;

// A dissolver: destroys the items or the fluid it is given. Its tick and its savegame come
// with its own code.
class DissolverEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DISSOLVER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    ItemBufferSlot itemBuffer;
    int32_t state = 0;
    ItemTemplate* lastDestroyedItemTemplate = nullptr;
    ElementTemplate* lastDestroyedElementTemplate = nullptr;
    int32_t elementDestroyedTimer = 0;
    LoaderInterface_Building<DissolverEntity> loaderInterface{this};
    fpm tickProgress = 0;
    int32_t ticksWithoutElementalContent = 0;
};
