/*
 * Burns solid items from a fuel slot into an energy store and puts what remains of them into a
 * residual slot. Both burning paths take items through takeFuelItem: lockstep_tickUpdate covers a
 * consumer's demand and deducts it at once, while burnFuelToStore fills a generator's store and
 * leaves the deduction to the generator. Energy beyond what was needed stays in the store for
 * later ticks. The remaining methods carry the two slots and the energy values into saves,
 * upgrades, polling records and demolition.
 */
#include "power/FuelManagerSolid.h"

#include <algorithm>

#include "entities/BuildableEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/ItemBufferSlotData.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"

namespace {

// Empty slots are skipped, so a slot that still names an item but holds none adds no entry.
void addSlotItems(ItemSet& items, const ItemBufferSlot& slot) {
    if (slot.itemTemplate != nullptr && slot.itemCount > 0) {
        ItemSets::addItem(items, slot.itemTemplate, slot.itemCount);
    }
}

// Burns the fuel slot's next item when its residual fits, all of it; false when there is
// nothing to burn or no room for the residual. The item is gone and its residual stored.
bool takeFuelItem(ItemBufferSlot& fuel, ItemBufferSlot& residual, ItemTemplate*& burnt) {
    ItemTemplate* item = fuel.itemTemplate;
    if (item == nullptr || fuel.itemCount == 0) {
        return false;
    }
    // An item without a linked item or with a count of zero burns without residue. The sign test
    // also keeps a negative count from becoming a huge unsigned number in the cast.
    if (item->linkedItem != nullptr && item->fuelResidualCount > 0) {
        const auto count = static_cast<uint32_t>(item->fuelResidualCount);
        // The residual is stored before the fuel item is removed, so a full residual slot stops
        // the burning without costing an item.
        if (residual.addItems(item->linkedItem, count, false) < count) {
            return false;
        }
    }
    fuel.removeItems(1);
    // The template was read before the removal, so the caller gets its energy value even if that
    // was the slot's last item.
    burnt = item;
    return true;
}

}  // namespace

void FuelManagerSolid::initializeNew(BuildableEntity* parent) {
    parentEntity = parent;
    // The fuel slot is limited by category and not to one item; a generator with a fixed fuel item
    // replaces this lock in startNew.
    itemBuffer_fuel.setLockState(-1, nullptr, CategoryLockKind::SOLID_FUEL, 0, 0);
    itemBuffer_residual.setLockState(-1, nullptr, CategoryLockKind::NONE, ItemBufferSlotFlag::NO_PLAYER_INSERT, 0);
}

void FuelManagerSolid::initFromSavegame(BuildableEntity* parent, const FuelManagerSolidData* record) {
    // Without a record the building is set up like a new one, including the slot locks.
    if (record == nullptr) {
        initializeNew(parent);
        return;
    }
    parentEntity = parent;
    // One slot record each; a list without one leaves that slot empty.
    if (!record->itemBuffer_fuel.empty()) {
        itemBuffer_fuel.initFromSavegame(record->itemBuffer_fuel.front());
    }
    if (!record->itemBuffer_residual.empty()) {
        itemBuffer_residual.initFromSavegame(record->itemBuffer_residual.front());
    }
    preGeneratedKJ_fpm = record->preGeneratedKJ_fpm;
    lastBurnItemKJ_fpm = record->lastBurnItemKJ_fpm;
    permanentDemand = record->permanentDemand;
    energySatisfactionLevel = record->energySatisfactionLevel;
    // The pending demand is not saved, so a restored consumer starts its first tick with its
    // standing demand alone.
    tickDemand = 0;
}

void FuelManagerSolid::populateDemolitionItems(ItemSet& items) {
    addSlotItems(items, itemBuffer_fuel);
    addSlotItems(items, itemBuffer_residual);
}

