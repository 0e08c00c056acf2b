#include "production/DroneMinerEntity.h"

#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

class DroneMinerUpgradeData final : public BuildingUpgradeData {
public:
    explicit DroneMinerUpgradeData(const DroneMinerEntity& old)
        : isEnabled(old.isEnabled == 1), itemTemplate(old.itemBuffer.itemTemplate), itemCount(old.itemBuffer.itemCount) {}

    void applyTo(BuildableEntity& successor) override {
        if (entityIdTag(successor.id) != EntityIdTag::DRONE_MINER) {
            return;
        }
        auto& miner = static_cast<DroneMinerEntity&>(successor);
        miner.setEnabled(isEnabled);
        if (itemTemplate != nullptr && itemCount > 0) {
            miner.itemBuffer.addItems(itemTemplate, itemCount, true);
        }
        miner.setOutputLoaderStateBasedOnInventoryCounts();
        if (miner.buildableObjectTemplate->simulationType != 1) {
            logError("missing implementation!");
        }
    }

private:
    bool isEnabled;
    ItemTemplate* itemTemplate;
    uint32_t itemCount;
};

}  // namespace

bool DroneMinerEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return itemBuffer.itemCount > 0 && isSameItem(itemBuffer.itemTemplate, itemTemplate);
}

ItemTemplate* DroneMinerEntity::loader_getRemovableItem() {
    return itemBuffer.itemCount > 0 ? itemBuffer.itemTemplate : nullptr;
}

void DroneMinerEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (loader_canRemoveItem(itemTemplate)) {
        itemBuffer.removeItems(1);
    }
    setOutputLoaderStateBasedOnInventoryCounts();
}

void DroneMinerEntity::setOutputLoaderStateBasedOnInventoryCounts() {
    loaderInterface.setOutputLoaderState(itemBuffer.itemCount != 0);
}

std::unique_ptr<BuildingUpgradeData> DroneMinerEntity::captureUpgradeData() {
    return std::make_unique<DroneMinerUpgradeData>(*this);
}
