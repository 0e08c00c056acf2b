#include "power/FuelManagerSolid.h"

#include "foundation/HashFold.h"
#include "items/ItemBufferSlotData.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"

namespace {

// The slot's lock, item, maximum (sign-extended), count, category and flags; its
// category parameter stays out.
uint64_t slotHash(const ItemBufferSlot& slot) {
    uint64_t hash = 0;
    hash = hashFold(hash, slot.lockedTemplate != nullptr ? slot.lockedTemplate->id : 0);
    hash = hashFold(hash, slot.itemTemplate != nullptr ? slot.itemTemplate->id : 0);
    hash = hashFold(hash, static_cast<uint64_t>(static_cast<int64_t>(slot.maxItemCount)));
    hash = hashFold(hash, slot.itemCount);
    hash = hashFold(hash, slot.lockedCategory);
    return hashFold(hash, slot.flags);
}

void addSlotItems(ItemSet& items, const ItemBufferSlot& slot) {
    if (slot.itemTemplate != nullptr && slot.itemCount > 0) {
        ItemSets::addItem(items, slot.itemTemplate, slot.itemCount);
    }
}

}  // namespace

void FuelManagerSolid::initializeNew(BuildableEntity* parent) {
    parentEntity = parent;
    itemBuffer_fuel.setLockState(-1, nullptr, CategoryLockKind::SOLID_FUEL, 0, 0);
    itemBuffer_residual.setLockState(-1, nullptr, CategoryLockKind::NONE, ItemBufferSlotFlag::NO_PLAYER_INSERT, 0);
}

void FuelManagerSolid::initFromSavegame(BuildableEntity* parent, const FuelManagerSolidData* record) {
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
    return energy + slotHash(itemBuffer_fuel) + slotHash(itemBuffer_residual);
}

FuelManagerSolidData FuelManagerSolid::toSavegame() const {
    FuelManagerSolidData record;
    itemBuffer_fuel.toSavegame(record.itemBuffer_fuel.emplace_back());
    itemBuffer_residual.toSavegame(record.itemBuffer_residual.emplace_back());
    record.preGeneratedKJ_fpm = preGeneratedKJ_fpm;
    record.lastBurnItemKJ_fpm = lastBurnItemKJ_fpm;
    record.permanentDemand = permanentDemand;
    record.energySatisfactionLevel = energySatisfactionLevel;
    return record;
}
