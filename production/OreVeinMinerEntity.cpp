/*
 * Pushes a rail block by block towards an ore vein, digs what stands in the way and ships ore back
 * in minecarts. miningStepState steers it: 0 awaits a look, 1 digs blocks, 2 is blocked, 3 is
 * clear, 4 has hit the rail's greatest length and 5 mines the vein's core. A tick works the rail
 * miner, runs both minecart lines, examines the step and perhaps lengthens the rail, then feeds
 * the belts. Ore passes from rail miner slots through minecarts and depot to the belts.
 * Reservations, lights, the chunk registration and the vein's miner count live outside the miner,
 * and demolish takes them back.
 */
#include "production/OreVeinMinerEntity.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "belts/ConveyorConnectionManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlacementRules.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/RenderInstanceBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/ProductionSupport.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "power/EnergyGridManager.h"
#include "power/PoleGridManager.h"
#include "entities/parts/ItemBufferMap.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "templates/WorldTemplates.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"
#include "world/TerrainModification.h"
#include "buildings/PlacementRules.h"

namespace {

// A block with one of these flags is judged by its additional block data; the flags below are not
// tested on it.
constexpr uint32_t CORE_CARRIER_FLAGS = 0x04 | 0x10;
// Flags that block a step without a log line. A flag outside both sets blocks too, and is logged
// when none of these is set with it.
constexpr uint32_t KNOWN_BLOCKING_FLAGS = 0x01 | 0x02 | 0x08;

}  // namespace

// Draws at most once per tick number, however often it is called. With recompute the positions are
// worked out anew and stored in each minecart; without it the stored transforms are handed out
// again, so a minecart that has moved since shows its last computed place.
void OreVeinMinerEntity::renderRailObjects(uint64_t tick, bool recompute,
                                           std::vector<RenderInstanceBlockList>& indexedLists,
                                           RenderInstanceBlockList& sharedList) {
    if (lastRenderedTick == static_cast<int64_t>(tick)) {
        return;
    }
    lastRenderedTick = static_cast<int64_t>(tick);
    const auto draw = [&](MinecartBeltLine& line, bool loaded, RenderInstanceBlockList& list) {
        if (recompute) {
            populateRailRenderObjects(line, loaded, list);
            return;
        }
        for (const MinecartNode& minecart : line.minecarts()) {
            Matrix4x4 matrix;
            std::copy(std::begin(minecart.renderTransform), std::end(minecart.renderTransform), matrix.m);
            list.add(matrix);
        }
    };
    if (!minecartBeltLine_toDepot.empty()) {
        const ItemTemplate* item = minecartBeltLine_toDepot.front().itemTemplate;
        // UINT32_MAX stands for no index and fails the bounds check below, so a null item ends in
        // the report. The front minecart's item chooses the list for the whole line.
        const uint32_t listIdx = item != nullptr ? item->renderIdx : UINT32_MAX;
        if (listIdx < indexedLists.size()) {
            draw(minecartBeltLine_toDepot, true, indexedLists[listIdx]);
        } else {
            reportItemWithoutRenderList(
                "OreVeinMinerEntity::populateRailRenderObjects: minecart item has no render list");
        }
    }
    if (!minecartBeltLine_toMiner.empty()) {
        draw(minecartBeltLine_toMiner, false, sharedList);
    }
}

// Lays the line between two end points and places each minecart by its share of the length. The
// line's length counts the building too, so the track starts at the building's rear edge. It
// writes only the minecarts' render data, which calculateHash does not read, so drawing leaves the
// lockstep hash as it was.
void OreVeinMinerEntity::populateRailRenderObjects(MinecartBeltLine& line, bool loaded,
                                                   RenderInstanceBlockList& list) const {
    // A restored line may carry any length; one without length has no track to draw on.
    if (line.totalSlotLength <= 0) {
        return;
    }
    const auto& data = buildableObjectTemplate->typeSpecificData.oreVeinMinerData;
    const float o = loaded ? data.loadedTrackOffset : data.emptyTrackOffset;
    // Divided as integers first, so the drawn track covers whole blocks: 12500 units give 12.
    const auto d = static_cast<float>(line.totalSlotLength / MinecartBeltLine::SLOTS_PER_MINECART);
    const auto x0 = static_cast<float>(aabb.x);
    const auto z0 = static_cast<float>(aabb.z);
    const auto length = static_cast<float>(buildableObjectTemplate->size.x);
    const auto width = static_cast<float>(buildableObjectTemplate->size.z);
    // The track in the x-z plane from its start at the building to its end at the far end.
    float startX = x0;
    float startZ = z0 + o;
    float endX = x0 + d;
    float endZ = z0 + o;
    // Orientation 0 runs towards +x, 1 towards -z, 2 towards -x and 3 towards +z. In 2, with x0 at
    // 100, a length of 9 and d at 12, the track runs from 109 to 97. The sideways offset is taken
    // from the opposite edge in 2 and 3, so it turns with the building.
    switch (orientationY & 3) {
        case 1:
            startX = endX = x0 + o;
            startZ = z0 + length;
            endZ = z0 + length - d;
            break;
        case 2:
            startX = x0 + length;
            endX = x0 + length - d;
            startZ = endZ = z0 + width - o;
            break;
        case 3:
            startX = endX = x0 + width - o;
            startZ = z0;
            endZ = z0 + d;
            break;
        default:
            break;
    }
    // Across the track: a quarter turn further than the building.
    const auto yaw = static_cast<float>(((orientationY & 3) + 1) * 90);
    const Quaternion rotation = eulerDegreesToQuaternion(0.0f, yaw, 0.0f);
    const auto total = static_cast<float>(line.totalSlotLength);
    // p is the distance from the front end of the line to the minecart's centre. With 1500 units
    // free in front and a total of 10000, p is 2000 and m is 0.8, so the front minecart stands at
    // four fifths of its way.
    int32_t p = line.emptySlotsInFront + MinecartBeltLine::SLOTS_PER_MINECART / 2;
    for (MinecartNode& minecart : line.minecartsToDraw()) {
        const float m = 1.0f - static_cast<float>(p) / total;
        // Loaded minecarts run from the far end towards the building, empty ones back out.
        const float fromX = loaded ? endX : startX;
        const float fromZ = loaded ? endZ : startZ;
        const float toX = loaded ? startX : endX;
        const float toZ = loaded ? startZ : endZ;
        const Float3 position{fromX + (toX - fromX) * m, static_cast<float>(aabb.y), fromZ + (toZ - fromZ) * m};
        const Matrix4x4 matrix = Matrix4x4::TRS(position, rotation, {1.0f, 1.0f, 1.0f});
        minecart.renderScale = 1.0f;
        std::copy(std::begin(matrix.m), std::end(matrix.m), minecart.renderTransform);
        list.add(matrix);
        // Half of this minecart, the gap and half of the next one: from centre to centre.
        p += minecart.emptySlotsAfterItem + MinecartBeltLine::SLOTS_PER_MINECART;
    }
}

