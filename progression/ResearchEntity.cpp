/*
 * Turns science items into progress on the active research. Items come in through loaders or quick
 * insert, one slot per science item of the template; the tick breaks them up into buffered
 * fixed-point amounts and offers the research manager an equal share of each required kind, scaled
 * by power. Slots and buffers are parallel arrays in the order of the template's science items,
 * and loading, saving, polling and the tick rely on that shared index. The building registers with
 * the manager in either init method and deregisters in demolish.
 */
#include "progression/ResearchEntity.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ItemBufferMap.h"
#include "entities/parts/ProductionSupport.h"
#include "progression/ResearchManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/ProgressionTemplates.h"
#include "templates/TemplateManager.h"

namespace {

// Whether players can make the item: a recipe producing it is unlocked.
bool isScienceItemUnlocked(const ItemTemplate& item) {
    // any_of over an empty list is false, so an item that no recipe produces counts as locked.
    return std::any_of(item.vec_recipesProducingItem.begin(), item.vec_recipesProducingItem.end(),
                       [](const CraftingRecipe* recipe) { return recipe != nullptr && recipe->isUnlocked.load(); });
}

void lockToScienceItem(ItemBufferSlot& slot, ItemTemplate* item) {
    slot.setLockState(-1, item, 0, 0, 0);
}

// The polling byte of a buffered amount: 200 per science item, rounded half away from zero
// in float, as the host shows it; held to the byte.
uint8_t bufferedPollingValue(fpm buffered) {
    // Half an item's worth gives 100, a whole one 200. A refill lands on a remainder, so a buffer
    // can stand slightly above one item, and a loaded one can hold more: 1.3 items would give 260
    // and are held at 255.
    const float value =
        std::round(static_cast<float>(buffered) / static_cast<float>(SCIENCE_PROGRESS_PER_ITEM_FPM) * 200.0f);
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

}  // namespace

size_t ResearchEntity::usedScienceItemCount() const {
    // Science items of the template beyond the slot count are left out, so an index below this
    // result is valid in both the template's list and the slot arrays.
    return std::min(buildableObjectTemplate->typeSpecificData.researchEntityData.vec_scienceItems.size(),
                    SCIENCE_SLOT_COUNT);
}

// --- life cycle ---

void ResearchEntity::initializeNew(uint64_t) {
    const auto& scienceItems = buildableObjectTemplate->typeSpecificData.researchEntityData.vec_scienceItems;
    for (size_t i = 0; i < SCIENCE_SLOT_COUNT; ++i) {
        bufferedScienceProgress_fpm[i] = 0;
        if (i < scienceItems.size() && isScienceItemUnlocked(*scienceItems[i])) {
            lockToScienceItem(scienceItemSlots[i], scienceItems[i]);
        } else {
            // Taken both for an item that is still locked and for a slot with no science item in
            // the template. lockUnlockedScienceSlots later recognizes the first kind by its null
            // lockedTemplate.
            scienceItemSlots[i].setLockState(-1, nullptr, 0, LOCKED_TO_NOTHING_FLAGS, 0);
        }
    }
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(false);
    // The manager has to be set before either init method runs, or the building is not registered.
    if (researchManager != nullptr) {
        researchManager->registerResearchEntity();
    }
}

bool ResearchEntity::acceptsSavegameRecord(const ResearchEntityData& record) {
    // Only a negative value refuses the record. Zero is an empty buffer, and a list shorter or
    // longer than the slots passes, because initFromSavegame copies just what fits.
    const auto& buffered = record.vec_bufferedScienceProgress_fpm;
    if (std::any_of(buffered.begin(), buffered.end(), [](int64_t value) { return value < 0; })) {
        logError("ResearchEntity::initFromSavegame: {} refused: negative buffered science progress", record.id);
        return false;
    }
    return true;
}

void ResearchEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const ResearchEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    const std::vector<ItemBufferSlotData>& slots = own->itemBufferData_scienceItems.vec_slots;
    // A shorter saved list leaves the remaining slots as they were; a longer one is cut off.
    for (size_t i = 0; i < std::min(slots.size(), SCIENCE_SLOT_COUNT); ++i) {
        scienceItemSlots[i].initFromSavegame(slots[i]);
    }
    const std::vector<int64_t>& buffered = own->vec_bufferedScienceProgress_fpm;
    std::copy_n(buffered.begin(), std::min(buffered.size(), SCIENCE_SLOT_COUNT), bufferedScienceProgress_fpm.begin());
    ResearchSaved::Fields::copy(*this, *own);
    restoreLoaderStates(record, "ResearchEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    if (researchManager != nullptr) {
        researchManager->registerResearchEntity();
    }
}

