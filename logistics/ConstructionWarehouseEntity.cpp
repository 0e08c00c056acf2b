/*
 * Runs a building that stores construction material and rubble in two maps of counters keyed by
 * item template id, and turns rubble into material over time. Both maps are filled once from the
 * templates; afterwards drones, loaders, players and recycling only change the counts. Most of
 * these changes end in refreshLogisticsData, which publishes the counts to the logistics manager
 * in the form the current mode calls for. The tick first waits for the take-off column, then
 * registers the storage slots, then recycles. Loading from a savegame rebuilds the entries before
 * it puts the saved counts back.
 */
#include "logistics/ConstructionWarehouseEntity.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "logistics/LogisticsTask.h"
#include "logistics/TakeOffColumn.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"

namespace {

using WarehouseEntries = std::map<uint64_t, ConstructionWarehouseEntity::WarehouseItemData>;

// The item's capacity in a warehouse (its registration's fourth value).
int32_t warehouseCapacityOf(const ItemTemplate& item) {
    return item.itemValue4;
}

// The map is ordered by id, so this is the held item with the lowest template id. Null means that
// every entry is empty.
ItemTemplate* firstHeld(const WarehouseEntries& entries) {
    for (const auto& [itemId, entry] : entries) {
        if (entry.count > 0) {
            return entry.itemTemplate;
        }
    }
    return nullptr;
}

// Each entry is hashed on its own from id, count and capacity, and the results are added, so the
// sum doesn't depend on the order of the entries.
uint64_t foldEntries(const WarehouseEntries& entries) {
    uint64_t sum = 0;
    for (const auto& [itemId, entry] : entries) {
        sum += hashFold(hashFold(hashFold(0, itemId), signExtended(entry.count)), signExtended(entry.capacity));
    }
    return sum;
}

// Only counts are restored; capacities stay as the current templates give them. A saved id without
// an entry is dropped, and an entry the save doesn't mention keeps its count.
void restoreCounts(WarehouseEntries& entries, const std::map<uint64_t, int32_t>& saved) {
    for (const auto& [itemId, count] : saved) {
        const auto found = entries.find(itemId);
        if (found != entries.end()) {
            found->second.count = count;
        }
    }
}

// Entries with count 0 are written too, so the saved map lists every item the warehouse has a
// counter for.
std::map<uint64_t, int32_t> countsOf(const WarehouseEntries& entries) {
    std::map<uint64_t, int32_t> counts;
    for (const auto& [itemId, entry] : entries) {
        counts.emplace(itemId, entry.count);
    }
    return counts;
}

}  // namespace

ConstructionWarehouseEntity::WarehouseItemData* ConstructionWarehouseEntity::entryOf(const ItemTemplate* itemTemplate) {
    WarehouseEntries* entries = nullptr;
    if (itemTemplate == nullptr) {
        return nullptr;
    }
    // Material is tested before rubble, so an item carrying both flags is kept with the materials.
    // lem_deliverItems follows the same precedence.
    if (itemTemplate->hasFlag(ItemFlag::CONSTRUCTION_MATERIAL)) {
        entries = &map_itemData_constructionMaterials;
    } else if (itemTemplate->hasFlag(ItemFlag::RUBBLE)) {
        entries = &map_itemData_constructionRubble;
    } else {
        return nullptr;
    }
    // A lookup with find never creates an entry for an unknown id. The returned pointer stays
    // valid as long as the entry isn't erased from the map.
    const auto found = entries->find(itemTemplate->id);
    return found != entries->end() ? &found->second : nullptr;
}

// Assigns every entry afresh with count 0, so calling it on a filled warehouse would wipe the
// stock. It must run before saved counts are restored. Without a template manager both maps stay
// as they are.
void ConstructionWarehouseEntity::createItemEntries() {
    if (templateManager == nullptr) {
        return;
    }
    for (const auto& [source, into] : {std::pair{&templateManager->map_constructionMaterialItems,
                                                 &map_itemData_constructionMaterials},
                                       std::pair{&templateManager->map_rubbleItems, &map_itemData_constructionRubble}}) {
        for (const auto& [itemId, item] : *source) {
            (*into)[itemId] = {0, warehouseCapacityOf(*item), item};
        }
    }
}

