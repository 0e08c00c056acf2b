/*
 * Carries items in containers between the bottom and the top part of a freight elevator, both
 * objects of this one class. The bottom part runs the simulation: its tick searches for a partner,
 * mines the shaft and moves the containers, and its lists, timers and reserved area serve the
 * pair. The top part contributes its own input and output sets. States go from NOT_LINKED through
 * link() to MINING and through finishConstruction() to OPERATING, and unlink() takes both parts
 * back. Savegames store the partner as an id, which afterLoad() turns into a pointer once the
 * parts exist.
 */
#include "transport/FreightElevatorEntity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "buildings/BuildingManager.h"
#include "buildings/RenderInstanceBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/ProductionSupport.h"
#include "entities/records/RecordOps.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "transport/FreightElevatorRecords.h"
#include "world/Chunk.h"
#include "world/TerrainModification.h"

namespace {

using FreightUpgradeContainer = FreightElevatorEntity::UpgradeData::Container;

// Terrain flags a shaft is never mined through.
constexpr uint32_t FREIGHT_SHAFT_UNMINABLE_FLAGS = 1u | 2u | 4u | 8u | 16u;
// The temporary inventory the mined blocks' world decor falls into, then discarded.
constexpr uint32_t FREIGHT_MINING_SCRATCH_SLOTS = 8;
// A container's length in slots, as every part has it.
constexpr int32_t FREIGHT_CONTAINER_SLOTS = 90;

// Entries past count keep what the target held before, which does no harm as readers stop at
// count. The second bound keeps the loop inside the fixed arrays if count is larger than they are.
void copyItemSet(ItemSet& to, const ItemSet& from) {
    to.count = from.count;
    for (int32_t i = 0; i < from.count && i < ITEM_SET_MAX_ENTRIES; ++i) {
        to.templates[static_cast<size_t>(i)] = from.templates[static_cast<size_t>(i)];
        to.counts[static_cast<size_t>(i)] = from.counts[static_cast<size_t>(i)];
    }
}

// Position, rotation and transform are left behind, because updateContainerRenderData() works them
// out anew. The order is kept: the front of the list is the container closest to its destination.
void captureContainers(std::vector<FreightUpgradeContainer>& to, const std::list<FreightContainer>& from) {
    for (const FreightContainer& container : from) {
        to.push_back({container.emptySlotsAtBack, container.itemTemplate, container.itemCount,
                      container.headingUpwards});
    }
}

// Containers are appended to what the target list already holds, so the target should be empty
// beforehand.
void restoreContainers(std::list<FreightContainer>& to, const std::vector<FreightUpgradeContainer>& from) {
    for (const FreightUpgradeContainer& carried : from) {
        FreightContainer& container = to.emplace_back();
        container.emptySlotsAtBack = carried.emptySlotsAtBack;
        container.itemTemplate = carried.itemTemplate;
        container.itemCount = carried.itemCount;
        container.headingUpwards = carried.headingUpwards;
    }
}

// Item ids go into the hash rather than template pointers, since addresses differ from one run to
// the next.
uint64_t itemSetHash(const ItemSet& set) {
    uint64_t h = hashFold(0, signExtended(set.count));
    for (int32_t i = 0; i < set.count && i < ITEM_SET_MAX_ENTRIES; ++i) {
        const ItemTemplate* item = set.templates[static_cast<size_t>(i)];
        h = hashFold(h, item != nullptr ? item->id : 0);
        h = hashFold(h, signExtended(set.counts[static_cast<size_t>(i)]));
    }
    return h;
}

// Covers the fields the simulation works with; the render fields are left out, as they change only
// when the part is drawn.
uint64_t containerHash(const FreightContainer& container) {
    uint64_t h = hashFold(0, signExtended(container.emptySlotsAtBack));
    h = hashFold(h, container.itemTemplate != nullptr ? container.itemTemplate->id : 0);
    h = hashFold(h, signExtended(container.itemCount));
    return hashFold(h, container.headingUpwards);
}

// The refund of a container list, merged into the items by template.
bool addContainerItems(ItemSet& items, const std::list<FreightContainer>& list) {
    bool taken = true;
    for (const FreightContainer& container : list) {
        if (container.itemTemplate != nullptr && container.itemCount > 0) {
            // The call stands to the left of && so that one item that could not be added does not
            // keep the remaining ones from being tried.
            taken = ItemSets::addItem(items, container.itemTemplate, container.itemCount) && taken;
        }
    }
    return taken;
}

void writeContainers(std::vector<FreightElevatorContainerData>& to, const std::list<FreightContainer>& from) {
    to.reserve(from.size());
    for (const FreightContainer& container : from) {
        // The saved count is unsigned, so a negative count is written as 0 instead of wrapping to
        // a huge load. Item id 0 stands for no item, and readContainers() reads it back that way.
        to.push_back({container.emptySlotsAtBack, container.itemTemplate != nullptr ? container.itemTemplate->id : 0,
                      static_cast<uint32_t>(std::max(container.itemCount, 0)), container.headingUpwards != 0});
    }
}

// A container whose item the content no longer has arrives empty.
void readContainers(std::list<FreightContainer>& to, const std::vector<FreightElevatorContainerData>& from,
                    uint64_t ownerId) {
    for (const FreightElevatorContainerData& saved : from) {
        FreightContainer& container = to.emplace_back();
        container.emptySlotsAtBack = saved.emptySlotsAtBack;
        container.headingUpwards = saved.headingUpwards ? 1 : 0;
        container.itemTemplate = saved.itemTemplateId != 0 ? templateManager_getItemTemplate(saved.itemTemplateId)
                                                           : nullptr;
        if (container.itemTemplate != nullptr) {
            // The cast keeps the value because acceptsSavegameRecord() refuses loads above the
            // int32 maximum.
            container.itemCount = static_cast<int32_t>(saved.itemCount);
        } else if (saved.itemCount > 0) {
            logError("FreightElevatorEntity::initFromSavegame: {} carries {} items of the unknown item {}; the "
                     "container arrives empty",
                     ownerId, saved.itemCount, saved.itemTemplateId);
        }
    }
}

// Whether a saved list's gaps and containers fill the path exactly (an empty list says
// nothing about it).
bool listFillsPath(const std::vector<FreightElevatorContainerData>& list, int32_t emptySlotsInFront,
                   int32_t segmentLength, int32_t containerLength) {
    if (list.empty()) {
        return true;
    }
    // Adds the free slots before the first container, then each container's length and the gap
    // behind it. With a path of 900 and containers of 90, a front gap of 300 and two containers
    // with 210 behind each give 300 + 300 + 300 = 900. The sum is 64-bit so that large saved gaps
    // cannot overflow it.
    int64_t used = emptySlotsInFront;
    for (const FreightElevatorContainerData& container : list) {
        used += int64_t{containerLength} + container.emptySlotsAtBack;
    }
    return used == segmentLength;
}

bool listHasNegativeGap(const std::vector<FreightElevatorContainerData>& list) {
    // The total in listFillsPath() would not reveal a negative gap that a larger gap elsewhere
    // makes up for, hence this separate check.
    return std::any_of(list.begin(), list.end(),
                       [](const FreightElevatorContainerData& container) { return container.emptySlotsAtBack < 0; });
}

bool listHasOversizedLoad(const std::vector<FreightElevatorContainerData>& list) {
    return std::any_of(list.begin(), list.end(), [](const FreightElevatorContainerData& container) {
        return container.itemCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    });
}

}  // namespace

