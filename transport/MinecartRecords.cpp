// The minecart kinds' records: what a depot and a track piece write and how a depot comes
// back from its record.
#include "transport/MinecartRecords.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/ProductionSupport.h"
#include "entities/records/RecordOps.h"
#include "foundation/Log.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

// Each constant ties an entity type to its record type, so saving and loading through RecordOps
// reach the matching fillSavegameRecord and initFromSavegame.
const RecordOps MINECART_TRACKS_RECORD = recordOpsOf<MinecartTracksEntity, MinecartTracksData>();
const RecordOps MINECART_DEPOT_RECORD = recordOpsOf<MinecartDepotEntity, MinecartDepotEntityData>();

namespace {

// Gaps, fronts and timers the tick adds to and counts down stay far from the ends of
// their 32 bits; counters far from those of 64.
constexpr int64_t SLOT_LIMIT = int64_t{1} << 30;
constexpr int64_t COUNTER_LIMIT = int64_t{1} << 40;

// The record's item count is unsigned, so a negative count is written as 0. Without the max, -1
// would turn into 4294967295 and acceptsSavegameRecord would refuse the whole depot on loading.
MinecartData savedMinecart(const Minecart& minecart) {
    return {minecart.emptySlotsAfterMinecart, idOrZero(minecart.itemTemplate),
            static_cast<uint32_t>(std::max(minecart.itemCount, 0)), minecart.waitTimer};
}

// Both ends are excluded. The parameter is 64 bits wide, so 32-bit values widen without loss
// before the comparison.
bool inSlotRange(int64_t value) {
    return value > -SLOT_LIMIT && value < SLOT_LIMIT;
}

}  // namespace

