#include "production/OreVeinMinerEntity.h"

#include "foundation/Log.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"

namespace {

constexpr uint32_t CORE_CARRIER_FLAGS = 0x04 | 0x10;
constexpr uint32_t KNOWN_BLOCKING_FLAGS = 0x01 | 0x02 | 0x08;

}  // namespace

int32_t OreVeinMinerEntity::_validateStepAABBForRailPlacement(const AABB& step, bool* sawFlag1Block) {
    bool blocked = false;
    for (int32_t x = step.x; x < step.x2; ++x) {
        for (int32_t y = step.y; y < step.y2; ++y) {
            for (int32_t z = step.z; z < step.z2; ++z) {
                if (y < 0 || y >= CHUNKSIZE_Y) {
                    continue;
                }
                chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
                if (chunk == nullptr) {
                    logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                    blocked = true;
                    continue;
                }
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                             static_cast<uint32_t>(z & 31));
                const uint8_t block = chunks_getTerrainArray(chunk)[blockIdx];
                if (block == 0 || block >= 128) {
                    continue;
                }
                const TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block];
                if (type == nullptr) {
                    blocked = true;
                    continue;
                }
                if ((type->flags & CORE_CARRIER_FLAGS) != 0) {
                    const auto data = chunk->map_additionalBlockData.find(blockIdx);
                    if (data == chunk->map_additionalBlockData.end() || data->second == nullptr) {
                        blocked = true;
                    } else if (data->second->kind == AdditionalBlockKind::ORE_VEIN_UNREMOVABLE) {
                        return 1;
                    }
                    continue;
                }
                if ((type->flags & 0x01u) != 0) {
                    *sawFlag1Block = true;
                }
                if (type->flags != 0 && (type->flags & ~KNOWN_BLOCKING_FLAGS) != 0 &&
                    (type->flags & KNOWN_BLOCKING_FLAGS) == 0) {
                    logError("OreVeinMinerEntity::_validateStepAABBForRailPlacement: undhandled terrain flag, "
                             "assuming invalid");
                }
                if (type->flags != 0 || !type->isRemovable) {
                    blocked = true;
                }
            }
        }
    }
    return blocked ? 2 : 0;
}