// --- life cycle ---

void FreightElevatorEntity::initializeNew(uint64_t) {
    // An itemMode of 0 makes this the bottom part. Just that part registers with its chunk and is
    // marked as having work; tickUpdate() logs an error if a top part is ever ticked.
    isBottomPart = itemMode == 0;
    if (isBottomPart) {
        if (anchoredChunk != nullptr) {
            anchoredChunk->registerFreightElevator(this);
        }
        setHasWorkWhereSleeping(*this, true);
    }
    loaderInterface.setInputLoaderState(true);
    loaderInterface.setOutputLoaderState(true);
}

int32_t FreightElevatorEntity::containerSpeed() const {
    // A negative speed from the content would wind the departure timers down past their range.
    return std::max(buildableObjectTemplate->typeSpecificData.freightElevatorData.travelSpeedPerTick, 0);
}

// Two parts pair only if this value is equal on both, so parts whose templates carry different
// keys never link even when they stand in one column.
uint64_t FreightElevatorEntity::linkValue() const {
    return buildableObjectTemplate->typeSpecificData.freightElevatorData.pairingKey;
}

// Collects the refund for the whole pair, whichever part is being demolished, because unlink()
// empties both parts. It has to run before demolish(), which leaves nothing to collect.
bool FreightElevatorEntity::populateDemolitionItems(ItemSet& items) {
    bool taken = InertLockstepEntity::populateDemolitionItems(items);
    // The goods are held by an UpgradeData at this point; refunding them as well would duplicate
    // them.
    if (goodsCarriedByUpgrade) {
        return taken;
    }
    // Each call stands before && so that it runs even after an earlier one has failed.
    taken = ItemSets::addItemSet(items, itemSet_input) && taken;
    taken = ItemSets::addItemSet(items, itemSet_output) && taken;
    FreightElevatorEntity* partner = linkedFreightElevatorEntity;
    if (partner != nullptr) {
        taken = ItemSets::addItemSet(items, partner->itemSet_input) && taken;
        taken = ItemSets::addItemSet(items, partner->itemSet_output) && taken;
    }
    // The containers are the bottom part's, linked or not (a part restored without its
    // partner keeps those it was saved with).
    const FreightElevatorEntity* bottom = isBottomPart ? this : partner;
    if (bottom != nullptr) {
        taken = addContainerItems(items, bottom->list_containerUpwards) && taken;
        taken = addContainerItems(items, bottom->list_containerDownwards) && taken;
    }
    return taken;
}

void FreightElevatorEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // unlink() accepts only the bottom part, so a top part goes through its partner. An unlinked
    // top part has nothing to undo.
    FreightElevatorEntity* bottom = isBottomPart ? this : linkedFreightElevatorEntity;
    if (bottom != nullptr) {
        // Unlinking comes before the base class demolishes this part, so the partner is not left
        // with a pointer to it.
        bottom->unlink();
    }
    if (isBottomPart && anchoredChunk != nullptr) {
        anchoredChunk->deRegisterFreightElevator(id);
    }
    loaderInterface.disconnectAllLoaders();
    InertLockstepEntity::demolish(character, inventory, followUp);
}

void FreightElevatorEntity::onSurroundingsChanged() {
    // Starts a search at once instead of waiting for the timer. A top part is not ticked, so this
    // is how it gets to search by itself.
    if (state == FreightElevatorState::NOT_LINKED) {
        tryLink();
    }
}

