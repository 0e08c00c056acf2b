#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"

struct ItemTemplate;

// The common record of the super buildings ("SuperBuildingData").
struct SuperBuildingData : BuildableEntityData {
    int32_t level = 0;
    int32_t currentState = 0;
    int64_t constructionTimeRemainingMs_fpm = 0;
    std::map<uint64_t, uint32_t> map_inventory;
    // The record's own loader states, one pair; it hides the common record's list, which
    // a super building leaves empty.
    std::vector<LoaderStateData> vec_lfb;
};

struct GenericSuperBuildingEntityData : SuperBuildingData {};

// The base of the buildings that are built in construction stages (the research lab and
// the generic super building): its level, state and remaining construction time, the
// items delivered so far, and the loader interface that forwards to its loader operations.
// So far the stages and the loader operations take nothing and offer nothing.
class SuperBuildingEntity : public InertLockstepEntity {
public:
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    void toSavegame(SuperBuildingData& record);
    void fillSavegameRecord(GenericSuperBuildingEntityData& record) { toSavegame(record); }
    // From a SuperBuildingData; a record without its loader-state pair gets both states
    // off (logged).
    void initFromSavegame(const BuildableEntityData& record) override;

    // --- the added operations, in slot order ---
    virtual void onConstructionStageFinished() {}
    virtual bool loader_isInputByDefault() { return true; }
    virtual bool loader_canRemoveItem(ItemTemplate*) { return false; }
    virtual ItemTemplate* loader_getRemovableItem() { return nullptr; }
    virtual void loader_removeItem(ItemTemplate*) {}
    virtual bool loader_tryAddItem(ItemTemplate*) { return false; }

    // -1 before the first stage.
    int32_t level = -1;
    // 4 once every construction level is finished.
    int32_t currentState = 0;
    fpm constructionTimeRemainingMs_fpm = 0;
    // Delivered items by item template id.
    std::map<uint64_t, int32_t> map_inventory;
    LoaderInterface_Building<SuperBuildingEntity> loaderInterface{this};
};