uint64_t FuelManagerSolid::calculateHash() {
    uint64_t energy = 0;
    for (const fpm value : {preGeneratedKJ_fpm, lastBurnItemKJ_fpm, permanentDemand, tickDemand,
                            energySatisfactionLevel}) {
        energy = hashFold(energy, static_cast<uint64_t>(value));
    }
    // The slots' own hashes are added to the folded energy values; the unsigned sum may wrap,
    // which is well defined.
    return energy + itemBuffer_fuel.calculateHash() + itemBuffer_residual.calculateHash();
}

// notFull reports the satisfaction of the last step and is written whatever the result, so the
// pointer must not be null.
bool FuelManagerSolid::isPowered(bool* notFull) {
    *notFull = energySatisfactionLevel < QZ_FPM_BASE;
    return preGeneratedKJ_fpm > 0 || itemBuffer_fuel.itemTemplate != nullptr || itemBuffer_fuel.itemCount != 0;
}

fpm FuelManagerSolid::getPowerSatisfactionFPM() {
    if (parentEntity != nullptr && parentEntity->isEnabled == 0) {
        logWarning("FuelManagerSolid::getPowerSatisfactionFPM: method is called but parent is disabled.");
    }
    return energySatisfactionLevel;
}

void FuelManagerSolid::lockstep_tickUpdate() {
    const fpm demand = permanentDemand + tickDemand;
    // Cleared before the early returns below, so a draw is counted in one tick only.
    tickDemand = 0;
    if (demand == 0) {
        bool notFull = false;
        energySatisfactionLevel = isPowered(&notFull) ? QZ_FPM_BASE : 0;
        return;
    }
    // A negative sum counts as met and touches neither fuel nor store; going on would add energy
    // to the store.
    if (demand < 0) {
        energySatisfactionLevel = QZ_FPM_BASE;
        return;
    }
    bool burnt = false;
    ItemTemplate* item = nullptr;
    // The order of the two conditions matters, because takeFuelItem uses up an item when it
    // succeeds. With 100 stored, a demand of 250 and items worth 200, one item lifts the store to
    // 300; 250 are consumed and 50 remain.
    while (preGeneratedKJ_fpm - demand < 0 && takeFuelItem(itemBuffer_fuel, itemBuffer_residual, item)) {
        const auto value = static_cast<fpm>(item->fuelEnergy_kj_fpm);
        preGeneratedKJ_fpm += value;
        lastBurnItemKJ_fpm = value;
        burnt = true;
    }
    const fpm consumed = std::min(preGeneratedKJ_fpm, demand);
    preGeneratedKJ_fpm -= consumed;
    // The building is told once, after the loop, however many items were burnt.
    // FuelGeneratorEntity's override of this callback recomputes the loader states.
    if (burnt && parentEntity != nullptr) {
        parentEntity->itemBufferManualModificationCallback();
    }
    // A demand met in full, the common case, needs no division: fpm_div(d, d) is the base.
    energySatisfactionLevel = consumed == demand ? QZ_FPM_BASE : fpm_div(consumed, demand);
}

// Sets burned to true but does not clear it, so the caller must start with false. The parent is
// not notified here; the generator refreshes its loaders from that flag. The store is returned
// undiminished.
fpm FuelManagerSolid::burnFuelToStore(fpm target_fpm, fpm multiplier_fpm, bool* burned) {
    ItemTemplate* item = nullptr;
    while (preGeneratedKJ_fpm < target_fpm && takeFuelItem(itemBuffer_fuel, itemBuffer_residual, item)) {
        // The minimum of 1 makes each burnt item raise the store, even when a small multiplier
        // would round its energy to 0, so the loop keeps moving towards the target.
        const fpm energy = std::max<fpm>(fpm_mulRounded(static_cast<fpm>(item->fuelEnergy_kj_fpm), multiplier_fpm), 1);
        preGeneratedKJ_fpm += energy;
        lastBurnItemKJ_fpm = energy;
        *burned = true;
    }
    return preGeneratedKJ_fpm;
}

