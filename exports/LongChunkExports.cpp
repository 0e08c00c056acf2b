/*
 * Connects the host to the long chunk system: it reads and registers the entities of a long chunk,
 * stores the host's callbacks and asks for a long chunk over a regular one. Calls that need the
 * system look it up each time and do nothing, or give an empty answer, when there is none.
 */
#include <cstring>

#include "exports/WorldExports.h"
#include "foundation/Log.h"
#include "world/generation/LongChunkPlanning.h"

namespace {

LongChunkSystem* longChunkSystem() {
    return SystemManager::getSystem<LongChunkSystem>("LongChunkSystem");
}

}  // namespace

NATIVE_EXPORT void LongChunkSystem_validateEntityStructSize(uint64_t size) {
    // A mismatch is only logged; later calls still work with the native layout.
    if (size != LONG_CHUNK_ENTITY_STRUCT_SIZE) {
        logError("Entity struct size mismatch {}!={}", LONG_CHUNK_ENTITY_STRUCT_SIZE, size);
    }
}

NATIVE_EXPORT int64_t LongChunkSystem_getEntityCountForLongChunk(uint64_t longChunkId) {
    LongChunkSystem* system = longChunkSystem();
    return system != nullptr ? system->getEntityCountForLongChunk(longChunkId) : 0;
}

NATIVE_EXPORT LongChunkEntityData LongChunkSystem_getEntityInLongChunkByIdx(uint64_t longChunkId, int32_t entityIdx) {
    LongChunkSystem* system = longChunkSystem();
    return system != nullptr ? system->getEntityInLongChunkByIdx(longChunkId, entityIdx) : LongChunkEntityData{};
}

NATIVE_EXPORT void LongChunkSystem_registerEntity(uint64_t longChunkId, const LongChunkEntityData* entity) {
    if (entity == nullptr) {
        logError("LongChunkSystem_registerEntity: entity is null");
        return;
    }
    LongChunkSystem* system = longChunkSystem();
    if (system == nullptr) {
        return;
    }
    // The host's record need not be aligned for 64-bit fields.
    LongChunkEntityData copy{};
    // Reads sizeof(LongChunkEntityData) bytes whatever the host allocated, so both sides must
    // agree on the layout.
    std::memcpy(&copy, entity, sizeof(copy));
    system->registerEntity(longChunkId, copy);
}

NATIVE_EXPORT void LongChunkSystem_registerLongChunkGenerateEntitiesCB(LongChunkGenerateEntitiesCallback callback) {
    // Replaces the callback stored before. The pointer is kept unchecked, even when null.
    managedCallbacks.longChunkGenerateEntities = callback;
}

NATIVE_EXPORT void LongChunkSystem_registerLongChunkAddedToSimCB(LongChunkAddedToSimCallback callback) {
    managedCallbacks.longChunkAddedToSim = callback;
}

NATIVE_EXPORT void LongChunkSystem_registerDestroyEntityCB(LongChunkDestroyEntityCallback callback) {
    managedCallbacks.longChunkDestroyEntity = callback;
}

NATIVE_EXPORT void chunks_createLongChunkThatOverlapsRegularChunk(uint64_t chunkIdx) {
    LongChunkSystem* system = longChunkSystem();
    if (system != nullptr) {
        // The system gets the spawn function as an argument, so it can fill chunks without a
        // dependency on this code.
        system->createLongChunkThatOverlapsRegularChunk(chunkIdx, &spawnEntitiesInChunk);
    }
}