// --- the building's slots ---

void ConstructionWarehouseEntity::onStateChange(bool) {
    logError("ConstructionWarehouseEntity::onStateChange: this isn't allowed!");
}

void ConstructionWarehouseEntity::initializeNew(uint64_t) {
    createItemEntries();
    // With a column top of 256, a warehouse at y 100 that is 20 high gets 136. A result of 0 or
    // less means that no column is needed, and hasTakeOffClearance is true at once.
    reservedAreaHeight = TAKE_OFF_WORLD_TOP - aabb.y - aabb.wy;
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(true);
    addLandingPoints(*this, logisticsEntityManager,
                     buildableObjectTemplate->typeSpecificData.constructionWarehouseData.vec_interactionPoints, 240, 600);
    // This permanent demand is separate from the recycling energy, which tickUpdate consumes only
    // while there is rubble to work on.
    if (buildableObjectTemplate->energyDemand_kjPerTick_fpm > 0) {
        if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
            consumer->setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
        }
    }
}

// Lists the stock without changing the counts. The result is true only if every item and the base
// class's own items could be added.
bool ConstructionWarehouseEntity::populateDemolitionItems(ItemSet& items) {
    bool allListed = true;
    for (const WarehouseEntries* entries : {&map_itemData_constructionMaterials, &map_itemData_constructionRubble}) {
        for (const auto& [itemId, entry] : *entries) {
            if (entry.count > 0 && entry.itemTemplate != nullptr) {
                // addItem stands left of the && so that it still runs after an earlier item has
                // failed; swapped, the first failure would leave out all later items.
                allListed = ItemSets::addItem(items, entry.itemTemplate, entry.count) && allListed;
            }
        }
    }
    return BuildableEntity::populateDemolitionItems(items) && allListed;
}

// The column is given back and the loaders are disconnected before the base class takes the
// building down. The pointer is cleared in any case, so nothing here can refer to the released
// area afterwards.
void ConstructionWarehouseEntity::demolish(Character* character, QuorInventory* inventory,
                                           DemolitionFollowUp& followUp) {
    if (takeOffArea != nullptr && buildingManager != nullptr) {
        buildingManager->releaseReservedArea(takeOffArea);
    }
    takeOffArea = nullptr;
    loaderInterface.disconnectAllLoaders();
    BuildableEntity::demolish(character, inventory, followUp);
}

// The folds are chained, so their order is part of the result: moving one changes the hash for the
// same state. A missing column counts as id 0.
uint64_t ConstructionWarehouseEntity::calculateHash_entitySpecific() {
    uint64_t hash = foldEntries(map_itemData_constructionMaterials) + foldEntries(map_itemData_constructionRubble);
    hash = hashFold(hash, hasRegisteredLogisticsSystemData);
    hash = hashFold(hash, signExtended(reservedAreaHeight));
    hash = hashFold(hash, takeOffArea != nullptr ? takeOffArea->id : 0);
    hash = hashFold(hash, signExtended(reserveTakeOffPathTimer));
    hash = hashFold(hash, static_cast<uint64_t>(recyclingProgress_fpm));
    return hashFold(hash, isInEmptyingMode);
}

// --- handing items to drones ---

