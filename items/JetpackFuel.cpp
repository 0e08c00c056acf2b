/*
 * Finds, burns and values the jetpack fuel held in an inventory. hasAvailable and consume share
 * one slot test, usable, and both scan from slot 0, so what the first promises is what the second
 * tries. consume takes the unit out, reports its energy and then puts the residue back into the
 * same inventory. totalValue skips that test, so it can be positive while nothing can be burnt.
 */
#include "items/JetpackFuel.h"

#include "foundation/Log.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"

namespace JetpackFuel {
namespace {

// A slot whose fuel can be burnt now: its residue, if any, fits completely.
bool usable(const QuorInventoryInternal& inventory, const QuorInventorySlot& slot) {
    if (slot.itemTemplate == nullptr || slot.itemCount == 0 || !isFuel(*slot.itemTemplate)) {
        return false;
    }
    const ItemTemplate& item = *slot.itemTemplate;
    // The count is tested for being positive before the cast, since a negative one would turn into
    // a huge unsigned residue that never fits.
    return item.linkedItem == nullptr || item.fuelResidualCount <= 0 ||
           inventory.getFreeCapacityForItem(item.linkedItem) >= static_cast<uint32_t>(item.fuelResidualCount);
}

}  // namespace

bool isFuel(const ItemTemplate& item) {
    constexpr uint32_t JETPACK_FUEL_FLAGS = ItemFlag::SOLID_FUEL | ItemFlag::JETPACK_FUEL;
    // Both bits must be set: an item with SOLID_FUEL alone leaves a masked value unequal to the
    // mask and is no jetpack fuel.
    return (item.flags & JETPACK_FUEL_FLAGS) == JETPACK_FUEL_FLAGS;
}

bool hasAvailable(const QuorInventoryInternal& inventory) {
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        if (usable(inventory, inventory.slots[i])) {
            return true;
        }
    }
    return false;
}

bool consume(QuorInventoryInternal& inventory, uint64_t& fuelValue) {
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        if (!usable(inventory, inventory.slots[i])) {
            continue;
        }
        ItemTemplate& item = *inventory.slots[i].itemTemplate;
        // Removal goes by item, not by slot i, so the unit may come from another slot. The
        // template reference stays valid even when the slot empties.
        if (!inventory.tryRemoveItem(&item, 1)) {
            logError("character_consumeFuelForJetpack: found item but could not consume.");
            continue;
        }
        fuelValue = item.fuelEnergy_kj_fpm;
        if (item.linkedItem != nullptr && item.fuelResidualCount > 0) {
            const uint32_t residue = static_cast<uint32_t>(item.fuelResidualCount);
            if (inventory.getFreeCapacityForItem(item.linkedItem) >= residue &&
                inventory._addItemAtAnyPosition(item.linkedItem, residue)) {
                // tryRemoveItem has already reported the removal; the add reports nothing itself,
                // so the residue needs its own call.
                inventory.markModified();
            } else {
                logError("character_consumeFuelForJetpack: residual insert error");
            }
        }
        return true;
    }
    return false;
}

uint64_t totalValue(const QuorInventoryInternal& inventory) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        const QuorInventorySlot& slot = inventory.slots[i];
        if (slot.itemTemplate != nullptr && isFuel(*slot.itemTemplate)) {
            total += uint64_t{slot.itemCount} * slot.itemTemplate->fuelEnergy_kj_fpm;
        }
    }
    return total;
}

}  // namespace JetpackFuel
