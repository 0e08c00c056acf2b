#pragma once
#include <cstdint>

class BuildableEntity;

// The lights of one building: registered in its anchor chunk under the owner's id.
class ChunkLightInterface {
public:
    BuildableEntity* owner = nullptr;
    uint8_t lightState = 0;
    uint8_t hasLightBlocks = 0;
};
