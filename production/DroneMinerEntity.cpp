/*
 * Simulates a building whose drones fly out to ore blocks, mine them and bring the ore back into
 * one output buffer that loaders and players empty. The miner searches a box of cells around
 * itself for a path to ore and turns it into a list of flight instructions. Each docked drone
 * copies that list when it starts, then runs its own cycle of flying out, mining, flying back,
 * unloading and charging. Drones report a vanished or emptied target through
 * queryMiningTargetRefresh, which sends the miner back to searching. The rest saves and restores
 * this state, hashes the drones, describes them for display and checks placement.
 */
#include "production/DroneMinerEntity.h"

#include <algorithm>
#include <map>

#include "buildings/BuildingManager.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/SavedValues.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "progression/StatManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"
#include "world/NavGrid.h"
#include "world/TerrainModification.h"
#include "buildings/PlacementRules.h"

namespace {

// The waits are in ticks, and speeds per second are divided by 60 to get a tick's share, so 600
// ticks are 10 seconds, 300 are 5 and 60 are 1.
constexpr int32_t NO_TARGET_RETRY_TICKS = 600;
constexpr int32_t DRONE_RETRY_TICKS = 60;
constexpr int32_t OUTPUT_FULL_RETRY_TICKS = 300;
// Compared with "greater than", so two starts of one miner lie at least 121 ticks apart.
constexpr int32_t DRONE_START_INTERVAL_TICKS = 120;
// Counted on terrainClockSeconds, not in ticks like the waits above.
constexpr int64_t DELIVERY_WINDOW_SECONDS = 60;

// Carries the enabled flag and the stored ore from a miner to the building that replaces it. The
// values are copied on construction, so applyTo does not read the old miner. Drone loads, charges,
// routes and the mining target are not carried over.
class DroneMinerUpgradeData final : public BuildingUpgradeData {
public:
    explicit DroneMinerUpgradeData(const DroneMinerEntity& old)
        : isEnabled(old.isEnabled == 1), itemTemplate(old.itemBuffer.itemTemplate), itemCount(old.itemBuffer.itemCount) {}

    void applyTo(BuildableEntity& successor) override {
        // The static_cast below is valid only for a drone miner, so a successor of another kind is
        // left untouched.
        if (entityIdTag(successor.id) != EntityIdTag::DRONE_MINER) {
            return;
        }
        auto& miner = static_cast<DroneMinerEntity&>(successor);
        miner.setEnabled(isEnabled);
        if (itemTemplate != nullptr && itemCount > 0) {
            miner.itemBuffer.addItems(itemTemplate, itemCount, true);
        }
        // Comes after addItems, because it derives the loader state from the buffer's current
        // count.
        miner.setOutputLoaderStateBasedOnInventoryCounts();
        if (miner.buildableObjectTemplate->simulationType != 1) {
            logError("missing implementation!");
        }
    }

private:
    bool isEnabled;
    ItemTemplate* itemTemplate;
    uint32_t itemCount;
};

// Gives the id under which an item is saved and hashed; 0 stands for no item, and loading reads it
// back that way.
uint64_t droneItemId(const ItemTemplate* item) {
    return item != nullptr ? item->id : 0;
}

// The block a drone mines: its chunk, index and type; chunk null when it is not ore a drone
// may take.
struct DroneTargetBlock {
    chunk_t* chunk = nullptr;
    uint32_t blockIdx = 0;
    TerrainBlockType* type = nullptr;
    // Set whenever chunk is set, with an amount above 0. It points into the chunk's own map, so
    // callers look the block up again on each use instead of keeping it between ticks.
    AdditionalBlockData* data = nullptr;
};

// Checks height, chunk, terrain byte, ore flag and remaining amount in turn; the first check that
// fails returns a target whose chunk is null. Callers need to test only chunk before using the
// other fields.
DroneTargetBlock droneTargetAt(const Int3& world) {
    DroneTargetBlock target;
    if (world.y < 0 || world.y >= CHUNKSIZE_Y) {
        return target;
    }
    chunk_t* chunk = chunks_getChunkByWorldCoords(world.x, world.z);
    if (chunk == nullptr) {
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        return target;
    }
    // The mask gives the position inside a chunk 32 blocks wide and also works for negative
    // coordinates: 33 becomes 1, and -1 becomes 31.
    const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(world.x & 31), static_cast<uint32_t>(world.y),
                                                 static_cast<uint32_t>(world.z & 31));
    const uint8_t byte = chunks_getTerrainArray(chunk)[blockIdx];
    // Keeps 0 and bytes from 128 up away from the block type table, which is indexed with the byte
    // below.
    if (byte == 0 || byte >= 128) {
        return target;
    }
    TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[byte];
    if (type == nullptr || (type->flags & TerrainBlockFlag::ORE) == 0) {
        return target;
    }
    // The remaining ore is kept per block in the chunk's map. A block without an entry, or with an
    // amount of 0, counts as no target even when its type is ore.
    const auto found = chunk->map_additionalBlockData.find(blockIdx);
    if (found == chunk->map_additionalBlockData.end() || found->second == nullptr || found->second->amount == 0) {
        return target;
    }
    return {chunk, blockIdx, type, found->second};
}

// Cells of an area, 0 for an area without cells or too large to search (template data is
// outside input).
size_t droneNavCellCount(const Int3& size) {
    // The limit is 16777216 cells: an area of 256 by 256 by 256 just fits, while 257 by 256 by 256
    // gives 0. A result of 0 leaves the cell array empty, and findMiningTarget then refuses to
    // search.
    constexpr int64_t MAX_NAV_CELLS = int64_t{1} << 24;
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) {
        return 0;
    }
    const int64_t cells = static_cast<int64_t>(size.x) * size.y * size.z;
    return cells <= MAX_NAV_CELLS ? static_cast<size_t>(cells) : 0;
}

// Cells lie along x first, then z, then y. In an area of size 10, 8, 10 the cell 3, 2, 4 has index
// 3 + 10 * (4 + 10 * 2) = 243. The cell must be inside the area, since nothing is checked here.
int32_t droneNavIndex(const Int3& size, const Int3& cell) {
    return cell.x + size.x * (cell.z + size.z * cell.y);
}

bool droneNavInside(const Int3& size, const Int3& cell) {
    return cell.x >= 0 && cell.y >= 0 && cell.z >= 0 && cell.x < size.x && cell.y < size.y && cell.z < size.z;
}

