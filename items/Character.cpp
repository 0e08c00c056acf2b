/*
 * Runs one player's avatar: it is built fresh or from a saved record, advances its hand-crafting
 * queues each tick, adds its state to the running hash and answers what can be crafted by hand.
 * Single questions are solved at once on a check borrowed from a pool, while the local player's
 * whole table is left to a background job that gets its own item counts and limits. The job state
 * word ties the two threads together: the tick moves it from IDLE to RUNNING and from READY back
 * to IDLE, and the destructor sleeps on it while it is RUNNING.
 */
#include "items/Character.h"

#include <algorithm>
#include <cstring>

#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/JobQueue.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/PollingManager.h"
#include "foundation/platform/WordWait.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "items/ItemPools.h"
#include "items/MaxCraftableCheck.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"


namespace {

constexpr uint8_t INVENTORY_ID_TAG = 0x02;
constexpr uint32_t MAX_CRAFTABLE_JOB_LIST = 2;

// The recipes hand crafting may plan with, each offender reported once per game.
HandCraftingLimits currentLimits() {
    HandCraftingLimits limits;
    if (templateManager != nullptr) {
        limits.compute(*templateManager, characterManager == nullptr ? nullptr : &characterManager->handCraftingReports);
    }
    return limits;
}

}  // namespace

uint32_t characterInventorySlots(bool largeInventory) {
    return largeInventory ? 40 : 30;
}

Character::Character(uint64_t nameHash, std::string name, uint32_t slotCount)
    : characterName(std::move(name)), characterNameHash(nameHash), craftingQueue(std::make_unique<CraftingQueue>(this)) {
    inventory.addSlots(slotCount);
    inventory.categoryLock = CategoryLockKind::NONE;
    // The id has to be set before the registration below, which files the inventory under it.
    inventory.entityId = makeEntityId(INVENTORY_ID_TAG);
    if (inventoryRegistry != nullptr) {
        inventoryRegistry->registerInventory(inventory);
    }
}

Character::Character(const CharacterData& record)
    : characterName(record.characterName),
      characterNameHash(record.characterNameHash),
      craftingQueue(std::make_unique<CraftingQueue>(this)) {
    inventory.initFromSavegame(record.inventory, true);
    // An id of 0 counts as missing and is replaced before the inventory is registered.
    if (inventory.entityId == 0) {
        inventory.entityId = makeEntityId(INVENTORY_ID_TAG);
        logError("Character: the inventory of {} was saved without an id, it gets {}", characterName,
                 inventory.entityId);
    }
    if (inventoryRegistry != nullptr) {
        inventoryRegistry->registerInventory(inventory);
    }
    bool error = !CraftingQueue::validateSavegame(record.craftingQueue, false);
    if (!error) {
        craftingQueue->initFromSavegame(record.craftingQueue);
        // This step can still set error, so the test below covers both a record refused by
        // validation and one that fails only after the queue was filled.
        craftingQueue->finalizeAfterSavegameLoad(record.craftingQueue, error);
    }
    if (error) {
        // The actions are dropped, not what they held: it is owed to the character.
        craftingQueue = std::make_unique<CraftingQueue>(this);
        // Reads the record and not the old queue, which has just been replaced and may never have
        // been filled.
        CraftingQueue::collectHeldItems(record.craftingQueue, craftingQueue->itemsToReturnToCharacter);
        logError("Character: the crafting queue of {} was refused; {} kinds of items it held go back to the inventory",
                 characterName, craftingQueue->itemsToReturnToCharacter.count);
    }
}

Character::~Character() {
    // A job still working for this character writes into it; a queue that is shut down
    // runs nothing any more. The job wakes this thread when it is done.
    while (maxCraftableJobState.load() == MaxCraftableJobState::RUNNING && quorJobQueue != nullptr &&
           !quorJobQueue->stopRequested()) {
        // The loop reads the state again after each wake-up, so returning early from the sleep
        // only leads to another one.
        const platform::SleeperOnWord sleeper(&maxCraftableJobState);
        platform::sleepWhileWordIs(&maxCraftableJobState, MaxCraftableJobState::RUNNING);
    }
    // The visual queue goes while the real queue it is linked with still exists.
    visualCraftingQueue.reset();
}

