/*
 * Runs a building that grows through a list of levels, each paid for with items and then with
 * time. Items come from a player or a loader and are counted in map_inventory; after a change the
 * refresh compares them with the next level's requirements and moves the state between COLLECTING
 * and DELIVERED. startOrFinishConstruction then uses the items up and starts the countdown,
 * tickUpdate ends it in TIME_RUN_OUT, and another startOrFinishConstruction call raises the level.
 * This repeats until the last level gives FINISHED. Demolition can return the items of the levels
 * reached and those still stored.
 */
#include "progression/SuperBuildingEntity.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "foundation/Callbacks.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/DroppedItem.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// What the local player hears about a delivery.
namespace SuperBuildingMessage {
constexpr int32_t NO_ROOM_FOR_TAKE_BACK = PlayerMessage::PICK_UP_INVENTORY_FULL;
constexpr int32_t NONE_HELD = 1011;
constexpr int32_t ALREADY_COMPLETE = 1200;
}  // namespace SuperBuildingMessage

// One tick of stage time: 1/60 s in ms fixed point, truncated.
constexpr fpm STAGE_TIME_PER_TICK_FPM = 166666;
// A whole second of stage time.
constexpr fpm STAGE_TIME_PER_SECOND_FPM = 10000000;

// The first requirement of the level that names the item, or null.
const ItemAmount* requirementOf(const BuildingTypeSpecificData::SuperBuildingLevel& level, uint64_t itemTemplateId) {
    for (const ItemAmount& requirement : level.vec_requirements) {
        if (requirement.itemTemplate != nullptr && requirement.itemTemplate->id == itemTemplateId) {
            return &requirement;
        }
    }
    return nullptr;
}

// A missing manager is treated like an unknown character: both are logged under the caller's name
// and answered with null, which the callers must test.
Character* characterOf(const char* caller, uint64_t characterNameHash) {
    Character* character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
    if (character == nullptr) {
        logWarning("{}: missing character, hash: {}", caller, characterNameHash);
    }
    return character;
}

// The refund of a demolition: item and count, one entry per item id in first-seen order.
using RefundList = std::vector<std::pair<ItemTemplate*, uint64_t>>;

// Merges by item id, so 100 and 200 of an item from two levels plus 50 still stored become one
// entry of 350. A null item, as for a stored id without a template, is left out.
void addToRefund(RefundList& refund, ItemTemplate* item, uint64_t count) {
    if (item == nullptr || count == 0) {
        return;
    }
    for (auto& [listed, listedCount] : refund) {
        if (listed->id == item->id) {
            listedCount += count;
            return;
        }
    }
    refund.emplace_back(item, count);
}

}  // namespace

// --- life cycle ---

void SuperBuildingEntity::initializeNew(uint64_t) {
    // A new building starts by collecting, so loaders may bring items in; it has nothing to give
    // out.
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(false);
}

void SuperBuildingEntity::toSavegame(SuperBuildingData& record) {
    populateBuildableEntityData(record);
    SuperBuildingSaved::Fields::copy(record, *this);
    record.level = level;
    record.constructionTimeRemainingMs_fpm = constructionTimeRemainingMs_fpm;
    // The list is written with exactly one pair, the input state first, and the load reads only
    // its front.
    record.vec_lfb.assign(1, {loaderInterface.inputLoaderState != 0, loaderInterface.outputLoaderState != 0});
}

// Refuses the values with which later arithmetic on the loaded fields would overflow a signed
// integer: the level increment in onConstructionStageFinished and the subtraction in tickUpdate. A
// level beyond the template's list is accepted, and the methods that index the list check or clamp
// it themselves.
bool SuperBuildingEntity::acceptsSavegameRecord(const SuperBuildingData& record) {
    // A finished stage raises the level by one.
    if (record.level == std::numeric_limits<int32_t>::max()) {
        logError("SuperBuildingEntity::initFromSavegame: {} refused: level {} out of range", record.id, record.level);
        return false;
    }
    // The tick counts the time down until it is 0 or below, one step past at most.
    if (record.constructionTimeRemainingMs_fpm < std::numeric_limits<int64_t>::min() + STAGE_TIME_PER_TICK_FPM) {
        logError("SuperBuildingEntity::initFromSavegame: {} refused: construction time {} out of range", record.id,
                 record.constructionTimeRemainingMs_fpm);
        return false;
    }
    return true;
}