// Keeps position, orientation and command of each step; the fourth member of DroneInstruction is
// not saved, and restoredInstructions leaves it at its default.
std::vector<DroneInstructionData> savedInstructions(const std::vector<DroneInstruction>& instructions) {
    std::vector<DroneInstructionData> saved;
    saved.reserve(instructions.size());
    for (const DroneInstruction& step : instructions) {
        saved.push_back({step.originPosition, static_cast<uint8_t>(step.originOrientation),
                         static_cast<uint8_t>(step.command)});
    }
    return saved;
}

std::vector<DroneInstruction> restoredInstructions(const std::vector<DroneInstructionData>& saved) {
    std::vector<DroneInstruction> instructions;
    instructions.reserve(saved.size());
    for (const DroneInstructionData& step : saved) {
        instructions.push_back({step.originPosition, static_cast<int8_t>(step.originOrientation),
                                static_cast<int8_t>(step.command), {}});
    }
    return instructions;
}

}  // namespace

// --- the building ---

void DroneMinerEntity::initializeNew(uint64_t) {
    // The search area is the building's box widened by the mining range on both sides of each
    // axis. With a range of 10, a side of 3 cells becomes 23 and the area starts 10 cells before
    // the box. initFromSavegame computes the same area again, so both places have to change
    // together.
    const auto& data = buildableObjectTemplate->typeSpecificData.droneMinerData;
    itemBuffer.setLockState(-1, nullptr, 0, ItemBufferSlotFlag::NO_PLAYER_INSERT, 0);
    const int32_t r = data.miningRange;
    const Int3& size = buildableObjectTemplate->size;
    navAreaWorldPos = {aabb.x - r, aabb.y - r, aabb.z - r};
    navAreaSize = {size.x + 2 * r, size.y + 2 * r, size.z + 2 * r};
    vec_navArray.assign(droneNavCellCount(navAreaSize), 0);
    vec_drones.clear();
    for (int32_t i = 0; i < data.droneCount; ++i) {
        MiningDrone drone;
        // The index equals the drone's place in vec_drones; visual updates name a drone by it.
        drone.droneIdx = i;
        vec_drones.push_back(drone);
    }
}

// Turns a cell given in the building's own coordinates by the building's orientation, then shifts
// it into the search area. With a footprint of 3 by 3 and a range of 10, local 2, 1, 0 becomes 12,
// 11, 10 at orientation 0 and 10, 11, 10 at orientation 1.
Int3 DroneMinerEntity::localToNavCell(const Int3& local) const {
    const int32_t r = buildableObjectTemplate->typeSpecificData.droneMinerData.miningRange;
    const int32_t sx = aabb.wx;
    const int32_t sz = aabb.wz;
    Int3 turned = local;
    switch (orientationY & 3) {
        case 1:
            turned = {local.z, local.y, sx - local.x - 1};
            break;
        case 2:
            turned = {sx - local.x - 1, local.y, sz - local.z - 1};
            break;
        case 3:
            turned = {sz - local.z - 1, local.y, local.x};
            break;
        default:
            break;
    }
    // The area begins one mining range before the box on each axis, so the box's own corner is
    // cell r, r, r.
    return {turned.x + r, turned.y + r, turned.z + r};
}

// Reads the terrain as it is now, so a target found by an earlier search turns invalid once its
// ore is used up.
bool DroneMinerEntity::isValidTarget(const Int3& navCell) const {
    const Int3 world{navAreaWorldPos.x + navCell.x, navAreaWorldPos.y + navCell.y, navAreaWorldPos.z + navCell.z};
    return droneTargetAt(world).chunk != nullptr;
}

// State 0 means a target has to be searched for, state 1 that miningTarget and vec_instructions
// can be handed to drones. The search runs before the drones' ticks, so a docked drone can start
// on a route found in the same tick.
void DroneMinerEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    ++ticksSinceLastDroneStart;
    // Entries are appended with rising expiry times, so only the front can be the next to expire.
    // One entry is taken off per tick; a backlog is worked off over the following ticks.
    if (!list_deliveries.empty() && list_deliveries.front().first < terrainClockSeconds.load()) {
        deliveredItemsLastMinute = std::max<int32_t>(
            0, deliveredItemsLastMinute - static_cast<int32_t>(list_deliveries.front().second));
        list_deliveries.pop_front();
    }
    // Disabling the miner stops only the search here. The drones tick regardless, so those in the
    // air finish their trip and unload, and a docked drone checks the same two conditions before
    // it charges or starts.
    if (isEnabled == 1 && isMissingFoundation == 0) {
        if (ticksToIdle > 0) {
            --ticksToIdle;
        } else if (state == 0) {
            // All drone miners share this budget of searches. A miner that finds it used up stays
            // in state 0 without a wait and tries again on its next tick.
            if (buildingManager->droneMiner_pathfindingCallsPerFrame <
                buildingManager->maxDroneMinerPathfindingCallsPerTick) {
                ++buildingManager->droneMiner_pathfindingCallsPerFrame;
                if (findMiningTarget()) {
                    state = 1;
                    messageState &= ~static_cast<uint32_t>(messageBit_pathSearchFailed);
                } else {
                    // A failed search is costly to repeat and unlikely to succeed at once, so the
                    // next one waits 600 ticks.
                    ticksToIdle = NO_TARGET_RETRY_TICKS;
                    messageState |= static_cast<uint32_t>(messageBit_pathSearchFailed);
                }
            }
        } else if (state == 1 && queryMiningTargetRefresh) {
            // Only drops back to state 0; the search itself follows on a later tick under the
            // shared budget. Until it succeeds, no docked drone can start.
            queryMiningTargetRefresh = false;
            state = 0;
        }
    }
    // Drones tick in list order, so when several are charged the first one starts and resets the
    // start interval, and the others have to wait for it to pass again.
    for (MiningDrone& drone : vec_drones) {
        drone.tickUpdate(*this);
    }
    // Worked out anew each tick, so the message disappears by itself as soon as there is room.
    messageState &= ~static_cast<uint32_t>(messageBit_itemBufferFull);
    if (itemBuffer.itemTemplate != nullptr && itemBuffer.itemCount > 0 &&
        (!itemBuffer.accepts(itemBuffer.itemTemplate) ||
         itemBuffer.itemCount >= itemBuffer.capacityFor(itemBuffer.itemTemplate))) {
        messageState |= static_cast<uint32_t>(messageBit_itemBufferFull);
    }
}

