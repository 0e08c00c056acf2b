#pragma once
#include <cstdint>
#include <map>

#include "belts/LoaderInterfaces.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/FixedPoint.h"

struct ItemTemplate;

// The base of the buildings that are built in construction stages (the research lab and
// the generic super building): its level, state and remaining construction time, the
// items delivered so far, and the loader interface that forwards to its loader operations.
// So far the stages and the loader operations take nothing and offer nothing.
class SuperBuildingEntity : public InertLockstepEntity {
public:
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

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
