#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/PowerConsumerManager.h"

// A boiler: turns fluid into steam with fuel.
class BoilerEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BOILER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    int32_t state = 0;
    LoaderInterface_Building<BoilerEntity> loaderInterface{this};
};
