/*
 * Builds, restores, saves and takes apart the links between two buildings' pole-grid consumers. A
 * new line registers its id, places its blocks, attaches itself to both ends and then merges their
 * grids. A loaded line has two stages: the constructor restores id, blocks and points, and
 * finalizeAfterSavegameLoad later looks up the ends and attaches them. The registry, the building
 * manager's tree and map and the consumers' maps all refer to the line by raw pointer or id, so
 * disconnect has to run before the destructor.
 */
#include "power/PowerLine.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLineTool.h"
#include "world/Chunk.h"

namespace {

void registerPowerLineId(PowerLine* line) {
    // try_emplace leaves an existing entry alone, so on a duplicate id the registry still points
    // to the first line.
    if (!powerLineRegistry.try_emplace(line->id, line).second) {
        fatalError(fmt::format("Ptr with id{} already exists!", line->id));
    }
}

uint64_t powerLineBlockHash(const PowerLineBlock& block) {
    const AABB& b = block.aabb;
    uint64_t h = 0;
    // The fold is chained, so the order of the values is part of the result; reordering them
    // changes the hash of each block.
    for (const int32_t v : {b.x, b.y, b.z, b.x2, b.y2, b.z2, b.wx, b.wy, b.wz}) {
        h = hashFold(h, signExtended(v));
    }
    h = hashFold(h, block.id);
    return hashFold(h, block.parentPowerLineId);
}

PowerLineBlock makePowerLineBlock(uint64_t blockId, uint64_t lineId, int32_t x, int32_t y, int32_t z, int32_t wx,
                                  int32_t wy, int32_t wz) {
    PowerLineBlock block;
    block.id = blockId;
    block.parentPowerLineId = lineId;
    block.aabb.set(x, y, z, wx, wy, wz);
    // Computed last because it covers the box, the block id and the parent id. Code that changes
    // one of these later has to compute it again.
    block.stateHash = powerLineBlockHash(block);
    return block;
}

bool firstEndVisible(const BuildableEntity* end) {
    return end != nullptr && end->anchoredChunk != nullptr && end->anchoredChunk->isVisible == 1;
}

// A missing end gives null, which the callers read as "no consumer here" and skip.
PoleGridManager* consumerOf(BuildableEntity* end) {
    return end != nullptr ? PoleGridManager::of(end->getPGM()) : nullptr;
}

}  // namespace

PowerLine::PowerLine(BuildableEntity* b1, BuildableEntity* b2, const PowerLineSpline* spline, bool internal)
    : id(makeEntityId(EntityIdTag::POWER_LINE)), isInternalConnection(internal) {
    registerPowerLineId(this);
    // An internal line, or one without a spline, keeps both vectors empty; the later steps then
    // loop over nothing.
    if (!internal && spline != nullptr) {
        vec_powerLineBlocks.reserve(spline->vec_blockPositions.size());
        for (const Int3& cell : spline->vec_blockPositions) {
            vec_powerLineBlocks.push_back(
                makePowerLineBlock(makeEntityId(EntityIdTag::POWER_LINE_BLOCK), id, cell.x, cell.y, cell.z, 1, 1, 1));
        }
        // Runs only once the vector is full, because the tree is given addresses of its elements.
        insertBlocks();
        vec_renderPoints = spline->vec_points;
    }
    if (!internal && buildingManager != nullptr) {
        buildingManager->registerPowerlineEntity(id, this);
    }
    firstEnd = b1;
    secondEnd = b2;
    PoleGridManager* first = consumerOf(b1);
    PoleGridManager* second = consumerOf(b2);
    attachTo(first, second);
    // Ends that already share a grid, as when a line closes a loop, need no merge.
    if (first != nullptr && second != nullptr && first->poleGrid.ptr != second->poleGrid.ptr &&
        energySystemManager != nullptr) {
        energySystemManager->mergePoleGrids(first->poleGrid.ptr, second->poleGrid.ptr);
    }
    if (!internal && firstEndVisible(b1)) {
        // The last argument 1 goes with showing the line; disconnect sends 0 with no points to
        // hide it.
        PollingManager::pushPowerLineEvent(id, static_cast<int32_t>(vec_renderPoints.size()),
                                           Int3{b1->aabb.x, b1->aabb.y, b1->aabb.z}, 1);
    }
}

PowerLine::PowerLine(const PowerLineData& record) : id(record.id), isInternalConnection(record.isInternalConnection) {
    registerPowerLineId(this);
    if (!isInternalConnection) {
        vec_powerLineBlocks.reserve(record.vec_powerLineBlocks.size());
        for (const PowerLineBlockData& saved : record.vec_powerLineBlocks) {
            const AABBData& b = saved.aabb;
            vec_powerLineBlocks.push_back(
                makePowerLineBlock(saved.id, saved.parentPowerLineId, b.x0, b.y0, b.z0, b.wx, b.wy, b.wz));
        }
        insertBlocks();
        // The points are saved as a flat list of x, y, z. Testing i + 2 drops an incomplete last
        // triple: 7 floats give the points at 0 and 3, and index 6 is not read. It also holds for
        // an empty list, where size() - 2 would wrap around.
        for (size_t i = 0; i + 2 < record.vec_renderPoints.size(); i += 3) {
            vec_renderPoints.push_back(
                {record.vec_renderPoints[i], record.vec_renderPoints[i + 1], record.vec_renderPoints[i + 2]});
        }
    }
    if (energySystemManager != nullptr) {
        // The ends are still null here, as the record names them only by id. The record is entered
        // beside the line for finalizeAfterSavegameLoad, which needs those ids.
        energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId[id] = {this, record};
    }
}