void Character::tickUpdate(uint64_t& runningHash) {
    if (craftingQueue->visualQueue != nullptr) {
        craftingQueue->visualQueue->tickUpdate();
    }
    craftingQueue->tickUpdate();
    // Both hashes are taken after the queues have advanced, so the share added to runningHash
    // includes what this tick's crafting changed.
    lastInventoryHash = inventory.getCachedHash();
    lastCraftingQueueHash = craftingQueue->calculateHash();
    runningHash += lastCraftingQueueHash + hashFold(0, characterNameHash) + lastInventoryHash;
    if (isClientCharacter) {
        startMaxCraftableJobIfDue();
    }
}

void Character::sendPlayerMessage(int32_t code) const {
    if (isClientCharacter) {
        invokeCallback(managedCallbacks.errorMessage, code);
    }
}

void Character::startMaxCraftableJobIfDue() {
    // Finished results are announced before anything else can return, and the state becomes IDLE
    // even without a polling queue. A new job may therefore start in this same tick.
    if (maxCraftableJobState.load() == MaxCraftableJobState::READY) {
        if (pollingEvents != nullptr) {
            PollingManager::pushSimpleEvent(SIMPLE_EVENT_MAX_CRAFTABLE_READY, characterNameHash, 0, 0);
        }
        maxCraftableJobState.exchange(MaxCraftableJobState::IDLE);
    }
    const bool visual = pluginManager.visualInventoriesEnabled;
    const QuorInventoryInternal* source =
        visual ? static_cast<const QuorInventoryInternal*>(inventory.visualInventory.get()) : &inventory;
    if (source == nullptr) {
        logError("inventory null ptr issue01");
        return;
    }
    // One job at a time: it writes into this character, and the destructor has a single word to
    // wait on.
    if (maxCraftableJobState.load() != MaxCraftableJobState::IDLE) {
        return;
    }
    // The remembered counter starts at -1, so an untouched inventory with counter 0 still gets its
    // first job. After that a job needs a changed counter or a manual request.
    if (static_cast<int64_t>(source->updateCounter) == lastMaxCraftableUpdateCounter &&
        manualMaxCraftableRefreshRequests == 0) {
        return;
    }
    // Leaves before the counter is remembered, so the change stays due for a later tick.
    if (quorJobQueue == nullptr || itemPools == nullptr) {
        return;
    }
    // Must come before pushJob: the job can finish on another thread before pushJob returns, and a
    // later store of RUNNING would overwrite its READY and block every further job.
    maxCraftableJobState.exchange(MaxCraftableJobState::RUNNING);
    lastMaxCraftableUpdateCounter = source->updateCounter;

    QuorJob_MaxCraftableCheck* job = itemPools->maxCraftableCheckJobs.acquire();
    job->jobListIndex = MAX_CRAFTABLE_JOB_LIST;
    job->priority = 0;
    job->character = this;
    // A pooled job may carry counts from an earlier use, and the two calls below only add to them.
    job->counts = ItemSetRI{};
    ItemSets::addInventory(job->counts, *source);
    craftingQueueFor(visual).addOverheadTo(job->counts);
    job->limits = currentLimits();
    quorJobQueue->pushJob(job);
    // Each started job uses up one request, even when a changed counter was the reason for it.
    // With 3 requests and an unchanged inventory, three jobs run one after another.
    if (manualMaxCraftableRefreshRequests > 0) {
        --manualMaxCraftableRefreshRequests;
    }
}

void Character::toSavegame(CharacterData& record) const {
    record.characterName = characterName;
    record.characterNameHash = characterNameHash;
    inventory.toSavegame(record.inventory);
    // The real queue is the one saved; the visual queue is a copy that becomeClientCharacter makes
    // again.
    craftingQueue->toSavegame(record.craftingQueue);
}

void Character::becomeClientCharacter(bool visualInventories) {
    isClientCharacter = true;
    if (!visualInventories) {
        return;
    }
    if (visualCraftingQueue == nullptr) {
        visualCraftingQueue = std::make_unique<VisualCraftingQueue>(this, craftingQueue.get());
    }
    visualCraftingQueue->copyFromRealQueue();
}

// A running job is left to finish. Its READY then stays in place, since only the local player's
// tick turns it back into IDLE.
void Character::stopBeingClientCharacter() {
    isClientCharacter = false;
    visualCraftingQueue.reset();
}

QuorInventoryInternal* Character::inventoryFor(bool useVisual, const char* missingMirrorText) {
    if (!useVisual || !pluginManager.visualInventoriesEnabled) {
        return &inventory;
    }
    if (inventory.visualInventory == nullptr && missingMirrorText != nullptr) {
        logErrorText(missingMirrorText);
    }
    return inventory.visualInventory.get();
}

