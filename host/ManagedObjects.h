#pragma once
// The managed game objects the library shows (drones, critters): each entry that has an
// owner, with its owner data and the render data the library writes, as the game reads them.
#include <cstdint>
#include <functional>

#include "buildings/ManagedRenderingSystem.h"
#include "host/NativeLibrary.h"

namespace host {

using ManagedObjectVisit =
    std::function<void(uint64_t owner, uint64_t ownerData, const ManagedGameObjectRenderData& renderData)>;

// Container by container, entry by entry.
void forEachManagedObject(const NativeLibrary& library, const ManagedObjectVisit& visit);

}  // namespace host
