#pragma once
#include <cstdint>

#include "buildings/ManagedRenderingSystem.h"
#include "foundation/Geometry.h"
#include "world/ChunkResident.h"

// A creature roaming the world, drawn as a managed game object while its chunk is shown.
class CritterEntity final : public ChunkResident {
public:
    // Writes the critter's position, rotation and state into its managed game object.
    void renderUpdate() const;

    // Its chunk shows it by giving it a managed game object (unless it has one) that
    // carries its render state, and hides it by taking that object back.
    uint64_t chunkResidentId() const override { return id; }
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;

    uint64_t id = 0;
    // Unassigned (0xffff) while the critter has no managed game object.
    ManagedGameObjectOwnershipData managedObject;
    int32_t templateIndex = 0;
    uint64_t templateId = 0;
    Float3 position;
    Quaternion rotation;
    uint16_t stateValue = 0;
};