// Returns true only with miningTarget and vec_instructions both renewed. The early failures leave
// the previous target and route as they were, and the caller keeps state at 0 so that drones do
// not take them.
bool DroneMinerEntity::findMiningTarget() {
    const auto& data = buildableObjectTemplate->typeSpecificData.droneMinerData;
    // fillNavigationArea writes by indexes computed from navAreaSize, so the array must have
    // exactly that many cells. An area that is too large, or an array cleared by demolish, ends
    // the search here.
    if (vec_navArray.empty() || vec_navArray.size() != droneNavCellCount(navAreaSize)) {
        return false;
    }
    fillNavigationArea();
    // The search starts at droneMinerOffset2; the dock itself, droneMinerOffset1, is added behind
    // the path below.
    const Int3 start = localToNavCell(data.droneMinerOffset2);
    if (!droneNavInside(navAreaSize, start)) {
        logError("DroneMinerEntity::findMiningTarget: path start outside the navigation area");
        return false;
    }
    int32_t n = 0;
    if (!navGrid_dijkstra(vec_navArray.data(), navAreaSize, start, &n)) {
        return false;
    }
    // A search ending at its start cell has no way to the target; the instructions need
    // the target and the start as two cells before the dock.
    if (n < 2) {
        return false;
    }
    // One cell more than the path, for the dock. Index 0 is the target, n - 1 the search's start
    // and n the dock.
    std::vector<Int3> cells(static_cast<size_t>(n) + 1);
    if (navGrid->list_results.empty()) {
        logError("GameRoot.dijkstra_populateLastPath: return-value invalid: {}", 1);
    } else {
        // The parent links lead from the target back to the start, which is why the cells are
        // stored in the order of the flight home.
        const NavNode* node = navGrid->list_results.back();
        int32_t copied = 0;
        for (; node != nullptr && copied < n; node = node->parent, ++copied) {
            cells[static_cast<size_t>(copied)] = {node->x, node->y, node->z};
        }
        if (node != nullptr) {
            logError("GameRoot.dijkstra_populateLastPath: return-value invalid: {}", 2);
        }
    }
    miningTarget = cells[0];
    cells[static_cast<size_t>(n)] = localToNavCell(data.droneMinerOffset1);
    buildInstructions(cells);
    return true;
}

// Rebuilds the whole cell array from the current buildings and terrain. The order matters:
// buildings are blocked first, then the miner's allowed cells are opened again, and the terrain is
// filled in last.
void DroneMinerEntity::fillNavigationArea() {
    std::fill(vec_navArray.begin(), vec_navArray.end(), uint8_t{0});
    AABB area;
    area.set(navAreaWorldPos.x, navAreaWorldPos.y, navAreaWorldPos.z, navAreaSize.x, navAreaSize.y, navAreaSize.z);
    QueryResultMap buildings;
    buildingManager->quadTree_buildings.query(area, &buildings);
    for (const auto& [buildingId, building] : buildings) {
        const AABB& b = building->aabb;
        // Cuts the building's box to the search area, so the index stays inside the array. With an
        // area of x 100 to 123 and a building of x 120 to 126, upper ends excluded, only 120, 121
        // and 122 are blocked.
        for (int32_t y = std::max(b.y, area.y); y < std::min(b.y2, area.y2); ++y) {
            for (int32_t z = std::max(b.z, area.z); z < std::min(b.z2, area.z2); ++z) {
                for (int32_t x = std::max(b.x, area.x); x < std::min(b.x2, area.x2); ++x) {
                    const Int3 cell{x - area.x, y - area.y, z - area.z};
                    vec_navArray[static_cast<size_t>(droneNavIndex(navAreaSize, cell))] = NAV_CELL_BLOCKED;
                }
            }
        }
    }
    // These cells may lie inside a building's box that was just blocked, so they have to be opened
    // afterwards; done earlier, the blocking would overwrite them.
    for (const Int3& local : buildableObjectTemplate->typeSpecificData.droneMinerData.vec_allowedBlocks) {
        const Int3 world = transformLocalToWorldPos(local);
        const Int3 cell{world.x - area.x, world.y - area.y, world.z - area.z};
        // The allowed cells come from the template and could reach past the area; those outside
        // are skipped rather than indexed.
        if (droneNavInside(navAreaSize, cell)) {
            vec_navArray[static_cast<size_t>(droneNavIndex(navAreaSize, cell))] = 0;
        }
    }
    navGrid_fillFromTerrain(vec_navArray.data(), navAreaSize, navAreaWorldPos);
}

// Appends the turns that bring facing f, a value from 0 to 3, to the target and updates f. Command
// 6 lowers the facing by one and 7 raises it, both modulo 4. From 0 to 3 takes one command 6, from
// 3 to 0 one command 7, and from 0 to 2 two commands 7. Each step records the facing before its
// turn.
void DroneMinerEntity::turnTo(int8_t target, const Int3& c, int8_t& f) {
    if (f == target) {
        return;
    }
    const auto left = static_cast<int8_t>((f + 3) % 4);
    if (target == left) {
        vec_instructions.push_back({c, f, 6, {}});
        f = left;
        return;
    }
    const int turns = target == (f + 1) % 4 ? 1 : 2;
    for (int i = 0; i < turns; ++i) {
        vec_instructions.push_back({c, f, 7, {}});
        f = static_cast<int8_t>((f + 1) % 4);
    }
}

// Appends the instructions for one step to a neighbouring cell and moves c along with it. The
// cells must differ by one on a single axis; if they differ in both x and z at the same height,
// nothing is added. Up is command 2 and down 3, steps along x are 0 and 1, steps along z 4 and 5.
// Facing 0 looks along rising x, 2 along falling x, 3 along rising z and 1 along falling z.
void DroneMinerEntity::moveTo(const Int3& next, Int3& c, int8_t& f) {
    // A vertical step needs no turn, so the drone keeps its facing.
    if (c.y != next.y) {
        const bool up = c.y < next.y;
        vec_instructions.push_back({c, f, static_cast<int8_t>(up ? 2 : 3), {}});
        c.y += up ? 1 : -1;
    } else if (c.z == next.z) {
        const bool forward = c.x < next.x;
        turnTo(forward ? 0 : 2, c, f);
        vec_instructions.push_back({c, f, static_cast<int8_t>(forward ? 0 : 1), {}});
        c.x += forward ? 1 : -1;
    } else if (c.x == next.x) {
        const bool forward = c.z < next.z;
        turnTo(forward ? 3 : 1, c, f);
        vec_instructions.push_back({c, f, static_cast<int8_t>(forward ? 4 : 5), {}});
        c.z += forward ? 1 : -1;
    }
}