void SuperBuildingEntity::initFromSavegame(const BuildableEntityData& data) {
    // A record of another type leaves the entity as it was.
    const auto* record = dynamic_cast<const SuperBuildingData*>(&data);
    if (record == nullptr) {
        return;
    }
    SuperBuildingSaved::Fields::copy(*this, *record);
    level = record->level;
    constructionTimeRemainingMs_fpm = record->constructionTimeRemainingMs_fpm;
    // Without its pair the states would be read past the list: both off instead.
    if (record->vec_lfb.empty()) {
        logError("SuperBuildingEntity::initFromSavegame: no loader states, both set off");
    }
    const LoaderStateData states = record->vec_lfb.empty() ? LoaderStateData{} : record->vec_lfb.front();
    // The states are written directly as 1 or 0 here, while the running building changes them
    // through the setters.
    loaderInterface.inputLoaderState = states.state_input ? 1 : 0;
    loaderInterface.outputLoaderState = states.state_output ? 1 : 0;
}

// --- levels and states ---

bool SuperBuildingEntity::isConstructionFinished() const {
    // The level is an index into the list, so with 4 levels the building is finished at level 3.
    // An empty list gives -1 as the last index, and a building at level 0 then counts as finished.
    const auto& levels = buildableObjectTemplate->typeSpecificData.superBuildingData.vec_levels;
    return level >= static_cast<int64_t>(levels.size()) - 1;
}

// The level under construction is the one after the current level, and its entry holds both the
// required items and the build time. The caller's name goes into the log when there is no such
// entry, and callers must handle the null.
const BuildingTypeSpecificData::SuperBuildingLevel* SuperBuildingEntity::nextLevel(const char* caller) const {
    const auto& levels = buildableObjectTemplate->typeSpecificData.superBuildingData.vec_levels;
    // Widened before adding, so that the largest 32-bit level cannot overflow.
    const int64_t next = static_cast<int64_t>(level) + 1;
    if (next < 0 || next >= static_cast<int64_t>(levels.size())) {
        logError("{}: {} has no level {} ({} levels)", caller, identifier(), next, levels.size());
        return nullptr;
    }
    return &levels[static_cast<size_t>(next)];
}

uint32_t SuperBuildingEntity::deliveredCount(uint64_t itemTemplateId) const {
    const auto found = map_inventory.find(itemTemplateId);
    return found != map_inventory.end() ? found->second : 0;
}

// Must follow each change of map_inventory while items are being collected, because the state and
// the loader input are derived from it here. It works in both directions: taking items back from a
// complete delivery returns the building to COLLECTING and opens the input again. Later states are
// left alone, since the items are used up by then.
void SuperBuildingEntity::refreshCurrentStateBasedOnInventoryContent() {
    if (currentState != SuperBuildingState::COLLECTING && currentState != SuperBuildingState::DELIVERED) {
        logWarning("SuperBuildingEntity::refreshCurrentStateBasedOnInventoryContent: state is {}.", currentState);
        return;
    }
    const auto* next = nextLevel("SuperBuildingEntity::refreshCurrentStateBasedOnInventoryContent");
    if (next == nullptr) {
        return;
    }
    // A level without requirements is delivered at once, and an entry without an item counts as
    // met. The comparison is made in 64 bits because the delivered count is unsigned and the
    // requirement signed.
    const bool delivered = std::all_of(next->vec_requirements.begin(), next->vec_requirements.end(),
                                       [&](const ItemAmount& requirement) {
                                           return requirement.itemTemplate == nullptr ||
                                                  static_cast<int64_t>(deliveredCount(requirement.itemTemplate->id)) >=
                                                      requirement.count;
                                       });
    currentState = delivered ? SuperBuildingState::DELIVERED : SuperBuildingState::COLLECTING;
    // Once everything is there the input is closed, and it stays closed through construction until
    // the next level starts collecting.
    loaderInterface.setInputLoaderState(!delivered);
}

