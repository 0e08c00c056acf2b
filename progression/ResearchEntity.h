#pragma once
#include <array>
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumers.h"
#include "entities/KindProcs.h"

// A research building: consumes science items for the active research.
class ResearchEntity : public WithPowerConsumerManager<InertLockstepEntity, 4> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::RESEARCH;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // Its loaders bring science items and take nothing away.
    bool loader_canRemoveItem(ItemTemplate*) { return false; }
    ItemTemplate* loader_getRemovableItem() { return nullptr; }
    void loader_removeItem(ItemTemplate*) {}
    // One item into the slot of the first of the template's science items that it is, while
    // that slot holds fewer than 3 and takes it.
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }

    std::array<ItemBufferSlot, 12> itemBuffers_science{};
    int32_t currentState = 0;
    // The research manager's revision it last saw; never a real one, so that its first tick
    // refreshes the locks of its science slots. Not saved.
    uint32_t lastSeenResearchRevision = 2147483647;
    LoaderInterface_Building<ResearchEntity> loaderInterface{this};
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs RESEARCH_KIND = kindRow<ResearchEntity>({
    .sectionKey = {"vec_researchEntities", SectionPart::MAIN, 43},
    .loadRank = 44,
});