// Writes the route out and the route home into one list, split at
// instructionsUntilMiningDestIsReached. With the cells target, A, start and dock, the drone rises
// from the dock, moves to A and turns to the target; then it returns to start and sinks to the
// dock. It needs at least three cells, which findMiningTarget ensures by refusing paths shorter
// than two.
void DroneMinerEntity::buildInstructions(const std::vector<Int3>& cells) {
    vec_instructions.clear();
    const auto n = static_cast<int32_t>(cells.size()) - 1;
    auto f = static_cast<int8_t>(orientationY & 3);
    Int3 c = cells[static_cast<size_t>(n)];
    // Rising from the dock is written directly, and the loop below begins at n - 2. This relies on
    // cell n - 1, the search's start, lying one above the dock.
    vec_instructions.push_back({c, f, 2, {}});
    c.y += 1;
    // Ends at cell 1, next to the target: the drone mines from there and does not enter the ore
    // block.
    for (int32_t k = n - 2; k >= 1; --k) {
        moveTo(cells[static_cast<size_t>(k)], c, f);
    }
    const Int3& target = cells[0];
    // Only a target at the same height needs a turn; one above or below is reached with any
    // facing.
    if (c.y == target.y) {
        if (c.z == target.z) {
            turnTo(c.x < target.x ? 0 : 2, c, f);
        } else if (c.x == target.x) {
            turnTo(c.z < target.z ? 3 : 1, c, f);
        }
    }
    // Taken before the way home is appended. It is both the number of outbound steps and the index
    // of the first return step.
    instructionsUntilMiningDestIsReached = static_cast<int32_t>(vec_instructions.size());
    // The way home uses the same cells in reverse, with c and f going on from where the outbound
    // part left them, so the first return step may be a turn.
    for (int32_t k = 2; k <= n; ++k) {
        moveTo(cells[static_cast<size_t>(k)], c, f);
    }
}

// Sends the drone's index only while the miner's chunk is visible, so changes of flight state in
// hidden chunks cause no events.
void DroneMinerEntity::sendDroneVisualUpdate(int32_t droneIdx) const {
    if (anchoredChunk != nullptr && anchoredChunk->isVisible != 0) {
        PollingManager::pushGameObjectUpdateEvent(3, id, static_cast<uint64_t>(droneIdx), 0, 0);
    }
}

// Adds to the running total at once and notes when the same amount has to be taken off again.
// tickUpdate subtracts it once the clock has passed that time, so 5 items stored at second 100
// count until the clock shows more than 160.
void DroneMinerEntity::recordDelivery(uint32_t count) {
    deliveredItemsLastMinute += static_cast<int32_t>(count);
    list_deliveries.emplace_back(terrainClockSeconds.load() + DELIVERY_WINDOW_SECONDS, count);
}

// Folds in the drones only; the miner's own state, target and route are not part of this value.
uint64_t DroneMinerEntity::calculateHash_entitySpecific() {
    uint64_t h = 0;
    for (const MiningDrone& drone : vec_drones) {
        h = hashFold(h, drone.calculateHash());
    }
    return h;
}

void DroneMinerEntity::onSurroundingsChanged() {
    // In state 0 a search is already due, so a request is needed only while a route is in use.
    // Drones in flight keep their own copy of the old route.
    if (state == 1) {
        queryMiningTargetRefresh = true;
    }
}

void DroneMinerEntity::populatePollingData(DroneMinerPollingData* record) {
    populateBuildingPollingHeader(*this, &energyGridManager, record->header);
    record->deliveredItemsLastMinute = deliveredItemsLastMinute;
    record->messageState = messageState;
    record->outputSlot = itemBuffer.toPollingData();
    record->navAreaWorldPos = navAreaWorldPos;
    // The record has a fixed number of drone places. Drones past it are not reported, and places
    // past the last drone are not written here.
    for (size_t i = 0; i < std::min(POLLED_DRONES, vec_drones.size()); ++i) {
        const MiningDrone& drone = vec_drones[i];
        DroneMinerPollingData::Drone& out = record->drones[i];
        out.storedCharge_kJ_fpm = drone.storedCharge_kJ_fpm;
        out.carriedRunningIdx =
            drone.carryingItem != nullptr ? static_cast<int16_t>(drone.carryingItem->runningIdx) : int16_t{-1};
        out.carriedCount = static_cast<uint16_t>(drone.carryingItem_count);
        out.operationState = static_cast<uint8_t>(drone.operationState);
        out.currentlyNoPathAvailable = drone.currentlyNoPathAvailable ? 1 : 0;
    }
}

void DroneMinerEntity::populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) {
    if (capacity > 0) {
        records[0] = itemBuffer.toPollingData();
    }
}

bool DroneMinerEntity::eventHandler_quickInsert(Character* character) {
    return character != nullptr && itemBuffer.takeItemsFromInventory(*character);
}

bool DroneMinerEntity::eventHandler_quickTake(Character* character, bool* inventoryFull) {
    if (character == nullptr) {
        return false;
    }
    uint8_t full = 0;
    const bool moved = itemBuffer.moveItemsToInventory(*character, &full);
    // The flag is only ever set, not cleared, so the caller has to start it at false.
    if (inventoryFull != nullptr && full != 0) {
        *inventoryFull = true;
    }
    setOutputLoaderStateBasedOnInventoryCounts();
    return moved;
}

// Adds to the building's own items what would otherwise be lost with it: the loads of all drones,
// in flight or docked, and the stored ore.
bool DroneMinerEntity::populateDemolitionItems(ItemSet& items) {
    const bool buildingListed = BuildableEntity::populateDemolitionItems(items);
    ItemSet held;
    for (const MiningDrone& drone : vec_drones) {
        if (drone.carryingItem != nullptr && drone.carryingItem_count > 0) {
            ItemSets::addItem(held, drone.carryingItem, static_cast<int32_t>(drone.carryingItem_count));
        }
    }
    if (itemBuffer.itemTemplate != nullptr && itemBuffer.itemCount > 0) {
        ItemSets::addItem(held, itemBuffer.itemTemplate, itemBuffer.itemCount);
    }
    // addItemSet stands first, so the held items are added even when listing the building itself
    // failed; the result is true only if both succeeded.
    return ItemSets::addItemSet(items, held) && buildingListed;
}

// Loaders are disconnected before the base class takes the building down. The cell array is
// released as well; with it empty, findMiningTarget refuses to search.
void DroneMinerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    loaderInterface.disconnectAllLoaders();
    vec_navArray.clear();
    vec_navArray.shrink_to_fit();
    BuildableEntity::demolish(character, inventory, followUp);
}