PowerLine::~PowerLine() {
    // Does nothing after disconnect, which has already emptied the vector. The ends' maps are not
    // touched here, so deleting an attached line would leave dangling pointers in them.
    removeBlocks();
    if (powerLineRegistry.erase(id) == 0) {
        fatalError(fmt::format("Ptr with id {} does not exist!", id));
    }
}

void PowerLine::attachTo(PoleGridManager* first, PoleGridManager* second) {
    // One building at both ends is visited once, so internalConnectionCount rises by one and not
    // two for such a line.
    for (PoleGridManager* consumer : {first, second == first ? nullptr : second}) {
        if (consumer != nullptr) {
            consumer->map_powerLines[id] = this;
            consumer->internalConnectionCount += isInternalConnection ? 1 : 0;
            consumer->notePowerLinesChanged();
        }
    }
}

void PowerLine::insertBlocks() {
    if (buildingManager == nullptr) {
        return;
    }
    for (PowerLineBlock& block : vec_powerLineBlocks) {
        // removeBlocks passes the same addresses again. Between the two calls vec_powerLineBlocks
        // must not grow, shrink or be reassigned, since a reallocation would move the blocks.
        buildingManager->quadTree_powerLineBlocks.insert(&block, &block.aabb);
    }
}

void PowerLine::removeBlocks() {
    if (buildingManager != nullptr) {
        for (PowerLineBlock& block : vec_powerLineBlocks) {
            buildingManager->quadTree_powerLineBlocks.remove(&block, &block.aabb);
        }
    }
    // Cleared after the removal, so a second call finds no blocks to remove.
    vec_powerLineBlocks.clear();
}

void PowerLine::disconnect() {
    PoleGridManager* first = consumerOf(firstEnd);
    PoleGridManager* second = consumerOf(secondEnd);
    // A line with one building at both ends is held once.
    for (PoleGridManager* consumer : {first, second == first ? nullptr : second}) {
        if (consumer != nullptr) {
            consumer->disconnectPowerLine(*this);
        }
    }
    if (!isInternalConnection) {
        removeBlocks();
        if (buildingManager != nullptr && buildingManager->map_powerLines.erase(id) == 0) {
            logError("registerPowerlineEntity: powerline not inside!");
        }
    }
    // Comes after the line has left both consumers, so that it no longer counts as a link between
    // them. The first end's grid is enough, because the line held both ends in one grid.
    if (first != nullptr && first->poleGrid.ptr != nullptr && energySystemManager != nullptr) {
        energySystemManager->splitPoleGrid(first->poleGrid.ptr);
    }
    if (!isInternalConnection && firstEndVisible(firstEnd)) {
        PollingManager::pushPowerLineEvent(id, 0, Int3{}, 0);
    }
}

PowerLineData PowerLine::toSavegame() const {
    PowerLineData record;
    record.id = id;
    for (const PowerLineBlock& block : vec_powerLineBlocks) {
        PowerLineBlockData saved;
        const AABB& b = block.aabb;
        // The saved order is origin, widths, far corner, unlike the order used in the hash. The
        // loading constructor reads only the origin and widths back.
        saved.aabb = {b.x, b.y, b.z, b.wx, b.wy, b.wz, b.x2, b.y2, b.z2};
        saved.id = block.id;
        saved.parentPowerLineId = block.parentPowerLineId;
        record.vec_powerLineBlocks.push_back(saved);
    }
    // 0 stands for a missing end.
    record.entity1Id = firstEnd != nullptr ? static_cast<int64_t>(firstEnd->id) : 0;
    record.entity2Id = secondEnd != nullptr ? static_cast<int64_t>(secondEnd->id) : 0;
    for (const Float3& point : vec_renderPoints) {
        record.vec_renderPoints.insert(record.vec_renderPoints.end(), {point.x, point.y, point.z});
    }
    record.isInternalConnection = isInternalConnection;
    return record;
}

bool PowerLine::finalizeAfterSavegameLoad(const PowerLineData& record) {
    const auto end = [](int64_t id) {
        return buildingManager != nullptr ? buildingManager->getEntityById(static_cast<uint64_t>(id)) : nullptr;
    };
    BuildableEntity* b1 = end(record.entity1Id);
    BuildableEntity* b2 = end(record.entity2Id);
    PoleGridManager* first = consumerOf(b1);
    PoleGridManager* second = consumerOf(b2);
    // An end fails this test when its building is not found and also when the building has no
    // consumer. Nothing has been assigned yet, so a refused line keeps null ends and is in no
    // consumer's map, but it stays registered and keeps its blocks until it is destroyed.
    if (first == nullptr || second == nullptr) {
        logError("finalizeAfterSavegameLoad: Attempting to load power line with id={} but one of the connected entities "
                 "is null: entity1id={}, entity2id={}",
                 id, record.entity1Id, record.entity2Id);
        return false;
    }
    firstEnd = b1;
    secondEnd = b2;
    // Unlike the constructor for a new line, this attaches without merging the grids.
    attachTo(first, second);
    return true;
}
