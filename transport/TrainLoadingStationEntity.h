#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "fluids/PipeLoaderInterface.h"

// A train loading station: loads and unloads trains from its loaders and pipe loaders.
class TrainLoadingStationEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TRAIN_LOADING_STATION;
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    IPipeLoaderInterface_Building* getPLI() override { return &pipeLoaderInterface; }

    LoaderInterface_Building<TrainLoadingStationEntity> loaderInterface{this};
    PipeLoaderInterface_Building<TrainLoadingStationEntity> pipeLoaderInterface{this};
};
