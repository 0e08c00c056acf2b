/*
 * Turns a building's emitter cells into chunk blocks and writes or clears their light there.
 * Always-on emitters go straight into the chunks and are located anew at demolition; switchable
 * ones are only recorded in vec_chunkLights by initialize, and the two later methods work from
 * that list. So initialize has to run first, and lightState tells demolition whether the recorded
 * blocks are lit.
 */
#include "world/ChunkLightInterface.h"

#include <algorithm>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// Where an emitter lies: its chunk in the simulation (or null) and its block there.
struct EmitterBlock {
    chunk_t* chunk = nullptr;
    uint32_t blockIdx = 0;
    bool inWorld = false;
};

// Callers test inWorld before chunk: a row outside the world also leaves chunk null, without a
// lookup. The masks keep the block's place in its 32 x 32 chunk, for negative cells too: x = -1
// gives 31, x = 33 gives 1.
EmitterBlock locateEmitter(const ChunkLightOwner& owner, const LightEmitter& emitter) {
    const Int3 world = owner.lightEmitterWorldCell(Int3{emitter.x, emitter.y, emitter.z});
    EmitterBlock located;
    // A block index outside the chunk's rows would reach the mesher's light volumes.
    located.inWorld = world.y >= 0 && world.y < CHUNKSIZE_Y;
    if (!located.inWorld) {
        return located;
    }
    located.chunk = chunkManager->findChunk(chunkIdOfBlock(world.x, world.z));
    located.blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(world.x & 31), static_cast<uint32_t>(world.y),
                                          static_cast<uint32_t>(world.z & 31));
    return located;
}

void flagVisualsOfChunkAsDirty(const chunk_t& chunk) {
    invokeCallback(managedCallbacks.flagChunkVisualsAsDirty, chunk.id, static_cast<uint8_t>(0),
                   static_cast<uint8_t>(1));
}

}  // namespace

void ChunkLightInterface::initialize() {
    for (const LightEmitter& emitter : owner->lightEmitters()) {
        const EmitterBlock at = locateEmitter(*owner, emitter);
        if (!at.inWorld) {
            logError("chunkLightInterface.initialize: light emitter of {} outside the world's rows",
                     owner->lightOwnerId());
            continue;
        }
        if (at.chunk == nullptr) {
            logError("chunkLightInterface.initialize: anchored chunk was nullptr!");
            continue;
        }
        hasLightBlocks = 1;
        if (emitter.alwaysOn == 1) {
            at.chunk->addLightEmitter(at.blockIdx, emitter.lightValue);
            if (at.chunk->isVisible == 1) {
                flagVisualsOfChunkAsDirty(*at.chunk);
            }
            continue;
        }
        auto lights = std::find_if(vec_chunkLights.begin(), vec_chunkLights.end(),
                                   [&](const ChunkLights& entry) { return entry.chunk == at.chunk; });
        if (lights == vec_chunkLights.end()) {
            vec_chunkLights.push_back(ChunkLights{at.chunk, {}});
            lights = std::prev(vec_chunkLights.end());
            // Done only for the chunk's first switchable emitter, so that the one deregistration
            // per entry at demolition matches it.
            at.chunk->registerChunkLightInterface(this);
        }
        // Not lit yet: lightState starts at 0, and updateLightState writes the block once the
        // owner wants light.
        lights->blocks.push_back(ChunkLightBlock{at.blockIdx, emitter.lightValue});
    }
}

void ChunkLightInterface::updateLightState() {
    const uint8_t desired = owner->getDesiredLightState() ? 1 : 0;
    if (desired == lightState) {
        return;
    }
    // Stored before the owner is told, so an update that reads lightState sees the new value.
    lightState = desired;
    owner->cli_sendGameObjectUpdates();
    for (const ChunkLights& lights : vec_chunkLights) {
        for (const ChunkLightBlock& block : lights.blocks) {
            if (lightState == 1) {
                lights.chunk->addLightEmitter(block.blockIdx, block.lightValue);
            } else {
                lights.chunk->removeLightEmitter(block.blockIdx);
            }
        }
        flagVisualsOfChunkAsDirty(*lights.chunk);
    }
}

void ChunkLightInterface::buildableEntityDemolishCallback() {
    for (const LightEmitter& emitter : owner->lightEmitters()) {
        if (emitter.alwaysOn != 1) {
            continue;
        }
        // Always-on emitters were not recorded, so the cell is worked out again; this finds the
        // block lit earlier only while the owner gives the same emitters and world cells as in
        // initialize.
        const EmitterBlock at = locateEmitter(*owner, emitter);
        if (!at.inWorld) {
            continue;
        }
        if (at.chunk == nullptr) {
            logError("chunkLightInterface.buildableEntityDemolishCallback: anchored chunk was nullptr!");
            continue;
        }
        at.chunk->removeLightEmitter(at.blockIdx);
        flagVisualsOfChunkAsDirty(*at.chunk);
    }
    for (const ChunkLights& lights : vec_chunkLights) {
        lights.chunk->deRegisterChunkLightInterface(this);
        // With the lights off there is nothing to remove or remesh, but the deregistration above
        // is due either way.
        if (lightState != 1) {
            continue;
        }
        for (const ChunkLightBlock& block : lights.blocks) {
            lights.chunk->removeLightEmitter(block.blockIdx);
        }
        flagVisualsOfChunkAsDirty(*lights.chunk);
    }
}
