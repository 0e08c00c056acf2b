// A depot's rail miner: drives up to the next slab, scans it, drills its blocks into the
// miner's item set and lays the next piece of track after the fourth slab.
#include <algorithm>
#include <map>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "foundation/FixedPoint.h"
#include "foundation/Log.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/TerrainModification.h"

namespace {

// Bonus items are counted per block: drill() adds to the block's counter each powered tick and
// turns each full 1000000 of it into one item.
constexpr fpm ITEM_PER_COUNTER = 1000000;
constexpr uint32_t TERRAIN_FLAG_1 = 0x01;
constexpr uint32_t TERRAIN_FLAG_2 = 0x02;

// The slab k blocks beyond the end of the line, from the last piece's row 0 block.
AABB slabBox(const Int3& p, uint8_t orientation, int32_t k) {
    // The box is one block deep along the line and 4 x 4 across it. With orientation 0 and p.x =
    // 100, k = 0 gives x = 99 and k = 3 gives x = 96. The sideways offset is -1 or -2 because the
    // row 0 block sits off the middle of the four and changes sides as the track turns.
    AABB box;
    switch (orientation) {
        case 0:
            box.set(p.x - k - 1, p.y, p.z - 1, 1, 4, 4);
            break;
        case 1:
            box.set(p.x - 1, p.y, p.z + k + 1, 4, 4, 1);
            break;
        case 2:
            box.set(p.x + k + 1, p.y, p.z - 2, 1, 4, 4);
            break;
        default:
            box.set(p.x - 2, p.y, p.z - k - 1, 4, 4, 1);
            break;
    }
    return box;
}

bool isMiningTarget(const ItemTemplate& miner, const TerrainBlockType* type) {
    return std::find(miner.vec_railMinerMiningTargets.begin(), miner.vec_railMinerMiningTargets.end(), type) !=
           miner.vec_railMinerMiningTargets.end();
}

// Removes a drilled block; its own drop goes nowhere (the miner counted its yield).
void removeDrilledBlock(const RailMinerTargetBlock& block, const char* missingText) {
    // The chunk is looked up by id at the moment of removal. If it is not found, the block is only
    // logged: its hits are already used up, so the slab still counts as finished.
    chunk_t* chunk = chunkManager != nullptr ? chunkManager->findChunk(block.chunkId) : nullptr;
    if (chunk == nullptr) {
        logError("{}", missingText);
        return;
    }
    // Both receivers are locals and vanish on return, which is how the terrain's own drop is
    // discarded.
    ItemSet drops;
    QuorInventory scratch;
    scratch.addSlots(8);
    removeTerrainBlock(chunk, block.blockIdx, drops, true, true, &scratch);
}

fpm restartTime(const RailMinerTargetBlock& block) {
    // Fixed point, because drill() subtracts the power satisfaction each tick: a railMiningTime of
    // 5 takes 5 ticks at full power and 10 at half. Without a template the time is 0.
    return block.blockTemplate != nullptr ? static_cast<fpm>(block.blockTemplate->railMiningTime) * QZ_FPM_BASE : 0;
}

ItemTemplate* dropItemOf(const RailMinerTargetBlock& block) {
    // Null both for a block that is no mining target and for a target whose type names no yield
    // item; drill() then works it off without needing room in the item set.
    return block.yieldsItems != 0 && block.blockTemplate != nullptr ? block.blockTemplate->railMiningYieldItem
                                                                      : nullptr;
}

}  // namespace

// One tick does one thing: drive, wait, or work on the slab. The wait timer therefore stands still
// while the miner is driving.
void MinecartDepotEntity::updateRailMiner() {
    MinecartTrackSegment* segment = depotTrackSegment;
    if (segment == nullptr || segment->pieces.empty() || railMiner_itemTemplate == nullptr) {
        return;
    }
    const ItemTemplate& miner = *railMiner_itemTemplate;
    // Each slab is worth a quarter of a piece. With slotLength 400, a first piece of 100 slots,
    // offset 1 and a miner 200 slots long, the target is 400 + 50 - 100 - 2 = 348. The product is
    // taken before the division, so the quarters don't lose their remainders.
    int64_t target = static_cast<int64_t>(segment->slotLength) +
                     static_cast<int64_t>(railMiner_drillOffset + 1) * segment->firstPieceSlotLength() / 4 -
                     miner.railMinerSlotLength / 2 - 2;
    // The miner stays on the line: past its last slot it has no place to stand.
    target = std::min<int64_t>(target, segment->slotLength - 1);
    // The target is never behind the miner, so this method only drives forward.
    target = std::max<int64_t>(target, railMiner_slotPosition);
    if (railMiner_slotPosition < target) {
        // A speed of 0 or less covers the whole distance in one tick.
        const int64_t step = miner.railMinerSpeed > 0 ? std::min<int64_t>(miner.railMinerSpeed, target - railMiner_slotPosition)
                                                      : target - railMiner_slotPosition;
        railMiner_slotPosition += static_cast<int32_t>(step);
        refreshParentChunk();
        return;
    }
    if (railMiner_waitTimer >= 1) {
        --railMiner_waitTimer;
        return;
    }
    // Cleared before each attempt; tryPlaceRailTrack() sets it again in the same tick if the input
    // still holds no piece.
    missingTracks = 0;
    // Slab 3 done and the piece not laid yet (no track item, or no room for it): the laying
    // is tried again. A rescan would find the slab's own reserved area and block for good.
    if (railMiner_state == RailMinerState::SCAN && railMiner_drillOffset == 3 && reservedAreas[3] != nullptr) {
        tryPlaceRailTrack();
        return;
    }
    if (railMiner_state == RailMinerState::DRILLING) {
        // If laying fails after slab 3 was drilled, the state stays DRILLING and the retry comes
        // through here: no block has hits left, so drill() reaches nextSlabOrTrack() again.
        drill();
    } else if (railMiner_state >= RailMinerState::SCAN && railMiner_state <= 6) {
        // The blocked states come here too, so a blocked slab is scanned afresh once its wait has
        // run out.
        scanSlab();
    }
}