// Answers 1 when the box holds an unremovable ore-vein block, 2 when something blocks it and 0
// when the rail could pass, if need be after digging. A vein core ends the scan at once and wins
// over a blocker found earlier in the same box. sawFlag1Block is written through unchecked, so it
// must not be null, and it is only set here, not cleared.
int32_t OreVeinMinerEntity::_validateStepAABBForRailPlacement(const AABB& step, bool* sawFlag1Block) {
    bool blocked = false;
    for (int32_t x = step.x; x < step.x2; ++x) {
        for (int32_t y = step.y; y < step.y2; ++y) {
            for (int32_t z = step.z; z < step.z2; ++z) {
                // Heights outside the world count as free.
                if (y < 0 || y >= CHUNKSIZE_Y) {
                    continue;
                }
                chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
                if (chunk == nullptr) {
                    logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                    blocked = true;
                    continue;
                }
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                             static_cast<uint32_t>(z & 31));
                const uint8_t block = chunks_getTerrainArray(chunk)[blockIdx];
                // Bytes of 128 and up do not refuse a placement, although
                // refreshMiningStateForCurrentStepAABB later holds the miner up with error 5 while
                // they stand there.
                if (block == 0 || block >= 128) {
                    continue;
                }
                const TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block];
                if (type == nullptr) {
                    blocked = true;
                    continue;
                }
                if ((type->flags & CORE_CARRIER_FLAGS) != 0) {
                    // For these blocks missing data blocks the step, while data of another kind
                    // than the unremovable one lets it pass.
                    const auto data = chunk->map_additionalBlockData.find(blockIdx);
                    if (data == chunk->map_additionalBlockData.end() || data->second == nullptr) {
                        blocked = true;
                    } else if (data->second->kind == AdditionalBlockKind::ORE_VEIN_UNREMOVABLE) {
                        return 1;
                    }
                    continue;
                }
                if ((type->flags & 0x01u) != 0) {
                    *sawFlag1Block = true;
                }
                if (type->flags != 0 && (type->flags & ~KNOWN_BLOCKING_FLAGS) != 0 &&
                    (type->flags & KNOWN_BLOCKING_FLAGS) == 0) {
                    logError("OreVeinMinerEntity::_validateStepAABBForRailPlacement: undhandled terrain flag, "
                             "assuming invalid");
                }
                // Plain removable terrain passes, because the miner digs it away later.
                if (type->flags != 0 || !type->isRemovable) {
                    blocked = true;
                }
            }
        }
    }
    return blocked ? 2 : 0;
}

namespace {

// A step blocked by a building, a power line, a reserved area or a terrain byte from 128 up is
// looked at again after this many powered ticks; one blocked by other terrain waits three times as
// long.
constexpr int16_t BLOCKED_BY_OBJECTS_TICKS = 300;
constexpr int16_t BLOCKED_BY_TERRAIN_TICKS = 900;
constexpr int16_t RAIL_PLACEMENT_TICKS = 120;
// A slot that holds less than a full load may ship anyway once it has gone this long without a new
// item.
constexpr uint16_t PARTIAL_SLOT_SHIP_TICKS = 900;
// Unloading at the depot stops while this many empties wait for the way back.
constexpr uint8_t MAX_QUEUED_MINECARTS = 4;
constexpr fpm MAX_PROGRESS_PER_MINER = 20000;
constexpr uint8_t RAIL_LIGHT_VALUE = 10;
constexpr int32_t WORLD_DECOR_TYPE_CODE = 13;

// The terrain byte at a world block and where it lies; false without its chunk, logged unless
// quiet.
struct OreVeinMinerBlock {
    chunk_t* chunk = nullptr;
    uint32_t blockIdx = 0;
    uint8_t byte = 0;
};

// Outside the world's height it answers true with byte 0 and a null chunk, so a caller that needs
// the chunk must test it. On false the byte and the index keep what they held before.
bool oreVeinMinerBlockAt(int32_t x, int32_t y, int32_t z, OreVeinMinerBlock& block, bool quiet = false) {
    if (y < 0 || y >= CHUNKSIZE_Y) {
        block = {};
        return true;
    }
    block.chunk = chunks_getChunkByWorldCoords(x, z);
    if (block.chunk == nullptr) {
        if (!quiet) {
            logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        }
        return false;
    }
    // Masking with 31 gives the place within the chunk for negative coordinates too: -1 becomes
    // 31.
    block.blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                        static_cast<uint32_t>(z & 31));
    block.byte = chunks_getTerrainArray(block.chunk)[block.blockIdx];
    return true;
}

const AdditionalBlockData* oreVeinMinerBlockData(const chunk_t* chunk, uint32_t blockIdx) {
    const auto found = chunk->map_additionalBlockData.find(blockIdx);
    return found != chunk->map_additionalBlockData.end() ? found->second : nullptr;
}

OreVeinSystem* oreVeinMinerVeins() {
    return SystemManager::getSystem<OreVeinSystem>("OreVeinSystem");
}

uint64_t oreVeinMinerIdOf(const TemplateHeader* header) {
    return header != nullptr ? header->id : 0;
}

// The fold of a reserved area: its id and its box; 0 without one.
uint64_t reservedAreaHash(const ReservedArea* area) {
    if (area == nullptr) {
        return 0;
    }
    uint64_t h = hashFold(0, area->id);
    const AABB& b = area->aabb;
    for (const int32_t v : {b.x, b.y, b.z, b.x2, b.y2, b.z2, b.wx, b.wy, b.wz}) {
        h = hashFold(h, signExtended(v));
    }
    return h;
}

// Folds ids and coordinates rather than pointers, whose values differ from one process to the
// next.
uint64_t mineableBlockHash(const MineableBlockData& block) {
    uint64_t h = hashFold(0, block.chunk != nullptr ? block.chunk->id : 0);
    h = hashFold(h, block.blockIdx);
    h = hashFold(h, oreVeinMinerIdOf(block.tbt));
    h = hashFold(h, signExtended(block.worldPos.x));
    h = hashFold(h, signExtended(block.worldPos.y));
    return hashFold(h, signExtended(block.worldPos.z));
}

// The vein's maximum follows its miners; what it holds is clipped to it.
void refreshOreVeinMaximum(OreVeinEntity& vein) {
    // With three miners the maximum is 60000. When one leaves it drops to 40000, and a stock of
    // 55000 is cut to 40000.
    vein.maxMiningProgressAvailableForConsumption_fpm = vein.connectedMinerCount * MAX_PROGRESS_PER_MINER;
    vein.miningProgressAvailableForConsumption_fpm =
        std::min(vein.miningProgressAvailableForConsumption_fpm, vein.maxMiningProgressAvailableForConsumption_fpm);
}

OreVeinMinerEntityData::BlockEntry savedBlock(const MineableBlockData& block) {
    return {block.chunk != nullptr ? block.chunk->id : 0, block.blockIdx, oreVeinMinerIdOf(block.tbt), block.worldPos};
}

// A saved block whose chunk or type is gone would be mined through null: it is dropped.
void restoreBlocks(const std::vector<OreVeinMinerEntityData::BlockEntry>& saved, std::vector<MineableBlockData>& out) {
    out.clear();
    for (const OreVeinMinerEntityData::BlockEntry& entry : saved) {
        MineableBlockData block;
        block.chunk = chunkManager != nullptr ? chunkManager->findChunk(entry.chunkId) : nullptr;
        if (block.chunk == nullptr) {
            logError("MineableBlockData ctor: missing chunk {}", entry.chunkId);
        }
        block.tbt = templateManager_getTerrainBlockType(entry.tbtId);
        if (block.tbt == nullptr) {
            logError("MineableBlockData ctor: missing tbt {}", entry.tbtId);
        }
        block.blockIdx = entry.blockIdx;
        block.worldPos = entry.worldPos;
        // Both lookups have had their say by now, so an entry that lacks chunk and type reports
        // both ids.
        if (block.chunk != nullptr && block.tbt != nullptr) {
            out.push_back(block);
        }
    }
}

}  // namespace

