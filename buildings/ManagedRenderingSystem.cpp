/*
 * Keeps two kinds of render output: per-frame instance lists grouped by mesh key, and long-lived
 * entries for managed game objects. A transform goes through the key lookup into a container's
 * list, and the frame reset then empties the lists and drops the keys, so a container index holds
 * for one frame only. Managed game objects outlive that reset: registering one yields a handle,
 * updates write through the handle, and deregistering frees the entry and clears the handle. An
 * entry with owner 0 counts as free, so owners must be non-zero.
 */
#include "buildings/ManagedRenderingSystem.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

// Claims the entry and lowers the container's free count. The checks only log, so the assignment
// goes ahead even when one of them fails.
void ManagedGameObjectContainer::assignOwner(int32_t entry, uint64_t owner, int32_t managedGoIdx, uint64_t ownerData) {
    if (owners[entry].owner != 0) {
        logError("ManagedGameObjectContainer::assignOwner: idx has set ptr!");
    }
    owners[entry] = {owner, ownerData};
    // Only the flags and the index are set here. Position, rotation and state keep their earlier
    // values until updateRenderData writes them.
    ManagedGameObjectRenderData& data = renderData[entry];
    // The generation counter runs through 0 to 14 so that the managed side sees a reuse.
    data.flags = static_cast<uint8_t>((data.flags & 0x0e) | ((((data.flags >> 4) + 1) % 15) << 4) | 1);
    if (managedGoIdx >= 255) {
        logError("ManagedGameObjectContainer::assignOwner: managedGoIdx too large");
    }
    // The index is stored in one byte, so values from 255 up are logged and then cut to their low
    // 8 bits.
    data.managedGoIdx = static_cast<uint8_t>(managedGoIdx);
    if (--availableEntries < 0) {
        logError("ManagedGameObjectContainer::assignOwner: availableEntries now negative!");
    }
}

int32_t ManagedRenderingSystem::getMrcIdx(uint64_t meshKey) {
    const auto found = umap_mrcIndexByMeshKey.find(meshKey);
    if (found != umap_mrcIndexByMeshKey.end()) {
        return found->second;
    }
    // A key that finds no room is not entered in the map, so each further request for it in the
    // same frame warns again and gets 0.
    if (mrcCount >= MANAGED_RENDERING_CONTAINER_COUNT) {
        logWarning("MAX AMOUNT OF MRC INSTANCES REACHED!");
        return 0;
    }
    const int32_t index = mrcCount++;
    umap_mrcIndexByMeshKey.emplace(meshKey, index);
    mrcs[static_cast<size_t>(index)].meshKey = meshKey;
    return index;
}

void ManagedRenderingSystem::resetForNextFrame() {
    // Containers from mrcCount on were not handed out since the last reset, so their lists need no
    // emptying.
    for (int32_t i = 0; i < mrcCount; ++i) {
        ManagedRenderingContainer& container = mrcs[static_cast<size_t>(i)];
        container.list.reset();
        container.meshKey = 0;
    }
    mrcCount = 0;
    umap_mrcIndexByMeshKey.clear();
}

ManagedGameObjectOwnershipData ManagedRenderingSystem::registerRenderedGO(uint64_t owner, int32_t managedGoIdx,
                                                                          uint64_t ownerData) {
    // First fit: the free counts let full containers be skipped without scanning their entries,
    // and a new container is made only when all are full.
    size_t containerIdx = 0;
    while (containerIdx < vec_managedGameObjectContainers.size() &&
           vec_managedGameObjectContainers[containerIdx].availableEntries <= 0) {
        ++containerIdx;
    }
    if (containerIdx == vec_managedGameObjectContainers.size()) {
        vec_managedGameObjectContainers.emplace_back();
    }
    ManagedGameObjectContainer& container = vec_managedGameObjectContainers[containerIdx];
    for (int32_t entry = 0; entry < MANAGED_GO_CONTAINER_SIZE; ++entry) {
        if (container.owners[entry].owner == 0) {
            container.assignOwner(entry, owner, managedGoIdx, ownerData);
            return {static_cast<uint16_t>(containerIdx), static_cast<uint16_t>(entry)};
        }
    }
    // Reached only if a container's free count promises an entry that its owners do not have. The
    // caller then gets an unassigned handle.
    logError("ManagedRenderingSystem::registerRenderedGO: internal error 01");
    return {};
}

void ManagedRenderingSystem::deRegisterRenderedGO(ManagedGameObjectOwnershipData& handle) {
    if (!handle.isAssigned() || handle.containerIdx >= vec_managedGameObjectContainers.size()) {
        logWarning(
            "ManagedRenderingSystem::deRegisterRenderedGO: called with unassigned ownership data, supported but "
            "most likely an error.");
        return;
    }
    ManagedGameObjectContainer& container = vec_managedGameObjectContainers[handle.containerIdx];
    container.owners[handle.slotIdx] = {};
    // Clears just the active bit. The generation in the upper bits stays, so the next assignment
    // counts on from it: 0x11 becomes 0x10 here and 0x21 when assigned again.
    container.renderData[handle.slotIdx].flags &= static_cast<uint8_t>(~1u);
    ++container.availableEntries;
    // Clearing the caller's handle makes a second call with it end in the warning above instead of
    // freeing the entry twice.
    handle = {};
}

void ManagedGameObjectOwnershipData::updateRenderData(const Float3& position, const Quaternion& rotation,
                                                      uint16_t stateValue) const {
    // Reaches the entry through the global building manager, which must exist by then.
    auto& containers = buildingManager->managedRenderingSystem.vec_managedGameObjectContainers;
    if (!isAssigned() || containerIdx >= containers.size()) {
        logError("ManagedGameObjectOwnershipData::updateRenderData: called with unassigned ownership data!");
        return;
    }
    ManagedGameObjectRenderData& data = containers[containerIdx].renderData[slotIdx];
    data.position = position;
    data.rotation = rotation;
    data.stateValue = stateValue;
}

void ManagedRenderingSystem::addRenderTransform(const BuildableEntity& building, uint32_t meshIndex) {
    // The mesh index fills the upper 32 bits, so index 2 gives 0x200000005 and different meshes
    // never share a key.
    const int32_t container = getMrcIdx((static_cast<uint64_t>(meshIndex) << 32) + 5);
    const BuildableObjectTemplate& tmpl = *building.buildableObjectTemplate;
    const bool tilts = tmpl.canBeRotatedAroundXAxis;
    // Without tilt, orientationY counts quarter turns about the vertical axis: 3 gives 270
    // degrees.
    const Quaternion rotation = tilts ? building.orientationUnlocked
                                      : eulerDegreesToQuaternion(0.0f, static_cast<float>(building.orientationY) * 90.0f, 0.0f);
    const AABB& box = building.aabb;
    // Centred in x and z: a box at x 10 with width 3 gives 11.5. The height is the box's bottom,
    // or half the template's height above it for a building that can tilt.
    const Float3 position{static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                          static_cast<float>(box.y) + (tilts ? static_cast<float>(tmpl.size.y) / 2.0f : 0.0f),
                          static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    // The template's own size, not the world box's, because the rotation in the matrix already
    // turns it.
    const Float3 scale{static_cast<float>(tmpl.size.x), static_cast<float>(tmpl.size.y), static_cast<float>(tmpl.size.z)};
    mrcs[static_cast<size_t>(container)].list.add(Matrix4x4::TRS(position, rotation, scale));
}