void MinecartDepotEntity::scanSlab() {
    // Needs a segment with at least one piece, which updateRailMiner() has checked. The last piece
    // is the open end that the slabs are measured from.
    const MinecartTracksEntity& last = *depotTrackSegment->pieces.back();
    const Int3 end = last.transformLocalToWorldPos(last.buildableObjectTemplate->typeSpecificData.minecartTracksData.row0Block);
    const int32_t k = std::clamp(railMiner_drillOffset, 0, 3);
    const AABB slab = slabBox(end, last.orientationY, k);
    std::map<uint64_t, BuildableEntity*> buildings;
    buildingManager->quadTree_buildings.query(slab, &buildings);
    std::map<uint64_t, ReservedArea*> areas;
    buildingManager->quadTree_reservedAreas.query(slab, &areas);
    // The space must be free of buildings and reservations before the slab is reserved and its
    // terrain is read.
    if (!buildings.empty() || !areas.empty()) {
        railMiner_state = RailMinerState::BLOCKED_BY_OBJECT;
        railMiner_waitTimer = BLOCKED_WAIT_TICKS;
        return;
    }
    ReservedArea*& held = reservedAreas[static_cast<size_t>(k)];
    if (held == nullptr) {
        held = buildingManager->reserveArea(slab);
        if (held == nullptr) {
            railMiner_state = RailMinerState::NO_RESERVED_AREA;
            railMiner_waitTimer = BLOCKED_WAIT_TICKS;
            return;
        }
    }
    // The list is rebuilt from the start on each scan. A scan that stops at a blocking block
    // leaves it partly filled, which does no harm because the state is then not DRILLING.
    railMiner_targetBlockCount = 0;
    for (int32_t x = slab.x; x < slab.x2; ++x) {
        for (int32_t y = slab.y; y < slab.y2; ++y) {
            for (int32_t z = slab.z; z < slab.z2; ++z) {
                // Heights outside the world count as empty, as do columns whose chunk is missing.
                if (y < 0 || y >= CHUNKSIZE_Y) {
                    continue;
                }
                chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
                if (chunk == nullptr) {
                    logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                    continue;
                }
                // The mask gives the position within a 32-wide chunk for negative coordinates as
                // well: x = -1 becomes 31.
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                             static_cast<uint32_t>(z & 31));
                const uint8_t value = chunks_getTerrainArray(chunk)[blockIdx];
                if (value == 0) {
                    continue;
                }
                // Values from 128 up stop the miner as an object would; only 1 to 127 are looked
                // up as terrain types.
                if (value >= 128) {
                    railMiner_state = RailMinerState::BLOCKED_BY_OBJECT;
                    railMiner_waitTimer = BLOCKED_WAIT_TICKS;
                    return;
                }
                TerrainBlockType* type = terrainBlockTypeOf(value);
                const uint32_t flags = type != nullptr ? type->flags : 0;
                if ((flags & (TERRAIN_FLAG_1 | TERRAIN_FLAG_2)) != 0) {
                    // A type with both flags reports BLOCKED_FLAG_1.
                    railMiner_state = (flags & TERRAIN_FLAG_1) != 0 ? RailMinerState::BLOCKED_FLAG_1
                                                                    : RailMinerState::BLOCKED_FLAG_2;
                    railMiner_waitTimer = BLOCKED_WAIT_TICKS;
                    return;
                }
                // A slab has 1 x 4 x 4 = 16 blocks, exactly the array's size; the check keeps the
                // index within it.
                if (railMiner_targetBlockCount >= MAX_TARGET_BLOCKS) {
                    continue;
                }
                RailMinerTargetBlock& block = railMiner_targetBlocks[static_cast<size_t>(railMiner_targetBlockCount)];
                block.chunkId = chunk->id;
                block.blockIdx = blockIdx;
                block.world = {x, y, z};
                block.blockTemplate = type;
                // A value without a type gets no hits, so drill() treats its entry as already
                // done.
                block.remainingHits = type != nullptr ? type->railMiningPasses : 0;
                block.yieldsItems = type != nullptr && isMiningTarget(*railMiner_itemTemplate, type) ? 1 : 0;
                // Must follow the assignment of blockTemplate, which restartTime() reads.
                block.remainingTime = restartTime(block);
                // Counters are matched to blocks by index, so progress left from the previous slab
                // must not pass to the new block.
                railMiner_miningEfficiencyCounter_fpm[static_cast<size_t>(railMiner_targetBlockCount)] = 0;
                ++railMiner_targetBlockCount;
            }
        }
    }
    // Drilling starts on the next tick; an empty slab is passed over at once.
    if (railMiner_targetBlockCount > 0) {
        railMiner_state = RailMinerState::DRILLING;
        return;
    }
    nextSlabOrTrack();
}