void ResearchEntity::fillSavegameRecord(ResearchEntityData& record) {
    populateBuildableEntityData(record);
    record.itemBufferData_scienceItems.vec_slots.resize(SCIENCE_SLOT_COUNT);
    for (size_t i = 0; i < SCIENCE_SLOT_COUNT; ++i) {
        scienceItemSlots[i].toSavegame(record.itemBufferData_scienceItems.vec_slots[i]);
    }
    record.vec_bufferedScienceProgress_fpm.assign(bufferedScienceProgress_fpm.begin(), bufferedScienceProgress_fpm.end());
    ResearchSaved::Fields::copy(record, *this);
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

bool ResearchEntity::populateDemolitionItems(ItemSet& items) {
    const bool slotsListed = itemBufferMap().addOwnContents(items);
    // The base call stands on the left so that it runs even when the slots could not be listed;
    // the other way round, && would skip it.
    return BuildableEntity::populateDemolitionItems(items) && slotsListed;
}

void ResearchEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    loaderInterface.disconnectAllLoaders();
    if (researchManager != nullptr) {
        researchManager->deRegisterResearchEntity();
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

// --- item buffers ---

ItemBufferMap ResearchEntity::itemBufferMap() {
    const char* const missing = "ResearchEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    // Held by reference because the returned map keeps a span into this vector: a local copy would
    // be gone by the time the caller reads the map.
    const std::vector<uint8_t>& kinds = buildableObjectTemplate->vec_itemBufferMap;
    // Positions past its twelve slots have nothing.
    return {.kinds = std::span(kinds.data(), std::min(kinds.size(), SCIENCE_SLOT_COUNT)),
            .runs = {scienceItemSlots},
            .fillText = missing,
            .lookupText = missing};
}

void ResearchEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    itemBufferMap().fillRecords(records, capacity);
}

ItemBufferSlot* ResearchEntity::getItemBufferSlotById(uint32_t slotId) {
    return slotId < SCIENCE_SLOT_COUNT ? itemBufferMap().slotAt(slotId) : nullptr;
}

bool ResearchEntity::eventHandler_quickInsert(Character* character) {
    if (character == nullptr) {
        return false;
    }
    bool moved = false;
    for (ItemBufferSlot& slot : scienceItemSlots) {
        // The call stands before moved so that every slot gets its turn; with moved first, ||
        // would stop inserting after the first slot that took something.
        moved = slot.takeItemsFromInventory(*character) || moved;
    }
    return moved;
}

bool ResearchEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr) {
        return false;
    }
    const auto& scienceItems = buildableObjectTemplate->typeSpecificData.researchEntityData.vec_scienceItems;
    for (size_t i = 0; i < usedScienceItemCount(); ++i) {
        if (!isSameItem(scienceItems[i], itemTemplate)) {
            continue;
        }
        ItemBufferSlot& slot = scienceItemSlots[i];
        // This limit is checked for loaders only; quick insert does not pass through here. A slot
        // at the limit ends the search, while a refused addItems below lets it go on to a later
        // slot of the same item.
        if (slot.itemCount >= LOADED_ITEM_LIMIT) {
            return false;
        }
        if (slot.addItems(itemTemplate, 1, false) == 1) {
            return true;
        }
    }
    return false;
}

// --- the tick ---

