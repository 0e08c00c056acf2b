#pragma once
#include <cstdint>

class BuildableEntity;

// The lights of one building: registered in its anchor chunk under the owner's id.
// Writing and erasing the light blocks comes with the world's light code; until then a
// light keeps its state and has no blocks.
class ChunkLightInterface {
public:
    // Asks the owner for its desired light state and shows a change.
    void updateLightState() {}
    // Removes the light's blocks from their chunks.
    void buildableEntityDemolishCallback() {}

    BuildableEntity* owner = nullptr;
    uint8_t lightState = 0;
    uint8_t hasLightBlocks = 0;
};