int32_t ConstructionWarehouseEntity::lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) {
    WarehouseItemData* entry = entryOf(itemTemplate);
    if (entry == nullptr) {
        return 0;
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. A
    // request for 50 with 30 held hands out 30; a negative request hands out 0.
    const int32_t taken = std::clamp(count, 0, std::max(entry->count, 0));
    entry->count -= taken;
    return taken;
}

int32_t ConstructionWarehouseEntity::lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) {
    // This only logs; the delivery is still processed below.
    if (isInEmptyingMode != 0) {
        logError("ConstructionWarehouseEntity::lem_deliverItems: called while in emptying mode!");
    }
    const int32_t delivered = std::max(count, 0);
    if (itemTemplate != nullptr && itemTemplate->hasFlag(ItemFlag::RUBBLE) &&
        !itemTemplate->hasFlag(ItemFlag::CONSTRUCTION_MATERIAL)) {
        WarehouseItemData* entry = entryOf(itemTemplate);
        if (entry == nullptr) {
            logError("ConstructionWarehouseEntity::lem_deliverItems: no rubble data!");
            return 0;
        }
        // With capacity 100 and 90 held, a delivery of 25 is accepted as 10, and the answer tells
        // the carrier how many were taken. An overfull entry accepts 0.
        const int32_t accepted = std::min(delivered, std::max(0, entry->capacity - entry->count));
        entry->count += accepted;
        return accepted;
    }
    if (itemTemplate != nullptr && itemTemplate->hasFlag(ItemFlag::CONSTRUCTION_MATERIAL)) {
        WarehouseItemData* entry = entryOf(itemTemplate);
        if (entry == nullptr) {
            logError("ConstructionWarehouseEntity::lem_deliverItems: no material data!");
            return 0;
        }
        // The slot never fills: drones may always bring material here.
        logisticsEntityManager.updateItemCountInStorageSlot(itemTemplate->id, itemTemplate, 0);
        // There is no capacity check here, so a material count can rise above its capacity. Code
        // that computes free room has to cope with a negative result.
        entry->count += delivered;
        refreshLogisticsData();
        return delivered;
    }
    // Answering the count here would drop the carried items: the carrier keeps them.
    logError("ConstructionWarehouseEntity::lem_deliverItems: invalid item!");
    return 0;
}

// --- the tick ---

void ConstructionWarehouseEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    // Nothing below runs until the column is held or turns out not to be needed: no slots are
    // registered and no rubble is recycled.
    if (!hasTakeOffClearance()) {
        waitForTakeOffColumn(*this, reservedAreaHeight, takeOffArea, reserveTakeOffPathTimer);
        return;
    }
    // Runs on the first tick with clearance and again after emptying mode ends, because
    // toggleEmptyingMode clears the flag.
    if (hasRegisteredLogisticsSystemData == 0) {
        registerLogisticsSystemData();
    }
    // Emptying pauses recycling but keeps the progress made so far.
    if (isInEmptyingMode != 0) {
        return;
    }
    const bool holdsRubble = std::any_of(map_itemData_constructionRubble.begin(), map_itemData_constructionRubble.end(),
                                         [](const auto& entry) { return entry.second.count > 0; });
    // Without rubble the started step is discarded and no recycling energy is drawn, so the next
    // rubble begins a full step.
    if (!holdsRubble) {
        recyclingProgress_fpm = 0;
        return;
    }
    // The template gives the energy per second and a second has 60 ticks: 600 per second becomes
    // 10 per tick. The division drops any remainder.
    const fpm energyPerTick =
        static_cast<fpm>(buildableObjectTemplate->typeSpecificData.constructionWarehouseData.powerPerSecond_kj_fpm) /
        60;
    // A warehouse without a power consumer advances at full speed.
    fpm satisfaction = QZ_FPM_BASE;
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        consumer->consumeEnergy(energyPerTick);
        satisfaction = consumer->getPowerSatisfactionFPM();
    }
    // Progress grows with the power satisfaction, so at half satisfaction a step takes 120 ticks
    // instead of 60.
    recyclingProgress_fpm += satisfaction;
    if (recyclingProgress_fpm < RECYCLING_STEP_FPM) {
        return;
    }
    recycle();
}