AABB OreVeinMinerEntity::getNextStepAABB(const AABB& box, uint8_t direction) {
    return nextStepBox(box, direction);
}

// The template's size is not turned with the building: size.x lies along the rail in each
// orientation.
int32_t OreVeinMinerEntity::templateLength() const {
    return buildableObjectTemplate->size.x;
}

// Without a consumer the miner counts as fully supplied.
fpm OreVeinMinerEntity::powerSatisfaction() {
    PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get();
    return consumer != nullptr ? consumer->getPowerSatisfactionFPM() : QZ_FPM_BASE;
}

// Called only in ticks that add to the progress towards the next unit, so a miner that is driving,
// blocked or waiting with full slots does not spend this energy.
void OreVeinMinerEntity::consumeMiningEnergy() {
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        const auto& data = buildableObjectTemplate->typeSpecificData.oreVeinMinerData;
        consumer->consumeEnergy(static_cast<fpm>(data.energyPerMiningTick_kj_fpm));
    }
}

// Starts in state 0 with the step box right in front of the building, ready for tickUpdate to
// examine. Both lines begin as long as the building itself, and advanceRail lengthens them from
// there.
void OreVeinMinerEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.oreVeinMinerData;
    miningStepAABB = getNextStepAABB(aabb, orientationY);
    miningStepState = 0;
    totalRailLength = templateLength() * MinecartBeltLine::SLOTS_PER_MINECART;
    emptySlotsInFrontOfRailMiner = data.railMinerWaitingDistance;
    for (MinecartBeltLine* line : {&minecartBeltLine_toDepot, &minecartBeltLine_toMiner}) {
        line->speedInSlotsPerTick = data.minecartSpeed;
        line->totalSlotLength = totalRailLength;
    }
    const int64_t workPerBlock = static_cast<int64_t>(data.miningWorkPerBlock_fpm);
    // A unit that costs 6 times QZ_FPM_BASE gives 600 per slot. The inner division drops the
    // fraction, so 2.5 times counts as 2 and gives 1800. The max keeps a cost below one
    // QZ_FPM_BASE from dividing by zero and gives 3600, the largest count, which fits int16_t.
    const int64_t unitsPerHour = 3600 / std::max<int64_t>(1, workPerBlock / QZ_FPM_BASE);
    for (RailMinerSlot& slot : railMinerSlots) {
        slot = {};
        slot.maxCount = static_cast<int16_t>(unitsPerHour);
    }
    for (ItemBufferSlot& slot : itemBuffer_depot) {
        slot.setLockState(-1, nullptr, 0, ItemBufferSlotFlag::NO_PLAYER_INSERT, 0);
    }
    if (PowerConsumerInterface* consumer = powerConsumerManager.powerConsumer.get()) {
        consumer->setPermanentPowerDemand(static_cast<fpm>(data.permanentPowerDemand_fpm));
    }
    // The vein ahead, for display only.
    static constexpr int32_t STEP_X[4] = {1, 0, -1, 0};
    static constexpr int32_t STEP_Z[4] = {0, -1, 0, 1};
    int32_t x = aabb.x;
    int32_t z = aabb.z;
    // Walks up to 300 blocks along the row through the box's origin and stops at the first
    // ore-vein block or the first missing chunk. The vein is found through the long chunk of that
    // block; when none is listed there, oreVeinTemplateId keeps its value.
    for (int32_t i = 0; i < 300; ++i) {
        x += STEP_X[orientationY & 3];
        z += STEP_Z[orientationY & 3];
        OreVeinMinerBlock block;
        if (!oreVeinMinerBlockAt(x, aabb.y, z, block) || block.chunk == nullptr) {
            break;
        }
        const TerrainBlockType* type =
            block.byte >= 1 && block.byte < 128 ? templateManager->terrainBlockTypesByIdx[block.byte] : nullptr;
        if (type != nullptr && (type->flags & TerrainBlockFlag::ORE_VEIN_BLOCK_MASK) != 0) {
            if (OreVeinSystem* veins = oreVeinMinerVeins()) {
                const auto vein = veins->oreVeinEntitiesByLongChunkId.find(LongChunk::worldCoordsToLongChunkId(x, z));
                if (vein != veins->oreVeinEntitiesByLongChunkId.end()) {
                    oreVeinTemplateId = vein->second->templateId();
                }
            }
            break;
        }
    }
    // Paired with the deregistration in demolish; a loaded miner registers at the end of
    // initFromSavegame instead.
    if (anchoredChunk != nullptr) {
        anchoredChunk->registerOreVeinMiner(this);
    }
}

// Without power the whole miner stands still: timers, minecarts and belt output wait as well. The
// rail miner works before the step is examined, so a step it finishes digging in this tick can be
// examined in the same tick if the placement timer has run out.
void OreVeinMinerEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    const fpm satisfaction = powerSatisfaction();
    if (satisfaction == 0) {
        return;
    }
    updateRailMiner(tick, satisfaction);
    updateMinecarts();
    if (idleTickTimer_railPlacementAllowed > 0) {
        --idleTickTimer_railPlacementAllowed;
    }
    bool examine = false;
    // States 1, 4 and 5 are not examined here. updateRailMiner leaves 1 once the blocks are dug,
    // and nothing in the tick leaves 4 or 5. That also keeps linkCoreOreVein from counting this
    // miner twice for its vein.
    if (miningStepState == 2) {
        // A timer already at 0 or below examines at once. One set to 300 does so in the 300th
        // powered tick, and a step that is still blocked sets it again.
        if (idleTickTimer_blockedMining <= 0) {
            examine = true;
        } else {
            --idleTickTimer_blockedMining;
            examine = idleTickTimer_blockedMining == 0;
        }
    } else if (miningStepState == 0 || miningStepState == 3) {
        examine = idleTickTimer_railPlacementAllowed <= 0;
    }
    if (examine) {
        refreshMiningStateForCurrentStepAABB();
        if (miningStepState == 3) {
            // Checked before lengthening, so that advanceRail does not carry
            // reservedMiningAreaLength past MAX_RAIL_STEPS.
            if (reservedMiningAreaLength >= MAX_RAIL_STEPS) {
                miningStepState = 4;
                logError("OreVeinMinerEntity::tickUpdate: hit max rail length without hitting core block.");
                return;
            }
            advanceRail();
        }
    }
    outputToBelts();
}

// Offers each outgoing connection one item per tick, taken from the first depot slot that has any.
// When the belt refuses it, later slots are not tried; the item stays, since it is removed only
// after the belt took it.
void OreVeinMinerEntity::outputToBelts() {
    if (!ccm) {
        return;
    }
    for (const std::unique_ptr<ConveyorConnectionData>& connection : ccm->vec_connectionData) {
        if (connection->isInput == 1) {
            continue;
        }
        for (ItemBufferSlot& slot : itemBuffer_depot) {
            if (slot.itemTemplate == nullptr || slot.itemCount == 0) {
                continue;
            }
            if (connection->tryAddItemAtEnd(slot.itemTemplate)) {
                slot.removeItems(1);
            }
            break;
        }
    }
}

