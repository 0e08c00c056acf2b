#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "world/LiquidSystem.h"

class IOFluidBox;

// A pipe intake: fills its fluid box from the terrain liquid it watches.
class PipeIntakeEntity : public InertLockstepEntity, public LiquidObserver {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PIPE_INTAKE;
    using InertLockstepEntity::InertLockstepEntity;

    void OnLiquidChanged(LiquidSystem*) override {}

    // Null until it registers with the liquid system.
    LiquidObserverHandle* liquidSystemRegistration = nullptr;
    IOFluidBox* fluidBox = nullptr;
};
