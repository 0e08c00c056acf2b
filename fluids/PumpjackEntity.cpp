#include "fluids/PumpjackEntity.h"

#include "buildings/BuildingManager.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/ReservedArea.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"

bool PumpjackEntity::findDrillDepth(const Int3& p, const BuildableObjectTemplate& tmpl, uint8_t orientation,
                                    int32_t* depth, Int3* reservoirBlock) {
    *depth = 0;
    *reservoirBlock = {};
    if (tmpl.canBeRotatedAroundXAxis) {
        logError("no support for orientation unlocked");
    }
    const Int3& offset = tmpl.typeSpecificData.pumpjackData.drillOffset;
    const Int3& size = tmpl.size;
    int32_t x = p.x + offset.x;
    int32_t z = p.z + offset.z;
    switch (orientation & 3u) {
        case 1:
            x = p.x + offset.z;
            z = p.z + size.z - offset.x - 1;
            break;
        case 2:
            x = p.x + size.x - offset.x - 1;
            z = p.z + size.z - offset.z - 1;
            break;
        case 3:
            x = p.x + size.x - offset.z - 1;
            z = p.z + offset.x;
            break;
        default:
            break;
    }
    const int32_t maxDepth = tmpl.typeSpecificData.pumpjackData.maxDrillDepth;
    for (int32_t i = 1; i <= maxDepth; ++i) {
        const int64_t y64 = static_cast<int64_t>(p.y) + offset.y - i;
        if (y64 < 1) {
            return false;
        }
        const auto y = static_cast<int32_t>(y64);
        if (y >= CHUNKSIZE_Y) {
            continue;
        }
        if (buildingManager->quadTree_buildings.findAtBlock(x, y, z) != nullptr ||
            buildingManager->quadTree_powerLineBlocks.findAtBlock(x, y, z) != nullptr ||
            buildingManager->quadTree_reservedAreas.findAtBlock(x, y, z) != nullptr) {
            return false;
        }
        chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
        if (chunk == nullptr) {
            logError("chunks_getTerrainDataForWorldCoord: chunk missing");
            return false;
        }
        const uint8_t block = chunks_getTerrainArray(chunk)[chunks_getBlockIdx(
            static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31))];
        if (block >= 128) {
            return false;
        }
        const TerrainBlockType* type = block != 0 ? templateManager->terrainBlockTypesByIdx[block] : nullptr;
        if (type == nullptr) {
            continue;
        }
        if ((type->flags & 1u) == 0) {
            return false;
        }
        *depth = i;
        *reservoirBlock = {x, y, z};
        return true;
    }
    return false;
}