// Does nothing outside TIME_RUN_OUT, so a stage cannot be finished twice. The level is raised
// first because the events, the finished check and the callback after it should see the new one.
void SuperBuildingEntity::onConstructionStageFinished() {
    if (currentState != SuperBuildingState::TIME_RUN_OUT) {
        return;
    }
    ++level;
    // A building on screen is sent out of view and back into view, so that it is announced again
    // with its new level.
    if (anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        sendInvisibleEvents(1);
        sendVisibleEvents(1);
    }
    if (!isConstructionFinished()) {
        currentState = SuperBuildingState::COLLECTING;
        loaderInterface.setInputLoaderState(true);
    } else {
        currentState = SuperBuildingState::FINISHED;
    }
    // Invoked last, when level, state and loader input already agree.
    invokeCallback(managedCallbacks.superBuildingConstructionFinished, buildableObjectTemplate->id);
}

// One request serves two steps, and the state decides which: in DELIVERED it starts the stage, in
// TIME_RUN_OUT it completes it. In the other states it has no effect, so a repeated or late
// request changes nothing.
void SuperBuildingEntity::startOrFinishConstruction() {
    if (currentState == SuperBuildingState::TIME_RUN_OUT) {
        onConstructionStageFinished();
        return;
    }
    if (currentState != SuperBuildingState::DELIVERED) {
        return;
    }
    // Looked up before the inventory is cleared, so that a missing level does not cost the
    // delivered items.
    const auto* next = nextLevel("SuperBuildingStartOrFinishConstructionEvent_processEvent");
    if (next == nullptr) {
        return;
    }
    // The delivered items are used up.
    map_inventory.clear();
    // A level without build time skips the ticking. The state must pass through TIME_RUN_OUT,
    // because onConstructionStageFinished returns in any other.
    if (next->levelValue <= 0) {
        currentState = SuperBuildingState::TIME_RUN_OUT;
        onConstructionStageFinished();
        return;
    }
    currentState = SuperBuildingState::CONSTRUCTING;
    // levelValue is in seconds: 120 becomes 1200000000. The factor is widened first, as the
    // product soon exceeds 32 bits.
    constructionTimeRemainingMs_fpm = static_cast<fpm>(next->levelValue) * STAGE_TIME_PER_SECOND_FPM;
    // Set when the countdown starts and taken back by tickUpdate when it ends, so the flag is
    // raised just while there is time to count.
    setEntitySimulationState(SleepBit::HAS_WORK, true);
}

// Counts the running stage down by one tick. Running out only changes the state; the level rises
// with the next startOrFinishConstruction call.
void SuperBuildingEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (isConstructionFinished()) {
        logError("SuperBuildingEntity::tickUpdate called but construction is finished.");
    }
    if (currentState != SuperBuildingState::CONSTRUCTING) {
        logWarning("SuperBuildingEntity::tickUpdate called but state is {}", currentState);
        return;
    }
    // The tick is truncated, so a stage of 1 second takes 61 ticks: after 60 of them 10000000 - 60
    // * 166666 = 40 is left, and the next one takes it below 0.
    constructionTimeRemainingMs_fpm -= STAGE_TIME_PER_TICK_FPM;
    if (constructionTimeRemainingMs_fpm <= 0) {
        currentState = SuperBuildingState::TIME_RUN_OUT;
        setEntitySimulationState(SleepBit::HAS_WORK, false);
    }
}

// --- deliveries ---

