// Upgrading a building in place: the exchange of items with the player, the old building
// demolished into a scratch inventory and the new one built in its place with the state
// the old one carried over; conveyors change in place through the belts.
#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingParts.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

namespace {

// Sent when a freight elevator pair lacks its second upgrade item.
constexpr int32_t UPGRADE_FREIGHT_ELEVATOR_ITEMS_MISSING = 2005;
constexpr uint32_t UPGRADE_INVENTORY_SLOT_COUNT = 32;

// One old building of an upgrade and what is built in its place.
struct UpgradePart {
    BuildableEntity* old = nullptr;
    BuildableObjectTemplate* newTemplate = nullptr;
    uint32_t itemMode = 0;
};

// The two parts of a freight elevator pair, the one without the bottom flag first, each
// with the upgrade item's variant for it; false with an error for a pair that is not
// linked both ways or an item without both variants.
bool freightElevatorUpgradeParts(BuildableEntity* target, ItemTemplate* upgradeItem, std::vector<UpgradePart>& parts) {
    bool targetIsBottom = false;
    BuildableEntity* partner = target->upgradePartner(targetIsBottom);
    bool partnerIsBottom = false;
    if (partner == nullptr || partner->upgradePartner(partnerIsBottom) != target || partnerIsBottom == targetIsBottom) {
        logError("BuildingManager.convertTo: freight elevator {} is not linked to its partner.", target->id);
        return false;
    }
    BuildableObjectTemplate* top =
        upgradeItem->relatedBuildingCount > 1 ? upgradeItem->relatedBuildings[1] : nullptr;
    BuildableObjectTemplate* bottom = upgradeItem->relatedBuildings[0];
    if (top == nullptr || bottom == nullptr) {
        logError("BuildingManager.convertTo: item {} lacks the freight elevator's two variants.",
                 upgradeItem->identifier);
        return false;
    }
    BuildableEntity* first = targetIsBottom ? partner : target;
    BuildableEntity* second = targetIsBottom ? target : partner;
    parts.push_back({first, top, 1});
    parts.push_back({second, bottom, 0});
    return true;
}

// The cost taken, then the refund added; each stops at its first failure (validated before).
void exchangeUpgradeItems(QuorInventoryInternal& inventory, const ItemSet& refund, const ItemSet& cost) {
    for (int32_t i = 0; i < cost.count; ++i) {
        const auto entry = static_cast<size_t>(i);
        if (!inventory.tryRemoveItem(cost.templates[entry], static_cast<uint32_t>(cost.counts[entry]))) {
            break;
        }
    }
    for (int32_t i = 0; i < refund.count; ++i) {
        const auto entry = static_cast<size_t>(i);
        if (!inventory._addItemAtAnyPosition(refund.templates[entry], static_cast<uint32_t>(refund.counts[entry]))) {
            break;
        }
        inventory.markModified();
    }
}

}  // namespace

bool BuildingManager::convertTo_validateInventory(const QuorInventoryInternal& inventory, const ItemSet& refund,
                                                  const ItemSet& cost, uint8_t& error) {
    ShadowInventory scratch;
    static_cast<QuorInventoryInternal&>(scratch) = inventory;
    scratch.totalItemCount = static_cast<int32_t>(scratch.countItems());
    const auto fits = [&]() {
        for (int32_t i = 0; i < cost.count; ++i) {
            const auto entry = static_cast<size_t>(i);
            if (cost.counts[entry] < 0 ||
                scratch.countItemsOfTemplate(cost.templates[entry]) < static_cast<uint64_t>(cost.counts[entry])) {
                return false;
            }
        }
        for (int32_t i = 0; i < cost.count; ++i) {
            const auto entry = static_cast<size_t>(i);
            if (!scratch.tryRemoveItem(cost.templates[entry], static_cast<uint32_t>(cost.counts[entry]))) {
                return false;
            }
        }
        if (!scratch.validateAddItemSet(refund)) {
            return false;
        }
        for (int32_t i = 0; i < refund.count; ++i) {
            const auto entry = static_cast<size_t>(i);
            if (refund.counts[entry] < 0 ||
                !scratch._addItemAtAnyPosition(refund.templates[entry], static_cast<uint32_t>(refund.counts[entry]))) {
                return false;
            }
        }
        return true;
    };
    if (!fits()) {
        error = 1;
        return false;
    }
    return true;
}

