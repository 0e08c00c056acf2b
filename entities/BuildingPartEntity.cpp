/*
 * Puts building parts into their anchor chunk and takes them out again, keeping block index, block
 * type and chunk group in step with it. A new part derives its index from its box and has the
 * block written; a restored one takes index and type from its record and enters the chunk's part
 * map and its saved group. acceptsSavegameRecord is the check that makes this entry unambiguous.
 * Demolition takes the surrounding energy grid consumers off the grid before the block goes and
 * registers them again at the end.
 */
#include "entities/BuildingPartEntity.h"

#include <map>
#include <vector>

#include "entities/BuildingParts.h"
#include "entities/BuildingRegistrar.h"
#include "foundation/ChunkConstants.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

constexpr uint64_t BUILDING_PART_HASH_SEED = 0x123;
// The grid consumers a removed block may touch: the whole height and one block beyond.
constexpr int32_t BUILDING_PART_AREA_HEIGHT = 258;

// The mask needs a power-of-two chunk size and also maps negative world coordinates into the
// chunk: x = -1, z = 33, y = 2 gives 31 + 1 * 32 + 2 * 1024 = 2111. The height is not masked, so
// it must already lie within the chunk.
uint32_t buildingPartBlockIdx(const AABB& box) {
    const auto local = [](int32_t v) { return static_cast<uint32_t>(v) & static_cast<uint32_t>(CHUNKSIZE_XZ - 1); };
    return local(box.x) + local(box.z) * CHUNKSIZE_XZ + static_cast<uint32_t>(box.y) * CHUNKSIZE_XZ * CHUNKSIZE_XZ;
}

}  // namespace

void BuildingPartEntity::initializeNew(uint64_t) {
    blockIdx = buildingPartBlockIdx(aabb);
    byteIdx = buildableObjectTemplate->buildingPartBlockType;
    // The factory refuses such a template (validateTemplate); no lower byte is ever
    // written as a part.
    if (byteIdx < BUILDING_PART_ARRAY_IDX_START) {
        logError("quor_assert failed: {}", BLOCK_TYPE_ASSERT);
        return;
    }
    if (anchoredChunk != nullptr) {
        chunks_setBuildingPartBlock(this, anchoredChunk, blockIdx, byteIdx);
    }
}

void BuildingPartEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* partRecord = dynamic_cast<const BuildingPartEntityData*>(&record);
    if (partRecord == nullptr) {
        return;
    }
    // The flags are taken before the block is checked, so a refused block leaves them restored
    // while blockIdx and byteIdx keep their earlier values.
    BuildingPartSaved::Fields::copy(*this, *partRecord);
    if (partRecord->byteIdx < BUILDING_PART_ARRAY_IDX_START || partRecord->blockIdx >= CHUNK_BLOCK_COUNT) {
        logError("quor_assert failed: {}", BLOCK_TYPE_ASSERT);
        return;
    }
    blockIdx = partRecord->blockIdx;
    byteIdx = partRecord->byteIdx;
    if (anchoredChunk == nullptr) {
        return;
    }
    // This assignment would silently replace another part on the same block, which is why
    // acceptsSavegameRecord turns down an occupied one.
    anchoredChunk->map_buildingParts[blockIdx] = this;
    if (buildingPartBlockGroups != nullptr) {
        buildingPartBlockGroups->restoreBlock(this, anchoredChunk, blockIdx, partRecord->chunkGroupId);
    }
}

