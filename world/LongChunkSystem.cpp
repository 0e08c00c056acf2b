#include "world/LongChunkSystem.h"

#include <algorithm>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"

LongChunkSystem* LongChunkSystem::singleton = nullptr;

LongChunkSystem::LongChunkSystem() : System("LongChunkSystem"), chunksLock(std::make_unique<PoolLock>()) {
    singleton = this;
}

LongChunkSystem::~LongChunkSystem() {
    quor_assert(singleton != nullptr);
    singleton = nullptr;
    chunksLock.reset();
    for (const auto& [id, longChunk] : chunks) {
        delete longChunk;
    }
    chunks.clear();
}

bool LongChunkSystem::removeEntity(uint64_t longChunkId, uint64_t entityId) {
    bool removed = false;
    chunksLock->spin.lock();
    ++chunksLock->holderCount;
    const auto found = chunks.find(longChunkId);
    // A missing long chunk removes nothing (and the caller reports it).
    if (found != chunks.end()) {
        std::vector<LongChunkEntityData>& entities = found->second->entities;
        const auto record = std::find_if(entities.begin(), entities.end(),
                                         [&](const LongChunkEntityData& data) { return data.entityId == entityId; });
        if (record != entities.end()) {
            entities.erase(record);
            removed = true;
        }
    }
    --chunksLock->holderCount;
    chunksLock->spin.unlock();
    if (removed) {
        invokeCallback(destroyEntityCallback, longChunkId, entityId);
    }
    return removed;
}