void BuildingManager::convertTo(Character* character, BuildableEntity* target, ItemTemplate* upgradeItem,
                                int32_t variantIdx, BuildableObjectTemplate* newTemplate, uint64_t upgradeMode) {
    const BuildableObjectTemplate& oldTemplate = *target->buildableObjectTemplate;
    QuorInventoryInternal& inventory = character->inventory;
    ItemSet refund;
    ItemSet cost;
    uint8_t error = 0;
    std::vector<UpgradePart> parts;
    switch (oldTemplate.typeCode) {
        case BuildableTypeCode::CONVEYOR: {
            const bool singlePiece = upgradeMode == 1;
            if (conveyorNetwork == nullptr ||
                !conveyorNetwork->planConveyorUpgrade(*target, *newTemplate, singlePiece, inventory, refund, cost)) {
                return;
            }
            if (!convertTo_validateInventory(inventory, refund, cost, error)) {
                character->sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
                return;
            }
            conveyorNetwork->upgradeConveyors(*target, *newTemplate, singlePiece, inventory);
            exchangeUpgradeItems(inventory, refund, cost);
            return;
        }
        case BuildableTypeCode::DRONE_MINER:
        case BuildableTypeCode::PRODUCER:
        case BuildableTypeCode::AUTO_PRODUCER:
        case BuildableTypeCode::CONVEYOR_BALANCER:
            parts.push_back({target, newTemplate, static_cast<uint32_t>(variantIdx)});
            break;
        case BuildableTypeCode::FREIGHT_ELEVATOR:
            if (inventory.countItemsOfTemplate(upgradeItem) < 2) {
                character->sendPlayerMessage(UPGRADE_FREIGHT_ELEVATOR_ITEMS_MISSING);
                return;
            }
            if (!freightElevatorUpgradeParts(target, upgradeItem, parts)) {
                return;
            }
            break;
        default:
            logWarning("BuildingManager.convertTo: No support for type: {}", oldTemplate.typeCode);
            return;
    }

    const auto n = static_cast<int32_t>(parts.size());
    if (oldTemplate.itemTemplate != nullptr) {
        ItemSets::addItem(refund, oldTemplate.itemTemplate, n);
    }
    ItemSets::addItem(cost, upgradeItem, n);
    const bool producer = oldTemplate.typeCode == BuildableTypeCode::PRODUCER ||
                          oldTemplate.typeCode == BuildableTypeCode::AUTO_PRODUCER;
    if (producer && oldTemplate.hasFuelManagerSolid && !newTemplate->hasFuelManagerSolid) {
        if (SolidFuelConsumer* fuel = target->getFMS()) {
            fuel->populateDemolitionItems(refund);
        }
    }
    if (!convertTo_validateInventory(inventory, refund, cost, error)) {
        character->sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
        return;
    }

    // Captured before the demolitions are asked: what a building carries over is not its
    // refund as well (a refusal drops the captured data and changes nothing).
    struct Rebuild {
        Int3 position;
        uint8_t orientationY;
        Quaternion rotation;
        std::unique_ptr<BuildingUpgradeData> data;
    };
    std::vector<Rebuild> rebuilds;
    for (const UpgradePart& part : parts) {
        rebuilds.push_back({Int3{part.old->aabb.x, part.old->aabb.y, part.old->aabb.z}, part.old->orientationY,
                            part.old->orientationUnlocked, part.old->captureUpgradeData()});
    }
    // Every demolition is asked first: a refusal after the first part went would leave
    // the pair half rebuilt and the exchange done.
    QuorInventory upgradeInventory;
    upgradeInventory.addSlots(UPGRADE_INVENTORY_SLOT_COUNT);
    ItemSet demolitionRefunds;
    for (const UpgradePart& part : parts) {
        ItemSet partRefund;
        if (!validateDemolition(part.old, nullptr, &upgradeInventory, false, partRefund) ||
            !ItemSets::addItemSet(demolitionRefunds, partRefund) ||
            !upgradeInventory.validateAddItemSet(demolitionRefunds)) {
            logError("BuildingManager.convertTo: {} refuses its demolition.", part.old->identifier());
            return;
        }
    }

    std::vector<bool> demolished;
    for (const UpgradePart& part : parts) {
        demolished.push_back(demolishBuildable(part.old, nullptr, &upgradeInventory, false));
        if (!demolished.back()) {
            logError("BuildingManager.convertTo: {} refuses its demolition.", part.old->identifier());
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        Rebuild& rebuild = rebuilds[i];
        if (!demolished[i]) {
            continue;
        }
        BuildableEntity* made = constructBuildable(rebuild.position, *parts[i].newTemplate, parts[i].itemMode,
                                                   rebuild.orientationY, rebuild.rotation, 0, 0);
        if (made != nullptr && rebuild.data != nullptr) {
            rebuild.data->applyTo(*made);
        }
    }
    exchangeUpgradeItems(inventory, refund, cost);
}