void ResearchEntity::lockUnlockedScienceSlots() {
    const auto& scienceItems = buildableObjectTemplate->typeSpecificData.researchEntityData.vec_scienceItems;
    for (size_t i = 0; i < usedScienceItemCount(); ++i) {
        ItemBufferSlot& slot = scienceItemSlots[i];
        // A slot that already has its lock is passed over, so running this again leaves it and its
        // contents alone.
        if (slot.lockedTemplate != nullptr || !isScienceItemUnlocked(*scienceItems[i])) {
            continue;
        }
        // A loader may have filled the unlocked slot with its item: locking keeps them,
        // where setting the lock alone would discard them.
        ItemTemplate* held = slot.itemTemplate;
        const uint16_t count = slot.itemCount;
        lockToScienceItem(slot, scienceItems[i]);
        if (held != nullptr && count > 0) {
            slot.addItems(held, count, true);
        }
    }
}

void ResearchEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    ResearchManager* manager = researchManager;
    if (manager == nullptr) {
        return;
    }
    // Compares counters so that the recipes are not searched every tick. It comes before the
    // checks for research and power, so newly unlocked slots are locked to their items even while
    // the building is idle.
    if (lastSeenCompletedResearchCounter != manager->completedResearchCounter) {
        lockUnlockedScienceSlots();
        lastSeenCompletedResearchCounter = manager->completedResearchCounter;
    }
    const ResearchTemplate* research = manager->activeResearch;
    if (research == nullptr) {
        currentState = ResearchEntityState::NO_ACTIVE_RESEARCH;
        return;
    }
    const fpm satisfaction = powerSatisfactionOf(powerConsumerManager);
    // Without power the tick ends before the refill, so slots and buffers keep what they hold.
    if (satisfaction <= 0) {
        currentState = ResearchEntityState::NO_POWER;
        return;
    }
    // The step would divide by zero: nothing is taken, given or drawn.
    if (research->researchValue2 == 0) {
        logError("ResearchEntity::tickUpdate: research {} takes 0 seconds per science item", research->id);
        currentState = ResearchEntityState::WAITING_FOR_SCIENCE_ITEMS;
        return;
    }
    // One item's worth every that many seconds at full power, 60 ticks a second.
    const fpm step = fpm_div(SCIENCE_PROGRESS_PER_ITEM_FPM, static_cast<fpm>(research->researchValue2) * 600000);
    const auto& scienceItems = buildableObjectTemplate->typeSpecificData.researchEntityData.vec_scienceItems;
    std::array<bool, SCIENCE_SLOT_COUNT> needed{};
    size_t neededCount = 0;
    // Starting from one step caps what a tick can use. At 10 seconds per item the step is one
    // item's worth divided by 10 * 60 = 600 ticks, however full the buffers are.
    fpm least = step;
    for (size_t i = 0; i < usedScienceItemCount(); ++i) {
        ItemBufferSlot& slot = scienceItemSlots[i];
        // An item is opened only when less than one step is left, and its whole worth is added to
        // that remainder, so nothing is lost between items. This happens for each used slot,
        // required or not; a kind the research does not need is opened once and then stays
        // buffered.
        if (bufferedScienceProgress_fpm[i] < step && slot.itemCount > 0 && isSameItem(slot.itemTemplate, scienceItems[i])) {
            slot.removeItems(1);
            bufferedScienceProgress_fpm[i] += SCIENCE_PROGRESS_PER_ITEM_FPM;
        }
        // Only the kind of item is compared. The requirement's amount plays no part here, and each
        // required kind is used up at the same rate.
        const bool required = std::any_of(research->vec_requirements.begin(), research->vec_requirements.end(),
                                           [&](const ItemAmount& requirement) {
                                               return isSameItem(requirement.itemTemplate, scienceItems[i]);
                                           });
        if (required) {
            needed[i] = true;
            ++neededCount;
            least = std::min(least, bufferedScienceProgress_fpm[i]);
        }
    }
    // Each requirement must have matched a slot: a research with three kinds in a building that
    // takes two of them counts 2 against 3 and stops here. A research without requirements passes
    // with 0 against 0 and advances by the step without using items.
    if (neededCount != research->vec_requirements.size()) {
        currentState = ResearchEntityState::SCIENCE_ITEM_NOT_TAKEN;
        return;
    }
    // At least one required kind has an empty buffer and had no item to refill it.
    if (least <= 0) {
        currentState = ResearchEntityState::WAITING_FOR_SCIENCE_ITEMS;
        return;
    }
    // With a step of 100, buffers of 40 and 900 and half power, least is 40 and the amount
    // fpm_mul(40, 5000) = 20. The floor of 1 matters for tiny remainders: 1 at half power would
    // truncate to 0, and the building would report researching without ever using up the rest. As
    // least is at least 1 here, the floor cannot overdraw a buffer.
    const fpm amount = std::max<fpm>(fpm_mul(least, satisfaction), 1);
    const fpm given = manager->tryContributeScienceProgress(amount);
    // The manager may take less than was offered, so the buffers lose what it took and not the
    // amount. If it took 20 in the example above, the buffers go to 20 and 880; kinds that are not
    // needed lose nothing.
    if (given > 0) {
        for (size_t i = 0; i < SCIENCE_SLOT_COUNT; ++i) {
            bufferedScienceProgress_fpm[i] -= needed[i] ? given : 0;
        }
    }
    // Drawn whether or not the research took anything.
    ++manager->researchEntitiesActiveThisTick;
    manager->powerSatisfactionSumThisTick_fpm += satisfaction;
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        // The template gives energy per second and the tick draws a sixtieth of it, so 600 becomes
        // 10. The earlier returns skip this draw.
        consumer->consumeEnergy(
            static_cast<fpm>(buildableObjectTemplate->typeSpecificData.researchEntityData.powerPerSecond_kj_fpm) / 60);
    }
    currentState = ResearchEntityState::RESEARCHING;
}