uint64_t FreightElevatorEntity::calculateHash_entitySpecific() {
    uint64_t h = itemSetHash(itemSet_input);
    h = hashFold(h, signExtended(itemSet_input_count));
    h += itemSetHash(itemSet_output);
    h = hashFold(h, signExtended(itemSet_output_count));
    h = hashFold(h, signExtended(state));
    h = hashFold(h, isBottomPart ? 1 : 0);
    h = hashFold(h, signExtended(checkForElevatorLinkTimer));
    h = hashFold(h, linkedFreightElevatorEntity != nullptr ? linkedFreightElevatorEntity->id : 0);
    h = hashFold(h, reservedAreaId);
    h = hashFold(h, signExtended(segmentLength));
    h = hashFold(h, signExtended(emptySlotsInFront_downwards));
    h = hashFold(h, signExtended(emptySlotsInFront_upwards));
    // The container hashes are added, not folded, so their order in the lists does not affect the
    // result; each one includes its heading, which keeps the two directions apart.
    for (const auto* list : {&list_containerDownwards, &list_containerUpwards}) {
        for (const FreightContainer& container : *list) {
            h += containerHash(container);
        }
    }
    h = hashFold(h, signExtended(timerNextPossibleContainerSpawn_top));
    return hashFold(h, signExtended(timerNextPossibleContainerSpawn_bottom));
}

// --- the tick ---

void FreightElevatorEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (!isBottomPart) {
        logError("FreightElevatorEntity::tickUpdate: top part somehow made it into simulation list.");
        return;
    }
    switch (state) {
        case FreightElevatorState::NOT_LINKED:
            // After a search the timer counts down to 0 before the next one, so searches are
            // LINK_SEARCH_TICKS + 1 ticks apart. A value of 3 would mean one search, three waiting
            // ticks and a search on the fourth.
            if (checkForElevatorLinkTimer <= 0) {
                tryLink();
                checkForElevatorLinkTimer = LINK_SEARCH_TICKS;
            } else {
                --checkForElevatorLinkTimer;
            }
            return;
        case FreightElevatorState::MINING:
            // A part restored without its partner has nothing to mine towards.
            if (linkedFreightElevatorEntity == nullptr) {
                return;
            }
            if (timer_mining > 0) {
                --timer_mining;
                return;
            }
            // Handles one level per pass, from the top down. A level with nothing to remove adds
            // no wait, so open air is passed at one level per tick.
            if (validateTerrainMining(yCoord_mining)) {
                timer_mining += miningTicksPerBlock;
            }
            // The guard keeps the decrement from overflowing at the lowest int32 value.
            yCoord_mining = yCoord_mining > std::numeric_limits<int32_t>::min() ? yCoord_mining - 1 : yCoord_mining;
            // aabb.y2 is the lowest level of the shaft, so mining ends once the next level lies
            // below it. With y2 at 10 and the top part at y 13, levels 12, 11 and 10 are mined,
            // and reaching 9 finishes the construction.
            if (yCoord_mining <= aabb.y2 - 1) {
                finishConstruction();
            }
            return;
        case FreightElevatorState::OPERATING:
            if (linkedFreightElevatorEntity != nullptr) {
                tickOperating();
            }
            return;
        default:
            return;
    }
}

// Runs one tick for both directions: departures first, then movement, then the departure timers. A
// container that departs therefore already moves in the same tick. The bottom part's lists and
// timers are used throughout, and the top part supplies its input and output sets.
void FreightElevatorEntity::tickOperating() {
    FreightElevatorEntity& top = *linkedFreightElevatorEntity;
    const auto mayDepart = [](int32_t timer, const std::list<FreightContainer>& list) {
        // spawnContainer() takes the new container's length out of the gap behind the last one, so
        // besides the timer that gap has to be wide enough. With an empty list the timer alone
        // decides.
        return timer >= DEPARTURE_SPACING && (list.empty() || list.back().emptySlotsAtBack >= DEPARTURE_SPACING);
    };
    // A count without an entry to match (a loaded set may hold one) sends nothing.
    const auto depart = [this](ItemSet& set, int32_t& total, bool headingUp, std::list<FreightContainer>& list,
                               int32_t& emptySlotsInFront, int32_t& timer) {
        ItemTemplate* item = nullptr;
        int32_t amount = 0;
        _getItemTemplateAndAmountForTransport(set, total, item, amount);
        if (item != nullptr) {
            spawnContainer(item, amount, headingUp, list, emptySlotsInFront);
        }
        // The timer restarts even if no item was found, so a set that yields nothing is tried
        // again after the full wait and not on the next tick.
        timer = 0;
    };
    if (mayDepart(timerNextPossibleContainerSpawn_bottom, list_containerUpwards) && itemSet_input_count > 0) {
        depart(itemSet_input, itemSet_input_count, true, list_containerUpwards, emptySlotsInFront_upwards,
               timerNextPossibleContainerSpawn_bottom);
    }
    if (mayDepart(timerNextPossibleContainerSpawn_top, list_containerDownwards) && top.itemSet_input_count > 0) {
        depart(top.itemSet_input, top.itemSet_input_count, false, list_containerDownwards,
               emptySlotsInFront_downwards, timerNextPossibleContainerSpawn_top);
    }
    // Containers going down deliver to this part's output, those going up to the top part's
    // output.
    advanceContainers(list_containerDownwards, emptySlotsInFront_downwards, itemSet_output, itemSet_output_count);
    advanceContainers(list_containerUpwards, emptySlotsInFront_upwards, top.itemSet_output, top.itemSet_output_count);
    const int32_t speed = containerSpeed();
    for (int32_t* timer : {&timerNextPossibleContainerSpawn_top, &timerNextPossibleContainerSpawn_bottom}) {
        // A timer stops once it has reached the spacing, though the last step may overshoot: with
        // a spacing of 100 and a speed of 30 it goes 30, 60, 90, 120 and stays there. At speed 0
        // it does not rise and nothing new departs after a restart.
        if (*timer < DEPARTURE_SPACING) {
            *timer = static_cast<int32_t>(int64_t{*timer} + speed);
        }
    }
}