void FuelManagerSolid::removeResidualItems(ItemTemplate* itemTemplate) {
    // A mismatch does not return here: it falls through to the second message below, and no item
    // is removed.
    if (itemTemplate != itemBuffer_residual.itemTemplate) {
        logError("FuelManagerSolid::removeResidualItems: mismatch, error.");
    }
    if (itemTemplate != nullptr && itemTemplate == itemBuffer_residual.itemTemplate && itemBuffer_residual.itemCount > 0) {
        itemBuffer_residual.removeItems(1);
        return;
    }
    logError("FuelManagerSolid::removeResidualItems: item count error!");
}

void FuelManagerSolid::populatePollingData(FuelManagerSolidPollingData* record) const {
    record->fuel = itemBuffer_fuel.toPollingData();
    record->residual = itemBuffer_residual.toPollingData();
    record->preGeneratedKJ_fpm = preGeneratedKJ_fpm;
    record->lastBurnItemKJ_fpm = lastBurnItemKJ_fpm;
}

// Null for any other kind, which callers must expect.
ItemBufferSlot* FuelManagerSolid::slotOfKind(uint8_t kind) {
    if (kind == FUEL_SLOT_KIND) {
        return &itemBuffer_fuel;
    }
    return kind == RESIDUAL_SLOT_KIND ? &itemBuffer_residual : nullptr;
}

void FuelManagerSolid::populateSlotEntries(const std::vector<uint8_t>& kinds, ItemBufferPollingData* records,
                                           int32_t capacity, const char* otherKindText) const {
    // Kind and record share the index p. The comparison is signed, so a negative capacity writes
    // nothing. Records of other kinds, or past the end of the list, keep what the caller put
    // there.
    for (size_t p = 0; p < kinds.size() && static_cast<int64_t>(p) < capacity; ++p) {
        if (kinds[p] == FUEL_SLOT_KIND) {
            records[p] = itemBuffer_fuel.toPollingData();
        } else if (kinds[p] == RESIDUAL_SLOT_KIND) {
            records[p] = itemBuffer_residual.toPollingData();
        } else if (otherKindText != nullptr) {
            // Passed as an argument and not as the format, so braces in the text are not
            // interpreted.
            logError("{}", otherKindText);
        }
    }
}

bool FuelManagerSolid::moveResidueToInventory(Character& character, bool* inventoryFull) {
    uint8_t full = 0;
    const bool moved = itemBuffer_residual.moveItemsToInventory(character, &full);
    // The flag is raised but not cleared, so the caller must initialize it; a null pointer means
    // the caller does not want to know.
    if (inventoryFull != nullptr && full != 0) {
        *inventoryFull = true;
    }
    return moved;
}

ItemTemplate* FuelManagerSolid::removableResidue() const {
    // The count is tested because the slot may still name an item after its last one has gone.
    return itemBuffer_residual.itemCount > 0 ? itemBuffer_residual.itemTemplate : nullptr;
}

// Items are added to the sets, while the two energy values overwrite what was there. The elemental
// manager uses separate energy fields, so the two do not collide.
void FuelManagerSolid::addToUpgradeData(FuelUpgradeData& data) const {
    addSlotItems(data.fuelItems, itemBuffer_fuel);
    addSlotItems(data.residualItems, itemBuffer_residual);
    data.preGeneratedKJ_fpm = preGeneratedKJ_fpm;
    data.lastBurnItemKJ_fpm = lastBurnItemKJ_fpm;
}

FuelManagerSolidData FuelManagerSolid::toSavegame() const {
    FuelManagerSolidData record;
    // Writes one record per slot, even for an empty slot, which matches the front() that
    // initFromSavegame reads.
    itemBuffer_fuel.toSavegame(record.itemBuffer_fuel.emplace_back());
    itemBuffer_residual.toSavegame(record.itemBuffer_residual.emplace_back());
    record.preGeneratedKJ_fpm = preGeneratedKJ_fpm;
    record.lastBurnItemKJ_fpm = lastBurnItemKJ_fpm;
    record.permanentDemand = permanentDemand;
    record.energySatisfactionLevel = energySatisfactionLevel;
    return record;
}