// Falls back to the real queue when there is no visual one, whereas inventoryFor returns null for
// a missing mirror.
CraftingQueue& Character::craftingQueueFor(bool useVisual) {
    if (useVisual && pluginManager.visualInventoriesEnabled && visualCraftingQueue != nullptr) {
        return *visualCraftingQueue;
    }
    return *craftingQueue;
}

// Adds to what the check already holds, so callers reset the check before filling it again.
void Character::fillMaxCraftableCheck(InventoryMaxCraftableCheck& check, const QuorInventoryInternal& source,
                                      const CraftingQueue& queue) const {
    ItemSets::addInventory(check.availableItemCounts, source);
    check.addItemsFromCraftingQueue(queue);
}

int32_t Character::getMaxCraftableAmount(CraftingRecipe& recipe, bool useVisual, int32_t max, uint8_t* status,
                                         uint32_t statusLength) {
    if (!recipe.isUnlocked.load()) {
        return 0;
    }
    const QuorInventoryInternal* source = inventoryFor(useVisual, nullptr);
    if (source == nullptr) {
        return 0;
    }
    const HandCraftingLimits limits = currentLimits();
    InventoryMaxCraftableCheck* check = itemPools->inventoryMaxCraftableChecks.acquire();
    // Points at a local of this method, so it must be cleared before the check returns to the
    // pool, or the next user would find a dangling pointer.
    check->limits = &limits;
    fillMaxCraftableCheck(*check, *source, craftingQueueFor(useVisual));
    const int32_t result = check->solve(recipe, max, status, statusLength);
    check->reset();
    check->limits = nullptr;
    itemPools->inventoryMaxCraftableChecks.release(check);
    return result;
}

int32_t Character::checkIsAvailable(ItemTemplate& item, uint32_t count, bool useVisual) {
    const QuorInventoryInternal* source = inventoryFor(useVisual, "inventory null ptr issue03");
    if (source == nullptr) {
        return 0;
    }
    const uint64_t held = source->countItemsOfTemplate(&item);
    if (held >= count) {
        return 2;
    }
    int64_t missing = static_cast<int64_t>(count) - static_cast<int64_t>(held);
    const HandCraftingLimits limits = currentLimits();
    InventoryMaxCraftableCheck* check = itemPools->inventoryMaxCraftableChecks.acquire();
    check->limits = &limits;
    int32_t answer = 0;
    // Recipes are tried in turn until nothing is missing. With count 10 and 4 held, 6 are missing;
    // a recipe good for 2 leaves 4, and a next one good for 4 leaves 0, so the answer is 1.
    for (CraftingRecipe* recipe : item.vec_handCraftRecipesProducingItem) {
        if (recipe == nullptr || !recipe->isUnlocked.load()) {
            continue;
        }
        fillMaxCraftableCheck(*check, *source, craftingQueueFor(useVisual));
        // The wanted count is unsigned and can exceed what solve takes as its maximum, hence the
        // cap at INT32_MAX.
        const int32_t crafts = check->solve(*recipe, static_cast<int32_t>(std::min<int64_t>(missing, INT32_MAX)),
                                            nullptr, 0);
        check->reset();
        // A recipe without item inputs (-1) makes as many as wanted.
        missing -= crafts < 0 ? missing : crafts;
        if (missing <= 0) {
            answer = 1;
            break;
        }
    }
    check->limits = nullptr;
    itemPools->inventoryMaxCraftableChecks.release(check);
    return answer;
}

void Character::copyMaxCraftableCounts(int32_t* out) {
    // The job stores its results under the same lock, so the copy never mixes two runs. The
    // caller's buffer must hold all 512 counts.
    spinLockWordAcquire(&maxCraftableLock);
    std::memcpy(out, maxCraftableCounts.data(), sizeof(maxCraftableCounts));
    spinLockWordRelease(&maxCraftableLock);
}

void Character::ensureInventorySize(uint32_t extraSlots) {
    // Extra slots count from the base size, not the current one: 30 + 5 gives 35 however often it
    // is called, within the maximum. The sum is 64 bits wide so that a huge extraSlots cannot
    // wrap, and an inventory already larger is never shrunk.
    const uint64_t target = std::min<uint64_t>(
        uint64_t{characterInventorySlots(pluginManager.largeInventoryAndUnlimitedMining)} + extraSlots,
        INVENTORY_MAX_SLOTS);
    if (inventory.slotCount < target) {
        inventory.addSlots(static_cast<uint32_t>(target - inventory.slotCount));
    }
}