// Takes the load for one container out of the set and lowers total, the running sum of the set's
// counts, by the same amount. The item stays null if no entry has both a template and a positive
// count.
void FreightElevatorEntity::_getItemTemplateAndAmountForTransport(ItemSet& set, int32_t& total,
                                                                  ItemTemplate*& itemTemplate, int32_t& amount) {
    itemTemplate = nullptr;
    amount = 0;
    for (int32_t i = 0; i < set.count && i < ITEM_SET_MAX_ENTRIES; ++i) {
        ItemTemplate* item = set.templates[static_cast<size_t>(i)];
        const int32_t count = set.counts[static_cast<size_t>(i)];
        if (item == nullptr || count <= 0) {
            continue;
        }
        itemTemplate = item;
        // One container holds at most 16 items of a single kind, so an entry of 40 leaves as 16,
        // 16 and 8.
        amount = std::min(count, 16);
        ItemSets::removeItem(set, item, static_cast<uint32_t>(amount));
        total -= amount;
        if (total < 0) {
            logError("internal error 02");
        }
        // Returning right after the removal means the loop never goes on over a set that has just
        // changed.
        return;
    }
    logError("FreightElevator::_getItemTemplateAndAmountForTransport: internal error 01");
}

void FreightElevatorEntity::spawnContainer(ItemTemplate* itemTemplate, int32_t amount, bool headingUp,
                                           std::list<FreightContainer>& list, int32_t& emptySlotsInFront) const {
    // Keeps the rule that the front gap plus all container lengths and gaps add up to
    // segmentLength. On a path of 900 with containers of 90, the first one starts with 810 free
    // ahead. After 120 slots of travel it has 690 ahead and 120 behind; a second container cuts
    // that gap to 30, and 690 + 90 + 30 + 90 is again 900.
    if (list.empty()) {
        emptySlotsInFront = segmentLength - containerSlotLength;
    } else {
        list.back().emptySlotsAtBack -= containerSlotLength;
    }
    FreightContainer& container = list.emplace_back();
    container.itemTemplate = itemTemplate;
    container.itemCount = amount;
    container.headingUpwards = headingUp ? 1 : 0;
}

// Moves a whole list by changing two numbers: the free slots before the first container shrink and
// the gap behind the last one grows, while the gaps between stay as they are. Speed left over
// after a delivery carries on to the next container in the same tick.
void FreightElevatorEntity::advanceContainers(std::list<FreightContainer>& list, int32_t& emptySlotsInFront,
                                              ItemSet& target, int32_t& targetTotal) const {
    int32_t budget = containerSpeed();
    while (budget > 0 && !list.empty()) {
        const int32_t moved = std::min(emptySlotsInFront, budget);
        emptySlotsInFront -= moved;
        list.back().emptySlotsAtBack += moved;
        budget -= moved;
        // A gap still open in front means the movement for this tick is used up, so the loop ends
        // by its own condition.
        if (emptySlotsInFront != 0) {
            continue;
        }
        const FreightContainer& first = list.front();
        // A full target holds the container, and the whole list behind it.
        if (int64_t{targetTotal} + first.itemCount > itemSetCapacity) {
            return;
        }
        if (first.itemTemplate != nullptr && first.itemCount > 0) {
            ItemSets::addItem(target, first.itemTemplate, first.itemCount);
            targetTotal += first.itemCount;
        }
        // Read before pop_front(), after which the reference first no longer refers to a live
        // container.
        const int32_t gapBehind = first.emptySlotsAtBack;
        list.pop_front();
        if (!list.empty()) {
            // The next container now has the delivered one's place and the gap behind it ahead of
            // itself: a gap of 30 and a length of 90 give 120 free slots. If the list is empty,
            // spawnContainer() sets the value anew at the next departure.
            emptySlotsInFront = gapBehind + containerSlotLength;
        }
    }
}

void FreightElevatorEntity::finishConstruction() {
    FreightElevatorEntity* top = linkedFreightElevatorEntity;
    if (top == nullptr) {
        logError("FreightElevator not linked yet");
        return;
    }
    if (!isBottomPart || top->isBottomPart) {
        logError("FreightElevatorEntity::_finishConstruction: INVALID USE!");
        return;
    }
    // Both states change before pushLinkEvents(), which reads this part's state for the two events
    // it sends.
    state = FreightElevatorState::OPERATING;
    top->state = FreightElevatorState::OPERATING;
    pushLinkEvents(*top);
}

// Clears one level of the shaft over this part's footprint. The result tells whether a block was
// removed, which is what makes tickUpdate() wait before the next level.
bool FreightElevatorEntity::validateTerrainMining(int32_t level) {
    if (!isBottomPart) {
        logError("FreightElevatorEntity::validateTerrainMining: INVALID USE!");
        return false;
    }
    if (linkedFreightElevatorEntity == nullptr) {
        logError("FreightElevator not linked yet");
    }
    bool removed = false;
    // Neither drops nor discarded is handed on to anyone, so mining a shaft yields no items.
    ItemSet drops;
    QuorInventory discarded;
    discarded.addSlots(FREIGHT_MINING_SCRATCH_SLOTS);
    for (int32_t x = aabb.x; x < aabb.x2; ++x) {
        for (int32_t z = aabb.z; z < aabb.z2; ++z) {
            if (chunks_getTerrainDataForWorldCoord(x, level, z) == 0) {
                continue;
            }
            // The removal stands to the left of || so that it runs for each block, even after one
            // has already been removed. Masking with 31 gives the place within a chunk 32 blocks
            // wide, for negative coordinates too: -1 becomes 31.
            removed = removeTerrainBlock(chunks_getChunkByWorldCoords(x, z),
                                         chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                            static_cast<uint32_t>(level),
                                                            static_cast<uint32_t>(z & 31)),
                                         drops, false, false, &discarded) ||
                      removed;
        }
    }
    for (uint32_t i = 0; i < discarded.slotCount; ++i) {
        discarded.slots[i].itemTemplate = nullptr;
        discarded.slots[i].itemCount = 0;
    }
    discarded.totalItemCount = 0;
    discarded.markModified();
    const Character* listener = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    if (removed && listener != nullptr) {
        // The clip plays at the middle of the footprint on the mined level; a part at x 10 that is
        // 3 wide gives 11.5.
        const float at[3] = {static_cast<float>(aabb.x) + static_cast<float>(aabb.wx) / 2.0f,
                             static_cast<float>(level),
                             static_cast<float>(aabb.z) + static_cast<float>(aabb.wz) / 2.0f};
        const float dx = listener->lastPosition[0] - at[0];
        const float dy = listener->lastPosition[1] - at[1];
        const float dz = listener->lastPosition[2] - at[2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= MINING_CLIP_RANGE) {
            invokeCallback(managedCallbacks.playAudioClipAtPosition, MINING_CLIP, static_cast<const float*>(at));
        }
    }
    return removed;
}

