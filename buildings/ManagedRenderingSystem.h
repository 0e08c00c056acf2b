#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "buildings/RenderInstanceBlock.h"
#include "foundation/Geometry.h"

class BuildableEntity;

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

constexpr int32_t MANAGED_RENDERING_CONTAINER_COUNT = 32;

// The instances of one mesh the host draws this frame.
struct ManagedRenderingContainer {
    RenderInstanceBlockList list;
    uint64_t meshKey = 0;
};

// What the host draws on the simulation's behalf: instance lists by mesh key, filled
// during a frame and emptied by the host before the next, and the managed game objects of
// critters and other objects.
class ManagedRenderingSystem {
public:
    // The container of the mesh key, assigned on first use in a frame. The 33rd key of a
    // frame warns and shares container 0.
    int32_t getMrcIdx(uint64_t meshKey);
    // Empties the containers in use and forgets their keys; their blocks stay.
    void resetForNextFrame();

    ManagedGameObjectOwnershipData registerRenderedGO(uint64_t owner, int32_t managedGoIdx, uint64_t ownerData);
    void deRegisterRenderedGO(ManagedGameObjectOwnershipData& handle);
    // A building's world transform (its box scaled to the template's size) in the container
    // of the mesh key (meshIndex << 32) + 5.
    void addRenderTransform(const BuildableEntity& building, uint32_t meshIndex);

    std::array<ManagedRenderingContainer, MANAGED_RENDERING_CONTAINER_COUNT> mrcs;
    int32_t mrcCount = 0;
    // Looked up only, never walked.
    std::unordered_map<uint64_t, int32_t> umap_mrcIndexByMeshKey;
    // The host keeps pointers to the render data, so a container never moves once made.
    std::deque<ManagedGameObjectContainer> vec_managedGameObjectContainers;
};

constexpr uint32_t DEBUG_RENDERER_QUEUE_SIZE = 32;

// Blocks of debug draw instances, oldest first, until the host takes them; its own
// blocks, not the pool's.
using DebugRendererQueue = std::deque<RenderInstanceBlock>;
