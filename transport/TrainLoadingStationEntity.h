#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "fluids/PipeLoaderInterface.h"
#include "entities/KindProcs.h"

// A train loading station: loads and unloads trains from its loaders and pipe loaders.
class TrainLoadingStationEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TRAIN_LOADING_STATION;
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    IPipeLoaderInterface_Building* getPLI() override { return &pipeLoaderInterface; }
    // Its loaders move nothing: trains load elsewhere.
    bool loader_canRemoveItem(ItemTemplate*) { return false; }
    ItemTemplate* loader_getRemovableItem() { return nullptr; }
    void loader_removeItem(ItemTemplate*) {}
    bool loader_tryAddItem(ItemTemplate*) { return false; }
    bool loader_isInputByDefault() { return false; }

    LoaderInterface_Building<TrainLoadingStationEntity> loaderInterface{this};
    PipeLoaderInterface_Building<TrainLoadingStationEntity> pipeLoaderInterface{this};
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs TRAIN_LOADING_STATION_KIND = kindRow<TrainLoadingStationEntity>({
    .sectionKey = {"vec_trainLoadingStations", SectionPart::MAIN, 34},
    .loadRank = 35,
});
