/*
 * Answers the host's questions about buildings and inventories, and runs box searches for
 * buildings, with every object named by a plain 64-bit number. A number is looked up among the
 * living buildings, in the inventory registry or in the query map, and only the pointer that
 * lookup returns is followed. A failed lookup ends the call with 0, false or untouched outputs. A
 * box search spans several calls that share the query map: create collects the ids once and
 * returns a handle, next hands out one id per call, and destroy frees the list.
 */
#include "exports/EntityExports.h"

#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "entities/StorageEntity.h"
#include "exports/ExportChecks.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "foundation/Log.h"
#include "items/InventoryRegistry.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

namespace {

// A quad-tree query the host holds: the ids found and the next one to hand out.
struct BuildableEntityQuery {
    // Ids rather than building pointers, so a building that goes between two calls leaves at worst
    // an id that no longer resolves.
    std::vector<uint64_t> ids;
    // Moves only after a bounds check, so it stops at ids.size() and a finished query stays
    // finished.
    size_t next = 0;
};

// The queries handed out and not yet destroyed, by their handle.
std::map<uint64_t, std::unique_ptr<BuildableEntityQuery>>& liveEntityQueries() {
    // Built on the first call. Each query sits behind a unique_ptr, so its address, which is also
    // its key, stays the same while the map grows and shrinks.
    static std::map<uint64_t, std::unique_ptr<BuildableEntityQuery>> queries;
    return queries;
}

// Searches for the number among the living buildings instead of casting it, so a pointer the host
// kept too long gives null and a log line under the export's name.
BuildableEntity* entityAtPointer(const char* exportName, uint64_t entityPtr) {
    BuildableEntity* entity = livingBuildingAtAddress(entityPtr);
    if (entity == nullptr) {
        logError("{}: no building at {}", exportName, entityPtr);
    }
    return entity;
}

// The registered inventory at the address; the registry logs an unknown one.
QuorInventoryInternal* inventoryAtPointer(const char* exportName, uint64_t inventoryPtr) {
    // A missing registry is already logged by the helper, so callers only test for null and
    // return.
    InventoryRegistry* registry = inventoryRegistryForExport(exportName);
    return registry != nullptr ? registry->_getInternalInventoryByPtr(inventoryPtr, false) : nullptr;
}

}  // namespace

NATIVE_EXPORT uint64_t NativeEntities_getStorageEntityInventoryPtr(uint64_t storageEntityPtr) {
    StorageEntity* storage = StorageEntity::findByAddress(storageEntityPtr);
    if (storage == nullptr) {
        logError("NativeEntities_getStorageEntityInventoryPtr: no storage entity at {}", storageEntityPtr);
        return 0;
    }
    // The address of the member itself, not of a copy. The inventory exports look it up in the
    // registry again on every call.
    return reinterpret_cast<uint64_t>(&storage->inventory);
}

// 0 doubles as the answer for a pointer that names no living building. A living building is
// expected to have its template set, as that pointer is followed untested.
NATIVE_EXPORT uint64_t NativeEntities_getEntityTemplateId(uint64_t entityPtr) {
    const BuildableEntity* entity = entityAtPointer("NativeEntities_getEntityTemplateId", entityPtr);
    return entity != nullptr ? entity->buildableObjectTemplate->id : 0;
}

// The building is checked before the outputs. When either check fails nothing is written, so the
// host must not read the three floats as a result.
NATIVE_EXPORT void NativeEntities_getEntityCenter(uint64_t entityPtr, float* x, float* y, float* z) {
    const char* name = "NativeEntities_getEntityCenter";
    const BuildableEntity* entity = entityAtPointer(name, entityPtr);
    if (entity == nullptr || !pointersGiven(name, {x, y, z}, "centre")) {
        return;
    }
    // The centre is the corner plus half the size, divided as floats so that odd sizes keep their
    // half: x 10 with wx 3 gives 11.5, where integer division would give 11.
    const AABB& box = entity->aabb;
    *x = static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f;
    *y = static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f;
    *z = static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f;
}

// Each pointer must have room for three ints, as only null can be detected here. The second triple
// is the extent along each axis, not the far corner.
NATIVE_EXPORT void NativeEntities_getEntityAABB(uint64_t entityPtr, int32_t* position, int32_t* size) {
    const char* name = "NativeEntities_getEntityAABB";
    const BuildableEntity* entity = entityAtPointer(name, entityPtr);
    if (entity == nullptr || !pointersGiven(name, {position, size}, "box")) {
        return;
    }
    const AABB& box = entity->aabb;
    position[0] = box.x;
    position[1] = box.y;
    position[2] = box.z;
    size[0] = box.wx;
    size[1] = box.wy;
    size[2] = box.wz;
}

// Takes out a single item. False can mean an unknown inventory, an unknown template or a refusal
// by the inventory itself, and the last is not logged here.
NATIVE_EXPORT bool NativeEntities_tryRemoveItem(uint64_t itemTemplateId, uint64_t inventoryPtr) {
    const char* name = "NativeEntities_tryRemoveItem";
    QuorInventoryInternal* inventory = inventoryAtPointer(name, inventoryPtr);
    if (inventory == nullptr) {
        return false;
    }
    const ItemTemplate* itemTemplate = templateManager_getItemTemplate(itemTemplateId);
    if (itemTemplate == nullptr) {
        logError("Invalid item template id: {}", itemTemplateId);
        return false;
    }
    return inventory->tryRemoveItem(itemTemplate, 1);
}

// An unknown inventory answers 0, the same as one without slots; only the log tells them apart.
NATIVE_EXPORT int32_t NativeEntities_getInventorySlotCount(uint64_t inventoryPtr) {
    const QuorInventoryInternal* inventory = inventoryAtPointer("NativeEntities_getInventorySlotCount", inventoryPtr);
    return inventory != nullptr ? static_cast<int32_t>(inventory->slotCount) : 0;
}