// Writes the state that initFromSavegame reads back. The recent deliveries are left out, so the
// count for the last minute starts again at 0 after loading.
void DroneMinerEntity::fillSavegameRecord(DroneMinerEntityData& record) {
    populateBuildableEntityData(record);
    record.itemBufferData.vec_slots.resize(1);
    itemBuffer.toSavegame(record.itemBufferData.vec_slots[0]);
    record.state = state;
    record.messageState = static_cast<int32_t>(messageState);
    record.vec_miningDrones.clear();
    for (const MiningDrone& drone : vec_drones) {
        record.vec_miningDrones.push_back(drone.toSavegame());
    }
    record.queryMiningTargetRefresh = queryMiningTargetRefresh;
    record.miningTarget = miningTarget;
    record.ticksToIdle = ticksToIdle;
    // Counted up from 0 and taken back no higher than half the range: never negative.
    record.ticksSinceLastDroneStart = static_cast<uint32_t>(std::max(ticksSinceLastDroneStart, 0));
    record.navAreaSize = navAreaSize;
    record.navAreaWorldPos = navAreaWorldPos;
    record.vec_navArray = vec_navArray;
    // The length is stored beside the array, and loading accepts the array only if both agree with
    // the area.
    record.navArraySize = static_cast<uint32_t>(vec_navArray.size());
    record.vec_instructions = savedInstructions(vec_instructions);
    record.instructionsUntilMiningDestIsReached = static_cast<uint32_t>(instructionsUntilMiningDestIsReached);
    record.vec_lfb = {{loaderInterface.inputLoaderState == 1, loaderInterface.outputLoaderState == 1}};
}

// Restores a miner from its record while treating the numbers as outside input: counters must lie
// in the range the simulation can reach, targets must lie in the search area, and what does not
// fit is logged and replaced by a default. A record of another type changes nothing.
void DroneMinerEntity::initFromSavegame(const BuildableEntityData& base) {
    const auto* record = dynamic_cast<const DroneMinerEntityData*>(&base);
    if (record == nullptr) {
        return;
    }
    if (!record->itemBufferData.vec_slots.empty()) {
        itemBuffer.initFromSavegame(record->itemBufferData.vec_slots[0]);
    }
    state = record->state;
    messageState = static_cast<uint32_t>(record->messageState);
    // The search area follows from the box and the template, as a new miner's does; a
    // saved one that differs would send the drones and the searches elsewhere.
    const auto& data = buildableObjectTemplate->typeSpecificData.droneMinerData;
    const int32_t range = data.miningRange;
    const Int3& size = buildableObjectTemplate->size;
    const Int3 areaWorldPos{aabb.x - range, aabb.y - range, aabb.z - range};
    const Int3 areaSize{size.x + 2 * range, size.y + 2 * range, size.z + 2 * range};
    if (record->navAreaSize != areaSize || record->navAreaWorldPos != areaWorldPos) {
        logError("DroneMinerEntity::initFromSavegame: search area of {} does not fit its box", id);
    }
    navAreaSize = areaSize;
    navAreaWorldPos = areaWorldPos;
    const auto inArea = [&areaSize](const Int3& cell) {
        return cell.x >= 0 && cell.x < areaSize.x && cell.y >= 0 && cell.y < areaSize.y && cell.z >= 0 &&
               cell.z < areaSize.z;
    };
    // The template holds unsigned 64-bit values; the cap keeps them from turning negative when
    // they become signed limits.
    const fpm tripCharge = static_cast<fpm>(std::min<uint64_t>(data.tripEnergy_kj_fpm, INT64_MAX));
    const fpm progressPerTick = static_cast<fpm>(std::min<uint64_t>(data.miningSpeedPerSecond_fpm, INT64_MAX)) / 60;
    // The longest wait is 600 ticks. A wait constant added for drones or miner has to be included
    // here, or saved waits above the limit would be refused.
    constexpr int32_t LONGEST_WAIT = std::max({NO_TARGET_RETRY_TICKS, DRONE_RETRY_TICKS, OUTPUT_FULL_RETRY_TICKS});
    vec_drones.clear();
    for (const MiningDroneData& saved : record->vec_miningDrones) {
        // What the drone's tick counts up or down, adds or multiplies stays within what a
        // drone can hold; a value outside is refused and the drone's default kept.
        MiningDrone drone;
        // The host is told of a drone by its place among the miner's drones.
        drone.droneIdx = static_cast<int32_t>(vec_drones.size());
        if (saved.droneIdx != vec_drones.size()) {
            logError("DroneMinerEntity::initFromSavegame: drone {} of {} saved as drone {}", vec_drones.size(), id,
                     saved.droneIdx);
        }
        takeSavedValue(drone.ticksToIdle, saved.ticksToIdle, 0, LONGEST_WAIT, "mining drone ticksToIdle", id);
        takeSavedValue(drone.operationState, saved.operationState, int32_t{MiningDrone::DOCKED},
                       int32_t{MiningDrone::FLYING_BACK}, "mining drone operationState", id);
        takeSavedValue<fpm>(drone.storedCharge_kJ_fpm, saved.storedCharge_kJ_fpm, 0, tripCharge,
                            "mining drone storedCharge_kJ_fpm", id);
        drone.vec_instructions = restoredInstructions(saved.vec_instructions);
        // The cap keeps the product with the ticks per step, used below as a limit, within 32 bits
        // as long as a step takes no more than 32 ticks.
        const auto instructions = static_cast<int32_t>(std::min<size_t>(drone.vec_instructions.size(), INT32_MAX / 32));
        takeSavedValue(drone.instructionsUntilMiningDestIsReached,
                       static_cast<int32_t>(std::min<uint32_t>(saved.instructionsUntilMiningDestIsReached, INT32_MAX)),
                       0, instructions, "mining drone instructionsUntilMiningDestIsReached", id);
        drone.currentlyNoPathAvailable = saved.currentlyNoPathAvailable;
        takeSavedValue(drone.ticksLeftForMovement,
                       static_cast<int32_t>(std::min<uint32_t>(saved.ticksLeftForMovement, INT32_MAX)), 0,
                       instructions * MiningDrone::TICKS_PER_RETURN_INSTRUCTION, "mining drone ticksLeftForMovement",
                       id);
        if (inArea(saved.miningTarget)) {
            drone.miningTarget = saved.miningTarget;
        } else {
            logError("DroneMinerEntity::initFromSavegame: mining target of a drone of {} lies outside its area", id);
        }
        takeSavedValue<fpm>(drone.progressPerTick, saved.progressPerTick, 0, progressPerTick,
                            "mining drone progressPerTick", id);
        // Progress is added only while it is below one full unit, so it cannot go past one unit
        // plus one tick's share.
        takeSavedValue<fpm>(drone.miningProgress, saved.miningProgress, 0, QZ_FPM_BASE + progressPerTick,
                            "mining drone miningProgress", id);
        takeSavedValue<fpm>(drone.miningEfficiencyCounter, saved.miningEfficiencyCounter, 0,
                            QZ_FPM_BASE * (int64_t{std::max(data.orePerTrip, 0)} + 1),
                            "mining drone miningEfficiencyCounter", id);
        if (saved.carryingItem_templateId != 0) {
            drone.carryingItem = templateManager_getItemTemplate(saved.carryingItem_templateId);
        }
        // A count without an item would have nothing to unload, so it is dropped when no item was
        // restored.
        drone.carryingItem_count = drone.carryingItem != nullptr ? saved.carryingItem_count : 0;
        vec_drones.push_back(drone);
    }
    queryMiningTargetRefresh = record->queryMiningTargetRefresh;
    if (inArea(record->miningTarget)) {
        miningTarget = record->miningTarget;
    } else {
        logError("DroneMinerEntity::initFromSavegame: mining target of {} lies outside its area", id);
        // The saved route leads to a target that is not accepted, so a new search is requested; in
        // state 1 the next active tick drops back to state 0.
        queryMiningTargetRefresh = true;
    }
    takeSavedValue(ticksToIdle, record->ticksToIdle, 0, LONGEST_WAIT, "drone miner ticksToIdle", id);
    // Counted up each tick: far below the end of its range.
    takeSavedValue(ticksSinceLastDroneStart,
                   static_cast<int32_t>(std::min<uint32_t>(record->ticksSinceLastDroneStart, INT32_MAX)), 0,
                   INT32_MAX / 2, "drone miner ticksSinceLastDroneStart", id);
    // Uses the area computed from the template above, not the saved one, so an array from a
    // differing area is caught here by its length.
    const size_t cells = droneNavCellCount(navAreaSize);
    if (record->navArraySize == cells && record->vec_navArray.size() == cells) {
        vec_navArray = record->vec_navArray;
    } else {
        // A cell array that does not fit the area is not read: the next search fills it.
        logError("DroneMinerEntity::initFromSavegame: navigation array of {} bytes does not fit its area",
                 record->vec_navArray.size());
        vec_navArray.assign(cells, 0);
        // Without a usable array the miner begins with a new search, whatever state was saved.
        state = 0;
    }
    vec_instructions = restoredInstructions(record->vec_instructions);
    takeSavedValue(instructionsUntilMiningDestIsReached,
                   static_cast<int32_t>(std::min<uint32_t>(record->instructionsUntilMiningDestIsReached, INT32_MAX)), 0,
                   static_cast<int32_t>(std::min<size_t>(vec_instructions.size(), INT32_MAX / 32)),
                   "drone miner instructionsUntilMiningDestIsReached", id);
    if (record->vec_lfb.empty()) {
        logError("DroneMinerEntity::initFromSavegame: no loader states");
        loaderInterface.inputLoaderState = 0;
        loaderInterface.outputLoaderState = 0;
    } else {
        loaderInterface.inputLoaderState = record->vec_lfb[0].state_input ? 1 : 0;
        loaderInterface.outputLoaderState = record->vec_lfb[0].state_output ? 1 : 0;
    }
    deliveredItemsLastMinute = 0;
    list_deliveries.clear();
}