// Examines the box ahead from scratch and sets miningStepState, errorState and the lists of blocks
// to dig. Objects in the way come first, then terrain bytes from 128 up, then the terrain itself.
// The first two checks return before the area is reserved; the third runs under the reservation.
void OreVeinMinerEntity::refreshMiningStateForCurrentStepAABB() {
    miningStepState = 0;
    errorState = 0;
    vec_mineableBlockData_regular.clear();
    vec_mineableBlockData_coreBlocks.clear();
    // The miner's own reservation from the last look has to go before the queries, or it would
    // find itself in the way and report error 4.
    if (reservedMiningArea != nullptr) {
        buildingManager->releaseReservedArea(reservedMiningArea);
        reservedMiningArea = nullptr;
    }
    QueryResultMap buildings;
    buildingManager->quadTree_buildings.query(miningStepAABB, &buildings);
    std::map<uint64_t, PowerLineBlock*> powerLineBlocks;
    buildingManager->quadTree_powerLineBlocks.query(miningStepAABB, &powerLineBlocks);
    std::map<uint64_t, ReservedArea*> reservedAreas;
    buildingManager->quadTree_reservedAreas.query(miningStepAABB, &reservedAreas);
    // Later causes overwrite earlier ones: a reserved area hides a power line, which hides a
    // building. The first building of the query alone decides between 1 and 2.
    if (!buildings.empty()) {
        const BuildableEntity* first = buildings.begin()->second;
        errorState = first->buildableObjectTemplate->typeCode == WORLD_DECOR_TYPE_CODE ? 2 : 1;
    }
    if (!powerLineBlocks.empty()) {
        errorState = 3;
    }
    if (!reservedAreas.empty()) {
        errorState = 4;
    }
    if (errorState != 0) {
        miningStepState = 2;
        idleTickTimer_blockedMining = BLOCKED_BY_OBJECTS_TICKS;
        return;
    }
    // A scan of its own before the reservation, so that an early return leaves no area reserved.
    // It also means that the bytes the next scan uses as an index are below 128.
    const AABB& box = miningStepAABB;
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t y = box.y; y < box.y2; ++y) {
            for (int32_t z = box.z; z < box.z2; ++z) {
                OreVeinMinerBlock block;
                // The terrain scan below reports a missing chunk, once.
                if (oreVeinMinerBlockAt(x, y, z, block, true) && block.byte >= 128) {
                    miningStepState = 2;
                    errorState = 5;
                    idleTickTimer_blockedMining = BLOCKED_BY_OBJECTS_TICKS;
                    return;
                }
            }
        }
    }
    // Held from here on, also when terrain turns out to block the step; the next look, advanceRail
    // or demolish releases it.
    reservedMiningArea = buildingManager->reserveArea(box);
    bool anySolid = false;
    // Keeps the cause found last in x, y, z order. It matters only if nothing in the box can be
    // mined.
    uint8_t blockingCause = 0;
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t y = box.y; y < box.y2; ++y) {
            for (int32_t z = box.z; z < box.z2; ++z) {
                OreVeinMinerBlock block;
                // A missing chunk blocks the step as terrain does, until the chunk exists.
                if (!oreVeinMinerBlockAt(x, y, z, block)) {
                    anySolid = true;
                    blockingCause = 6;
                    continue;
                }
                if (block.byte == 0) {
                    continue;
                }
                anySolid = true;
                TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block.byte];
                if (type == nullptr) {
                    logError("OreVeinMinerEntity::refreshMiningStateForCurrentStepAABB: tbt is nullptr!");
                    blockingCause = 6;
                    continue;
                }
                const MineableBlockData mineable{block.chunk, block.blockIdx, type, {x, y, z}};
                const uint32_t flags = type->flags;
                // Ore-vein blocks go by their additional data: an unremovable one is a core, an
                // ORE_VEIN one joins the blocks to dig, and one without data blocks like terrain.
                if ((flags & TerrainBlockFlag::ORE_VEIN_BLOCK_MASK) != 0) {
                    const AdditionalBlockData* data = oreVeinMinerBlockData(block.chunk, block.blockIdx);
                    if (data == nullptr) {
                        blockingCause = 6;
                    } else if (data->kind == AdditionalBlockKind::ORE_VEIN_UNREMOVABLE) {
                        vec_mineableBlockData_coreBlocks.push_back(mineable);
                    } else if (data->kind == AdditionalBlockKind::ORE_VEIN) {
                        vec_mineableBlockData_regular.push_back(mineable);
                    }
                } else if ((flags & 0x02u) != 0) {
                    // Tested before 0x01, so a block with both flags reports 7 and not 8.
                    blockingCause = 7;
                } else if ((flags & 0x01u) != 0) {
                    blockingCause = 8;
                } else if ((flags & 0x08u) != 0) {
                    blockingCause = 6;
                } else if (flags != 0) {
                    logError("OreVeinMinerEntity::refreshMiningStateForCurrentStepAABB: undhandled terrain flag, "
                             "assuming indestructible terrain");
                    blockingCause = 6;
                } else if (!type->isRemovable) {
                    blockingCause = 6;
                } else {
                    vec_mineableBlockData_regular.push_back(mineable);
                }
            }
        }
    }
    // What can be dug comes first. A box with stone, a core and a blocker gives state 1; when the
    // stone is gone the next look gives 5. The blocker is reported only in a box that has neither.
    if (!anySolid) {
        miningStepState = 3;
    } else if (!vec_mineableBlockData_regular.empty()) {
        miningStepState = 1;
    } else if (!vec_mineableBlockData_coreBlocks.empty()) {
        miningStepState = 5;
        linkCoreOreVein();
    } else if (blockingCause != 0) {
        miningStepState = 2;
        errorState = blockingCause;
        idleTickTimer_blockedMining = BLOCKED_BY_TERRAIN_TICKS;
    } else {
        logError("OreVeinMinerEntity::refreshMiningStateForCurrentStepAABB: reached end of method, looks like "
                 "unhandled case.");
    }
}

// Needs at least one core block in the list, whose additional data names the vein. The added count
// raises the vein's maximum and has to be taken back by unlinkCoreOreVein. On either failure
// coreOreVein is not set, and without it updateRailMiner does no core mining.
void OreVeinMinerEntity::linkCoreOreVein() {
    const MineableBlockData& core = vec_mineableBlockData_coreBlocks.front();
    const AdditionalBlockData* data = oreVeinMinerBlockData(core.chunk, core.blockIdx);
    if (data == nullptr) {
        logError("could not link core mining mode to ore vein entity!/1");
        return;
    }
    OreVeinSystem* veins = oreVeinMinerVeins();
    OreVeinEntity* vein = veins != nullptr ? veins->getOreVeinById(data->refId) : nullptr;
    if (vein == nullptr) {
        logError("could not link core mining mode to ore vein entity!/2");
        return;
    }
    vein->connectedMinerCount += 1;
    refreshOreVeinMaximum(*vein);
    coreOreVein = vein;
}

// Does nothing without a link, and clears the pointer so that a second call cannot lower the count
// again.
void OreVeinMinerEntity::unlinkCoreOreVein() {
    if (coreOreVein == nullptr) {
        return;
    }
    coreOreVein->connectedMinerCount -= 1;
    refreshOreVeinMaximum(*coreOreVein);
    coreOreVein = nullptr;
}

