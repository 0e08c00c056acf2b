/*
 * Finds inventories by entity id or by address without owning them. registerInventory and
 * unregisterInventory change map_inventories and map_idsByInventory together, so that an address
 * leads to an id and that id back to the same inventory. Lookups by address rely on this
 * agreement. The validation and counting methods walk map_inventories in id order and look at an
 * inventory's mirror along with it. Elemental inventories sit in a map of their own and take no
 * part in those walks.
 */
#include "items/InventoryRegistry.h"

#include <algorithm>
#include <string>

#include "foundation/Log.h"
#include "items/QuorInventory.h"

InventoryRegistry* inventoryRegistry = nullptr;

namespace {

// The first failure that validateInventories found; it outlives every registry so that
// one corruption is reported once per process.
bool inventoryValidationFailed = false;

}  // namespace

InventoryRegistry::InventoryRegistry() = default;
InventoryRegistry::~InventoryRegistry() = default;

void InventoryRegistry::registerInventory(QuorInventory& inventory) {
    if (inventory.entityId == 0) {
        logError("InventoryRegistry::registerInventory: inventory without an entity id");
        return;
    }
    auto found = map_inventories.find(inventory.entityId);
    // Registering the same inventory again under the same id passes without an error and changes
    // nothing.
    if (found != map_inventories.end() && found->second != &inventory) {
        logError("InventoryRegistry::registerInventory: inventory({}): already in map", inventory.entityId);
        // Without this the displaced inventory's address would still map to the id, and
        // findInventoryByAddress would answer it with the new inventory.
        map_idsByInventory.erase(found->second);
    }
    // The same inventory under a new id keeps one entry.
    auto previousId = map_idsByInventory.find(&inventory);
    if (previousId != map_idsByInventory.end() && previousId->second != inventory.entityId) {
        // An inventory going from id 5 to id 9 loses entry 5 here and gains entry 9 below;
        // otherwise it would be found, counted and validated twice.
        map_inventories.erase(previousId->second);
    }
    map_inventories.insert_or_assign(inventory.entityId, &inventory);
    map_idsByInventory.insert_or_assign(&inventory, inventory.entityId);
}

void InventoryRegistry::unregisterInventory(const QuorInventory& inventory) {
    // Looks under the current entityId, so the id must still be the one the inventory was
    // registered with.
    auto found = map_inventories.find(inventory.entityId);
    // An inventory whose id was taken over by another one fails the second test, so it cannot
    // erase its successor's entry.
    if (found == map_inventories.end() || found->second != &inventory) {
        logError("InventoryRegistry::unregisterInventory: inventory({}): missing in map", inventory.entityId);
        return;
    }
    map_inventories.erase(found);
    map_idsByInventory.erase(&inventory);
}

QuorInventory* InventoryRegistry::findInventory(uint64_t entityId) const {
    auto found = map_inventories.find(entityId);
    return found == map_inventories.end() ? nullptr : found->second;
}

QuorInventory* InventoryRegistry::getInventoryByEntityId(uint64_t entityId) const {
    QuorInventory* inventory = findInventory(entityId);
    if (inventory == nullptr) {
        logInfo("[CRITICAL] getInventoryByEntityId: inventory({}) does not exist!", entityId);
    }
    return inventory;
}

QuorInventory* InventoryRegistry::findInventoryByAddress(uint64_t address) const {
    if (address == 0) {
        logError("quor_assert failed: inventory != nullptr");
        logError("_getInternalInventoryByPtr: bug found!");
        return nullptr;
    }
    // Only compared as a key; followed once it is known to be a registered inventory.
    auto found = map_idsByInventory.find(reinterpret_cast<const QuorInventory*>(address));
    if (found != map_idsByInventory.end()) {
        // at() throws on a missing key, so this depends on both maps having been kept in step.
        return map_inventories.at(found->second);
    }
    logError("_getInternalInventoryByPtr: {:#x} is no registered inventory", address);
    return nullptr;
}

QuorInventoryInternal* InventoryRegistry::_getInternalInventoryByEntityId(uint64_t entityId, bool useVisual) const {
    QuorInventory* inventory = getInventoryByEntityId(entityId);
    if (inventory == nullptr) {
        return nullptr;
    }
    if (!useVisual) {
        return inventory;
    }
    if (inventory->visualInventory == nullptr) {
        logError("_getInternalInventoryByEntityId: visual inventory doesn't exist");
        return nullptr;
    }
    return inventory->visualInventory.get();
}

