#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// World decor: a tree, a rock or a plant, which may grow. Growing and mining come with its
// own code.
class WorldDecorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::WORLD_DECOR;
    using InertBuildableEntity::InertBuildableEntity;

    // Counts one growth tick and answers true once the growth time has passed; the growth
    // times come with the decor's own code, so far it counts without finishing.
    bool advanceGrowthTimer() {
        ++ticksGrown;
        return false;
    }

    uint64_t encodedRenderingData = 0;
    // -1 while it does not grow.
    int32_t ticksGrown = -1;
    // Degrees about the vertical axis, and the uniform scale when fully grown.
    float yaw = 0.0f;
    float scale = 1.0f;
};

class QuorInventory;

// Destroys a world decor through demolition, its items into the inventory; with report
// and a visible chunk the host first spawns its visual remains.
void destroyWorldDecor(WorldDecorEntity* decor, QuorInventory* inventory, bool report);
