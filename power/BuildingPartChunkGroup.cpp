#include "power/BuildingPartChunkGroup.h"

#include "entities/BuildingPartEntity.h"
#include "foundation/Log.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "world/ChunkManager.h"

namespace {

bool isEdgeBlock(uint32_t blockIdx) {
    const uint32_t x = blockIdxX(blockIdx);
    const uint32_t z = blockIdxZ(blockIdx);
    return x == 0 || x == CHUNKSIZE_XZ - 1 || z == 0 || z == CHUNKSIZE_XZ - 1;
}

}  // namespace

void BuildingPartChunkGroup::initialize(BuildingPartEntity* firstPart, chunk_t* chunk) {
    quor_assert(map_allBuildingParts.empty() == true);
    quor_assert(map_edgeBuildingParts.empty() == true);
    quor_assert(map_connectedChunkGroups.empty() == true);
    quor_assert(parentEnergySystem == nullptr);
    id = chunkManager->idGen_buildingPartChunkGroups->next();
    parentChunk = chunk;
    parentEnergySystem = new EnergySystem();
    parentEnergySystem->map_buildingPartChunkGroups[id] = this;
    addBuildingPart(firstPart);
}

void BuildingPartChunkGroup::addBuildingPart(BuildingPartEntity* part) {
    quor_assert(map_allBuildingParts.find(part->blockIdx) == map_allBuildingParts.end());
    map_allBuildingParts[part->blockIdx] = part;
    if (isEdgeBlock(part->blockIdx)) {
        map_edgeBuildingParts[part->blockIdx] = part;
    }
}

void BuildingPartChunkGroup::removeBuildingPart(BuildingPartEntity* part) {
    map_allBuildingParts.erase(part->blockIdx);
    map_edgeBuildingParts.erase(part->blockIdx);
    part->chunkGroup = nullptr;
    if (!map_allBuildingParts.empty()) {
        return;
    }
    EnergySystem* system = parentEnergySystem;
    release();
    if (system != nullptr && system->map_buildingPartChunkGroups.empty()) {
        delete system;
    }
}

void BuildingPartChunkGroup::release() {
    map_connectedChunkGroups.clear();
    map_allBuildingParts.clear();
    map_edgeBuildingParts.clear();
    if (parentEnergySystem != nullptr) {
        parentEnergySystem->map_buildingPartChunkGroups.erase(id);
        parentEnergySystem = nullptr;
    }
    parentChunk = nullptr;
    energySystemManager->pool_buildingPartChunkGroups->release(this);
}

void EnergySystemManager::joinBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx) {
    BuildingPartChunkGroup* group = pool_buildingPartChunkGroups->acquire();
    part->blockIdx = blockIdx;
    part->chunkGroup = group;
    group->initialize(part, chunk);
    chunksBp_tryMergeNewBlock(part, chunk);
}

void EnergySystemManager::leaveBlock(BuildingPartEntity* part) {
    if (part->chunkGroup != nullptr) {
        part->chunkGroup->removeBuildingPart(part);
    }
}

uint64_t EnergySystemManager::groupIdOf(const BuildingPartEntity& part) const {
    return part.chunkGroup != nullptr ? part.chunkGroup->id : 0;
}

void chunksBp_tryMergeNewBlock(BuildingPartEntity*, chunk_t*) {
    // Until the power grid joins touching blocks, a new block stays in its own group.
}