// Rubble slots are registered with the full capacity and their current count. The flag has to be
// set before the refresh, since refreshLogisticsData updates rubble slots only when it is set.
void ConstructionWarehouseEntity::registerLogisticsSystemData() {
    for (const auto& [itemId, entry] : map_itemData_constructionRubble) {
        logisticsEntityManager.registerStorageSlotInfo(entry.itemTemplate, entry.capacity, itemId);
        logisticsEntityManager.updateItemCountInStorageSlot(itemId, entry.itemTemplate, entry.count);
    }
    hasRegisteredLogisticsSystemData = 1;
    refreshLogisticsData();
    for (const auto& [itemId, entry] : map_itemData_constructionMaterials) {
        // Material slots are registered with half the capacity, so an entry for 1000 items gets a
        // slot of 500. No count is reported for them here.
        logisticsEntityManager.registerStorageSlotInfo(entry.itemTemplate, entry.capacity / 2, itemId);
    }
}

// One step converts up to the template's amount of each rubble type, not of all types together,
// and one rubble gives one material. The material's capacity isn't checked.
void ConstructionWarehouseEntity::recycle() {
    // Items of each rubble type recycled per step.
    const int32_t amount = buildableObjectTemplate->typeSpecificData.constructionWarehouseData.warehouseValue;
    bool recycled = false;
    for (auto& [itemId, rubble] : map_itemData_constructionRubble) {
        if (rubble.count <= 0) {
            continue;
        }
        // With an amount of 10 and 4 rubble left, 4 are converted. The skip above guarantees that
        // the upper bound is at least 1.
        const int32_t converted = std::clamp(amount, 0, rubble.count);
        rubble.count -= converted;
        recycled = recycled || converted > 0;
        const ItemTemplate* result = rubble.itemTemplate != nullptr ? rubble.itemTemplate->rubble_recyclingResultTemplate
                                                                    : nullptr;
        const auto material =
            result != nullptr ? map_itemData_constructionMaterials.find(result->id) : map_itemData_constructionMaterials.end();
        if (material == map_itemData_constructionMaterials.end()) {
            logError("ConstructionWarehouseEntity::tickUpdate: warehouse can't hold rubble recycling result!");
            continue;
        }
        material->second.count += converted;
    }
    // Subtracting the step instead of clearing keeps the surplus: at 7000 per tick the step is
    // reached after 86 ticks with 602000, and 2000 carry over.
    recyclingProgress_fpm -= RECYCLING_STEP_FPM;
    if (recycled) {
        refreshLogisticsData();
    }
}

// Publishes the current counts and has to follow a change that logistics should see. In emptying
// mode all stock is pushed out as active provider tasks; otherwise material is offered on request
// and rubble counts go to their storage slots. Nothing is published before take-off clearance.
void ConstructionWarehouseEntity::refreshLogisticsData() {
    if (!hasTakeOffClearance()) {
        return;
    }
    if (isInEmptyingMode != 0) {
        for (const WarehouseEntries* entries : {&map_itemData_constructionMaterials, &map_itemData_constructionRubble}) {
            for (const auto& [itemId, entry] : *entries) {
                logisticsEntityManager.setActiveItemProviderTask(entry.itemTemplate, entry.count);
            }
        }
        return;
    }
    for (const auto& [itemId, entry] : map_itemData_constructionMaterials) {
        logisticsEntityManager.updateProviderInfo(entry.itemTemplate, entry.count);
    }
    // Rubble slots exist only after registerLogisticsSystemData, while material can be offered
    // before that.
    if (hasRegisteredLogisticsSystemData != 0) {
        for (const auto& [itemId, entry] : map_itemData_constructionRubble) {
            logisticsEntityManager.updateItemCountInStorageSlot(itemId, entry.itemTemplate, entry.count);
        }
    }
}

// --- what players do ---