// Turns the cleared step into rail: swaps the reservations, lengthens both lines by one block and
// moves the step box on. The rail's length, the lines and the rail miner's distance have to change
// together here; one changed alone would no longer fit the others.
void OreVeinMinerEntity::advanceRail() {
    const int16_t n = reservedMiningAreaLength;
    if (reservedMiningArea != nullptr) {
        buildingManager->releaseReservedArea(reservedMiningArea);
        reservedMiningArea = nullptr;
    } else {
        logWarning("OreVeinMinerEntity::tickUpdate: advancing rail area but mining area reserved area is missing.");
    }
    AABB rail = getNextStepAABB(aabb, orientationY);
    // Stretches the first step box by n blocks away from the building, so that it covers the n
    // earlier steps and the new one. Towards negative coordinates the origin has to move as well:
    // with n at 3, orientation 1 lowers z by 3 and widens wz by 3.
    switch (orientationY & 3) {
        case 0:
            rail.set(rail.x, rail.y, rail.z, rail.wx + n, rail.wy, rail.wz);
            break;
        case 1:
            rail.set(rail.x, rail.y, rail.z - n, rail.wx, rail.wy, rail.wz + n);
            break;
        case 2:
            rail.set(rail.x - n, rail.y, rail.z, rail.wx + n, rail.wy, rail.wz);
            break;
        default:
            rail.set(rail.x, rail.y, rail.z, rail.wx, rail.wy, rail.wz + n);
            break;
    }
    // One area stands for the whole rail: the shorter one is given up and the new box covers its
    // ground again.
    if (reservedRailArea != nullptr) {
        buildingManager->releaseReservedArea(reservedRailArea);
    }
    reservedRailArea = buildingManager->reserveArea(rail);
    if (reservedRailArea == nullptr) {
        logError("OreVeinMinerEntity::tickUpdate: could not reserve rail area.");
    }
    const int32_t m = n + 1;
    reservedMiningAreaLength = static_cast<int16_t>(m);
    const int32_t length = templateLength();
    // Lights come at steps 2, 6, 10 and so on. With aabb.x at 100, a length of 9 and m at 2,
    // orientation 0 puts one at x 110: the building fills 100 to 108 and the rail 109 and 110.
    if (m % 4 == 2) {
        int32_t x = aabb.x + 2;
        int32_t z = aabb.z + 2;
        switch (orientationY & 3) {
            case 0:
                x = aabb.x + length - 1 + m;
                break;
            case 2:
                x = aabb.x - m;
                break;
            case 1:
                z = aabb.z - m;
                break;
            default:
                z = aabb.z + length - 1 + m;
                break;
        }
        OreVeinMinerBlock light;
        if (oreVeinMinerBlockAt(x, aabb.y + 2, z, light) && light.chunk != nullptr) {
            light.chunk->addLightEmitter(light.blockIdx, RAIL_LIGHT_VALUE);
            // Remembered so that demolish can take the light away and a savegame can restore it.
            vec_managedLightSources.emplace_back(light.chunk, light.blockIdx);
        }
    }
    // Three steps in front of a building 9 long give 12000, the same length the two lines reach
    // through their own growth by 1000 a step.
    totalRailLength = (m + length) * MinecartBeltLine::SLOTS_PER_MINECART;
    // The working face has moved one block on, so the rail miner has that much further to drive.
    emptySlotsInFrontOfRailMiner += MinecartBeltLine::SLOTS_PER_MINECART;
    // Loaded minecarts start at the rail miner, so their line grows behind the last one; empty
    // ones arrive there, so theirs grows ahead of the first.
    minecartBeltLine_toDepot.growAtBack();
    minecartBeltLine_toMiner.growAtFront();
    // State 0 hands the new box to tickUpdate, which examines it when the placement timer has run
    // down.
    miningStepState = 0;
    miningStepAABB = getNextStepAABB(miningStepAABB, orientationY);
    idleTickTimer_railPlacementAllowed = RAIL_PLACEMENT_TICKS;
}

// Drives the rail miner up to the step first and lets it work only when it has arrived. Progress
// gathers in idleTickTimer_nextOreGeneration_fpm, tick by tick in step with the power
// satisfaction, until it covers miningWorkPerBlock_fpm; what is left over carries into the next
// unit.
void OreVeinMinerEntity::updateRailMiner(uint64_t tick, fpm satisfaction) {
    const auto& data = buildableObjectTemplate->typeSpecificData.oreVeinMinerData;
    // Counts how long a load has been waiting; updateMinecarts ships a partial one by this age.
    for (RailMinerSlot& slot : railMinerSlots) {
        if (slot.itemTemplate != nullptr && slot.count > 0) {
            ++slot.ticksSinceLastItemAdded;
        }
    }
    // The miner keeps its waiting distance while the step is unexamined or blocked by a building,
    // by decor or by a terrain byte from 128 up. Otherwise it closes in to 0.
    int32_t target = 0;
    if (miningStepState == 0 ||
        (miningStepState == 2 && (errorState == 1 || errorState == 2 || errorState == 5))) {
        target = data.railMinerWaitingDistance;
    }
    // The distance only shrinks here; advanceRail is what adds to it. With a target of 2000, a
    // speed of 300 and 2500 to go, it falls to 2200, then to 2000, and stays there.
    int32_t& e = emptySlotsInFrontOfRailMiner;
    if (target < e) {
        e -= std::min(data.railMinerSpeed, e - target);
        return;
    }
    if (e > 0) {
        return;
    }
    const fpm workPerBlock = static_cast<fpm>(data.miningWorkPerBlock_fpm);
    if (miningStepState == 1) {
        // At a cost of 3 times QZ_FPM_BASE and half satisfaction a unit takes 6 ticks. Progress
        // may already cover a unit, for one when the last attempt found no room for its ore; the
        // attempt is then repeated without spending energy.
        if (idleTickTimer_nextOreGeneration_fpm < workPerBlock) {
            consumeMiningEnergy();
            idleTickTimer_nextOreGeneration_fpm += satisfaction;
            if (idleTickTimer_nextOreGeneration_fpm < workPerBlock) {
                return;
            }
        }
        const size_t n = vec_mineableBlockData_regular.size();
        // A loaded state 1 may come with an empty list, as restoreBlocks drops entries; the modulo
        // below would then divide by zero.
        if (n == 0) {
            miningStepState = 0;
            return;
        }
        // The pick comes from the tick number alone, so machines in lockstep choose the same
        // block: tick 7 with 5 blocks gives 49 % 5 = 4.
        const size_t i = static_cast<size_t>((tick * tick) % n);
        const MineableBlockData block = vec_mineableBlockData_regular[i];
        // Such a block is used up unit by unit: with an amount of 3, three rounds bring one item
        // each, before any research bonus, and the third removes it. The item is stored first, so
        // full slots leave the amount untouched.
        if ((block.tbt->flags & 0x04u) != 0) {
            if (block.tbt->oreItem != nullptr && !addItemToRailMinerSlots(block.tbt->oreItem)) {
                return;
            }
            if (AdditionalBlockData* hits = block.chunk->map_additionalBlockData.count(block.blockIdx) != 0
                                                ? block.chunk->map_additionalBlockData[block.blockIdx]
                                                : nullptr) {
                hits->amount = hits->amount > 0 ? hits->amount - 1 : 0;
                if (hits->amount == 0) {
                    postProcessOreMining(block.chunk, block.blockIdx, block.worldPos, *block.tbt);
                    vec_mineableBlockData_regular.erase(vec_mineableBlockData_regular.begin() +
                                                        static_cast<std::ptrdiff_t>(i));
                }
            }
        } else {
            // The set and the inventory end with this scope, and nothing here moves their contents
            // into the rail miner slots.
            ItemSet drops;
            QuorInventory scratch;
            scratch.addSlots(8);
            if (removeTerrainBlock(block.chunk, block.blockIdx, drops, true, true, &scratch)) {
                vec_mineableBlockData_regular.erase(vec_mineableBlockData_regular.begin() +
                                                    static_cast<std::ptrdiff_t>(i));
            } else {
                logError("OreVeinMinerEntity::updateRailMiner: couldn't remove regular block, seems like a bug!");
            }
        }
        // Paid also when the removal failed, so the block is tried again only after new progress
        // has been made.
        idleTickTimer_nextOreGeneration_fpm -= workPerBlock;
        // The step is not taken as clear: state 0 has it examined again, which also finds a core
        // or a blocker that had to wait behind the dug blocks.
        if (vec_mineableBlockData_regular.empty()) {
            miningStepState = 0;
        }
    } else if (miningStepState == 5 && coreOreVein != nullptr) {
        OreVeinEntity& vein = *coreOreVein;
        // Takes at most one QZ_FPM_BASE per tick out of a stock that the vein's connected miners
        // share.
        const fpm available = std::min<fpm>(vein.miningProgressAvailableForConsumption_fpm, QZ_FPM_BASE);
        if (available <= 0) {
            coreMiningModeLacksMiningFluid = true;
            return;
        }
        coreMiningModeLacksMiningFluid = false;
        if (idleTickTimer_nextOreGeneration_fpm < workPerBlock) {
            consumeMiningEnergy();
            // Progress follows the scarcer of power and vein stock, while the energy of the tick
            // is spent in full.
            const fpm taken = std::min(satisfaction, available);
            vein.miningProgressAvailableForConsumption_fpm -= taken;
            idleTickTimer_nextOreGeneration_fpm += taken;
            if (idleTickTimer_nextOreGeneration_fpm < workPerBlock) {
                return;
            }
        }
        const TerrainBlockType* core =
            vein.oreVeinTemplate != nullptr ? vein.oreVeinTemplate->coreBlockType : nullptr;
        ItemTemplate* ore = core != nullptr ? core->oreItem : nullptr;
        // With full slots the progress is kept, so later ticks retry without drawing on the vein
        // or spending energy, as long as the vein holds any stock. A vein without an ore item
        // still uses up its progress.
        if (ore == nullptr || addItemToRailMinerSlots(ore)) {
            idleTickTimer_nextOreGeneration_fpm -= workPerBlock;
        }
    }
}

