#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

constexpr int32_t MANAGED_GO_CONTAINER_SIZE = 128;

// The handle a managed game object's owner keeps: container and entry; 0xffff in either
// half means unassigned.
struct ManagedGameObjectOwnershipData {
    static constexpr uint16_t UNASSIGNED = 0xffff;
    uint16_t containerIdx = UNASSIGNED;
    uint16_t slotIdx = UNASSIGNED;

    bool isAssigned() const { return containerIdx != UNASSIGNED && slotIdx != UNASSIGNED; }
    // Writes position, rotation and state into the entry's render data.
    void updateRenderData(const Float3& position, const Quaternion& rotation, uint16_t stateValue) const;
};

// The render data of one managed game object, shared with the managed side.
struct ManagedGameObjectRenderData {
    Float3 position;
    Quaternion rotation;
    // Bit 0 active, bits 4 to 7 a generation counter.
    uint8_t flags = 0;
    uint8_t managedGoIdx = 0;
    uint16_t stateValue = 0;
};
static_assert(sizeof(ManagedGameObjectRenderData) == 32, "the managed side reads 32-byte entries");

// 128 managed game objects whose render data the simulation writes.
struct ManagedGameObjectContainer {
    struct Owner {
        uint64_t owner = 0;
        uint64_t ownerData = 0;
    };
    Owner owners[MANAGED_GO_CONTAINER_SIZE];
    ManagedGameObjectRenderData renderData[MANAGED_GO_CONTAINER_SIZE];
    int32_t availableEntries = MANAGED_GO_CONTAINER_SIZE;

    void assignOwner(int32_t entry, uint64_t owner, int32_t managedGoIdx, uint64_t ownerData);
};

// The managed game objects of critters and other objects drawn on the managed side.
class ManagedRenderingSystem {
public:
    ManagedGameObjectOwnershipData registerRenderedGO(uint64_t owner, int32_t managedGoIdx, uint64_t ownerData);
    void deRegisterRenderedGO(ManagedGameObjectOwnershipData& handle);

    std::vector<ManagedGameObjectContainer> vec_managedGameObjectContainers;
};
