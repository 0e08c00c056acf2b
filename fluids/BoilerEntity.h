#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumerManager.h"

// A boiler: turns fluid into steam with fuel. Its tick comes with its own code.
class BoilerEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BOILER;
    using InertLockstepEntity::InertLockstepEntity;

    PowerConsumerManager* getPCM() override { return &powerConsumerManager; }
    EnergyGridManager* getEGM() override { return powerConsumerManager.getEGM(); }
    PoleGridManager* getPGM() override { return powerConsumerManager.getPGM(); }
    FuelManagerSolid* getFMS() override { return powerConsumerManager.getFMS(); }
    FuelManagerElemental* getFME() override { return powerConsumerManager.getFME(); }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    int32_t state = 0;
    PowerConsumerManager powerConsumerManager{this};
    LoaderInterface_Building<BoilerEntity> loaderInterface{this};
};