bool BuildingPartEntity::acceptsSavegameRecord(const BuildingPartEntityData& record) {
    // A record without a box the factory refuses itself.
    if (record.aabb.empty()) {
        return true;
    }
    const AABBData& box = record.aabb.front();
    AABB cell;
    cell.set(box.x0, box.y0, box.z0, 1, 1, 1);
    // The height has its own test because the index does not mask it: y = -1 would wrap to a huge
    // index that a record could still match.
    if (box.y0 < 0 || box.y0 >= CHUNKSIZE_Y || record.blockIdx != buildingPartBlockIdx(cell)) {
        logError("BuildingPartEntity::initFromSavegame: block {} of building part {} is not the block of its box",
                 record.blockIdx, record.id);
        return false;
    }
    const chunk_t* chunk = chunks_getChunkByWorldCoords(box.x0, box.z0);
    // Without a chunk at these coordinates there is no map to search, and the record is accepted.
    if (chunk != nullptr && chunk->map_buildingParts.count(record.blockIdx) != 0) {
        logError("BuildingPartEntity::initFromSavegame: block {} of building part {} holds another part already",
                 record.blockIdx, record.id);
        return false;
    }
    return true;
}

void BuildingPartEntity::fillSavegameRecord(BuildingPartEntityData& record) {
    populateBuildableEntityData(record);
    // The group belongs to the power grid, which names it.
    record.chunkGroupId = buildingPartBlockGroups != nullptr ? buildingPartBlockGroups->groupIdOf(*this) : 0;
    record.blockIdx = blockIdx;
    record.byteIdx = byteIdx;
    BuildingPartSaved::Fields::copy(record, *this);
}

bool BuildingPartEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*,
                                                            bool reportToPlayer) {
    // The refusal holds even when there is no character to tell; only the message depends on one.
    if ((flags & FLAG_NOT_DEMOLISHABLE) == 0) {
        return true;
    }
    if (reportToPlayer && character != nullptr) {
        character->sendPlayerMessage(MESSAGE_PROTECTED);
    }
    return false;
}

void BuildingPartEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    std::vector<BuildableEntity*> detached;
    if (anchoredChunk != nullptr && BuildingRegistrar::active != nullptr) {
        AABB around;
        // One block beyond the chunk on each side: for chunkX 2 the box starts at 63 and is 34
        // wide, covering 63 to 96 around the chunk's own 64 to 95.
        around.set(anchoredChunk->chunkX * CHUNKSIZE_XZ - 1, -1, anchoredChunk->chunkZ * CHUNKSIZE_XZ - 1,
                   CHUNKSIZE_XZ + 2, BUILDING_PART_AREA_HEIGHT, CHUNKSIZE_XZ + 2);
        // Ordered by entity id, so consumers leave and rejoin the grid in the same order on every
        // machine.
        std::map<uint64_t, BuildableEntity*> found;
        BuildingRegistrar::active->collectEntitiesInAABB(around, found);
        for (const auto& [entityId, entity] : found) {
            if (!entity->buildableObjectTemplate->hasEnergyGridManager) {
                continue;
            }
            if (EnergyGridConsumer* consumer = entity->getEGM()) {
                consumer->deRegisterFromNativeEnergySystem();
                detached.push_back(entity);
            }
        }
    }
    // The block has to be gone before the foundation checks below, or consumers that stood on it
    // would still find it.
    if (anchoredChunk != nullptr) {
        chunks_removeBuildingPartBlock(this, anchoredChunk, blockIdx);
    }
    BuildableEntity::demolish(character, inventory, followUp);
    for (BuildableEntity* entity : detached) {
        BuildableObjectTemplate* tmpl = entity->buildableObjectTemplate;
        // Set before registering, so the consumer rejoins the grid with its new foundation state.
        // A template that needs no foundation gives 0 without a search.
        entity->isMissingFoundation = tmpl->needsFoundation && !checkForExistingFoundation(*entity) ? 1 : 0;
        entity->getEGM()->registerAtNativeEnergySystem(tmpl);
    }
}

uint64_t BuildingPartEntity::calculateHash_entitySpecific() {
    uint64_t hash = hashFold(BUILDING_PART_HASH_SEED, blockIdx);
    hash = hashFold(hash, byteIdx);
    // The group is hashed by its id, since a pointer would differ between machines; without block
    // groups it counts as 0.
    const uint64_t groupId = buildingPartBlockGroups != nullptr ? buildingPartBlockGroups->groupIdOf(*this) : 0;
    return hashFold(hash, groupId);
}