// --- loaders ---

bool DroneMinerEntity::loader_canRemoveItem(ItemTemplate* itemTemplate) {
    return itemBuffer.itemCount > 0 && isSameItem(itemBuffer.itemTemplate, itemTemplate);
}

ItemTemplate* DroneMinerEntity::loader_getRemovableItem() {
    return itemBuffer.itemCount > 0 ? itemBuffer.itemTemplate : nullptr;
}

// Takes one item per call. The check is repeated here, so a call with the wrong item or an empty
// buffer removes nothing.
void DroneMinerEntity::loader_removeItem(ItemTemplate* itemTemplate) {
    if (loader_canRemoveItem(itemTemplate)) {
        itemBuffer.removeItems(1);
    }
    setOutputLoaderStateBasedOnInventoryCounts();
}

// Reads the buffer's count, so it has to be called after items were added or removed; otherwise
// loaders keep seeing the earlier state.
void DroneMinerEntity::setOutputLoaderStateBasedOnInventoryCounts() {
    loaderInterface.setOutputLoaderState(itemBuffer.itemCount != 0);
}

std::unique_ptr<BuildingUpgradeData> DroneMinerEntity::captureUpgradeData() {
    return std::make_unique<DroneMinerUpgradeData>(*this);
}

// --- the drones ---

void MiningDrone::startReturn(DroneMinerEntity& miner) {
    operationState = FLYING_BACK;
    ticksLeftForMovement = (static_cast<int32_t>(vec_instructions.size()) - instructionsUntilMiningDestIsReached) *
                           TICKS_PER_RETURN_INSTRUCTION;
    miner.sendDroneVisualUpdate(droneIdx);
}

