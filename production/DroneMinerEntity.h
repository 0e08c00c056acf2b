#pragma once
#include <cstdint>
#include <memory>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "power/EnergyGridManager.h"

// A drone miner: sends its drones to mine the blocks around it and gives the ore to its
// output loaders.
class DroneMinerEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DRONE_MINER;
    using InertLockstepEntity::InertLockstepEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    // Its one slot, whatever the id.
    ItemBufferSlot* getItemBufferSlotById(uint32_t) override { return &itemBuffer; }

    // Its loaders take the ore of its output slot and bring it nothing.
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate*) { return false; }
    bool loader_isInputByDefault() { return false; }
    // Output loaders work while the output slot holds ore.
    void setOutputLoaderStateBasedOnInventoryCounts();
    // An upgrade carries the enabled state and as much of the output slot as the new slot
    // takes.
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override;

    // The bits it sets in messageState while its item buffer is full and while its path
    // search has failed; not saved.
    int32_t messageBit_itemBufferFull = 1;
    int32_t messageBit_pathSearchFailed = 2;
    ItemBufferSlot itemBuffer;
    int32_t state = 0;
    int32_t messageState = 0;
    EnergyGridManager energyGridManager;
    LoaderInterface_Building<DroneMinerEntity> loaderInterface{this};
};
