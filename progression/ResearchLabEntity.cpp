/*
 * A lab runs on the super building's behaviour until its construction is finished, then on a
 * one-slot inventory of its own. New and loaded labs both end their setup by registering that
 * inventory, after its id and slot are in place. The demolition list, hash and savegame record
 * each join the base class's share to the inventory's. The host hears of a lab through a static
 * callback after a construction stage and after an ordinary demolition.
 */
#include "progression/ResearchLabEntity.h"

#include "buildings/BuildingManager.h"
#include "buildings/PlacementRules.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/InventoryRegistry.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

// One lab of each template.
uint8_t ResearchLabEntity::validatePlacement(const PlacementQuery& query) {
    // Templates are compared by address, and construction progress is not looked at, so a lab
    // still being built already blocks a second one of its template.
    for (const auto& [id, lab] : buildingManager->map_researchLabs) {
        if (lab->buildableObjectTemplate == &query.tmpl) {
            return PlacementRefusal::RESEARCH_LAB_EXISTS;
        }
    }
    return 0;
}

// A null registry skips the registration alone; the visual inventory is still created when the
// plugin setting asks for it.
void ResearchLabEntity::registerInventory() {
    if (inventoryRegistry != nullptr) {
        inventoryRegistry->registerInventory(inventory);
    }
    if (pluginManager.visualInventoriesEnabled) {
        inventory.createVisualInventory();
    }
}

// The out parameters are written for index 0 alone; on false they keep the caller's values. The
// pointer leads to a member, so it is valid only while the lab exists.
bool ResearchLabEntity::getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** found) {
    if (accessorIdx != 0) {
        return false;
    }
    *inventoryId = inventory.entityId;
    *found = &inventory;
    return true;
}

void ResearchLabEntity::initializeNew(uint64_t additionalData01) {
    SuperBuildingEntity::initializeNew(additionalData01);
    // The slot must exist before slots[0] is locked below.
    inventory.addSlots(1);
    inventory.categoryLock = CategoryLockKind::NONE;
    inventory.entityId = makeEntityId(EntityIdTag::INVENTORY);
    ItemTemplate* pack = buildableObjectTemplate->typeSpecificData.researchLabData.sciencePackItem;
    if (pack != nullptr) {
        inventory.slots[0].setTemplateLockState(pack);
    } else {
        logError("ResearchLabEntity::initializeNew: missing science pack.");
        // Without its pack the slot takes nothing.
        inventory.slots[0].isLocked = 1;
    }
    registerInventory();
}

bool ResearchLabEntity::acceptsSavegameRecord(const ResearchLabEntityData& record) {
    if (!SuperBuildingEntity::acceptsSavegameRecord(record)) {
        return false;
    }
    // A record with 0 or 1 slots passes and one with 2 is refused. Because 0 passes, readers of
    // slots[0] have to check slotCount first.
    if (record.inventoryData.slotCount > 1) {
        logError("ResearchLabEntity::initFromSavegame: {} refused: {} inventory slots where a lab has one", record.id,
                 record.inventoryData.slotCount);
        return false;
    }
    return true;
}

void ResearchLabEntity::initFromSavegame(const BuildableEntityData& record) {
    SuperBuildingEntity::initFromSavegame(record);
    // A record of another type leaves the lab with its base part restored and its inventory
    // neither filled nor registered.
    const auto* own = dynamic_cast<const ResearchLabEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    ResearchLabSaved::Fields::copy(*this, *own);
    inventory.initFromSavegame(own->inventoryData, false);
    registerInventory();
}

void ResearchLabEntity::fillSavegameRecord(ResearchLabEntityData& record) {
    toSavegame(record);
    ResearchLabSaved::Fields::copy(record, *this);
    inventory.toSavegame(record.inventoryData);
}

bool ResearchLabEntity::populateDemolitionItems(ItemSet& items) {
    const bool buildingListed = BuildableEntity::populateDemolitionItems(items);
    // The building's result is taken beforehand and stands on the right of &&, so the inventory's
    // items are added even when listing the building failed.
    return ItemSets::addInventory(items, inventory) && buildingListed;
}

void ResearchLabEntity::demolish(Character* character, QuorInventory* target, DemolitionFollowUp& followUp) {
    if (target != nullptr) {
        // The lab still leaves the world: only the level refund is not supported.
        logError("ResearchLabEntity.demolish called with upgradeInventory: NOT SUPPORTED!");
        tearDown(character, target, followUp);
        return;
    }
    SuperBuildingEntity::demolish(character, target, followUp);
    invokeCallback(managedCallbacks.invokeStaticMethod, SuperBuildingStaticMethod::RESEARCH_LAB_CHANGED);
}

uint64_t ResearchLabEntity::calculateHash_entitySpecific() {
    const uint64_t d = SuperBuildingEntity::calculateHash_entitySpecific();
    const uint64_t e = inventory.getCachedHash();
    // The sum of both hashes is an addend and also an input of the fold over state. Unsigned
    // arithmetic makes any wrap well defined.
    return (d + e) + hashFold(d + e, signExtended(state));
}

void ResearchLabEntity::tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) {
    logError("this building is deprecated.");
    // Once construction is finished, the tick copies that into the saved state, which the hash and
    // the polling record read, and skips the base tick.
    if (currentState == SuperBuildingState::FINISHED) {
        state = SuperBuildingState::FINISHED;
        return;
    }
    SuperBuildingEntity::tickUpdate(tick, runningHash, record);
}

void ResearchLabEntity::onConstructionStageFinished() {
    // The base call comes first because the check below reads the currentState it leaves behind.
    // The callback goes out for every finished stage, not just the last.
    SuperBuildingEntity::onConstructionStageFinished();
    invokeCallback(managedCallbacks.invokeStaticMethod, SuperBuildingStaticMethod::RESEARCH_LAB_CHANGED);
    if (currentState == SuperBuildingState::FINISHED) {
        // Loaders bring science packs from now on; the lab ticks to show it is finished.
        loaderInterface.setInputLoaderState(true);
        setEntitySimulationState(SleepBit::HAS_WORK, true);
    }
}

bool ResearchLabEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (currentState != SuperBuildingState::FINISHED) {
        return SuperBuildingEntity::loader_tryAddItem(itemTemplate);
    }
    // Null is ruled out before the capacity query. The item's kind is not compared here: a new
    // lab's slot was locked to its science pack in initializeNew.
    if (itemTemplate == nullptr || inventory.getFreeCapacityForItem(itemTemplate) == 0) {
        return false;
    }
    inventory._addItemAtAnyPosition(itemTemplate, 1);
    inventory.markModified();
    return true;
}

void ResearchLabEntity::populatePollingData(ResearchLabPollingData* record) const {
    record->header[0] = isEnabled;
    record->header[1] = isMissingFoundation;
    record->header[4] = 0;
    record->header[5] = 0;
    record->state = state;
    record->itemCount = inventory.slotCount > 0 ? inventory.slots[0].itemCount : 0;
}