// Advances the drone by one tick and handles one phase per call: waiting, unloading, charging or
// starting, flying, or mining. It reads and changes the miner, whose route, start interval, energy
// grid and buffer are shared by all its drones.
void MiningDrone::tickUpdate(DroneMinerEntity& miner) {
    const auto& data = miner.buildableObjectTemplate->typeSpecificData.droneMinerData;
    // A wait stops the whole cycle. It is set only while the drone is docked, so a drone in flight
    // or mining is not held up.
    if (ticksToIdle >= 1) {
        --ticksToIdle;
        return;
    }
    if (operationState == DOCKED) {
        // Unloading comes before the check for a disabled miner, so ore already brought home still
        // reaches the buffer.
        if (carryingItem != nullptr && carryingItem_count > 0) {
            const uint32_t room = miner.outputRoomFor(carryingItem);
            // Stores as much as fits. With 10 carried and room for 4, 4 are moved and counted as
            // delivered, and the other 6 stay on the drone, which tries again after 300 ticks and
            // does not charge until it is empty.
            const uint32_t moved = std::min(carryingItem_count, room);
            if (moved > 0) {
                miner.itemBuffer.addItems(carryingItem, moved, false);
                carryingItem_count -= moved;
                miner.recordDelivery(moved);
                if (statManager != nullptr) {
                    statManager->increaseStatCounter(statManager->statKey_droneMinerAny, moved);
                }
                miner.setOutputLoaderStateBasedOnInventoryCounts();
            }
            if (carryingItem_count > 0) {
                ticksToIdle += OUTPUT_FULL_RETRY_TICKS;
            } else {
                carryingItem = nullptr;
            }
            return;
        }
        if (miner.isEnabled != 1 || miner.isMissingFoundation != 0) {
            return;
        }
        const fpm charge = static_cast<fpm>(data.tripEnergy_kj_fpm);
        if (storedCharge_kJ_fpm < charge) {
            // Asks for no more than is missing, so the last charging tick does not go past the
            // charge for a trip.
            const fpm e = std::min(miner.buildableObjectTemplate->energyDemand_kjPerTick_fpm, charge - storedCharge_kJ_fpm);
            miner.energyGridManager.consumeEnergy(e);
            const fpm satisfaction = miner.energyGridManager.getPowerSatisfactionFPM();
            const fpm gained = fpm_mulRounded(e, satisfaction);
            // With weak power the gain can round to 0, and the drone would never be charged. As
            // long as there is any power it gains at least the smallest unit per tick.
            storedCharge_kJ_fpm += gained == 0 && satisfaction >= 1 ? 1 : gained;
        } else if (miner.ticksSinceLastDroneStart > DRONE_START_INTERVAL_TICKS) {
            if (miner.state == 1) {
                // The drone flies on its own copy, so a new search of the miner does not change a
                // trip under way.
                vec_instructions = miner.vec_instructions;
                instructionsUntilMiningDestIsReached = miner.instructionsUntilMiningDestIsReached;
                miningTarget = miner.miningTarget;
                // Other drones may have emptied the block since the search. Then the drone stays
                // docked with its charge, asks for a new search and looks again after 60 ticks.
                if (miner.isValidTarget(miningTarget)) {
                    currentlyNoPathAvailable = false;
                    operationState = FLYING_OUT;
                    // Fixed for the whole trip; mining adds this share each tick.
                    progressPerTick = static_cast<fpm>(data.miningSpeedPerSecond_fpm) / 60;
                    ticksLeftForMovement = instructionsUntilMiningDestIsReached * TICKS_PER_OUTBOUND_INSTRUCTION;
                    miner.ticksSinceLastDroneStart = 0;
                    miner.sendDroneVisualUpdate(droneIdx);
                } else {
                    miner.queryMiningTargetRefresh = true;
                    ticksToIdle += DRONE_RETRY_TICKS;
                }
            } else {
                // Stays set until a later start succeeds, so the display can tell a drone without
                // a route from one that is charging.
                currentlyNoPathAvailable = true;
                ticksToIdle += DRONE_RETRY_TICKS;
            }
        }
        return;
    }
    if (operationState == FLYING_OUT || operationState == FLYING_BACK) {
        if (--ticksLeftForMovement <= 0) {
            ticksLeftForMovement = 0;
            if (operationState == FLYING_OUT) {
                operationState = MINING;
            } else {
                operationState = DOCKED;
                // The charge is spent on landing, so each trip needs a full charge first.
                storedCharge_kJ_fpm = 0;
            }
        }
        return;
    }
    // Any other state value leaves the drone unchanged instead of being treated as mining.
    if (operationState != MINING) {
        return;
    }
    const Int3 world{miner.navAreaWorldPos.x + miningTarget.x, miner.navAreaWorldPos.y + miningTarget.y,
                     miner.navAreaWorldPos.z + miningTarget.z};
    // A template value of 0 or less gives capacity 0; the drone then turns back after its first
    // unit, because 1 is already at or above 0.
    const auto capacity = static_cast<uint32_t>(std::max(data.orePerTrip, 0));
    const int64_t level = buildingManager->getEndlessResearchLevel_miningYield();
    // From research level 1 on, a second counter grows beside the normal progress and yields extra
    // ore. These units are not taken from the block's amount.
    if (level >= 1) {
        miningEfficiencyCounter += fpm_mul(progressPerTick, level * 1000);
    }
    if (miningEfficiencyCounter > QZ_FPM_BASE - 1) {
        // Looked up again because another drone may have used up the block since the last tick.
        // The same lookup is repeated below before a regular unit is taken.
        const DroneTargetBlock target = droneTargetAt(world);
        if (target.chunk == nullptr) {
            miner.queryMiningTargetRefresh = true;
            startReturn(miner);
            return;
        }
        do {
            carryingItem = target.type->oreItem;
            ++carryingItem_count;
            miningEfficiencyCounter -= QZ_FPM_BASE;
            // A full drone leaves at once, and what remains in the counter is kept for its next
            // trip.
            if (carryingItem_count >= capacity) {
                startReturn(miner);
                return;
            }
        } while (miningEfficiencyCounter >= QZ_FPM_BASE);
    }
    // Adds only while the unit is unfinished, which keeps progress within the limit that
    // initFromSavegame checks.
    if (miningProgress < QZ_FPM_BASE) {
        miningProgress += progressPerTick;
        if (miningProgress < QZ_FPM_BASE) {
            return;
        }
    }
    const DroneTargetBlock target = droneTargetAt(world);
    if (target.chunk == nullptr) {
        miner.queryMiningTargetRefresh = true;
        startReturn(miner);
        return;
    }
    carryingItem = target.type->oreItem;
    ++carryingItem_count;
    // droneTargetAt returns a block only with an amount above 0, so this cannot go below 0.
    target.data->amount -= 1;
    if (target.data->amount > 0) {
        // Subtracts one unit instead of resetting to 0, so the part beyond it counts towards the
        // next unit.
        miningProgress -= QZ_FPM_BASE;
        if (carryingItem_count >= capacity) {
            startReturn(miner);
        }
        return;
    }
    // The block has given its last unit. The drone turns back even if it has room left, since its
    // route leads only to this block, and the miner is asked for a new target.
    postProcessOreMining(target.chunk, target.blockIdx, world, *target.type);
    miner.queryMiningTargetRefresh = true;
    startReturn(miner);
}