QuorInventoryInternal* InventoryRegistry::_getInternalInventoryByPtr(uint64_t address, bool useVisual) const {
    QuorInventory* inventory = findInventoryByAddress(address);
    // findInventoryByAddress has already logged the reason for a null, so it is passed on without
    // another line.
    return inventory == nullptr ? nullptr : selectInventory(*inventory, useVisual);
}

// Goes through all inventories whatever it finds and logs every id mismatch on each call, whereas
// validateInventories stops at its first failure.
void InventoryRegistry::validateAllInventories() const {
    for (const auto& [id, inventory] : map_inventories) {
        if (inventory->entityId != id) {
            logError("Inventory id corruption!");
        }
        inventory->_revalidateTotalItemCount(true);
        if (inventory->visualInventory != nullptr) {
            inventory->visualInventory->_revalidateTotalItemCount(true);
        }
    }
}

void InventoryRegistry::validateInventories(int32_t markerId, int32_t count) const {
    if (inventoryValidationFailed) {
        return;
    }
    // Widened before adding, so the largest int32_t does not overflow. A count of 3 gives 4, 0
    // gives 1, and -5 gives -4, which is raised to 1.
    const int64_t limit = std::max<int64_t>(static_cast<int64_t>(count) + 1, 1);
    const size_t total = map_inventories.size();
    int64_t checked = 0;
    for (const auto& [id, inventory] : map_inventories) {
        // Compares the old value and then increments: with a limit of 1 the first inventory is
        // checked and the second ends the walk.
        if (checked++ >= limit) {
            return;
        }
        std::string failure;
        // A wrong id is reported in preference to a wrong total; the totals of that inventory are
        // then not looked at.
        if (inventory->entityId != id) {
            failure = fmt::format("Inventory id corruption: markerId={}, totalInventoryCount={}", markerId, total);
        } else if (!inventory->_revalidateTotalItemCount(false) ||
                   (inventory->visualInventory != nullptr &&
                    !inventory->visualInventory->_revalidateTotalItemCount(false))) {
            failure =
                fmt::format("revalidateTotalItemCount failed: markerId={}, totalInventoryCount={}", markerId, total);
        }
        if (!failure.empty()) {
            // Set before logging and never cleared here, so later calls return at the top, even on
            // a new registry.
            inventoryValidationFailed = true;
            logErrorText(failure);
            return;
        }
    }
}

size_t InventoryRegistry::countInventoriesNamingTemplates() const {
    const auto namesTemplates = [](const QuorInventoryInternal& inventory) {
        return std::any_of(inventory.slots.begin(), inventory.slots.end(), [](const QuorInventorySlot& slot) {
            // A slot that holds nothing but is locked to an item counts too, because it also keeps
            // a template pointer.
            return slot.itemTemplate != nullptr || slot.lockedItemTemplate != nullptr;
        });
    };
    size_t count = 0;
    for (const auto& [id, inventory] : map_inventories) {
        // An inventory adds one at most, even when both it and its mirror name templates.
        if (namesTemplates(*inventory) ||
            (inventory->visualInventory != nullptr && namesTemplates(*inventory->visualInventory))) {
            ++count;
        }
    }
    return count;
}

void InventoryRegistry::registerElementalInventory(uint64_t entityId, ElementalInventory& inventory) {
    // An entry already under the id is replaced without a log, unlike in registerInventory.
    map_elementalInventories.insert_or_assign(entityId, &inventory);
}

ElementalInventory* InventoryRegistry::getElementalInventoryByEntityId(uint64_t entityId) const {
    auto found = map_elementalInventories.find(entityId);
    if (found == map_elementalInventories.end()) {
        logInfo("[CRITICAL] getElementalInventoryByEntityId: elemental inventory({}) does not exist!", entityId);
        return nullptr;
    }
    return found->second;
}

QuorInventoryInternal* selectInventory(QuorInventory& inventory, bool useVisual) {
    // Falls back to the inventory without a log when there is no mirror, so the result is never
    // null; _getInternalInventoryByEntityId treats the same case as an error.
    if (useVisual && inventory.visualInventory != nullptr) {
        return inventory.visualInventory.get();
    }
    return &inventory;
}
