#include "transport/FreightElevatorEntity.h"

#include "foundation/EntityRegistry.h"

namespace {

using FreightUpgradeContainer = FreightElevatorEntity::UpgradeData::Container;

void copyItemSet(ItemSet& to, const ItemSet& from) {
    to.count = from.count;
    for (int32_t i = 0; i < from.count && i < ITEM_SET_MAX_ENTRIES; ++i) {
        to.templates[static_cast<size_t>(i)] = from.templates[static_cast<size_t>(i)];
        to.counts[static_cast<size_t>(i)] = from.counts[static_cast<size_t>(i)];
    }
}

void captureContainers(std::vector<FreightUpgradeContainer>& to, const std::list<FreightContainer>& from) {
    for (const FreightContainer& container : from) {
        to.push_back({container.emptySlotsAtBack, container.itemTemplate, container.itemCount,
                      container.headingUpwards});
    }
}

void restoreContainers(std::list<FreightContainer>& to, const std::vector<FreightUpgradeContainer>& from) {
    for (const FreightUpgradeContainer& carried : from) {
        FreightContainer& container = to.emplace_back();
        container.emptySlotsAtBack = carried.emptySlotsAtBack;
        container.itemTemplate = carried.itemTemplate;
        container.itemCount = carried.itemCount;
        container.headingUpwards = carried.headingUpwards;
    }
}

}  // namespace

FreightElevatorEntity::UpgradeData::UpgradeData(const FreightElevatorEntity& old)
    : itemSet_input_count(old.itemSet_input_count),
      itemSet_output_count(old.itemSet_output_count),
      emptySlotsInFront_upwards(old.emptySlotsInFront_upwards),
      emptySlotsInFront_downwards(old.emptySlotsInFront_downwards) {
    copyItemSet(itemSet_input, old.itemSet_input);
    copyItemSet(itemSet_output, old.itemSet_output);
    captureContainers(list_containerUpwards, old.list_containerUpwards);
    captureContainers(list_containerDownwards, old.list_containerDownwards);
}

void FreightElevatorEntity::UpgradeData::applyTo(BuildableEntity& successor) {
    if (entityIdTag(successor.id) == TYPE_TAG) {
        static_cast<FreightElevatorEntity&>(successor).applyUpgradeData(*this);
    }
}

void FreightElevatorEntity::applyUpgradeData(const UpgradeData& data) {
    copyItemSet(itemSet_input, data.itemSet_input);
    itemSet_input_count = data.itemSet_input_count;
    copyItemSet(itemSet_output, data.itemSet_output);
    itemSet_output_count = data.itemSet_output_count;
    emptySlotsInFront_upwards = data.emptySlotsInFront_upwards;
    emptySlotsInFront_downwards = data.emptySlotsInFront_downwards;
    restoreContainers(list_containerUpwards, data.list_containerUpwards);
    restoreContainers(list_containerDownwards, data.list_containerDownwards);
}

std::unique_ptr<BuildingUpgradeData> FreightElevatorEntity::captureUpgradeData() {
    return std::make_unique<UpgradeData>(*this);
}