NATIVE_EXPORT void NativeEntities_getInventorySlotContents(uint64_t inventoryPtr, int32_t slotIdx,
                                                           uint64_t* itemTemplateId, uint32_t* count) {
    const char* name = "NativeEntities_getInventorySlotContents";
    const QuorInventoryInternal* inventory = inventoryAtPointer(name, inventoryPtr);
    if (inventory == nullptr || !pointersGiven(name, {itemTemplateId, count}, "slot content")) {
        return;
    }
    // The cast keeps the comparison signed, so an index of -1 passes this test and is caught by
    // the next one with its own message. With 20 slots the last valid index is 19.
    if (slotIdx >= static_cast<int32_t>(inventory->slotCount)) {
        logError("quor_assert failed: slotIdx < (int)inventory->slotCount");
        return;
    }
    if (slotIdx < 0) {
        logError("quor_assert failed: slotIdx >= 0");
        return;
    }
    // A slot without a template reports id 0 and count 0, whatever its itemCount holds.
    const QuorInventorySlot& slot = inventory->slots[static_cast<size_t>(slotIdx)];
    *itemTemplateId = slot.itemTemplate != nullptr ? slot.itemTemplate->id : 0;
    *count = slot.itemTemplate != nullptr ? slot.itemCount : 0;
}

NATIVE_EXPORT bool NativeEntities_doesPumpHaveLiquid(uint64_t pumpPtr) {
    const char* name = "NativeEntities_doesPumpHaveLiquid";
    BuildableEntity* entity = entityAtPointer(name, pumpPtr);
    if (entity == nullptr) {
        return false;
    }
    // The type tag is read from the id. The fbm test must come before the boxes are read, since
    // they are reached through it.
    if (!entityId_hasTypeTag(entity->id, EntityIdTag::PUMP) || !entity->fbm) {
        logError("{}: building {} is not a pump", name, entity->id);
        return false;
    }
    const auto& boxes = entity->fbm.get()->vec_ioFluidBoxes;
    // Looks at the first two boxes at most and copes with fewer. Contents of 0 and 0.5 litres
    // answer true, while liquid in a third box would not count.
    for (size_t i = 0; i < boxes.size() && i < 2; ++i) {
        if (boxes[i].content_l > 0.0f) {
            return true;
        }
    }
    return false;
}

// A search that finds nothing still returns a non-zero handle that has to be destroyed; 0 is kept
// for failure.
NATIVE_EXPORT uint64_t NativeEntities_createBuildableEntityQuadTreeQuery(const int32_t* position,
                                                                        const int32_t* size) {
    const char* name = "NativeEntities_createBuildableEntityQuadTreeQuery";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointersGiven(name, {position, size}, "box")) {
        return 0;
    }
    // A size of zero passes; only negative extents are refused.
    if (size[0] < 0 || size[1] < 0 || size[2] < 0) {
        logError("{}: box of negative size ({}, {}, {})", name, size[0], size[1], size[2]);
        return 0;
    }
    for (int axis = 0; axis < 3; ++axis) {
        // The sum is widened to 64 bits because it could overflow in 32: position 2147483600 plus
        // size 100 is 2147483700, above the limit of 2147483647.
        if (static_cast<int64_t>(position[axis]) + size[axis] > std::numeric_limits<int32_t>::max()) {
            logError("{}: box leaves the block range", name);
            return 0;
        }
    }
    AABB box;
    box.set(position[0], position[1], position[2], size[0], size[1], size[2]);
    // Keyed by id, so the list copied from it below is ascending and free of duplicates.
    std::map<uint64_t, BuildableEntity*> found;
    manager->collectEntitiesInAABB(box, found);
    auto query = std::make_unique<BuildableEntityQuery>();
    for (const auto& [id, entity] : found) {
        query->ids.push_back(id);
    }
    // Must be read before the move on the next line, which leaves query null.
    const uint64_t handle = reinterpret_cast<uint64_t>(query.get());
    liveEntityQueries()[handle] = std::move(query);
    return handle;
}

// False means either an error or the end of the list. At the end the id is set to 0, while on an
// error it is left alone.
NATIVE_EXPORT bool NativeEntities_getBuildableEntityQuadTreeNextEntry(uint64_t query, uint64_t* entityId) {
    const char* name = "NativeEntities_getBuildableEntityQuadTreeNextEntry";
    const auto found = liveEntityQueries().find(query);
    if (found == liveEntityQueries().end()) {
        logError("{}: no query {}", name, query);
        return false;
    }
    if (!pointerGiven(name, entityId, "entity id")) {
        return false;
    }
    BuildableEntityQuery& entries = *found->second;
    // With three ids, the first three calls return true; the fourth and any later one write 0 and
    // return false.
    if (entries.next >= entries.ids.size()) {
        *entityId = 0;
        return false;
    }
    *entityId = entries.ids[entries.next++];
    return true;
}

NATIVE_EXPORT void NativeEntities_destroyBuildableEntityQuadTreeQuery(uint64_t query) {
    // Handle 0 is dropped quietly, so the result of a failed create can be passed in. Queries have
    // to be destroyed while the building manager exists, because without it the call returns
    // before the erase.
    if (buildingManagerForExport("NativeEntities_destroyBuildableEntityQuadTreeQuery") == nullptr || query == 0) {
        return;
    }
    // Erasing the entry frees the query through its unique_ptr. A second destroy of the same
    // handle removes nothing and is logged.
    if (liveEntityQueries().erase(query) == 0) {
        logError("NativeEntities_destroyBuildableEntityQuadTreeQuery: no query {}", query);
    }
}