// Fills a started slot of the item before opening an empty one. It answers false when neither has
// room, on which updateRailMiner keeps its progress and tries again.
bool OreVeinMinerEntity::addItemToRailMinerSlots(ItemTemplate* item) {
    RailMinerSlot* chosen = nullptr;
    for (RailMinerSlot& slot : railMinerSlots) {
        if (slot.itemTemplate == item && slot.count < slot.maxCount) {
            chosen = &slot;
            break;
        }
    }
    if (chosen == nullptr) {
        for (RailMinerSlot& slot : railMinerSlots) {
            if (slot.itemTemplate == nullptr) {
                chosen = &slot;
                chosen->itemTemplate = item;
                chosen->count = 0;
                break;
            }
        }
    }
    if (chosen == nullptr || chosen->count >= chosen->maxCount) {
        return false;
    }
    chosen->ticksSinceLastItemAdded = 0;
    ++chosen->count;
    const int64_t level = buildingManager != nullptr ? buildingManager->getEndlessResearchLevel_miningYield() : 0;
    if (level > 0) {
        // Each stored item adds 1000 per research level, and a full QZ_FPM_BASE turns into one
        // more item. Level 3 adds 3000 an item, so the remainder has to outlast the call. A slot
        // that fills up leaves the rest in the counter for later.
        miningEfficiencyCounter += level * 1000;
        while (miningEfficiencyCounter >= QZ_FPM_BASE && chosen->count < chosen->maxCount) {
            ++chosen->count;
            miningEfficiencyCounter -= QZ_FPM_BASE;
        }
    }
    return true;
}

// Loads at most one minecart and sends back at most one empty, moves both lines, then handles the
// arrivals at both ends. Loading does not wait for an empty to come back. Unloading does depend on
// the queue of empties, so a jammed return line ends up holding back the loaded one.
void OreVeinMinerEntity::updateMinecarts() {
    const auto& data = buildableObjectTemplate->typeSpecificData.oreVeinMinerData;
    const int32_t capacity = static_cast<int16_t>(data.minecartCapacity);
    if (minecartBeltLine_toDepot.hasRoomAtBack(data.loadedMinecartSpacing)) {
        for (RailMinerSlot& slot : railMinerSlots) {
            if (slot.itemTemplate == nullptr || slot.count <= 0 ||
                (slot.count < capacity && slot.ticksSinceLastItemAdded < PARTIAL_SLOT_SHIP_TICKS)) {
                continue;
            }
            // With a capacity of 100, a slot of 250 ships 100 and keeps 150; a slot of 30 has to
            // wait until it is old enough and then ships 30.
            const int32_t shipped = std::min<int32_t>(slot.count, capacity);
            ItemTemplate* item = slot.itemTemplate;
            slot.count = static_cast<int16_t>(slot.count - shipped);
            // A slot without items gives up its template, which lets addItemToRailMinerSlots use
            // it for another item.
            if (slot.count == 0) {
                slot.ticksSinceLastItemAdded = 0;
                slot.itemTemplate = nullptr;
            }
            minecartBeltLine_toDepot.addMinecartAtEnd(item, shipped, data.loadedMinecartSpacing);
            // The room at the back was checked for one minecart only.
            break;
        }
    }
    if (queuedMinecartsToSendBackToMiner > 0 && minecartBeltLine_toMiner.hasRoomAtBack(data.emptyMinecartSpacing)) {
        minecartBeltLine_toMiner.addMinecartAtEnd(nullptr, 0, data.emptyMinecartSpacing);
        --queuedMinecartsToSendBackToMiner;
    }
    minecartBeltLine_toDepot._moveFirstItemAsFarAsPossible(data.depotDeadZone);
    minecartBeltLine_toMiner._moveFirstItemAsFarAsPossible(data.minerDeadZone);
    const int32_t speed = data.minecartSpeed;
    // Arrival is judged within one tick's movement of the dead zone: with a dead zone of 500 and a
    // speed of 100, anything below 600 counts.
    if (!minecartBeltLine_toDepot.empty() &&
        minecartBeltLine_toDepot.emptySlotsInFront < data.depotDeadZone + speed &&
        queuedMinecartsToSendBackToMiner < MAX_QUEUED_MINECARTS) {
        const MinecartNode& front = minecartBeltLine_toDepot.front();
        int64_t room = 0;
        for (const ItemBufferSlot& slot : itemBuffer_depot) {
            room += front.itemTemplate != nullptr ? slot.roomFor(front.itemTemplate) : 0;
        }
        // All or nothing: a minecart whose load does not fit the depot as a whole waits at the end
        // and holds up those behind it. One without an item, as after a load that lost its
        // template, is let through.
        if (front.itemTemplate == nullptr || room >= front.count) {
            uint32_t left = static_cast<uint32_t>(std::max(front.count, 0));
            for (ItemBufferSlot& slot : itemBuffer_depot) {
                if (left == 0 || front.itemTemplate == nullptr) {
                    break;
                }
                left -= slot.addItems(front.itemTemplate, std::min(left, slot.roomFor(front.itemTemplate)), true);
            }
            // front refers into the line's vector and must not be used after this.
            minecartBeltLine_toDepot.removeFirstMinecart(nullptr);
            ++queuedMinecartsToSendBackToMiner;
        }
    }
    // Empties vanish on arrival at the miner, since loading makes new minecarts.
    if (!minecartBeltLine_toMiner.empty() &&
        minecartBeltLine_toMiner.emptySlotsInFront < data.minerDeadZone + speed) {
        minecartBeltLine_toMiner.removeFirstMinecart(nullptr);
    }
}

