// Dynamite: buildings destroyed in a box without refund, what falls shown by the host, and
// debris decor left on the ground below the destroyed buildings once the explosion ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// These sizes limit what can be destroyed: a refund that does not fit the scratch inventory makes
// validateDemolition refuse, and the building stays.
constexpr uint32_t DYNAMITE_SCRATCH_SLOT_COUNT = 32;
constexpr uint32_t DYNAMITE_DEMOLITION_SLOT_COUNT = 16;

uint64_t dynamiteColumnKey(int32_t x, int32_t z) {
    // x fills the upper half without its top bit, z the lower half: x = 1, z = 2 gives
    // 0x0000000100000002. Casting z through uint32_t keeps a negative z from spreading its sign
    // into the half of x.
    return (static_cast<uint64_t>(static_cast<uint32_t>(x) & 0x7FFFFFFFu) << 32) | static_cast<uint32_t>(z);
}

// The debris template's seed: |z * 66733201 + x * 94196474| in wrapping 32-bit arithmetic
// (the plain signed product overflows from x = 23 on), |INT32_MIN| staying INT32_MIN, then
// widened with its sign.
uint64_t dynamiteDebrisSeed(int32_t x, int32_t z) {
    // For x = 23, z = 0 the sum is 2166518902, negative when read as signed, so the magnitude
    // becomes 2128448394.
    const uint32_t sum = static_cast<uint32_t>(z) * 66733201u + static_cast<uint32_t>(x) * 94196474u;
    const uint32_t magnitude = static_cast<int32_t>(sum) < 0 ? 0u - sum : sum;
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(magnitude)));
}

// Drops whatever a demolition put into the scratch inventory.
void emptyDynamiteScratch(QuorInventory& scratch) {
    for (uint32_t i = 0; i < scratch.slotCount; ++i) {
        QuorInventorySlot& slot = scratch.slots[i];
        if (slot.itemTemplate != nullptr) {
            slot.itemTemplate = nullptr;
            slot.itemCount = 0;
            slot.isDirty = 1;
        }
    }
    // The slots were cleared directly, so the cached total has to be counted again.
    scratch.totalItemCount = static_cast<int32_t>(scratch.countItems());
    scratch.markModified();
}

// The falling building the host shows in place of a destroyed one that leaves debris.
void queueFallingBuilding(const BuildableEntity& entity) {
    const AABB& box = entity.aabb;
    const float position[3] = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                               static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                               static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float scale[3] = {1.0f, 1.0f, 1.0f};
    float still[3] = {0.0f, 0.0f, 0.0f};
    invokeCallback(managedCallbacks.queueDelayedVisualObjectSpawn, 2, entity.buildableObjectTemplate->id,
                   static_cast<const float*>(position), static_cast<const float*>(rotation),
                   static_cast<const float*>(scale), uint8_t{0}, 0.0f, static_cast<void*>(still), 0.0f);
}

}  // namespace

uint64_t BuildingManager::debrisCreationData(uint64_t key) {
    // The product wraps in unsigned arithmetic. The remainder stays within 3599999 either side of
    // zero, so llabs cannot overflow and the float holds it exactly. Key 1 gives 658986.
    const auto product = static_cast<int64_t>(key * 3478258986ull);
    const auto yaw = static_cast<float>(std::llabs(product % 3600000));
    const float scale = 1.0f;
    uint32_t yawBits = 0;
    uint32_t scaleBits = 0;
    std::memcpy(&yawBits, &yaw, sizeof(yawBits));
    std::memcpy(&scaleBits, &scale, sizeof(scaleBits));
    // The bit patterns are packed, not the values: yaw in the low 32 bits, scale in the high 32.
    return yawBits | (static_cast<uint64_t>(scaleBits) << 32);
}

// An explosion runs as start, then one or more process calls, then finalize. The flag marks the
// span, and map_dynamiteDebrisColumns gathers columns across it until finalize uses them.
void BuildingManager::startDynamiteExplosion() {
    if (isDynamiteExplosionActive == 1) {
        logError("buildingManager_startDynamiteExplosion: already active!");
    }
    isDynamiteExplosionActive = 1;
}

bool BuildingManager::demolishBuildingEntityForDynamite(uint64_t entityId) {
    BuildableEntity* entity = getEntityById(entityId);
    if (entity == nullptr) {
        logWarning("buildingManager_demolishBuildingEntityForDynamite could not find entity with id {}", entityId);
        return false;
    }
    // The refund lands in this local inventory and vanishes with it. Unlike the area blast, this
    // path records no debris columns and does not ask destructibleByDynamite.
    QuorInventory scratch;
    scratch.addSlots(DYNAMITE_DEMOLITION_SLOT_COUNT);
    return demolishBuildable(entity, nullptr, &scratch, false);
}