// --- the pair ---

bool FreightElevatorEntity::shaftIsClear(int32_t topY) const {
    // Tests the levels from the top of this part up to but not including topY. This happens before
    // linking, so that tickUpdate() does not start on a shaft it may not dig through.
    const int32_t hardnessLimit = unlockedMiningHardnessLimit();
    for (int32_t level = aabb.y2; level < topY; ++level) {
        for (int32_t x = aabb.x; x < aabb.x2; ++x) {
            for (int32_t z = aabb.z; z < aabb.z2; ++z) {
                const uint8_t value = chunks_getTerrainDataForWorldCoord(x, level, z);
                // Any value from 128 up blocks the shaft, so a block type is looked up just for 1
                // to 127. A value of 0 is empty and passes.
                if (value >= 128) {
                    return false;
                }
                const TerrainBlockType* type = value != 0 ? terrainBlockTypeOf(value) : nullptr;
                // A block is passable if it has none of the unminable flags, can be removed and is
                // no harder than the unlocked limit. Equal hardness still passes.
                if (type != nullptr && ((type->flags & FREIGHT_SHAFT_UNMINABLE_FLAGS) != 0 || !type->isRemovable ||
                                        type->miningHardness > hardnessLimit)) {
                    return false;
                }
            }
        }
    }
    // Parts that touch leave no shaft between them, and there is then no volume to test. Otherwise
    // an area that is already reserved, such as the shaft of another pair, rules the link out.
    if (topY > aabb.y2) {
        AABB shaft;
        shaft.set(aabb.x, aabb.y2, aabb.z, aabb.wx, topY - aabb.y2, aabb.wz);
        if ((buildingManager->getOccupancyFlagsForAABB(shaft, nullptr) & OccupancyFlag::RESERVED_AREA) != 0) {
            return false;
        }
    }
    return true;
}

// Looks along the column above a bottom part or below a top part and considers just the nearest
// building there. If that one is not a matching part, nothing is linked, even if a matching part
// stands further away.
void FreightElevatorEntity::tryLink() {
    // A linked part keeps its partner: linking it again would leave the old one pointing here.
    if (buildingManager == nullptr || linkedFreightElevatorEntity != nullptr) {
        return;
    }
    // A map ordered by id makes the search go through the buildings in the same order each time,
    // so of two equally near ones the lower id wins.
    std::map<uint64_t, BuildableEntity*> found;
    AABB column;
    if (isBottomPart) {
        if (aabb.y2 < 0 || aabb.y2 >= HIGHEST_SEARCHED_LEVEL) {
            return;
        }
        column.set(aabb.x, aabb.y2, aabb.z, aabb.wx, HIGHEST_SEARCHED_LEVEL - aabb.y2, aabb.wz);
    } else {
        if (aabb.y <= 1) {
            return;
        }
        // The column runs from level 1 to just below this part: at y 10 it has a height of 9 and
        // covers levels 1 to 9.
        column.set(aabb.x, 1, aabb.z, aabb.wx, aabb.y - 1, aabb.wz);
    }
    buildingManager->collectEntitiesInAABB(column, found);
    BuildableEntity* nearest = nullptr;
    for (const auto& [foundId, entity] : found) {
        if (entity == this) {
            continue;
        }
        if (nearest == nullptr || (isBottomPart ? entity->aabb.y < nearest->aabb.y : entity->aabb.y > nearest->aabb.y)) {
            nearest = entity;
        }
    }
    // The tag in the id is compared first because the static_cast itself checks nothing.
    auto* other = nearest != nullptr && entityIdTag(nearest->id) == TYPE_TAG ? static_cast<FreightElevatorEntity*>(nearest)
                                                                             : nullptr;
    if (other == nullptr || other->isBottomPart == isBottomPart || other->linkValue() != linkValue()) {
        return;
    }
    if (!isBottomPart) {
        // The bottom part repeats the search from its side and does the linking, so link() has a
        // single caller and the shaft is tested from the bottom up.
        other->tryLink();
        return;
    }
    // The two footprints must match exactly, and the top part must still be free.
    if (other->linkedFreightElevatorEntity != nullptr || other->aabb.x != aabb.x || other->aabb.z != aabb.z ||
        other->aabb.x2 != aabb.x2 || other->aabb.z2 != aabb.z2 || !shaftIsClear(other->aabb.y)) {
        return;
    }
    link(this, other);
}

