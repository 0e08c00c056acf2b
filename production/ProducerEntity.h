#pragma once
#include <array>
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

// A producer: crafts its recipe from the items and fluids it is given. Its recipe, its tick
// and its savegame come with its own code.
class ProducerEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PRODUCER;
    using InertLockstepEntity::InertLockstepEntity;

    PowerConsumerManager* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override { return powerConsumerManager.getPGM(); }
    FuelManagerSolid* getFMS() override { return powerConsumerManager.getFMS(); }
    FuelManagerElemental* getFME() override { return powerConsumerManager.getFME(); }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    std::array<ItemBufferSlot, 8> itemBuffers_input{};
    std::array<ItemBufferSlot, 8> itemBuffers_output{};
    // -1 until its first tick.
    int32_t currentState = -1;
    PowerConsumerManager powerConsumerManager{this};
    LoaderInterface_Building<ProducerEntity> loaderInterface{this};
};