void ConstructionWarehouseEntity::toggleEmptyingMode() {
    if (!hasTakeOffClearance()) {
        return;
    }
    if (isInEmptyingMode != 0) {
        // The loop runs over a copy of the map, so it stays valid if the calls remove entries from
        // the manager's own map. The two copies below serve the same purpose.
        const std::map<uint64_t, ActiveProviderTask*> pushed = logisticsEntityManager.map_activeProviderTasksPerItemTemplateId;
        for (const auto& [itemId, task] : pushed) {
            logisticsEntityManager.decreaseActiveItemProviderTask(task->itemTemplate, task->availableAmount);
        }
        isInEmptyingMode = 0;
        // Clearing the flag makes the next tick register the slots again, and the refresh within
        // that registration also restores the material offers.
        hasRegisteredLogisticsSystemData = 0;
        return;
    }
    const std::map<uint64_t, ProviderInfo*> offers = logisticsEntityManager.map_providerInfoPerItemTemplateId;
    // Offers and slots are withdrawn before the mode changes, so the stock isn't offered on
    // request and pushed out at the same time, and no slot keeps asking for deliveries.
    for (const auto& [itemId, offer] : offers) {
        logisticsEntityManager.updateProviderInfo(offer->itemTemplate, 0);
    }
    const std::map<uint64_t, StorageSlotInfo*> slots = logisticsEntityManager.map_storageSlotInfoPerEntityIdentifier;
    for (const auto& [slotKey, slot] : slots) {
        logisticsEntityManager.deRegisterStorageSlotInfo(slotKey);
    }
    // Must be set before the refresh, which picks the pushing branch by this flag.
    isInEmptyingMode = 1;
    refreshLogisticsData();
}

void ConstructionWarehouseEntity::destroyContent() {
    for (WarehouseEntries* entries : {&map_itemData_constructionMaterials, &map_itemData_constructionRubble}) {
        for (auto& [itemId, entry] : *entries) {
            entry.count = 0;
        }
    }
    // Publishes the zeros, so logistics stops counting on stock that is gone.
    refreshLogisticsData();
}

// Moves as much as possible up to the requested amount and sends a message only if nothing could
// be moved. Invalid amounts, items without an entry and a missing clearance are ignored silently.
// Taking items out stays possible in emptying mode.
void ConstructionWarehouseEntity::processInventoryInteraction(Character& character, ItemTemplate* itemTemplate,
                                                              int32_t amount, bool deposit) {
    WarehouseItemData* entry = entryOf(itemTemplate);
    if (entry == nullptr || amount < 1 || amount > 9999 || !hasTakeOffClearance()) {
        return;
    }
    QuorInventory& inventory = character.inventory;
    if (deposit) {
        if (isInEmptyingMode != 0) {
            character.sendPlayerMessage(DEPOSIT_WHILE_EMPTYING);
            return;
        }
        const int64_t available = static_cast<int64_t>(inventory.countItemsOfTemplate(itemTemplate));
        // Negative when deliveries or recycling have lifted the count above the capacity; the
        // deposit then moves nothing and the player is told the warehouse is full.
        const int64_t room = static_cast<int64_t>(entry->capacity) - entry->count;
        // With 50 in the inventory, room for 20 and 30 requested, 20 are moved.
        const int64_t moved = std::min({available, room, static_cast<int64_t>(amount)});
        if (moved >= 1) {
            inventory.tryRemoveItem(itemTemplate, static_cast<uint32_t>(moved));
            entry->count += static_cast<int32_t>(moved);
        } else if (room > 0) {
            character.sendPlayerMessage(NOTHING_TO_DEPOSIT);
        } else {
            character.sendPlayerMessage(WAREHOUSE_FULL);
        }
    } else {
        const int64_t fit = inventory.getFreeCapacityForItem(itemTemplate);
        const int64_t moved = std::min({static_cast<int64_t>(entry->count), fit, static_cast<int64_t>(amount)});
        if (moved >= 1) {
            inventory._addItemAtAnyPosition(itemTemplate, static_cast<uint32_t>(moved));
            inventory.markModified();
            entry->count -= static_cast<int32_t>(moved);
        } else if (fit > 0) {
            character.sendPlayerMessage(WAREHOUSE_HOLDS_NONE);
        } else {
            character.sendPlayerMessage(INVENTORY_FULL);
        }
    }
    refreshLogisticsData();
}

// --- loaders ---

bool ConstructionWarehouseEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    const WarehouseItemData* entry = entryOf(itemTemplate);
    return entry != nullptr && entry->count > 0;
}