// --- what leaves the simulation ---

uint64_t OreVeinMinerEntity::calculateHash_entitySpecific() {
    // Folding depends on order, so the sequence below is part of the result and has to be the same
    // on all machines of a lockstep game. oreVeinTemplateId and the render data, which serve
    // display, are left out.
    const AABB& s = miningStepAABB;
    uint64_t h = 0;
    for (const int32_t v : {s.x, s.y, s.z, s.x2, s.y2, s.z2, s.wx, s.wy, s.wz}) {
        h = hashFold(h, signExtended(v));
    }
    h = hashFold(hashFold(h, miningStepState), errorState);
    for (const auto* list : {&vec_mineableBlockData_regular, &vec_mineableBlockData_coreBlocks}) {
        for (const MineableBlockData& block : *list) {
            // Added rather than folded, so the order of the blocks does not change the sum.
            h += mineableBlockHash(block);
        }
    }
    h = hashFold(h, reservedAreaHash(reservedRailArea));
    h = hashFold(h, reservedAreaHash(reservedMiningArea));
    for (const int64_t v : {int64_t{reservedMiningAreaLength}, int64_t{idleTickTimer_blockedMining},
                            int64_t{idleTickTimer_railPlacementAllowed}, idleTickTimer_nextOreGeneration_fpm,
                            int64_t{totalRailLength}, int64_t{emptySlotsInFrontOfRailMiner}}) {
        h = hashFold(h, signExtended(v));
    }
    for (const RailMinerSlot& slot : railMinerSlots) {
        uint64_t f = hashFold(0, oreVeinMinerIdOf(slot.itemTemplate));
        f = hashFold(f, signExtended(slot.count));
        f = hashFold(f, signExtended(slot.maxCount));
        h += hashFold(f, slot.ticksSinceLastItemAdded);
    }
    uint64_t depot = 0;
    for (const ItemBufferSlot& slot : itemBuffer_depot) {
        depot += slot.calculateHash();
    }
    h = hashFold(h, signExtended(miningEfficiencyCounter)) + depot;
    h += minecartBeltLine_toDepot.calculateHash();
    h += minecartBeltLine_toMiner.calculateHash();
    h = hashFold(h, queuedMinecartsToSendBackToMiner);
    h = hashFold(h, coreOreVein != nullptr ? coreOreVein->id : 0);
    h = hashFold(h, coreMiningModeLacksMiningFluid ? 1 : 0);
    for (const auto& [chunk, blockIdx] : vec_managedLightSources) {
        h = hashFold(hashFold(h, chunk->id), blockIdx);
    }
    return h;
}

void OreVeinMinerEntity::populatePollingData(OreVeinMinerPollingData* record, ItemBufferPollingData* entries,
                                             int32_t count) {
    populateBuildingPollingHeader(*this, powerConsumerManager.powerConsumer.get(), record->header);
    record->emptySlotsInFrontOfRailMiner = emptySlotsInFrontOfRailMiner;
    record->miningStepState = miningStepState;
    record->errorState = errorState;
    record->reservedMiningAreaLength = reservedMiningAreaLength;
    record->totalRailLength = totalRailLength;
    record->coreMiningModeLacksMiningFluid = coreMiningModeLacksMiningFluid ? 1 : 0;
    record->oreVeinTemplateId = oreVeinTemplateId;
    // The slots are optional: a caller may ask for the record alone. A count other than 3 is
    // logged, yet as many entries as fit are still filled.
    if (entries == nullptr || count <= 0) {
        return;
    }
    if (count != 3) {
        logError("OreVeinMinerEntity::populatePollingData: invalid item buffer array size, needs to be {}!", 3);
    }
    for (int32_t i = 0; i < std::min(count, 3); ++i) {
        entries[i] = itemBuffer_depot[static_cast<size_t>(i)].toPollingData();
    }
}

ItemBufferMap OreVeinMinerEntity::itemBufferMap() {
    // The depot slots only: fuel positions and positions past the depot give nothing
    // without a word, and the lookup logs nothing.
    return {.kinds = buildableObjectTemplate->vec_itemBufferMap,
            .runs = {itemBuffer_depot},
            .fillText = "OreVeinMinerEntity::populateItemBufferData: MISSING IMPLEMENTATION",
            .surplusInFill = ItemBufferMap::Missing::SILENT,
            .noFuelInFill = ItemBufferMap::Missing::SILENT};
}

void OreVeinMinerEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    itemBufferMap().fillRecords(records, capacity);
}

ItemBufferSlot* OreVeinMinerEntity::getItemBufferSlotById(uint32_t slotId) {
    return itemBufferMap().slotAt(slotId);
}

bool OreVeinMinerEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    if (character == nullptr) {
        return false;
    }
    uint8_t full = 0;
    bool moved = false;
    for (ItemBufferSlot& slot : itemBuffer_depot) {
        // The call stands left of the ||, so each slot is tried even after one has moved
        // something.
        moved = slot.moveItemsToInventory(*character, &full) || moved;
    }
    // Set when an inventory was full but not cleared otherwise, so the caller has to start it at
    // false.
    if (inventoryFull != nullptr && full != 0) {
        *inventoryFull = true;
    }
    return moved;
}

bool OreVeinMinerEntity::populateDemolitionItems(ItemSet& items) {
    // Collects the depot and the loads still on their way to it. The base call below stands left
    // of the &&, so the building's own items are listed even when adding the held ones failed.
    ItemSet held;
    addSlotContentsToItemSet(held, itemBuffer_depot);
    for (const MinecartNode& minecart : minecartBeltLine_toDepot.minecarts()) {
        if (minecart.itemTemplate != nullptr && minecart.count > 0) {
            ItemSets::addItem(held, minecart.itemTemplate, minecart.count);
        }
    }
    const bool heldListed = ItemSets::addItemSet(items, held);
    return BuildableEntity::populateDemolitionItems(items) && heldListed;
}