void MinecartDepotEntity::nextSlabOrTrack() {
    // The offset runs 0, 1, 2, 3 for the four slabs that one piece covers, and goes back to 0 only
    // in tryPlaceRailTrack().
    if (railMiner_drillOffset >= 3) {
        tryPlaceRailTrack();
        return;
    }
    railMiner_state = RailMinerState::SCAN;
    ++railMiner_drillOffset;
}

void MinecartDepotEntity::drill() {
    // While this wait runs no energy is drawn. spawnMinecart() clears the full flag when it takes
    // a load but leaves this timer running.
    if (railMiner_miningInventoryFullWaitTickTimer > 0) {
        --railMiner_miningInventoryFullWaitTickTimer;
        railMiner_isDrilling = 0;
        return;
    }
    // The demand is reported on every tick that gets this far, even when satisfaction turns out to
    // be 0.
    poleGridManager.consumeEnergy(buildableObjectTemplate->energyDemand_kjPerTick_fpm, buildableObjectTemplate);
    const fpm satisfaction = poleGridManager.getPowerSatisfactionFPM();
    railMiner_isDrilling = satisfaction != 0 ? 1 : 0;
    const int32_t count = std::clamp(railMiner_targetBlockCount, 0, MAX_TARGET_BLOCKS);
    if (count > 0) {
        // One block per tick, in turn, is compared with the world, so a slab of 16 is covered in
        // 16 ticks. A block that has disappeared in the meantime loses its hits and yields nothing
        // more.
        if (++railMiner_targetBlockValidationIdx >= count || railMiner_targetBlockValidationIdx < 0) {
            railMiner_targetBlockValidationIdx = 0;
        }
        RailMinerTargetBlock& checked = railMiner_targetBlocks[static_cast<size_t>(railMiner_targetBlockValidationIdx)];
        if (checked.remainingHits > 0 &&
            chunks_getTerrainDataForWorldCoord(checked.world.x, checked.world.y, checked.world.z) == 0) {
            checked.remainingHits = 0;
            checked.blockTemplate = nullptr;
        }
    }
    // Unpowered, nothing is mined: not even a block whose hits need no time.
    const int64_t level = buildingManager->getEndlessResearchLevel_miningYield();
    for (int32_t i = 0; i < count && satisfaction != 0; ++i) {
        RailMinerTargetBlock& block = railMiner_targetBlocks[static_cast<size_t>(i)];
        if (block.remainingHits <= 0) {
            continue;
        }
        ItemTemplate* drop = dropItemOf(block);
        const int64_t hardness = block.blockTemplate != nullptr ? block.blockTemplate->railMiningTime : 0;
        fpm& counter = railMiner_miningEfficiencyCounter_fpm[static_cast<size_t>(i)];
        // A block without hardness gains nothing here: its hits come by turns.
        if (hardness != 0) {
            const fpm gain = fpm_mul(level * 100000, satisfaction);
            // This comes to gain / hardness; the 128-bit type keeps the product from overflowing.
            // A gain of 200000 on hardness 4 adds 50000 a tick, which is one bonus item every 20
            // ticks.
            counter += static_cast<fpm>(static_cast<__int128>(QZ_FPM_BASE) * gain /
                                        (static_cast<__int128>(hardness) * QZ_FPM_BASE));
        }
        bool full = false;
        while (counter >= ITEM_PER_COUNTER) {
            if (drop != nullptr) {
                // The break comes before the subtraction, so the earned item stays in the counter
                // and is tried again after the wait.
                if (railMiner_inventoryItemSet_count > MINER_CAPACITY - 1) {
                    railMiner_miningInventoryFullWaitTickTimer = BLOCKED_WAIT_TICKS;
                    railMiner_internalInventoryFull = 1;
                    full = true;
                    break;
                }
                if (ItemSets::addItem(railMiner_inventoryItemSet, drop, 1)) {
                    ++railMiner_inventoryItemSet_count;
                }
            }
            counter -= ITEM_PER_COUNTER;
        }
        // A full item set ends the tick for this block and those after it; their remaining time
        // does not move.
        if (full) {
            break;
        }
        // With a railMiningTime of 0 there is nothing to count down, so a hit lands on each
        // powered tick.
        if (block.remainingTime >= 1) {
            block.remainingTime -= satisfaction;
        }
        if (block.remainingTime >= 1) {
            continue;
        }
        if (drop == nullptr) {
            if (--block.remainingHits <= 0) {
                removeDrilledBlock(block, "rail miner missing chunk 02");
            }
            block.remainingTime = restartTime(block);
        } else if (railMiner_inventoryItemSet_count < MINER_CAPACITY) {
            // Each hit yields an item, not just the last: a block with 3 passes gives 3, besides
            // the bonus items.
            if (ItemSets::addItem(railMiner_inventoryItemSet, drop, 1)) {
                ++railMiner_inventoryItemSet_count;
            }
            if (--block.remainingHits <= 0) {
                removeDrilledBlock(block, "rail miner missing chunk 01");
            }
            block.remainingTime = restartTime(block);
        } else {
            // The hit is not used up. The elapsed time stays below 1, so it lands once the wait is
            // over and there is room.
            railMiner_miningInventoryFullWaitTickTimer = BLOCKED_WAIT_TICKS;
            railMiner_internalInventoryFull = 1;
            break;
        }
    }
    // The slab is finished only when no block has hits left.
    for (int32_t i = 0; i < count; ++i) {
        if (railMiner_targetBlocks[static_cast<size_t>(i)].remainingHits > 0) {
            return;
        }
    }
    railMiner_isDrilling = 0;
    nextSlabOrTrack();
}

