/*
 * Small geometry and terrain helpers for placement checks. They read the template, the loaded
 * chunks or the boxes passed in and change no building or terrain.
 */
#include "buildings/PlacementRules.h"

#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

bool isFixedTypeConveyor(const BuildableObjectTemplate& tmpl) {
    return tmpl.typeCode == BuildableTypeCode::CONVEYOR && tmpl.typeSpecificData.conveyorData.isSlopeConveyor;
}

uint8_t terrainByteAt(int32_t x, int32_t y, int32_t z) {
    // Tested before the chunk lookup, so a height out of range gives 0 without logging.
    if (y < 0 || y >= CHUNKSIZE_Y) {
        return 0;
    }
    chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
    if (chunk == nullptr) {
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        return 0;
    }
    // The mask gives the position within a 32-block chunk for negative coordinates too: x = -1
    // becomes 31.
    return chunks_getTerrainArray(chunk)[chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                            static_cast<uint32_t>(z & 31))];
}

Int3 templateOffsetToWorld(const Int3& p, const Int3& size, uint8_t orientation, const Int3& offset) {
    // Rotates a 1 x 1 x 1 box at the offset and takes its corner.
    const AABB block = rotateTemplateBoxToWorld(p, size, orientation, offset, {1, 1, 1});
    return {block.x, block.y, block.z};
}

AABB nextStepBox(const AABB& box, uint8_t direction) {
    AABB step;
    // Only the low two bits count, so 5 acts as 1.
    switch (direction & 3u) {
        case 0:
            step.set(box.x2, box.y, box.z, 1, box.wy, box.wz);
            break;
        case 1:
            step.set(box.x, box.y, box.z - 1, box.wx, box.wy, 1);
            break;
        case 2:
            step.set(box.x - 1, box.y, box.z, 1, box.wy, box.wz);
            break;
        default:
            step.set(box.x, box.y, box.z2, box.wx, box.wy, 1);
            break;
    }
    return step;
}