// Only names an item and leaves the counts alone; loader_removeItem does the actual removal.
// Rubble is named only when no material is held.
ItemTemplate* ConstructionWarehouseEntity::loader_getRemovableItem() {
    ItemTemplate* material = firstHeld(map_itemData_constructionMaterials);
    return material != nullptr ? material : firstHeld(map_itemData_constructionRubble);
}

void ConstructionWarehouseEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    WarehouseItemData* entry = entryOf(itemTemplate);
    if (entry == nullptr) {
        return;
    }
    if (entry->count > 0) {
        --entry->count;
    } else {
        logError("ConstructionWarehouseEntity::loader_removeItem: invalid call!");
    }
    refreshLogisticsData();
}

bool ConstructionWarehouseEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (isInEmptyingMode != 0 || !hasTakeOffClearance()) {
        return false;
    }
    WarehouseItemData* entry = entryOf(itemTemplate);
    // Unlike drone deliveries, loaders stop at the capacity for material as well, and an entry
    // above its capacity takes nothing.
    if (entry == nullptr || entry->count >= entry->capacity) {
        return false;
    }
    ++entry->count;
    refreshLogisticsData();
    return true;
}

// --- what the host reads ---

void ConstructionWarehouseEntity::populatePollingData(ConstructionWarehousePollingData* record) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->hasTakeOffClearance = hasTakeOffClearance() ? 1 : 0;
    record->isInEmptyingMode = isInEmptyingMode;
    // The remainder keeps the value below 1 even if the progress exceeds a step: 150000 of 600000
    // gives 0.25.
    record->recyclingProgress =
        static_cast<float>(recyclingProgress_fpm % RECYCLING_STEP_FPM) / static_cast<float>(RECYCLING_STEP_FPM);
}

// --- savegame ---

void ConstructionWarehouseEntity::fillSavegameRecord(ConstructionWarehouseEntityData& record) {
    populateBuildableEntityData(record);
    record.vec_lfb.push_back({loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1});
    record.map_itemData_constructionMaterials = countsOf(map_itemData_constructionMaterials);
    record.map_itemData_constructionRubble = countsOf(map_itemData_constructionRubble);
    // Copies the members that have the same form in both places. The flags and the column around
    // it need converting, the column to its id with 0 for none.
    ConstructionWarehouseSaved::Fields::copy(record, *this);
    record.hasRegisteredLogisticsSystemData = hasRegisteredLogisticsSystemData != 0;
    record.reservedAreaId_takeOffPath = takeOffArea != nullptr ? takeOffArea->id : 0;
    record.isInEmptyingMode = isInEmptyingMode != 0;
}

void ConstructionWarehouseEntity::initFromSavegame(const BuildableEntityData& common) {
    // The entries must exist first, because restoreCounts fills only ids it finds. A record of
    // another type leaves an empty warehouse with these entries.
    createItemEntries();
    const auto* record = dynamic_cast<const ConstructionWarehouseEntityData*>(&common);
    if (record == nullptr) {
        return;
    }
    if (!record->vec_lfb.empty()) {
        loaderInterface.inputLoaderState = record->vec_lfb.front().state_input ? 1 : 0;
        loaderInterface.outputLoaderState = record->vec_lfb.front().state_output ? 1 : 0;
    }
    restoreCounts(map_itemData_constructionMaterials, record->map_itemData_constructionMaterials);
    restoreCounts(map_itemData_constructionRubble, record->map_itemData_constructionRubble);
    // A saved true keeps tickUpdate from registering the slots a second time after loading.
    hasRegisteredLogisticsSystemData = record->hasRegisteredLogisticsSystemData ? 1 : 0;
    ConstructionWarehouseSaved::Fields::copy(*this, *record);
    // The record holds only the column's id, so the pointer has to be looked up again.
    takeOffArea = savedTakeOffColumn(record->reservedAreaId_takeOffPath, "ConstructionWarehouseEntity::initFromSavegame: invalid RA");
    isInEmptyingMode = record->isInEmptyingMode ? 1 : 0;
}