bool MinecartDepotEntity::tryPlaceRailTrack() {
    // Only reports gaps; the laying goes on regardless.
    for (size_t i = 0; i < reservedAreas.size(); ++i) {
        if (reservedAreas[i] == nullptr) {
            logError("tryPlaceRailTrack: missing reserved area {}", i);
        }
    }
    QuorInventorySlot& input = inventory_depot_input.slots[0];
    if (inventory_depot_input.slotCount == 0 || input.itemTemplate == nullptr || input.itemCount == 0) {
        // No wait timer is set here, so a piece put into the input is picked up without the long
        // delay.
        missingTracks = 1;
        return false;
    }
    ItemTemplate* item = input.itemTemplate;
    BuildableObjectTemplate* pieceTemplate = item->relatedBuildingCount > 0 ? item->relatedBuildings[0] : nullptr;
    const MinecartTracksEntity& last = *depotTrackSegment->pieces.back();
    const Int3 position = last.getTrackBuildPosition();
    const uint8_t orientation = last.orientationY;
    const Quaternion rotation{};
    uint8_t reason = 0;
    // The null test must come first, as the later conditions dereference the template. The piece
    // must also share its typeCode with the last one. The reason stays 0 unless the validation ran
    // and set it.
    if (pieceTemplate == nullptr || pieceTemplate->typeCode != last.buildableObjectTemplate->typeCode ||
        !buildingManager->validateConstruction_buildableEntity(position, orientation, rotation, *pieceTemplate, &reason,
                                                               true)) {
        // Reason 2 sends the miner back to slab 0; other failures keep state and offset. Both wait
        // 600 ticks.
        if (reason == 2) {
            railMiner_drillOffset = 0;
            railMiner_state = RailMinerState::SCAN;
            logWarning("MinecartDepotEntity.tryPlaceRailTrack: terrain blocking new tracks - should not be possible.");
        }
        railMiner_waitTimer = BLOCKED_WAIT_TICKS;
        return false;
    }
    // The new piece takes the ground these areas hold, so they are given up before it is built,
    // and only after the validation has passed.
    releaseReservedAreas();
    buildingManager->constructBuildable(position, *pieceTemplate, 0, orientation, rotation, 0, 0);
    // The item is taken after the piece is built; if that fails it is logged and the piece stays.
    if (!inventory_depot_input.tryRemoveItem(item, 1)) {
        logError("minecartdepot.tryPlaceRailTrack: tryRemoveItem failed even though pre-validation succeeded.");
    }
    // Going from 3 pieces to 2 lets the input loaders work again.
    refreshLoaderInputAllowed();
    railMiner_state = RailMinerState::SCAN;
    railMiner_drillOffset = 0;
    return true;
}
