#include "fluids/FrackingTowerEntity.h"

#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"

namespace {

constexpr uint32_t ORE_VEIN_EXTERIOR_FLAG = 0x08;
constexpr uint32_t DRILL_STOPPING_FLAGS = 0x17;

}  // namespace

OreVeinEntity* FrackingTowerEntity::findOreVeinBelow(const Int3& drillBlock, const BuildableObjectTemplate& tmpl) {
    const int32_t maxDepth = tmpl.typeSpecificData.frackingTowerData.maxSearchDepth;
    for (int32_t i = 0; i <= maxDepth; ++i) {
        const int64_t y64 = static_cast<int64_t>(drillBlock.y) - i;
        if (y64 < 1) {
            return nullptr;
        }
        const auto y = static_cast<int32_t>(y64);
        if (y >= CHUNKSIZE_Y) {
            continue;
        }
        chunk_t* chunk = chunks_getChunkByWorldCoords(drillBlock.x, drillBlock.z);
        if (chunk == nullptr) {
            logError("chunks_getTerrainDataForWorldCoord: chunk missing");
            return nullptr;
        }
        const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(drillBlock.x & 31), static_cast<uint32_t>(y),
                                                     static_cast<uint32_t>(drillBlock.z & 31));
        const uint8_t block = chunks_getTerrainArray(chunk)[blockIdx];
        if (block == 0 || block >= 128) {
            continue;
        }
        const TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block];
        if (type == nullptr) {
            return nullptr;
        }
        if ((type->flags & ORE_VEIN_EXTERIOR_FLAG) != 0) {
            const auto* veins = SystemManager::getSystem<OreVeinSystem>("OreVeinSystem");
            if (veins != nullptr) {
                const auto found = veins->oreVeinEntitiesByLongChunkId.find(
                    LongChunk::worldCoordsToLongChunkId(drillBlock.x, drillBlock.z));
                if (found != veins->oreVeinEntitiesByLongChunkId.end()) {
                    return found->second;
                }
            }
            logError("It should be impossible to have an ore vein exterior block which does not have an ore vein "
                     "exterior associated with it.");
            return nullptr;
        }
        if ((type->flags & DRILL_STOPPING_FLAGS) != 0 || !type->isRemovable) {
            return nullptr;
        }
    }
    return nullptr;
}
