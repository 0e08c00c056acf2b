/*
 * Keeps critters by id and, each tick, steps a few of those standing in enabled chunks. Enabling a
 * chunk puts its critters on a list that the tick walks with a wrapping cursor; visiting a critter
 * after its chunk's deadline switches the chunk off and takes its ids off the list. The list, the
 * map of enabled chunks and the deadline in the chunk, where -1 means off, describe the same state
 * and have to agree. Loading takes two passes: the critters and lists are rebuilt first, then
 * matched against the chunks' own critter entries.
 */
#include "progression/CritterManager.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "foundation/IdOrder.h"
#include "foundation/Log.h"
#include "progression/CritterData.h"
#include "progression/CritterEntity.h"
#include "templates/WorldTemplates.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

CritterManager* critterManager = nullptr;

CritterManager::CritterManager() = default;

CritterManager::~CritterManager() {
    for (CritterEntity* critter : valuesInIdOrder(umap_critters)) {
        // The critter leaves its chunk before it is freed, so the chunk keeps no dangling pointer.
        // The null checks allow for a chunk or building manager that is already gone.
        if (critter->parentChunk != nullptr && chunkManager != nullptr) {
            critter->parentChunk->deRegisterCritter(critter->id);
        }
        if (buildingManager != nullptr) {
            critter->setRenderingActive(false);
        }
        delete critter;
    }
}

CritterEntity* CritterManager::findCritter(uint64_t critterId) const {
    const auto found = umap_critters.find(critterId);
    return found != umap_critters.end() ? found->second : nullptr;
}

void CritterManager::addCritter(CritterEntity* critter) {
    // Ids must be unique: emplace leaves an existing entry in place and would not enter the
    // newcomer.
    umap_critters.emplace(critter->id, critter);
    // Enabling a chunk lists just the critters it holds at that moment, so one that arrives in a
    // running chunk has to be added here.
    if (critter->parentChunk != nullptr && critter->parentChunk->critterSimEnabledUntilTickId != -1) {
        vec_enabledCritters.push_back(critter->id);
    }
}

void CritterManager::removeEnabledCritter(uint64_t critterId) {
    // The cursor is not adjusted; the next visit reduces it against the new length.
    std::erase(vec_enabledCritters, critterId);
}

void CritterManager::lockstep_tickUpdate(uint64_t tickId) {
    if (vec_enabledCritters.empty()) {
        return;
    }
    expiredChunks.clear();
    // A list shorter than ten is walked round more than once in a tick; tickUpdate itself limits
    // how often a critter steps.
    for (int32_t visit = 0; visit < VISITS_PER_TICK && !vec_enabledCritters.empty(); ++visit) {
        // A negative cursor (a savegame may hold one) counts from the list's end.
        const auto length = static_cast<int64_t>(vec_enabledCritters.size());
        // With 7 ids a cursor of 9 becomes 2 and one of -3 becomes 4; a single % would keep the
        // minus sign. The length is read anew for each visit because a step can change the list.
        const int64_t idx = ((int64_t{nextCritterVecIdxToUpdate} % length) + length) % length;
        nextCritterVecIdxToUpdate = static_cast<int32_t>(idx);
        const uint64_t critterId = vec_enabledCritters[static_cast<size_t>(idx)];
        CritterEntity* critter = findCritter(critterId);
        if (critter == nullptr) {
            logWarning("CritterManager::lockstep_tickUpdate: invalid critter in sim list: {}", critterId);
        } else {
            // The chunk is read before and after the step, since the step may carry the critter
            // over a chunk border.
            chunk_t* before = critter->parentChunk;
            if (before->critterSimEnabledUntilTickId == -1) {
                logError("critter simmed which parent chunk isn't simmed");
            }
            critter->tickUpdate(tickId);
            chunk_t* after = critter->parentChunk;
            if (after->isVisible != 0) {
                critter->renderUpdate();
            }
            if (before->critterSimEnabledUntilTickId < static_cast<int64_t>(tickId) &&
                std::find(expiredChunks.begin(), expiredChunks.end(), after) == expiredChunks.end()) {
                expiredChunks.push_back(after);
            }
        }
        ++nextCritterVecIdxToUpdate;
    }
    // Chunks leave after the visits, so the list is not cut under the running cursor. Resetting
    // the deadline to -1 lets a later enabling list the critters again.
    for (chunk_t* chunk : expiredChunks) {
        umap_enabledChunks.erase(chunk->id);
        std::erase_if(vec_enabledCritters,
                      [chunk](uint64_t critterId) { return chunk->map_critters.count(critterId) != 0; });
        chunk->critterSimEnabledUntilTickId = -1;
    }
}

