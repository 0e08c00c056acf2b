#include "world/ChunkManager.h"

ChunkManager* chunkManager = nullptr;

ChunkManager::ChunkManager() = default;
ChunkManager::~ChunkManager() = default;

void ChunkManager::createInstance() {
    chunkManager = new ChunkManager();
}

void ChunkManager::destroyInstance() {
    delete chunkManager;
    chunkManager = nullptr;
}