// Turns the depot's live state into plain values: pointers become ids with 0 for null, and flag
// bytes become bools. The track and minecart lists are appended to, so the record must arrive with
// these lists empty. initFromSavegame is the counterpart, and a field added here needs its reading
// line there.
void MinecartDepotEntity::fillSavegameRecord(MinecartDepotEntityData& record) {
    populateBuildableEntityData(record);
    inventory_output.toSavegame(record.inventory_output);
    inventory_output_total.toSavegame(record.inventory_output_total);
    inventory_railMiner.toSavegame(record.inventory_railMiner);
    inventory_depot_input.toSavegame(record.inventory_depot_input);
    // Loading asks this flag, not the segment's id, whether there is a line to rebuild.
    record.hasSegment = depotTrackSegment != nullptr;
    if (const MinecartTrackSegment* segment = depotTrackSegment) {
        record.segmentData.id = segment->id;
        record.segmentData.slotLength = segment->slotLength;
        // The order of the ids is part of the data: slots are counted from the first piece onward,
        // so a reordered list would put the miner and the minecarts elsewhere on the line.
        for (const MinecartTracksEntity* piece : segment->pieces) {
            record.segmentData.vec_tracks.push_back(piece->id);
        }
    }
    record.connectedTracksId = connectedMinecartTracks != nullptr ? connectedMinecartTracks->id : 0;
    // The destination comes first. Loading calls the same copy with the two arguments exchanged.
    MinecartDepotSaved::Fields::copy(record, *this);
    record.currentState = currentState;
    record.transitionInProgress = transitionInProgress != 0;
    record.transitionState = transitionState;
    record.transitionTickTimer = transitionTickTimer;
    record.railMiner_itemTemplateId = idOrZero(railMiner_itemTemplate);
    record.railMiner_waitTimer = railMiner_waitTimer;
    record.railMiner_drillOffset = railMiner_drillOffset;
    // The clamp keeps the index inside the fixed array of MAX_TARGET_BLOCKS entries, whatever the
    // count holds.
    for (int32_t i = 0; i < std::clamp(railMiner_targetBlockCount, 0, MAX_TARGET_BLOCKS); ++i) {
        const RailMinerTargetBlock& block = railMiner_targetBlocks[static_cast<size_t>(i)];
        // The values are matched to the record's members by position, so their order here must
        // follow the declaration of the record type.
        record.railMiner_targetBlocks[static_cast<size_t>(i)] = {
            block.chunkId,       block.blockIdx,           block.world,
            idOrZero(block.blockTemplate), block.remainingTime, block.remainingHits,
            block.yieldsItems != 0};
    }
    record.railMiner_targetBlockCount = railMiner_targetBlockCount;
    ItemSets::toSavegame(railMiner_inventoryItemSet, record.railMiner_inventoryItemSet);
    record.railMiner_inventoryItemSet_count = railMiner_inventoryItemSet_count;
    record.railMiner_miningInventoryFullWaitTickTimer = railMiner_miningInventoryFullWaitTickTimer;
    record.railMiner_slotPosition = railMiner_slotPosition;
    record.minecarts_timerForNextPossibleSpawn = minecarts_timerForNextPossibleSpawn;
    // Each queue is written front to back. A minecart's place follows from the front gap and the
    // gaps of those before it, so the order must be kept.
    for (const Minecart* minecart : vec_minecartsToDepot) {
        record.vec_minecartsToDepot.push_back(savedMinecart(*minecart));
    }
    record.minecartsToDepot_emptySlotsInFront = minecartsToDepot_emptySlotsInFront;
    for (const Minecart* minecart : vec_waitlistBeforeMovingBack) {
        record.vec_waitlistBeforeMovingBack.push_back(savedMinecart(*minecart));
    }
    for (const Minecart* minecart : vec_minecartsToMiner) {
        record.vec_minecartsToMiner.push_back(savedMinecart(*minecart));
    }
    record.minecartsToMiner_emptySlotsInFront = minecartsToMiner_emptySlotsInFront;
    record.railMiner_targetBlockValidationIdx = railMiner_targetBlockValidationIdx;
    // The position in the array is kept, with 0 for an empty place, so that each area returns to
    // the same index.
    for (size_t i = 0; i < reservedAreas.size(); ++i) {
        record.reservedAreaIds[i] = reservedAreas[i] != nullptr ? reservedAreas[i]->id : 0;
    }
    record.missingTracks = missingTracks != 0;
    record.railMiner_isDrilling = railMiner_isDrilling != 0;
    record.railMiner_internalInventoryFull = railMiner_internalInventoryFull != 0;
    // The flag decides on loading whether a chunk is looked up, so an id of 0 is not mistaken for
    // having no chunk.
    record.railMiner_parentChunkIsSet = railMiner_parentChunk != nullptr;
    record.railMiner_parentChunkId = railMiner_parentChunk != nullptr ? railMiner_parentChunk->id : 0;
    std::copy(railMiner_miningEfficiencyCounter_fpm.begin(), railMiner_miningEfficiencyCounter_fpm.end(),
              record.railMiner_miningEfficiencyCounter_fpm.begin());
    // Input first, then output. Only loader state 1 is written as true; any other state becomes
    // false.
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

// Tests the record alone and stops at the first failure, logging the depot's id and the reason.
// initFromSavegame relies on these limits: it narrows counts to 32 bits and indexes the item set
// by its saved size without testing them again.
bool MinecartDepotEntity::acceptsSavegameRecord(const MinecartDepotEntityData& record) {
    const auto refuse = [&](const char* why) {
        logError("MinecartDepotEntity::initFromSavegame: {} refused: {}", record.id, why);
        return false;
    };
    if (record.currentState < 0 || record.currentState > 1 || record.transitionState < 0 ||
        record.transitionState > 3) {
        return refuse("state outside its range");
    }
    for (const int32_t timer : {record.transitionTickTimer, record.railMiner_waitTimer,
                                record.railMiner_miningInventoryFullWaitTickTimer,
                                record.minecarts_timerForNextPossibleSpawn}) {
        if (timer < 0) {
            return refuse("a negative timer");
        }
    }
    const ItemSetData& set = record.railMiner_inventoryItemSet;
    // The size is tested first and setFits is part of the loop condition, so a size past
    // ITEM_SET_MAX_ENTRIES never leads to a read beyond countArray.
    bool setFits = set.size <= static_cast<uint32_t>(ITEM_SET_MAX_ENTRIES);
    for (uint32_t i = 0; setFits && i < set.size; ++i) {
        setFits = set.countArray[i] <= static_cast<uint32_t>(MINER_CAPACITY);
    }
    if (record.railMiner_inventoryItemSet_count < 0 || record.railMiner_inventoryItemSet_count > MINER_CAPACITY ||
        !setFits) {
        return refuse("the miner's item set");
    }
    // A negative miner position above the lower limit passes here; initFromSavegame raises it to
    // 0.
    if (!inSlotRange(record.minecartsToDepot_emptySlotsInFront) ||
        !inSlotRange(record.minecartsToMiner_emptySlotsInFront) || !inSlotRange(record.railMiner_slotPosition)) {
        return refuse("a slot value outside its range");
    }
    // One minecart out of range in any of the three queues refuses the whole record, while one
    // naming an unknown item passes here and is dropped later by restoreQueue.
    for (const auto* queue : {&record.vec_minecartsToDepot, &record.vec_waitlistBeforeMovingBack,
                              &record.vec_minecartsToMiner}) {
        for (const MinecartData& minecart : *queue) {
            if (!inSlotRange(minecart.emptySlotsAtBack) || minecart.itemCount > MINECART_LOAD ||
                minecart.ticksUntilMovingBack < 0) {
                return refuse("a minecart outside its range");
            }
        }
    }
    for (const int64_t counter : record.railMiner_miningEfficiencyCounter_fpm) {
        if (counter <= -COUNTER_LIMIT || counter >= COUNTER_LIMIT) {
            return refuse("a mining counter outside its range");
        }
    }
    return true;
}

namespace {

// The saved minecarts of a queue; one whose load names no item is dropped (logged) and its
// place joins the gap before it, so that the queue still fills the line.
void restoreQueue(const std::vector<MinecartData>& saved, std::vector<Minecart*>& queue, int32_t* front,
                  Minecart* (*acquire)(), uint64_t depotId) {
    for (const MinecartData& data : saved) {
        // Id 0 marks an empty minecart, which is kept. Only an id that is set but has no template
        // leads to a drop.
        ItemTemplate* item = data.itemTemplateId != 0 ? templateManager_getItemTemplate(data.itemTemplateId) : nullptr;
        if (data.itemTemplateId != 0 && item == nullptr) {
            logError("MinecartDepotEntity::initFromSavegame: {} drops a minecart of unknown item {} ({} items)",
                     depotId, data.itemTemplateId, data.itemCount);
            // The freed length is the minecart's own slots plus the gap behind it, which keeps the
            // queue's sum unchanged. With a front of 20, a minecart with gap 10 and an unknown one
            // with gap 30, the first one's gap becomes 10 + 30 + SLOTS.
            const int32_t freed = data.emptySlotsAtBack + Minecart::SLOTS;
            if (!queue.empty()) {
                // With no minecart kept yet, the freed slots go to the queue's front value
                // instead. The waitlist has no such value and passes null, so there they are
                // simply dropped.
                queue.back()->emptySlotsAfterMinecart += freed;
            } else if (front != nullptr) {
                *front += freed;
            }
            continue;
        }
        // Acquired only after the item is known to be usable, so a dropped entry never takes a
        // minecart.
        Minecart* minecart = acquire();
        minecart->emptySlotsAfterMinecart = data.emptySlotsAtBack;
        minecart->itemTemplate = item;
        minecart->itemCount = item != nullptr ? static_cast<int32_t>(data.itemCount) : 0;
        minecart->waitTimer = data.ticksUntilMovingBack;
        queue.push_back(minecart);
    }
}

}  // namespace

// Rebuilds the depot in a fixed order: inventories and plain fields, the line, the miner's work,
// the queues, then the miner itself. The line comes before the miner's position because that is
// held to the line's length. Track pieces and reserved areas are looked up by id, so they must
// already be known to the building manager. Things that can't be found are logged and left out
// rather than stopping the load.
void MinecartDepotEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another kind leaves the depot as it was.
    const auto* own = dynamic_cast<const MinecartDepotEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    inventory_output.initFromSavegame(own->inventory_output, false);
    inventory_output_total.initFromSavegame(own->inventory_output_total, false);
    inventory_railMiner.initFromSavegame(own->inventory_railMiner, false);
    inventory_depot_input.initFromSavegame(own->inventory_depot_input, false);
    MinecartDepotSaved::Fields::copy(*this, *own);
    if (own->connectedTracksId != 0) {
        // The cast also yields null when the id belongs to an entity that is not a track piece, so
        // both cases end in the same log line.
        connectedMinecartTracks =
            dynamic_cast<MinecartTracksEntity*>(buildingManager->getEntityById(own->connectedTracksId));
        if (connectedMinecartTracks == nullptr) {
            logError("MinecartDepotEntity::initFromSavegame: {} names no track piece {}", id, own->connectedTracksId);
        }
    }
    if (own->hasSegment) {
        depotTrackSegment = new MinecartTrackSegment(own->segmentData.id, this);
        for (const uint64_t pieceId : own->segmentData.vec_tracks) {
            auto* piece = dynamic_cast<MinecartTracksEntity*>(buildingManager->getEntityById(pieceId));
            // addTrack sets the piece's segment, so this test also catches an id listed twice, as
            // well as a piece already claimed by another line.
            if (piece == nullptr || piece->segment != nullptr) {
                logError("MinecartTrackSegment.initFromSavegame: mte entity ({}) was null!", pieceId);
                continue;
            }
            depotTrackSegment->addTrack(*piece);
        }
        depotTrackSegment->slotLength = own->segmentData.slotLength;
        // The saved length holds only if every piece came back. With three ids saved and one not
        // found, two pieces remain and the length is summed anew from them.
        if (depotTrackSegment->pieces.size() != own->segmentData.vec_tracks.size()) {
            depotTrackSegment->recomputeSlotLength();
        }
    }
    currentState = own->currentState;
    transitionInProgress = own->transitionInProgress ? 1 : 0;
    transitionState = own->transitionState;
    transitionTickTimer = own->transitionTickTimer;
    railMiner_waitTimer = own->railMiner_waitTimer;
    railMiner_drillOffset = std::clamp(own->railMiner_drillOffset, 0, 3);
    // Starts at 0 and serves as the write position below, so dropped blocks leave no holes. If the
    // second of three blocks is unknown, the third lands at index 1 and the count ends at 2.
    railMiner_targetBlockCount = 0;
    if (own->railMiner_targetBlockCount < 0 || own->railMiner_targetBlockCount > MAX_TARGET_BLOCKS) {
        logError("MinecartDepotEntity::initFromSavegame: {} counts {} target blocks, held to 0 to {}", id,
                 own->railMiner_targetBlockCount, MAX_TARGET_BLOCKS);
    }
    for (int32_t i = 0; i < std::clamp(own->railMiner_targetBlockCount, 0, MAX_TARGET_BLOCKS); ++i) {
        const RailMinerTargetBlockData& saved = own->railMiner_targetBlocks[static_cast<size_t>(i)];
        TerrainBlockType* type = saved.tbtId != 0 ? templateManager_getTerrainBlockType(saved.tbtId) : nullptr;
        if (saved.tbtId != 0 && type == nullptr) {
            logError("MinecartDepotEntity::initFromSavegame: {} drops a target block of unknown type {}", id,
                     saved.tbtId);
            continue;
        }
        const auto at = static_cast<size_t>(railMiner_targetBlockCount++);
        // A block saved with type id 0 keeps its entry with a null type, but its item count is
        // forced to 0.
        railMiner_targetBlocks[at] = {saved.cidx,
                                      saved.blockIdx,
                                      saved.worldCoords,
                                      type,
                                      saved.tickProgressUntilItem,
                                      type != nullptr ? saved.itemCount : 0,
                                      static_cast<uint8_t>(saved.passedTargetTest ? 1 : 0)};
        // The counter is read at the saved index and written at the new one, so it stays with its
        // block when earlier blocks were dropped.
        railMiner_miningEfficiencyCounter_fpm[at] = own->railMiner_miningEfficiencyCounter_fpm[static_cast<size_t>(i)];
    }
    // Dropped blocks can leave the saved index past the end: index 2 with two blocks left becomes
    // 1. With no blocks left, the inner max turns -1 into 0 so that the clamp's bounds stay in
    // order.
    railMiner_targetBlockValidationIdx =
        std::clamp(own->railMiner_targetBlockValidationIdx, 0, std::max(railMiner_targetBlockCount - 1, 0));
    // Entries of unknown items are dropped (logged) and the count follows what is left.
    railMiner_inventoryItemSet = ItemSet{};
    railMiner_inventoryItemSet_count = own->railMiner_inventoryItemSet_count;
    const ItemSetData& savedSet = own->railMiner_inventoryItemSet;
    for (uint32_t i = 0; i < savedSet.size; ++i) {
        ItemTemplate* item = templateManager_getItemTemplate(savedSet.templateIdArray[i]);
        if (item == nullptr || savedSet.countArray[i] == 0) {
            // An entry with neither id nor count is just an unused place and is passed over
            // without a log line.
            if (savedSet.templateIdArray[i] != 0 || savedSet.countArray[i] != 0) {
                logError("MinecartDepotEntity::initFromSavegame: {} drops {} items of unknown item {}", id,
                         savedSet.countArray[i], savedSet.templateIdArray[i]);
                // If 12 of 30 saved items are of an unknown kind, the count becomes 18. It stops
                // at 0 when the saved count was smaller than its entries.
                railMiner_inventoryItemSet_count =
                    std::max(railMiner_inventoryItemSet_count - static_cast<int32_t>(savedSet.countArray[i]), 0);
            }
            continue;
        }
        ItemSets::addItem(railMiner_inventoryItemSet, item, static_cast<int32_t>(savedSet.countArray[i]));
    }
    railMiner_miningInventoryFullWaitTickTimer = own->railMiner_miningInventoryFullWaitTickTimer;
    railMiner_slotPosition = own->railMiner_slotPosition;
    minecarts_timerForNextPossibleSpawn = own->minecarts_timerForNextPossibleSpawn;
    // Both front values must be in place before the queues are restored, because restoreQueue adds
    // the slots of dropped leading minecarts to them. Set afterwards, they would overwrite that
    // gain and the queue would no longer fill the line.
    minecartsToDepot_emptySlotsInFront = own->minecartsToDepot_emptySlotsInFront;
    minecartsToMiner_emptySlotsInFront = own->minecartsToMiner_emptySlotsInFront;
    restoreQueue(own->vec_minecartsToDepot, vec_minecartsToDepot, &minecartsToDepot_emptySlotsInFront,
                 &acquireMinecart, id);
    restoreQueue(own->vec_waitlistBeforeMovingBack, vec_waitlistBeforeMovingBack, nullptr, &acquireMinecart, id);
    restoreQueue(own->vec_minecartsToMiner, vec_minecartsToMiner, &minecartsToMiner_emptySlotsInFront,
                 &acquireMinecart, id);
    for (size_t i = 0; i < reservedAreas.size(); ++i) {
        const uint64_t areaId = own->reservedAreaIds[i];
        // An area that can't be found leaves its place null, just like an id of 0.
        reservedAreas[i] = areaId != 0 ? buildingManager->getReservedAreaById(areaId) : nullptr;
        if (areaId != 0 && reservedAreas[i] == nullptr) {
            logError("MinecartDepotEntity::initFromSavegame: {} names no reserved area {}", id, areaId);
        }
    }
    missingTracks = own->missingTracks ? 1 : 0;
    railMiner_isDrilling = own->railMiner_isDrilling ? 1 : 0;
    railMiner_internalInventoryFull = own->railMiner_internalInventoryFull ? 1 : 0;
    restoreLoaderStates(record, "MinecartDepotEntity", *this, loaderInterface.inputLoaderState,
                        loaderInterface.outputLoaderState);
    // Stands before the early return below, so that a depot whose miner is unknown reaches it too.
    registerInventories();
    // An id of 0 means that no miner was deployed, which is a normal state; only a set id without
    // a template is an error.
    const bool deployed = own->railMiner_itemTemplateId != 0;
    railMiner_itemTemplate = deployed ? templateManager_getItemTemplate(own->railMiner_itemTemplateId) : nullptr;
    if (deployed && railMiner_itemTemplate == nullptr) {
        logError("MinecartDepotEntity::initFromSavegame: {} names unknown rail miner {}: the depot stands as switched "
                 "off",
                 id, own->railMiner_itemTemplateId);
        // Without its template the miner can't run, so the saved states are replaced: state 0, in
        // transition state 3 with the timer at zero. The minecarts restored above are released
        // before finishShutdown is called. The return then skips the miner's position and its
        // chunk registration.
        currentState = 0;
        transitionInProgress = 1;
        transitionState = 3;
        transitionTickTimer = 0;
        railMiner_inventoryItemSet_count = 0;
        releaseAllMinecarts();
        finishShutdown();
        return;
    }
    // A miner past the end of its line has no place: it stands on the last slot.
    if (depotTrackSegment != nullptr && railMiner_slotPosition >= depotTrackSegment->slotLength) {
        logError("MinecartDepotEntity::initFromSavegame: {} has its miner at slot {} of a line of {}", id,
                 railMiner_slotPosition, depotTrackSegment->slotLength);
        // On a line of 300 slots, position 350 becomes 299. This can follow from pieces dropped
        // above, which shorten the line. On a line of length 0 the max gives 0 instead of -1.
        railMiner_slotPosition = std::max(depotTrackSegment->slotLength - 1, 0);
    }
    // Runs with or without a line, so the position is never negative from here on.
    railMiner_slotPosition = std::max(railMiner_slotPosition, 0);
    if (own->railMiner_parentChunkIsSet) {
        railMiner_parentChunk = chunkManager != nullptr ? chunkManager->findChunk(own->railMiner_parentChunkId)
                                                        : nullptr;
        if (railMiner_parentChunk == nullptr) {
            logError("MinecartDepotEntity::initFromSavegame: missing chunk");
        } else {
            // The chunk is given the address of the depot's own railMiner member, not of a copy.
            // If the chunk was not found, the miner is left without a parent chunk and nothing is
            // registered.
            railMiner_parentChunk->registerDepotWithActiveRailMiner(&railMiner, false);
        }
    }
}