void SuperBuildingEntity::addResources(uint64_t characterNameHash, uint64_t itemTemplateId) {
    if (currentState != SuperBuildingState::COLLECTING) {
        return;
    }
    Character* character = characterOf("SuperBuildingAddResourcesEvent_processEvent", characterNameHash);
    ItemTemplate* item = templateManager_getItemTemplate(itemTemplateId);
    if (character == nullptr || item == nullptr) {
        return;
    }
    const auto* next = nextLevel("SuperBuildingAddResourcesEvent_processEvent");
    const ItemAmount* requirement = next != nullptr ? requirementOf(*next, itemTemplateId) : nullptr;
    if (requirement == nullptr || requirement->count <= 0) {
        return;
    }
    const uint32_t have = deliveredCount(itemTemplateId);
    // The count was found to be positive above, so the cast keeps its value.
    const auto required = static_cast<uint32_t>(requirement->count);
    // A loaded count above the requirement counts as complete.
    if (have >= required) {
        character->sendPlayerMessage(SuperBuildingMessage::ALREADY_COMPLETE);
        return;
    }
    QuorInventory& inventory = character->inventory;
    const uint64_t held = inventory.totalItemCount > 0 ? inventory.countItemsOfTemplate(item) : 0;
    if (held == 0) {
        character->sendPlayerMessage(SuperBuildingMessage::NONE_HELD);
        return;
    }
    // The smallest of what is missing, one stack and what is held: with 450 of 500 delivered,
    // stacks of 100 and 30 held, 30 are moved.
    const auto n = static_cast<uint32_t>(
        std::min<uint64_t>(required - have, std::min<uint64_t>(itemStackSize(*item), held)));
    // The building counts the items only after the inventory has given them up, so a failed
    // removal creates none.
    if (inventory.tryRemoveItem(item, n)) {
        map_inventory[itemTemplateId] = have + n;
        refreshCurrentStateBasedOnInventoryContent();
    }
}

// The reverse of addResources, also at most one stack per call. It works in DELIVERED too, so a
// complete delivery can be undone until construction starts. The item need not be a requirement of
// the next level; being stored is enough.
void SuperBuildingEntity::removeResources(uint64_t characterNameHash, uint64_t itemTemplateId) {
    // This relies on the order of the state values: those from CONSTRUCTING on must be the ones in
    // which the items can no longer be taken back.
    if (isConstructionFinished() || currentState >= SuperBuildingState::CONSTRUCTING) {
        return;
    }
    Character* character = characterOf("SuperBuildingRemoveResourcesEvent_processEvent", characterNameHash);
    if (character == nullptr) {
        return;
    }
    const uint32_t have = deliveredCount(itemTemplateId);
    if (have == 0) {
        return;
    }
    ItemTemplate* item = templateManager_getItemTemplate(itemTemplateId);
    if (item == nullptr) {
        logWarning("SuperBuildingRemoveResourcesEvent_processEvent: invalid item template id: {}", itemTemplateId);
        return;
    }
    QuorInventory& inventory = character->inventory;
    const uint32_t free = inventory.getFreeCapacityForItem(item);
    if (free == 0) {
        character->sendPlayerMessage(SuperBuildingMessage::NO_ROOM_FOR_TAKE_BACK);
        return;
    }
    // With room for 80, stacks of 100 and 250 stored, 80 are returned and 170 stay.
    const uint32_t m = std::min({free, itemStackSize(*item), have});
    // The inventory is filled before the stored count is lowered, so the items stay in the
    // building when the add fails.
    if (!inventory._addItemAtAnyPosition(item, m)) {
        return;
    }
    inventory.markModified();
    // An emptied entry is erased instead of kept at 0, since inventoryHash folds in each entry and
    // a leftover would change the hash of an otherwise equal inventory.
    if (have == m) {
        map_inventory.erase(itemTemplateId);
    } else {
        map_inventory[itemTemplateId] = have - m;
    }
    refreshCurrentStateBasedOnInventoryContent();
}

// Delivers whatever the character holds of all missing requirements in one go. Unlike addResources
// it is not limited to one stack per item and sends the player no message.
void SuperBuildingEntity::quickInsert(uint64_t characterNameHash) {
    if (currentState != SuperBuildingState::COLLECTING) {
        return;
    }
    Character* character = characterOf("SuperBuildingQuickInsertEvent_processEvent", characterNameHash);
    if (character == nullptr) {
        return;
    }
    const auto* next = nextLevel("SuperBuildingQuickInsertEvent_processEvent");
    if (next == nullptr) {
        return;
    }
    QuorInventory& inventory = character->inventory;
    for (const ItemAmount& requirement : next->vec_requirements) {
        if (requirement.itemTemplate == nullptr) {
            continue;
        }
        const uint64_t itemId = requirement.itemTemplate->id;
        const uint32_t have = deliveredCount(itemId);
        // A loaded count above the requirement gives a negative number here and is skipped as
        // complete.
        const int64_t missing = static_cast<int64_t>(requirement.count) - have;
        if (missing <= 0 || inventory.totalItemCount <= 0) {
            continue;
        }
        // Below 2^31: the requirement's count is a signed 32-bit value.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(
            static_cast<uint64_t>(missing), inventory.countItemsOfTemplate(requirement.itemTemplate)));
        if (n > 0 && inventory.tryRemoveItem(requirement.itemTemplate, n)) {
            map_inventory[itemId] = have + n;
        }
    }
    // Called once after the loop, so the state stays COLLECTING while the requirements are being
    // walked.
    refreshCurrentStateBasedOnInventoryContent();
}