uint64_t ResearchEntity::calculateHash_entitySpecific() {
    // Slot hashes are summed, so their order does not matter; the buffers are then folded in one
    // after another in slot order, and the state last.
    uint64_t hash = 0;
    for (const ItemBufferSlot& slot : scienceItemSlots) {
        hash += slot.calculateHash();
    }
    for (const fpm buffered : bufferedScienceProgress_fpm) {
        hash = hashFold(hash, signExtended(buffered));
    }
    return hashFold(hash, currentState);
}

void ResearchEntity::populatePollingData(ResearchEntityPollingData* record, ItemBufferPollingData* entries,
                                         int32_t count) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->currentState = currentState;
    const ResearchManager* manager = researchManager;
    record->researchEntityCount = static_cast<uint16_t>(manager != nullptr ? manager->researchEntityCount : 0);
    record->researchEntitiesActiveThisTick =
        static_cast<uint16_t>(manager != nullptr ? manager->researchEntitiesActiveThisTick : 0);
    // This is a sum over the research buildings active in the tick, not an average: one at 10000
    // and one at 5000 give 150.
    const float percent = std::round(
        static_cast<float>(manager != nullptr ? manager->powerSatisfactionSumThisTick_fpm : 0) / 10000.0f * 100.0f);
    // The upper bound is the largest float below 2 to the power of 31. The int32 maximum itself
    // would round up to that power as a float, and converting it back would overflow.
    record->powerSatisfactionPercentSum = static_cast<int32_t>(std::clamp(percent, -2147483648.0f, 2147483520.0f));
    for (size_t i = 0; i < SCIENCE_SLOT_COUNT; ++i) {
        record->bufferedScienceProgress[i] = bufferedPollingValue(bufferedScienceProgress_fpm[i]);
    }
    if (entries != nullptr) {
        // A zero or negative count writes no entries, and a count above the number of slots is cut
        // to it.
        for (int32_t i = 0; i < std::min<int32_t>(count, SCIENCE_SLOT_COUNT); ++i) {
            entries[i] = scienceItemSlots[static_cast<size_t>(i)].toPollingData();
        }
    }
}
