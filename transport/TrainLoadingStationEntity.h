#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "fluids/PipeLoaderInterface.h"
#include "entities/KindProcs.h"

class TrainTracks;

// A train loading station: it links itself to the track pieces at its template's two
// link points. Its loaders and pipe loaders move nothing.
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

    void onSurroundingsChanged() override { refreshLinkedTracks(); }
    // The common record alone: the links come back with the next relink.
    void fillSavegameRecord(PlainBuildingData& record) { populateBuildableEntityData(record); }
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;

    // Links the one compatible piece at each link point, at the station's height.
    void refreshLinkedTracks();

    LoaderInterface_Building<TrainLoadingStationEntity> loaderInterface{this};
    PipeLoaderInterface_Building<TrainLoadingStationEntity> pipeLoaderInterface{this};
    // Not saved: a load leaves them empty until the next relink.
    std::array<TrainTracks*, 2> linkedTracks{};
};

extern const RecordOps TRAIN_LOADING_STATION_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs TRAIN_LOADING_STATION_KIND = kindRow<TrainLoadingStationEntity>({
    .record = &TRAIN_LOADING_STATION_RECORD,
    .sectionKey = {"vec_trainLoadingStations", SectionPart::MAIN, 34},
    .loadRank = 35,
});
