#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/EnergyGridManager.h"
#include "power/PoleGridManager.h"

// A transformer: passes energy from its pole grid to the energy grid of the building parts
// it stands on.
class TransformerEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TRANSFORMER;
    using InertBuildableEntity::InertBuildableEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    PoleGridManager* getPGM() override { return &poleGridManager; }

    uint8_t lastDisableWasShortCircuit = 0;
    uint8_t showShortCircuitMessage = 0;
    uint8_t isRegisteredAtTransformerGroup = 0;
    uint64_t _lvgIdTransformerGroupRegister = 0;
    EnergyGridManager energyGridManager;
    PoleGridManager poleGridManager;
};