// Takes a single item from a loader; true means it has been counted here, false that it was not
// taken. The item that completes the last requirement also closes the input through the refresh.
bool SuperBuildingEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    // After the last level nothing is missing (and no level is read past the list).
    if (itemTemplate == nullptr || currentState != SuperBuildingState::COLLECTING) {
        return false;
    }
    const auto* next = nextLevel("SuperBuildingEntity::loader_tryAddItem");
    const ItemAmount* requirement = next != nullptr ? requirementOf(*next, itemTemplate->id) : nullptr;
    if (requirement == nullptr) {
        return false;
    }
    const uint32_t have = deliveredCount(itemTemplate->id);
    // Compared in 64 bits, so a requirement of 0 or less accepts nothing.
    if (static_cast<int64_t>(have) >= requirement->count) {
        return false;
    }
    map_inventory[itemTemplate->id] = have + 1;
    refreshCurrentStateBasedOnInventoryContent();
    return true;
}

// --- demolition ---

void SuperBuildingEntity::tearDown(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    loaderInterface.disconnectAllLoaders();
    BuildableEntity::demolish(character, inventory, followUp);
}

// The level refund comes after the base demolition and still reads the template, position and
// stored items, so this object must outlive that call. A call with an inventory skips the refund.
void SuperBuildingEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (inventory != nullptr) {
        // The building still leaves the world: only the level refund is not supported.
        logError("SuperBuildingEntity.demolish called with upgradeInventory: NOT SUPPORTED!");
        tearDown(character, inventory, followUp);
        return;
    }
    tearDown(character, inventory, followUp);
    if (buildableObjectTemplate->typeSpecificData.superBuildingData.refundsLevelItems) {
        refundLevelItems(character);
    }
    // Cleared only after the refund has read it, so the stored items are given back before they
    // are forgotten.
    map_inventory.clear();
}