// Joins two parts and starts the mining phase. The shaft is the space between the top of the
// bottom part and the underside of the top part, on the bottom part's footprint.
void FreightElevatorEntity::link(FreightElevatorEntity* bottom, FreightElevatorEntity* top) {
    if (!bottom->isBottomPart || top->isBottomPart) {
        logError("INVALID USE!");
        return;
    }
    AABB shaft;
    shaft.set(bottom->aabb.x, bottom->aabb.y2, bottom->aabb.z, bottom->aabb.wx, top->aabb.y - bottom->aabb.y2,
              bottom->aabb.wz);
    const ReservedArea* area = buildingManager->reserveArea(shaft);
    // A failed reservation is logged and the link goes ahead with area id 0, which unlink() takes
    // as nothing to release.
    if (area == nullptr) {
        logError("FreightElevetor could not reserve middle volume!");
    }
    bottom->reservedAreaId = area != nullptr ? area->id : 0;
    // The path is two blocks longer than the shaft: with the bottom part's y2 at 10 and the top
    // part at y 15, it is 5 + 2 = 7 blocks, times the slots per block.
    const int32_t length = (top->aabb.y - bottom->aabb.y2 + 2) * bottom->segmentSlotsPerBlock;
    for (FreightElevatorEntity* part : {bottom, top}) {
        part->linkedFreightElevatorEntity = part == bottom ? top : bottom;
        part->state = FreightElevatorState::MINING;
        part->segmentLength = length;
        // Mining starts at the level right under the top part.
        part->yCoord_mining = top->aabb.y - 1;
    }
    // Comes after the loop because the events carry the state that was just set.
    bottom->pushLinkEvents(*top);
}

// Sends one event for each part, naming the other one as its partner. Only the bottom part's chunk
// is asked whether it is visible.
void FreightElevatorEntity::pushLinkEvents(FreightElevatorEntity& top) {
    if (anchoredChunk == nullptr || anchoredChunk->isVisible != 1) {
        return;
    }
    const auto low = [](int32_t value) { return static_cast<uint64_t>(static_cast<uint32_t>(value) & 0xffu); };
    // Packs levels into one byte each: this part's y lowest, the top part's y above it, and in the
    // third byte the level where the shaft meets the other part. With y 10, y2 12 and a top part
    // at 20, the shared bytes give 10 + 20 * 256 = 5130; the third byte is 20 for this part and 12
    // for the top one. Each level keeps just its low eight bits.
    const uint64_t levels = low(aabb.y) | low(top.aabb.y) << 8;
    const auto partState = static_cast<uint64_t>(state);
    PollingManager::pushGameObjectUpdateEvent(LINK_EVENT, id, partState, levels | low(top.aabb.y) << 16, top.id);
    PollingManager::pushGameObjectUpdateEvent(LINK_EVENT, top.id, partState, levels | low(aabb.y2) << 16, id);
}

// Dissolves the pair and empties both parts, so goods that are to be refunded or carried over must
// be taken out beforehand. It also works without a partner and then clears this part alone.
void FreightElevatorEntity::unlink() {
    if (!isBottomPart) {
        logError("INVALID USE!");
        return;
    }
    FreightElevatorEntity* top = linkedFreightElevatorEntity;
    for (FreightElevatorEntity* part : {this, top}) {
        if (part == nullptr) {
            continue;
        }
        part->itemSet_input = ItemSet{};
        part->itemSet_input_count = 0;
        part->itemSet_output = ItemSet{};
        part->itemSet_output_count = 0;
        part->list_containerUpwards.clear();
        part->list_containerDownwards.clear();
    }
    if (reservedAreaId != 0 && buildingManager != nullptr) {
        buildingManager->releaseReservedAreaById(reservedAreaId);
    }
    // Cleared so that a second unlink() does not release the same area again.
    reservedAreaId = 0;
    if (top != nullptr && anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        const uint64_t levels = static_cast<uint64_t>(static_cast<uint32_t>(aabb.y) & 0xffu) |
                                static_cast<uint64_t>(static_cast<uint32_t>(top->aabb.y) & 0xffu) << 8;
        // A state of 0 and a partner id of 0 tell the receiver that the link is gone; the levels
        // are packed as in pushLinkEvents(), without the third byte.
        PollingManager::pushGameObjectUpdateEvent(LINK_EVENT, id, 0, levels, 0);
        PollingManager::pushGameObjectUpdateEvent(LINK_EVENT, top->id, 0, levels, 0);
    }
    for (FreightElevatorEntity* part : {this, top}) {
        if (part != nullptr) {
            part->linkedFreightElevatorEntity = nullptr;
            // Back in this state, the bottom part searches for a partner again in its tick.
            part->state = FreightElevatorState::NOT_LINKED;
            part->segmentLength = 0;
        }
    }
    // Otherwise the next link would start its mining with the wait left over from this one.
    timer_mining = 0;
}

// --- loaders ---

bool FreightElevatorEntity::loader_tryAddItem(ItemTemplate* itemTemplate) {
    // The capacity limits the sum of all items in the set, not each entry. It is tested before
    // addItem(), which already changes the set, and the count rises only once the item is in.
    if (itemTemplate == nullptr || itemSet_input_count >= itemSetCapacity ||
        !ItemSets::addItem(itemSet_input, itemTemplate, 1)) {
        return false;
    }
    ++itemSet_input_count;
    return true;
}

