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
class DissolverEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DISSOLVER;
    using InertLockstepEntity::InertLockstepEntity;

    PowerConsumerManager* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override { return powerConsumerManager.getPGM(); }
    FuelManagerSolid* getFMS() override { return powerConsumerManager.getFMS(); }
    FuelManagerElemental* getFME() override { return powerConsumerManager.getFME(); }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    ItemBufferSlot itemBuffer;
    int32_t state = 0;
    ItemTemplate* lastDestroyedItemTemplate = nullptr;
    ElementTemplate* lastDestroyedElementTemplate = nullptr;
    int32_t elementDestroyedTimer = 0;
    PowerConsumerManager powerConsumerManager{this};
    LoaderInterface_Building<DissolverEntity> loaderInterface{this};
    fpm tickProgress = 0;
    int32_t ticksWithoutElementalContent = 0;
};