// Translates the remaining flight time into the instruction being flown, the ticks left in it and
// whether it is the last of its leg. Returns the operation state, or 0xFFFFFFFF when the index
// falls outside the instruction list.
uint32_t MiningDrone::getVisualState(const DroneMinerEntity& miner, DroneInstruction& instruction, int32_t& ticks,
                                     bool& last) const {
    ticks = 0;
    last = false;
    const auto count = static_cast<int32_t>(vec_instructions.size());
    const auto at = [&](int32_t index) -> bool {
        if (index < 0 || index >= count) {
            logError("MiningDrone::getVisualState: instruction {} of {}", index, count);
            return false;
        }
        instruction = vec_instructions[static_cast<size_t>(index)];
        return true;
    };
    if (operationState == FLYING_OUT) {
        // If a step took 10 ticks and 3 steps led out, 25 ticks left would mean step (30 - 25) /
        // 10 = 0 with 5 ticks to go. At 20 left the remainder is 0, which stands for a step just
        // begun, so the full 10 are reported, and the index is 1.
        ticks = ticksLeftForMovement % TICKS_PER_OUTBOUND_INSTRUCTION;
        ticks = ticks == 0 ? TICKS_PER_OUTBOUND_INSTRUCTION : ticks;
        const int32_t index =
            (TICKS_PER_OUTBOUND_INSTRUCTION * instructionsUntilMiningDestIsReached - ticksLeftForMovement) /
            TICKS_PER_OUTBOUND_INSTRUCTION;
        if (!at(index)) {
            return 0xFFFFFFFFu;
        }
        last = index + 1 == instructionsUntilMiningDestIsReached;
    } else if (operationState == FLYING_BACK) {
        ticks = ticksLeftForMovement % TICKS_PER_RETURN_INSTRUCTION;
        ticks = ticks == 0 ? TICKS_PER_RETURN_INSTRUCTION : ticks;
        // Counts the finished return steps in the same way, then adds the outbound ones, because
        // the way home starts at that index of the shared list.
        const int32_t index = ((count - instructionsUntilMiningDestIsReached) * TICKS_PER_RETURN_INSTRUCTION -
                               ticksLeftForMovement) /
                                  TICKS_PER_RETURN_INSTRUCTION +
                              instructionsUntilMiningDestIsReached;
        if (!at(index)) {
            return 0xFFFFFFFFu;
        }
        last = ticksLeftForMovement <= TICKS_PER_RETURN_INSTRUCTION;
    } else if (operationState == MINING) {
        // The first return step begins where the outbound flight ended, so its origin and facing
        // are those of the mining drone.
        if (!at(instructionsUntilMiningDestIsReached)) {
            return 0xFFFFFFFFu;
        }
        const int32_t y = instruction.originPosition.y;
        // The command is reused here for the direction of the ore: 1 above the drone, 2 below it,
        // 0 at the same height. These are not the flight commands.
        instruction.command = static_cast<int8_t>(miningTarget.y > y ? 1 : miningTarget.y < y ? 2 : 0);
    } else {
        instruction.originPosition =
            miner.localToNavCell(miner.buildableObjectTemplate->typeSpecificData.droneMinerData.droneMinerOffset1);
        instruction.originOrientation = static_cast<int8_t>(miner.orientationY & 3);
    }
    return static_cast<uint32_t>(operationState);
}

// Condenses the drone's state into one number. Items enter by id and not by pointer, because
// addresses differ between processes.
uint64_t MiningDrone::calculateHash() const {
    uint64_t h = 0;
    const auto fold = [&h](uint64_t v) { h = hashFold(h, v); };
    fold(signExtended(droneIdx));
    fold(signExtended(ticksToIdle));
    fold(signExtended(operationState));
    fold(signExtended(storedCharge_kJ_fpm));
    for (const DroneInstruction& step : vec_instructions) {
        fold(signExtended(step.originPosition.x));
        fold(signExtended(step.originPosition.y));
        fold(signExtended(step.originPosition.z));
        fold(signExtended(step.originOrientation));
        fold(signExtended(step.command));
    }
    fold(signExtended(instructionsUntilMiningDestIsReached));
    fold(currentlyNoPathAvailable ? 1 : 0);
    fold(signExtended(ticksLeftForMovement));
    fold(signExtended(miningTarget.x));
    fold(signExtended(miningTarget.y));
    fold(signExtended(miningTarget.z));
    fold(signExtended(miningProgress));
    fold(signExtended(progressPerTick));
    fold(droneItemId(carryingItem));
    fold(carryingItem_count);
    fold(signExtended(miningEfficiencyCounter));
    return h;
}

// Saves the drone with its own route, so one in flight continues its trip after loading even if
// the miner has found another target.
MiningDroneData MiningDrone::toSavegame() const {
    MiningDroneData record;
    record.droneIdx = static_cast<uint32_t>(droneIdx);
    record.ticksToIdle = ticksToIdle;
    record.operationState = operationState;
    record.storedCharge_kJ_fpm = storedCharge_kJ_fpm;
    record.vec_instructions = savedInstructions(vec_instructions);
    record.instructionsUntilMiningDestIsReached = static_cast<uint32_t>(instructionsUntilMiningDestIsReached);
    record.currentlyNoPathAvailable = currentlyNoPathAvailable;
    // The record's field is unsigned, so a negative value would be stored as a huge one.
    record.ticksLeftForMovement = static_cast<uint32_t>(std::max(ticksLeftForMovement, 0));
    record.miningTarget = miningTarget;
    record.miningProgress = miningProgress;
    record.progressPerTick = progressPerTick;
    // Only the id is saved; loading looks the template up again and treats 0 as no item.
    record.carryingItem_templateId = droneItemId(carryingItem);
    record.carryingItem_count = carryingItem_count;
    record.miningEfficiencyCounter = miningEfficiencyCounter;
    return record;
}

// --- the kind's row ---

// Mineable terrain within its mining range.
uint8_t DroneMinerEntity::validatePlacement(const PlacementQuery& query) {
    // Accepts the position at the first mineable block in the box widened by the mining range. At
    // x 100 with size 3 and range 10 it looks at x 90 to 112. It checks neither the remaining ore
    // nor a path, so an accepted miner may still fail its search.
    const Int3& p = query.position;
    const BuildableObjectTemplate& tmpl = query.tmpl;
    const int32_t m = tmpl.typeSpecificData.droneMinerData.miningRange;
    // Computed in 64 bits, so a position near the end of the 32-bit range does not wrap.
    const int64_t xEnd = static_cast<int64_t>(p.x) + tmpl.size.x + m;
    const int64_t yEnd = std::min<int64_t>(static_cast<int64_t>(p.y) + tmpl.size.y + m, CHUNKSIZE_Y);
    const int64_t zEnd = static_cast<int64_t>(p.z) + tmpl.size.z + m;
    for (int64_t x = static_cast<int64_t>(p.x) - m; x < xEnd; ++x) {
        // Starts no lower than y 1 and ends at the top of the chunk, so the lowest layer does not
        // count as mineable terrain here.
        for (int64_t y = std::max<int64_t>(static_cast<int64_t>(p.y) - m, 1); y < yEnd; ++y) {
            for (int64_t z = static_cast<int64_t>(p.z) - m; z < zEnd; ++z) {
                const TerrainBlockType* type = terrainBlockTypeOf(
                    terrainByteAt(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)));
                if (type != nullptr && (type->flags & 1u) != 0) {
                    return 0;
                }
            }
        }
    }
    return PlacementRefusal::NO_MINEABLE_TERRAIN;
}