ItemTemplate* FreightElevatorEntity::loader_getRemovableItem() {
    if (itemSet_output_count <= 0) {
        return nullptr;
    }
    // Offers the first entry that has both a template and a positive count, without taking it out;
    // loader_removeItem() does that.
    for (int32_t i = 0; i < itemSet_output.count && i < ITEM_SET_MAX_ENTRIES; ++i) {
        if (itemSet_output.counts[static_cast<size_t>(i)] > 0 && itemSet_output.templates[static_cast<size_t>(i)]) {
            return itemSet_output.templates[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

bool FreightElevatorEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr || itemSet_output_count <= 0) {
        return false;
    }
    const int32_t entry = itemSet_output.findEntry(itemTemplate->id);
    return entry >= 0 && itemSet_output.counts[static_cast<size_t>(entry)] > 0;
}

// The count drops whether or not the set held the item, so a caller has to ask
// loader_canRemoveItem() or loader_getRemovableItem() first. Each item taken makes room for a
// container that waits at a full output.
void FreightElevatorEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (itemTemplate == nullptr) {
        return;
    }
    ItemSets::removeItem(itemSet_output, itemTemplate, 1);
    --itemSet_output_count;
}

// --- rendering, on the item-rendering worker ---

void FreightElevatorEntity::renderContainers(uint64_t tick, RenderInstanceBlockList& renderList) {
    // A repeated call for the same tick adds nothing, so the containers are not drawn twice.
    if (lastRenderedTick == static_cast<int64_t>(tick)) {
        return;
    }
    lastRenderedTick = static_cast<int64_t>(tick);
    updateContainerRenderData(list_containerDownwards, emptySlotsInFront_downwards, false, renderList);
    updateContainerRenderData(list_containerUpwards, emptySlotsInFront_upwards, true, renderList);
}

void FreightElevatorEntity::updateContainerRenderData(std::list<FreightContainer>& list, int32_t emptySlotsInFront,
                                                      bool headingUp, RenderInstanceBlockList& renderList) const {
    // The length is a divisor below, and an unlinked part has a length of 0.
    if (list.empty() || segmentLength <= 0) {
        return;
    }
    const auto length = static_cast<float>(segmentLength);
    const float levels = length / static_cast<float>(segmentSlotsPerBlock);
    const float bottomY = static_cast<float>(aabb.y);
    float x = static_cast<float>(aabb.x) + static_cast<float>(aabb.wx) / 2.0f;
    float z = static_cast<float>(aabb.z) + static_cast<float>(aabb.wz) / 2.0f;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    // The two directions run in separate lanes, one block to either side of the centre. At an odd
    // orientation the lanes lie apart along z and the container is turned by 90 degrees, otherwise
    // they lie apart along x.
    if ((orientationY & 1) != 0) {
        z += headingUp ? 1.0f : -1.0f;
        rotation = eulerDegreesToQuaternion(0.0f, 90.0f, 0.0f);
    } else {
        x += headingUp ? -1.0f : 1.0f;
    }
    constexpr Float3 CONTAINER_SCALE{1.0f, 1.0f, 0.95f};
    // Counts the slots between the end of the path and the container's front, beginning with the
    // first in the list.
    int64_t front = emptySlotsInFront;
    for (FreightContainer& container : list) {
        const float share = static_cast<float>(front) / length;
        // share is the part of the way still ahead, so it runs down to 0 at the destination. With
        // bottomY 20, 10 levels and a share of 0.5, a container going up is at 24.5 and one going
        // down at 25.5.
        const float y = headingUp ? bottomY - 0.5f + levels * (1.0f - share) : bottomY + 0.5f + levels * share;
        container.position = {x, y, z};
        container.rotation = rotation;
        container.transform = Matrix4x4::TRS(container.position, rotation, CONTAINER_SCALE);
        renderList.add(container.transform);
        // The next container is further from the end by this one's length and the gap behind it.
        front += int64_t{containerSlotLength} + container.emptySlotsAtBack;
    }
}

// --- savegame ---

bool FreightElevatorEntity::acceptsSavegameRecord(const FreightElevatorEntityData& record) {
    const char* const owner = "FreightElevatorEntity::initFromSavegame";
    const auto refuse = [&](const char* why) {
        logError("{}: {} refused: {}", owner, record.id, why);
        return false;
    };
    if (record.state < FreightElevatorState::NOT_LINKED || record.state > FreightElevatorState::OPERATING) {
        return refuse("unknown state");
    }
    if (!ItemSets::validateSavegame(record.itemSet_input, owner) ||
        !ItemSets::validateSavegame(record.itemSet_output, owner)) {
        return false;
    }
    // Negative values are refused before the path is added up, so the later sum consists of real
    // lengths.
    if (record.segmentLength < 0 || record.emptySlotsInFront_upwards < 0 || record.emptySlotsInFront_downwards < 0 ||
        listHasNegativeGap(record.list_containerUpwards) || listHasNegativeGap(record.list_containerDownwards)) {
        return refuse("negative path length or gap");
    }
    if (listHasOversizedLoad(record.list_containerUpwards) || listHasOversizedLoad(record.list_containerDownwards)) {
        return refuse("a container load beyond 32 bits");
    }
    // The method is static and has no part to ask for containerSlotLength, so it uses the constant
    // that matches it.
    if (!listFillsPath(record.list_containerUpwards, record.emptySlotsInFront_upwards, record.segmentLength,
                       FREIGHT_CONTAINER_SLOTS) ||
        !listFillsPath(record.list_containerDownwards, record.emptySlotsInFront_downwards, record.segmentLength,
                       FREIGHT_CONTAINER_SLOTS)) {
        return refuse("containers and gaps that do not fill the path");
    }
    return true;
}

// Restores this part alone. The partner pointer is left for afterLoad(), since the other part may
// not have been created yet.
void FreightElevatorEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const FreightElevatorEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    ItemSets::initFromSavegame(itemSet_input, own->itemSet_input);
    ItemSets::initFromSavegame(itemSet_output, own->itemSet_output);
    FreightElevatorSaved::Fields::copy(*this, *own);
    if (reservedAreaId != 0 && (buildingManager == nullptr || buildingManager->getReservedAreaById(reservedAreaId) ==
                                                                   nullptr)) {
        logError("FreightElevatorEntity::initFromSavegame: {} holds the missing reserved area {}", id, reservedAreaId);
        // Forgetting the id keeps unlink() from trying to release an area that does not exist.
        reservedAreaId = 0;
    }
    readContainers(list_containerUpwards, own->list_containerUpwards, id);
    readContainers(list_containerDownwards, own->list_containerDownwards, id);
    restoreLoaderStates(record, "FreightElevatorEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    // Nothing changes the states after they are set: off, its loaders would stall for good.
    if (record.vec_lfb.empty()) {
        loaderInterface.inputLoaderState = 1;
        loaderInterface.outputLoaderState = 1;
    }
    // Mirrors initializeNew(): just the bottom part is registered with its chunk, here after its
    // fields and containers are back.
    if (isBottomPart && anchoredChunk != nullptr) {
        anchoredChunk->registerFreightElevator(this);
    }
}

void FreightElevatorEntity::fillSavegameRecord(FreightElevatorEntityData& record) {
    populateBuildableEntityData(record);
    FreightElevatorSaved::Fields::copy(record, *this);
    ItemSets::toSavegame(itemSet_input, record.itemSet_input);
    ItemSets::toSavegame(itemSet_output, record.itemSet_output);
    record.linkedFreightElevatorEntityId = linkedFreightElevatorEntity != nullptr ? linkedFreightElevatorEntity->id : 0;
    // The lists are written for the bottom part alone, as it holds the containers of the pair.
    if (isBottomPart) {
        writeContainers(record.list_containerUpwards, list_containerUpwards);
        writeContainers(record.list_containerDownwards, list_containerDownwards);
    }
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

// Turns the saved partner ids into pointers. It needs the parts to exist already, because each
// partner is looked up among the loaded buildings.
void FreightElevatorEntity::afterLoad(const KindProcs& kind, LoadedRecords records) {
    std::unordered_map<uint64_t, const FreightElevatorEntityData*> byId;
    for (const auto& record : records) {
        // emplace() keeps the first record of an id, and the check below compares against that
        // one.
        byId.emplace(record->id, static_cast<const FreightElevatorEntityData*>(record.get()));
    }
    forEachLoaded<FreightElevatorEntity, FreightElevatorEntityData>(
        kind, records, [&](FreightElevatorEntity& part, const FreightElevatorEntityData& record) {
            const uint64_t partnerId = record.linkedFreightElevatorEntityId;
            // A second record of one id restored nothing of its own.
            if (partnerId == 0 || byId[record.id] != &record) {
                return;
            }
            auto* partner = dynamic_cast<FreightElevatorEntity*>(loadedBuilding(partnerId));
            const auto partnerRecord = byId.find(partnerId);
            // Only a pair naming each other links: a one-sided link would outlive its partner.
            if (partner == nullptr || partner->isBottomPart == part.isBottomPart || partnerRecord == byId.end() ||
                partnerRecord->second->linkedFreightElevatorEntityId != record.id) {
                logError("FreightElevatorEntity::finalizeSavegameLoad: {} names {}, not the other part of its freight "
                         "elevator; left unlinked",
                         record.id, partnerId);
                // The part keeps its saved state here; tickUpdate() copes with a missing partner
                // by doing nothing while in MINING or OPERATING.
                return;
            }
            // Sets one direction only. The partner gets its pointer when its own record comes up
            // in this loop.
            part.linkedFreightElevatorEntity = partner;
        });
}

const RecordOps FREIGHT_ELEVATOR_RECORD = recordOpsOf<FreightElevatorEntity, FreightElevatorEntityData>();

// --- the upgrade ---

FreightElevatorEntity::UpgradeData::UpgradeData(const FreightElevatorEntity& old)
    : itemSet_input_count(old.itemSet_input_count),
      itemSet_output_count(old.itemSet_output_count),
      emptySlotsInFront_upwards(old.emptySlotsInFront_upwards),
      emptySlotsInFront_downwards(old.emptySlotsInFront_downwards) {
    copyItemSet(itemSet_input, old.itemSet_input);
    copyItemSet(itemSet_output, old.itemSet_output);
    captureContainers(list_containerUpwards, old.list_containerUpwards);
    captureContainers(list_containerDownwards, old.list_containerDownwards);
}

FreightElevatorEntity::UpgradeData::~UpgradeData() {
    // Lifts the mark from the old part if it is still there, so that a later demolition refunds
    // its goods again. The part is looked up by id and not held by pointer, because it may have
    // been demolished in the meantime.
    if (carryingPartId == 0 || buildingManager == nullptr) {
        return;
    }
    if (auto* part = dynamic_cast<FreightElevatorEntity*>(buildingManager->getEntityById(carryingPartId))) {
        part->goodsCarriedByUpgrade = false;
    }
}

void FreightElevatorEntity::UpgradeData::applyTo(BuildableEntity& successor) {
    // A successor of another kind is left alone; the tag has to match before the static_cast.
    if (entityIdTag(successor.id) == TYPE_TAG) {
        static_cast<FreightElevatorEntity&>(successor).applyUpgradeData(*this);
    }
}

// Brings over goods, containers and gaps. Partner, state and path length are not among them:
// link() sets those and leaves the goods untouched.
void FreightElevatorEntity::applyUpgradeData(const UpgradeData& data) {
    copyItemSet(itemSet_input, data.itemSet_input);
    itemSet_input_count = data.itemSet_input_count;
    copyItemSet(itemSet_output, data.itemSet_output);
    itemSet_output_count = data.itemSet_output_count;
    emptySlotsInFront_upwards = data.emptySlotsInFront_upwards;
    emptySlotsInFront_downwards = data.emptySlotsInFront_downwards;
    restoreContainers(list_containerUpwards, data.list_containerUpwards);
    restoreContainers(list_containerDownwards, data.list_containerDownwards);
}

// Takes a copy of the goods and marks this part, so that populateDemolitionItems() leaves them out
// of the refund. It must therefore run before the demolition items are collected. The mark lasts
// until the returned object is destroyed or this part is gone.
std::unique_ptr<BuildingUpgradeData> FreightElevatorEntity::captureUpgradeData() {
    auto data = std::make_unique<UpgradeData>(*this);
    data->carryingPartId = id;
    goodsCarriedByUpgrade = true;
    return data;
}