void BuildingManager::processDynamiteExplosion(const Int3& centre, uint32_t radius, int32_t visualEffects,
                                               void* blastVector) {
    if (isDynamiteExplosionActive != 1) {
        logError("buildingManager_processDynamiteExplosion: not active!");
    }
    const auto r = static_cast<int32_t>(radius);
    // The centre block counts too: radius 3 gives 7 blocks a side, from centre - 3 to centre + 3.
    const int32_t size = 2 * r + 1;
    AABB box;
    box.set(centre.x - r, centre.y - r, centre.z - r, size, size, size);
    // The map is borrowed from the pool and returned after the loop, so an early return added in
    // between would have to release it as well. The loop walks these collected ids, not the tree,
    // while buildings are being removed.
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    quadTree_buildings.query(box, found);
    QuorInventory scratch;
    scratch.addSlots(DYNAMITE_SCRATCH_SLOT_COUNT);
    for (const auto& [id, queried] : *found) {
        // A demolition takes others with it (a module's sub-modules, a building's struts):
        // only buildings still registered are visited.
        BuildableEntity* entity = getEntityById(id);
        if (entity == nullptr || !entity->buildableObjectTemplate->destructibleByDynamite) {
            continue;
        }
        // Tested before leavesDebris, so world decor gets at most a blast visual and never a
        // falling copy or debris columns.
        if (entityIdTag(entity->id) == EntityIdTag::WORLD_DECOR) {
            if (visualEffects == 1) {
                entity->queueBlastVisual(blastVector, static_cast<float>(radius));
            }
        } else if (entity->buildableObjectTemplate->leavesDebris) {
            // The visual and the columns read the entity's box and template, so both come before
            // demolishBuildable, which deletes it.
            queueFallingBuilding(*entity);
            const AABB& foot = entity->aabb;
            for (int32_t i = 0; i < foot.wx; ++i) {
                for (int32_t j = 0; j < foot.wz; ++j) {
                    // Each column is held once: where destroyed buildings stand above one another,
                    // the one visited last sets the height from which finalize searches down.
                    map_dynamiteDebrisColumns[dynamiteColumnKey(foot.x + i, foot.z + j)] =
                        Int3{foot.x + i, foot.y, foot.z + j};
                }
            }
        }
        demolishBuildable(entity, nullptr, &scratch, false);
        // Emptied after each building so that the next refund finds all slots free; leftovers
        // would add up until validateDemolition refused.
        emptyDynamiteScratch(scratch);
    }
    poolManager->queryResultMaps.releaseMap(found);
}

// Debris waits until here because the search must see the ground after all blasts, not buildings
// that a later process call still removes.
void BuildingManager::finalizeDynamiteExplosion() {
    if (isDynamiteExplosionActive != 1) {
        logError("buildingManager_processDynamiteExplosion: not active!");
    }
    for (const auto& [key, column] : map_dynamiteDebrisColumns) {
        // h is where debris would lie and h - 1 the block that must carry it. From y = 5 the
        // search tests blocks 4 down to 0; a column at y = 0 or lower gets nothing.
        for (int32_t h = column.y; h >= 1; --h) {
            const int32_t below = h - 1;
            chunk_t* chunk = chunks_getChunkByWorldCoords(column.x, column.z);
            // The height test keeps the index inside the terrain array. Masking with 31 gives the
            // place within the chunk for negative coordinates too: -1 becomes 31.
            if (chunk != nullptr && below < CHUNKSIZE_Y &&
                chunks_getTerrainArray(chunk)[chunks_getBlockIdx(static_cast<uint32_t>(column.x & 31),
                                                                 static_cast<uint32_t>(below),
                                                                 static_cast<uint32_t>(column.z & 31))] != 0) {
                // With no template for the seed nothing is built, but the search still ends, as
                // the ground has been found.
                if (BuildableObjectTemplate* debris =
                        templateManager_getDebrisTemplateForSeed(dynamiteDebrisSeed(column.x, column.z))) {
                    constructBuildable(Int3{column.x, h, column.z}, *debris, 0, 0, Quaternion{0.0f, 0.0f, 0.0f, 0.0f},
                                       0, debrisCreationData(key));
                }
                break;
            }
            // A remaining building below ends the search without debris, so debris rests on
            // terrain only.
            if (quadTree_buildings.findAtBlock(column.x, below, column.z) != nullptr) {
                break;
            }
        }
    }
    // Cleared so that the next explosion does not lay debris in these columns again.
    map_dynamiteDebrisColumns.clear();
    isDynamiteExplosionActive = 0;
}