// Collects the requirements of the levels reached and the items stored for the next one, then
// hands them to the character as far as they fit and drops the rest at the building. Without a
// character everything is dropped.
void SuperBuildingEntity::refundLevelItems(Character* character) {
    RefundList refund;
    const auto& levels = buildableObjectTemplate->typeSpecificData.superBuildingData.vec_levels;
    // A loaded level may lie beyond the list: level 7 with 5 levels is clamped to 4. With an empty
    // list the limit is -1 and the loop does not run.
    const int64_t finished = std::min<int64_t>(level, static_cast<int64_t>(levels.size()) - 1);
    for (int64_t i = 0; i <= finished; ++i) {
        for (const ItemAmount& requirement : levels[static_cast<size_t>(i)].vec_requirements) {
            if (requirement.count > 0) {
                addToRefund(refund, requirement.itemTemplate, static_cast<uint64_t>(requirement.count));
            }
        }
    }
    for (const auto& [itemId, count] : map_inventory) {
        addToRefund(refund, templateManager_getItemTemplate(itemId), count);
    }
    if (refund.empty()) {
        return;
    }
    // The building's own refund follows into the same inventory once this returns; the
    // demolition checked that it fits, so the level items leave it its room.
    ShadowInventory room;
    if (character != nullptr) {
        // The copy is filled with the building's own refund in advance, so its remaining capacity
        // is what the level items may use.
        room.copyStateFrom(character->inventory, false);
        ItemSet own;
        populateDemolitionItems(own);
        ItemSets::addToInventory(own, room);
    }
    // The middle of the footprint, doubled so that the position and width are added before
    // halving. The division is done in whole units: x 10 and width 5 give 25 / 2 = 12, not 12.5.
    const fpm x = (2 * static_cast<int64_t>(aabb.x) + aabb.wx) / 2 * QZ_FPM_BASE;
    const fpm y = static_cast<int64_t>(aabb.y) * QZ_FPM_BASE;
    const fpm z = (2 * static_cast<int64_t>(aabb.z) + aabb.wz) / 2 * QZ_FPM_BASE;
    bool dropped = false;
    for (const auto& [item, count] : refund) {
        uint64_t left = count;
        if (character != nullptr) {
            // With 300 to return and room for 120, 120 go to the character and 180 are dropped.
            const auto fits = static_cast<uint32_t>(std::min<uint64_t>(left, room.getFreeCapacityForItem(item)));
            // Each amount is added to the copy as well as to the real inventory, so that the next
            // item sees the room already taken. If either add fails, the full amount stays in left
            // and is dropped.
            if (fits > 0 && room._addItemAtAnyPosition(item, fits) &&
                character->inventory._addItemAtAnyPosition(item, fits)) {
                character->inventory.markModified();
                left -= fits;
            }
        }
        // The total is 64 bits wide while a dropped stack takes 32, so a larger amount is split
        // over several stacks.
        while (left > 0) {
            const auto stack = static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX));
            DroppedItems::dropNewStack(*item, stack, x, y, z);
            left -= stack;
            dropped = true;
        }
    }
    // Reported once for the whole refund, however many stacks were dropped.
    if (dropped) {
        invokeCallback(managedCallbacks.invokeStaticMethod, SuperBuildingStaticMethod::REFUND_DROPPED);
    }
}

// --- hash and queries ---

uint64_t SuperBuildingEntity::inventoryHash() const {
    uint64_t r = 0;
    for (const auto& [itemId, count] : map_inventory) {
        r = hashFold(hashFold(r, itemId), count);
    }
    return r;
}

// The order of the fields and the mix of folding and adding define the value, so it must be
// computed alike wherever hashes are compared.
uint64_t SuperBuildingEntity::calculateHash_entitySpecific() {
    uint64_t h = hashFold(0, signExtended(level)) + signExtended(currentState);
    h = hashFold(h, 0) + signExtended(constructionTimeRemainingMs_fpm);
    h = hashFold(h, 0);
    return h + inventoryHash();
}

void SuperBuildingEntity::populateConstructionPollingData(SuperBuildingConstructionPollingData* record) const {
    record->header[0] = isEnabled;
    record->header[1] = isMissingFoundation;
    record->header[4] = 0;
    record->header[5] = 0;
    record->constructionTimeRemainingMs_fpm = constructionTimeRemainingMs_fpm;
    record->inventoryHash = inventoryHash();
    // The address identifies this building in later requests, and findByAddress turns it back into
    // an entity.
    record->entityAddress = reinterpret_cast<uint64_t>(this);
    record->level = level;
    record->currentState = currentState;
}

// Compares the address with the registered buildings and never reads through it, so one that
// belongs to no building, such as that of a demolished one, yields null.
SuperBuildingEntity* SuperBuildingEntity::findByAddress(uint64_t address) {
    // Only the ids of the two super-building tags can name one.
    for (const uint8_t tag : {EntityIdTag::RESEARCH_LAB, EntityIdTag::GENERIC_SUPER_BUILDING}) {
        // The tag fills the top byte of an id, so the ids of one tag form the range from tag << 56
        // up to, but not including, (tag + 1) << 56. lower_bound jumps to its start without
        // walking the other buildings.
        const uint64_t firstId = static_cast<uint64_t>(tag) << 56;
        const uint64_t endId = static_cast<uint64_t>(tag + 1) << 56;
        for (auto it = buildingRegistry.lower_bound(firstId); it != buildingRegistry.end() && it->first < endId; ++it) {
            if (reinterpret_cast<uint64_t>(it->second) == address) {
                // A registered building of another type at this address also gives null.
                return dynamic_cast<SuperBuildingEntity*>(it->second);
            }
        }
    }
    return nullptr;
}
