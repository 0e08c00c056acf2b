// The world's reach to the layers above it: the chunk manager's per-tick refreshes of the
// loaders, pipe loaders and pipes, and terrain removal's questions to what stands on a
// block, to research and to the statistics.
#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "fluids/PipeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "progression/ResearchManager.h"
#include "progression/StatManager.h"
#include "progression/WorldDecorEntity.h"
#include "simulation/PluginLifeCycle.h"
#include "world/ChunkManager.h"
#include "world/TerrainModification.h"

namespace {

void onBlockBelowRemoved(int32_t x, int32_t y, int32_t z, QuorInventory* decorInventory) {
    if (buildingManager == nullptr) {
        return;
    }
    BuildableEntity* above = buildingManager->quadTree_buildings.findAtBlock(x, y, z);
    if (above == nullptr) {
        return;
    }
    // The tag is read before the decor is gone.
    if (entityIdTag(above->id) == EntityIdTag::WORLD_DECOR) {
        destroyWorldDecor(static_cast<WorldDecorEntity*>(above), decorInventory, true);
    } else if (entityIdTag(above->id) == EntityIdTag::CONVEYOR) {
        above->onSurroundingsChanged();
    }
}

int32_t unlockedMiningHardness() {
    return researchManager != nullptr ? researchManager->unlockedMiningHardnessLevel : 0;
}

void worldDecorDrop(ItemTemplate* itemTemplate, int32_t count) {
    if (statManager != nullptr) {
        statManager->worldDecorDropCB(itemTemplate, count);
    }
}

}  // namespace

void clearPerChunkSets() {
    loadersByChunk.clear();
    pipeLoadersByChunk.clear();
    pipesByChunk.clear();
    modularConveyorConnectionsByChunk.clear();
    fakeObjectRenderingContainersByChunk.clear();
}

void installTerrainModificationHooks() {
    terrainModificationHooks.blockBelowRemoved = &onBlockBelowRemoved;
    terrainModificationHooks.unlockedMiningHardness = &unlockedMiningHardness;
    terrainModificationHooks.worldDecorDrop = &worldDecorDrop;
}