// Takes back what the miner has put into the world before the base class demolishes the building:
// reservations, its share in the vein, lights and the chunk's registration. The lines are cleared
// here, so populateDemolitionItems has to run earlier to list their loads.
void OreVeinMinerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    for (ReservedArea** area : {&reservedMiningArea, &reservedRailArea}) {
        if (*area != nullptr) {
            buildingManager->releaseReservedArea(*area);
            *area = nullptr;
        }
    }
    minecartBeltLine_toDepot.clear();
    minecartBeltLine_toMiner.clear();
    unlinkCoreOreVein();
    for (const auto& [chunk, blockIdx] : vec_managedLightSources) {
        chunk->removeLightEmitter(blockIdx);
    }
    vec_managedLightSources.clear();
    if (anchoredChunk != nullptr) {
        anchoredChunk->deRegisterOreVeinMiner(id);
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

// Writes pointers as ids, with 0 for none, which initFromSavegame looks up again. Members in
// OreVeinMinerSaved::Fields are copied in one go in both directions; a member outside that list
// needs a line in both methods. The lists are cleared first, so a record filled before does not
// keep old entries.
void OreVeinMinerEntity::fillSavegameRecord(OreVeinMinerEntityData& record) {
    populateBuildableEntityData(record);
    record.miningStepAABB = miningStepAABB.toData();
    OreVeinMinerSaved::Fields::copy(record, *this);
    record.vec_mineableBlockData_regular.clear();
    record.vec_mineableBlockData_coreBlocks.clear();
    for (const MineableBlockData& block : vec_mineableBlockData_regular) {
        record.vec_mineableBlockData_regular.push_back(savedBlock(block));
    }
    for (const MineableBlockData& block : vec_mineableBlockData_coreBlocks) {
        record.vec_mineableBlockData_coreBlocks.push_back(savedBlock(block));
    }
    record.reservedRailAreaId = reservedRailArea != nullptr ? reservedRailArea->id : 0;
    record.reservedMiningAreaId = reservedMiningArea != nullptr ? reservedMiningArea->id : 0;
    record.vec_railMinerInventorySlots.clear();
    for (const RailMinerSlot& slot : railMinerSlots) {
        record.vec_railMinerInventorySlots.push_back({oreVeinMinerIdOf(slot.itemTemplate), slot.count, slot.maxCount,
                                                      slot.ticksSinceLastItemAdded});
    }
    record.itemBuffer_depot.vec_slots.resize(itemBuffer_depot.size());
    for (size_t i = 0; i < itemBuffer_depot.size(); ++i) {
        itemBuffer_depot[i].toSavegame(record.itemBuffer_depot.vec_slots[i]);
    }
    record.minecartBeltLine_toDepot = minecartBeltLine_toDepot.toSavegame();
    record.minecartBeltLine_toMiner = minecartBeltLine_toMiner.toSavegame();
    record.coreMiningOreVeinEntityId = coreOreVein != nullptr ? coreOreVein->id : 0;
    record.vec_managedLightSources.clear();
    for (const auto& [chunk, blockIdx] : vec_managedLightSources) {
        record.vec_managedLightSources.push_back({chunk->id, blockIdx});
    }
}

// Resolves ids into pointers, so the reserved areas, chunks, templates and veins it refers to have
// to be there already; one that is not found is logged. A record of another type leaves the miner
// as it is.
void OreVeinMinerEntity::initFromSavegame(const BuildableEntityData& base) {
    const auto* record = dynamic_cast<const OreVeinMinerEntityData*>(&base);
    if (record == nullptr) {
        return;
    }
    // The far corner follows from the origin and the size; its saved copy is not read.
    const AABBData& s = record->miningStepAABB;
    miningStepAABB.set(s.x0, s.y0, s.z0, s.wx, s.wy, s.wz);
    OreVeinMinerSaved::Fields::copy(*this, *record);
    restoreBlocks(record->vec_mineableBlockData_regular, vec_mineableBlockData_regular);
    restoreBlocks(record->vec_mineableBlockData_coreBlocks, vec_mineableBlockData_coreBlocks);
    reservedRailArea = nullptr;
    reservedMiningArea = nullptr;
    if (record->reservedRailAreaId != 0) {
        reservedRailArea = buildingManager->getReservedAreaById(record->reservedRailAreaId);
        if (reservedRailArea == nullptr) {
            logError("OreVeinMinerEntity::initFromSavegame: missing reservedRailArea");
        }
    }
    if (record->reservedMiningAreaId != 0) {
        reservedMiningArea = buildingManager->getReservedAreaById(record->reservedMiningAreaId);
        if (reservedMiningArea == nullptr) {
            logError("OreVeinMinerEntity::initFromSavegame: missing reservedMiningArea");
        }
    }
    // Slots the record lacks are left in their default state, and surplus entries are ignored.
    for (size_t i = 0; i < railMinerSlots.size(); ++i) {
        RailMinerSlot& slot = railMinerSlots[i];
        slot = {};
        if (i >= record->vec_railMinerInventorySlots.size()) {
            continue;
        }
        const OreVeinMinerEntityData::RailMinerSlotData& saved = record->vec_railMinerInventorySlots[i];
        if (saved.itemTemplateId != 0) {
            slot.itemTemplate = templateManager_getItemTemplate(saved.itemTemplateId);
            if (slot.itemTemplate == nullptr) {
                logError("RailMinerSlot::initializeFromSavegame: missing item template {}", saved.itemTemplateId);
            }
        }
        // An item that no longer exists leaves an empty slot, which addItemToRailMinerSlots can
        // take over.
        slot.count = slot.itemTemplate != nullptr ? saved.count : int16_t{0};
        slot.maxCount = saved.maxCount;
        slot.ticksSinceLastItemAdded = saved.ticksSinceLastItemAdded;
    }
    for (size_t i = 0; i < itemBuffer_depot.size() && i < record->itemBuffer_depot.vec_slots.size(); ++i) {
        itemBuffer_depot[i].initFromSavegame(record->itemBuffer_depot.vec_slots[i]);
    }
    minecartBeltLine_toDepot.initializeFromSavegame(record->minecartBeltLine_toDepot);
    minecartBeltLine_toMiner.initializeFromSavegame(record->minecartBeltLine_toMiner);
    // Only the pointer is restored; connectedMinerCount is not raised here, unlike in
    // linkCoreOreVein.
    coreOreVein = nullptr;
    if (record->coreMiningOreVeinEntityId != 0) {
        OreVeinSystem* veins = oreVeinMinerVeins();
        coreOreVein = veins != nullptr && veins->oreVeinEntitiesById.count(record->coreMiningOreVeinEntityId) != 0
                          ? veins->oreVeinEntitiesById.at(record->coreMiningOreVeinEntityId).get()
                          : nullptr;
        if (coreOreVein == nullptr) {
            logError("OreVeinMinerEntity::initFromSavegame: missing coreMiningOreVeinEntity");
        }
    }
    vec_managedLightSources.clear();
    // The emitters are added to their chunks anew. An entry whose chunk is gone drops out of the
    // list that demolish and the hash walk.
    for (const auto& [chunkId, blockIdx] : record->vec_managedLightSources) {
        chunk_t* chunk = chunkManager != nullptr ? chunkManager->findChunk(chunkId) : nullptr;
        if (chunk == nullptr) {
            logError("OreVeinMinerEntity::initFromSavegame: missing chunk for light source");
            continue;
        }
        chunk->addLightEmitter(blockIdx, RAIL_LIGHT_VALUE);
        vec_managedLightSources.emplace_back(chunk, blockIdx);
    }
    if (anchoredChunk != nullptr) {
        anchoredChunk->registerOreVeinMiner(this);
    }
}

// --- the kind's row ---

// Its walk of step boxes must reach an ore-vein core before anything blocks it.
uint8_t OreVeinMinerEntity::validatePlacement(const PlacementQuery& query) {
    // Starting next to the planned box, up to 65 steps are tried. A core in the tenth step accepts
    // the placement, provided the nine before it can be passed; a blocked step, or 65 steps
    // without a core, refuses it.
    constexpr int32_t MAX_STEPS = 65;
    bool sawFlag1 = false;
    AABB step = nextStepBox(query.mainBox, query.orientation);
    for (int32_t i = 0; i < MAX_STEPS; ++i) {
        bool flag = false;
        const int32_t result = _validateStepAABBForRailPlacement(step, &flag);
        sawFlag1 = sawFlag1 || flag;
        if (result == 1) {
            return 0;
        }
        if (result == 2) {
            break;
        }
        step = nextStepBox(step, query.orientation);
    }
    // A 0x01 block met on the way selects the more specific refusal.
    return sawFlag1 ? PlacementRefusal::NO_RAIL_PLACEMENT_MINEABLE : PlacementRefusal::NO_RAIL_PLACEMENT;
}
