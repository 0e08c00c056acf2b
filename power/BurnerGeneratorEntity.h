#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"

// A generator of its pole grid that burns solid or elemental fuel.
class BurnerGeneratorEntity : public InertLockstepEntity, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BURNER_GENERATOR;
    using InertLockstepEntity::InertLockstepEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }
    FuelManagerSolid* getFMS() override { return &fuelManagerSolid; }
    FuelManagerElemental* getFME() override { return &fuelManagerElemental; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    PoleGridManager poleGridManager;
    FuelManagerSolid fuelManagerSolid;
    FuelManagerElemental fuelManagerElemental;
    LoaderInterface_Building<BurnerGeneratorEntity> loaderInterface{this};
};
