/*
 * Walks the library's render containers and hands each owned entry to a visitor. Render data comes
 * from a container's array, ownership from a separate query by the same container and entry index.
 */
#include "host/ManagedObjects.h"

namespace host {
namespace {

using ManagedGoCountFn = int32_t (*)();
using ManagedGoDataFn = uint64_t (*)(uint32_t containerIdx);
using ManagedGoOwnerFn = uint8_t (*)(uint32_t containerIdx, uint32_t entryIdx, uint64_t* owner, uint64_t* ownerData);

}  // namespace

void forEachManagedObject(const NativeLibrary& library, const ManagedObjectVisit& visit) {
    const int32_t containers =
        library.get<ManagedGoCountFn>("buildingManager_managedGoRenderingSystem_getAmountOfInstancesUsed")();
    const auto data = library.get<ManagedGoDataFn>("buildingManager_managedGoRenderingSystem_getDataArrayPtr");
    const auto owner = library.get<ManagedGoOwnerFn>("buildingManager_managedGoRenderingSystem_getAuxData");
    for (int32_t c = 0; c < containers; ++c) {
        // The array's address arrives as an integer; a null one makes the loop below skip the
        // container.
        const auto* entries = reinterpret_cast<const ManagedGameObjectRenderData*>(data(static_cast<uint32_t>(c)));
        for (uint32_t e = 0; entries != nullptr && e < static_cast<uint32_t>(MANAGED_GO_CONTAINER_SIZE); ++e) {
            uint64_t ownerId = 0;
            uint64_t ownerData = 0;
            // Only an answer of 1 marks an owned entry; others are passed over.
            if (owner(static_cast<uint32_t>(c), e, &ownerId, &ownerData) == 1) {
                // The visitor gets a reference into the library's own array, so it must copy
                // whatever it wants to keep.
                visit(ownerId, ownerData, entries[e]);
            }
        }
    }
}

}  // namespace host