void CritterManager::setChunkAsEnabledForCritterSimulation(uint64_t tickId, int32_t chunkX, int32_t chunkZ) {
    // Enabled at tick 1000, a chunk runs until 4600; the expiry test is strict, so a visit at 4601
    // is the first to end it.
    const auto until = static_cast<int64_t>(tickId + ENABLED_TICKS);
    // Counting in 64 bits keeps chunkX + 5 from overflowing near the ends of the int32_t range.
    for (int64_t x = int64_t{chunkX} - ENABLED_CHUNK_RADIUS; x <= int64_t{chunkX} + ENABLED_CHUNK_RADIUS; ++x) {
        for (int64_t z = int64_t{chunkZ} - ENABLED_CHUNK_RADIUS; z <= int64_t{chunkZ} + ENABLED_CHUNK_RADIUS; ++z) {
            chunk_t* chunk = chunkManager->findChunk(chunkIdOf(static_cast<int32_t>(x), static_cast<int32_t>(z)));
            if (chunk == nullptr) {
                continue;
            }
            // A running chunk just gets a later deadline; listing its critters again would double
            // their ids.
            if (chunk->critterSimEnabledUntilTickId != -1) {
                chunk->critterSimEnabledUntilTickId = until;
                continue;
            }
            if (umap_enabledChunks.count(chunk->id) != 0) {
                logError("CritterManager::setChunkAsEnabledForCritterSimulation: already in sim");
            }
            umap_enabledChunks[chunk->id] = chunk;
            chunk->critterSimEnabledUntilTickId = until;
            for (const auto& [critterId, critter] : chunk->map_critters) {
                vec_enabledCritters.push_back(critterId);
            }
        }
    }
}

void CritterManager::destroyCritter(uint64_t critterId) {
    CritterEntity* critter = findCritter(critterId);
    if (critter == nullptr) {
        logWarning("CritterManager::destroyCritter: invalid cirrter id!");
        return;
    }
    if (critter->parentChunk->critterSimEnabledUntilTickId != -1) {
        removeEnabledCritter(critterId);
    }
    // Both the map entry and the chunk's entry go before the delete, as each holds a pointer to
    // the critter.
    umap_critters.erase(critterId);
    critter->parentChunk->deRegisterCritter(critterId);
    critter->setRenderingActive(false);
    delete critter;
}

void CritterManager::populateSavegame(CritterSystemData& data) const {
    // By ascending id, so that a loaded game writes the very section it was read from.
    for (const CritterEntity* critter : valuesInIdOrder(umap_critters)) {
        data.vec_critterData.emplace_back();
        critter->fillSavegameRecord(data.vec_critterData.back());
    }
    for (const chunk_t* chunk : valuesInIdOrder(umap_enabledChunks)) {
        data.vec_enabledChunkIds.push_back(chunk->id);
    }
    // Saved in rotation order, not sorted, because the cursor is a position in this list.
    data.vec_enabledCritters = vec_enabledCritters;
    data.nextCritterVecIdxToUpdate = nextCritterVecIdxToUpdate;
}

void CritterManager::initFromSavegame(const CritterSystemData& data) {
    for (const CritterData& record : data.vec_critterData) {
        // Of two records with the same id, the first one stays.
        if (umap_critters.count(record.id) != 0) {
            logError("CritterManager::initFromSavegame: critter {} exists already", record.id);
            continue;
        }
        if (CritterEntity* critter = CritterEntity::initFromSavegame(record)) {
            // Entered directly and not through addCritter, which could list the id now and so
            // double it when the saved list is restored below.
            umap_critters.emplace(critter->id, critter);
        }
    }
    for (uint64_t chunkId : data.vec_enabledChunkIds) {
        // Ids are resolved through the chunk manager, so the chunks must be loaded before this
        // runs.
        chunk_t* chunk = chunkManager->findChunk(chunkId);
        if (chunk == nullptr) {
            logError("CritterManager::initFromSavegame: invalid chunk {}", chunkId);
            continue;
        }
        umap_enabledChunks[chunkId] = chunk;
    }
    size_t unknown = 0;
    for (uint64_t critterId : data.vec_enabledCritters) {
        if (umap_critters.count(critterId) == 0) {
            ++unknown;
            continue;
        }
        vec_enabledCritters.push_back(critterId);
    }
    if (unknown != 0) {
        logWarning("CritterManager::initFromSavegame: {} ids of the simulation list name no critter; left out", unknown);
    }
    // Taken over unchecked, negative or too large; the first visit reduces it into the list.
    nextCritterVecIdxToUpdate = data.nextCritterVecIdxToUpdate;
}

void CritterManager::finalizeSavegameLoad() {
    for (const auto& idAndChunk : chunkManager->map_chunks) {
        // A named pointer: clang 14 captures no structured binding.
        chunk_t* chunk = idAndChunk.second;
        if (chunk == nullptr) {
            continue;
        }
        // Drops entries whose id names no critter as well as those whose critter belongs to
        // another chunk. The critter's parentChunk decides, not the chunk's list.
        std::erase_if(chunk->map_critters, [this, chunk](const auto& entry) {
            const CritterEntity* critter = findCritter(entry.first);
            if (critter != nullptr && critter->parentChunk == chunk) {
                return false;
            }
            logError("CritterManager::finalizeSavegameLoad: chunk {} lists critter {} of another chunk", chunk->id,
                     entry.first);
            return true;
        });
    }
    // The opposite direction: a critter its chunk does not list is entered there, since disabling
    // a chunk finds the ids to remove through that map.
    for (CritterEntity* critter : valuesInIdOrder(umap_critters)) {
        if (critter->parentChunk->map_critters.count(critter->id) == 0) {
            logError("CritterManager::finalizeSavegameLoad: critter {} missing in its chunk {}", critter->id,
                     critter->parentChunk->id);
            critter->parentChunk->registerCritter(critter->id, critter);
        }
    }
}
