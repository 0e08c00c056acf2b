#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"

// A generator of the building-part energy grid that burns solid or elemental fuel.
class LvgGeneratorEntity : public InertLockstepEntity, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::LVG_GENERATOR;
    using InertLockstepEntity::InertLockstepEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    FuelManagerSolid* getFMS() override { return &fuelManagerSolid; }
    FuelManagerElemental* getFME() override { return &fuelManagerElemental; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    EnergyGridManager energyGridManager;
    FuelManagerSolid fuelManagerSolid;
    FuelManagerElemental fuelManagerElemental;
    LoaderInterface_Building<LvgGeneratorEntity> loaderInterface{this};
};
