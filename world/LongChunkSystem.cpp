/*
 * Creates, fills, saves and lists the 256 by 256 block cells that hold large world objects. A cell
 * enters the map empty, the host then registers its entities through registerEntity, and a planner
 * appends the native ones; a loaded cell arrives already filled and skips both steps. Methods that
 * must log or call the host first finish their work on the map in a locked block and keep the
 * outcome in a local, then act on it once the lock is free. A new method that reports anything has
 * to follow the same pattern.
 */
#include "world/LongChunkSystem.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "foundation/Callbacks.h"
#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"

LongChunkSystem* LongChunkSystem::singleton = nullptr;

namespace {

constexpr int32_t CHUNKS_PER_LONG_CHUNK_XZ = 8;

// The editor view's state outlives the game, like the rest of the editor's.
uint8_t editorHideEmptyChunks = 0;
bool editorChunksOpen = false;
// Ids of the rows left unfolded. The host is handed the previous state at each draw and answers
// the new one, so it must be remembered here between draws.
std::set<uint64_t> editorOpenLongChunks;

// Unknown long chunks and bad indices come from the host: logged with the broken
// precondition and answered empty instead of trapping.
void logMissingLongChunk() {
    logError("quor_assert failed: longChunk != nullptr");
}

void editorLabel(const std::string& text) {
    invokeCallback(managedCallbacks.guiLabelField, text.c_str(), static_cast<int32_t>(text.size()));
}

// Without a host foldout the state stays as it was.
bool editorFoldout(bool open, const std::string& label) {
    if (managedCallbacks.guiFoldout == nullptr) {
        return open;
    }
    return managedCallbacks.guiFoldout(open ? 1 : 0, label.c_str(), static_cast<int32_t>(label.size())) == 1;
}

// The step is relative to the host's current level, so each +1 needs a matching -1 on the same
// path, or the indentation drifts for whatever is drawn next.
void editorIndent(int32_t step) {
    if (managedCallbacks.guiSetIndentLevel == nullptr) {
        return;
    }
    managedCallbacks.guiSetIndentLevel(invokeCallback(managedCallbacks.guiGetIndentLevel) + step);
}

}  // namespace

// The arithmetic shift rounds down, so negative blocks get cells of their own: x = 300 gives 1, x
// = 0 gives 0 and x = -1 gives -1. A division by 256 would put -1 into cell 0.
uint64_t LongChunk::worldCoordsToLongChunkId(int32_t x, int32_t z) {
    return xzCellId(x >> 8, z >> 8);
}

uint64_t LongChunk::chunkIdToLongChunkId(uint64_t chunkIdx) {
    // (chunkX * 32) >> 8 without the multiplication, which would overflow for far chunks.
    static_assert(CHUNKSIZE_XZ * CHUNKS_PER_LONG_CHUNK_XZ == 256);
    // Eight chunks make one cell, hence the shift by 3: chunk 9 starts at block 288 and lies in
    // cell 1, and chunk -1 lies in cell -1.
    return xzCellId(chunkXOfId(chunkIdx) >> 3, chunkZOfId(chunkIdx) >> 3);
}

LongChunkSystem::LongChunkSystem() : System("LongChunkSystem") {
    singleton = this;
}

LongChunkSystem::~LongChunkSystem() {
    quor_assert(singleton != nullptr);
    // A system constructed later has already taken over the pointer; destroying the older one must
    // not clear it.
    if (singleton == this) {
        singleton = nullptr;
    }
    // Host registrations outlive a game like every other callback: forgetting the
    // generate callback here would leave a second game without the host's entities.
    chunks.clear();
}

// The caller must hold chunksLock, and may use the returned pointer only while it still does.
LongChunk* LongChunkSystem::findLocked(uint64_t longChunkId) const {
    const auto found = chunks.find(longChunkId);
    return found != chunks.end() ? found->second.get() : nullptr;
}

int64_t LongChunkSystem::getEntityCountForLongChunk(uint64_t longChunkId) const {
    // -1 marks a missing long chunk, which keeps it apart from an existing one with 0 entities;
    // only the former is logged.
    int64_t count = -1;
    {
        std::lock_guard guard(chunksLock);
        if (const LongChunk* longChunk = findLocked(longChunkId)) {
            count = static_cast<int64_t>(longChunk->entities.size());
        }
    }
    if (count < 0) {
        logMissingLongChunk();
        return 0;
    }
    return count;
}

LongChunkEntityData LongChunkSystem::getEntityInLongChunkByIdx(uint64_t longChunkId, int32_t entityIdx) const {
    LongChunkEntityData entity{};
    const char* failure = nullptr;
    {
        std::lock_guard guard(chunksLock);
        const LongChunk* longChunk = findLocked(longChunkId);
        if (longChunk == nullptr) {
            failure = "longChunk != nullptr";
        } else if (entityIdx < 0) {
            // Tested before the cast below, which would turn -1 into a huge index and blame the
            // upper bound instead.
            failure = "entityIdx >= 0";
        } else if (static_cast<size_t>(entityIdx) >= longChunk->entities.size()) {
            failure = "entityIdx < longChunk->entities.size()";
        } else {
            entity = longChunk->entities[static_cast<size_t>(entityIdx)];
        }
    }
    if (failure != nullptr) {
        logError("quor_assert failed: {}", failure);
    }
    return entity;
}

void LongChunkSystem::registerEntity(uint64_t longChunkId, const LongChunkEntityData& entity) {
    bool found = false;
    {
        std::lock_guard guard(chunksLock);
        if (LongChunk* longChunk = findLocked(longChunkId)) {
            longChunk->entities.push_back(entity);
            found = true;
        }
    }
    if (!found) {
        logMissingLongChunk();
    }
}

bool LongChunkSystem::removeEntity(uint64_t longChunkId, uint64_t entityId) {
    bool found = false;
    bool removed = false;
    {
        std::lock_guard guard(chunksLock);
        if (LongChunk* longChunk = findLocked(longChunkId)) {
            found = true;
            std::vector<LongChunkEntityData>& entities = longChunk->entities;
            const auto matches = [entityId](const LongChunkEntityData& e) { return e.entityId == entityId; };
            const auto entity = std::find_if(entities.begin(), entities.end(), matches);
            if (entity != entities.end()) {
                // Later entities move down by one, so an index obtained earlier may now name
                // another entity: after erasing index 1 of three, the former index 2 answers at 1.
                entities.erase(entity);
                removed = true;
            }
        }
    }
    if (!found) {
        logMissingLongChunk();
        return false;
    }
    if (removed) {
        // By now the entity is out of the list, so a host that looks it up from this callback no
        // longer finds it.
        invokeCallback(managedCallbacks.longChunkDestroyEntity, longChunkId, entityId);
    }
    return removed;
}

// Unlike the other lookups by id, a missing long chunk is an ordinary answer here and is not
// logged.
bool LongChunkSystem::copyEntities(uint64_t longChunkId, std::vector<LongChunkEntityData>& out) const {
    std::lock_guard guard(chunksLock);
    const LongChunk* longChunk = findLocked(longChunkId);
    if (longChunk == nullptr) {
        out.clear();
        return false;
    }
    out = longChunk->entities;
    return true;
}

bool LongChunkSystem::hasLongChunk(uint64_t longChunkId) const {
    std::lock_guard guard(chunksLock);
    return findLocked(longChunkId) != nullptr;
}

size_t LongChunkSystem::longChunkCount() const {
    std::lock_guard guard(chunksLock);
    return chunks.size();
}

void LongChunkSystem::createLongChunkThatOverlapsRegularChunk(uint64_t chunkIdx, LongChunkPlanner planChunk) {
    const uint64_t longChunkId = LongChunk::chunkIdToLongChunkId(chunkIdx);
    {
        std::lock_guard guard(chunksLock);
        // Loaded long chunks end here too, so neither the host nor the planner adds their entities
        // a second time.
        if (findLocked(longChunkId) != nullptr) {
            return;
        }
        auto longChunk = std::make_unique<LongChunk>();
        longChunk->id = longChunkId;
        // The empty long chunk must be in the map before the host is called, because
        // registerEntity refuses ids it cannot find.
        chunks.emplace(longChunkId, std::move(longChunk));
    }
    NATIVE_PROFILE_SCOPE("generateLongChunk");

    // The host adds its entities through the exports while this runs, so the lock must
    // be free here; no worker reads this long chunk yet, because the jobs of its chunks
    // are queued only after this call returns.
    invokeCallback(managedCallbacks.longChunkGenerateEntities, longChunkId);

    if (planChunk != nullptr) {
        // Planning works on a copy, so that it holds no lock while it logs, and sees
        // exactly the entities present when it starts.
        LongChunk plan;
        plan.id = longChunkId;
        copyEntities(longChunkId, plan.entities);
        const size_t presentCount = plan.entities.size();
        // The low half of the id is x and the high half z. Going through uint32_t and then int32_t
        // restores the sign: a low half of 0xFFFFFFFF becomes -1, whose chunks run from -8 to -1.
        const auto longChunkX = static_cast<int32_t>(static_cast<uint32_t>(longChunkId));
        const auto longChunkZ = static_cast<int32_t>(static_cast<uint32_t>(longChunkId >> 32));
        for (int32_t z = 0; z < CHUNKS_PER_LONG_CHUNK_XZ; ++z) {
            for (int32_t x = 0; x < CHUNKS_PER_LONG_CHUNK_XZ; ++x) {
                planChunk(plan, chunkIdOf(longChunkX * CHUNKS_PER_LONG_CHUNK_XZ + x,
                                            longChunkZ * CHUNKS_PER_LONG_CHUNK_XZ + z));
            }
        }
        std::lock_guard guard(chunksLock);
        LongChunk* longChunk = findLocked(longChunkId);
        // Only the planned tail is appended: with 3 entities present and 5 planned, elements 3 to
        // 7 of the copy. Changes made to the live list during planning therefore survive. This
        // relies on the planner only appending, never removing or reordering. The lookup finds the
        // entry because long chunks leave the map only in the destructor.
        longChunk->entities.insert(longChunk->entities.end(),
                                   plan.entities.begin() + static_cast<std::ptrdiff_t>(presentCount),
                                   plan.entities.end());
    }

    invokeCallback(managedCallbacks.longChunkAddedToSim, longChunkId, uint8_t{0});
}

// One lock spans the whole copy, so the record shows all long chunks at the same instant.
LongChunkSystemData LongChunkSystem::populateSaveData() const {
    LongChunkSystemData data;
    std::lock_guard guard(chunksLock);
    data.simLongChunkData.reserve(chunks.size());
    for (const auto& [id, longChunk] : chunks) {
        data.simLongChunkData.push_back(LongChunkData{id, longChunk->entities});
    }
    return data;
}

void LongChunkSystem::loadSaveData(const LongChunkSystemData& data) {
    // Older data is skipped whole; its long chunks are then created anew when a chunk inside them
    // asks.
    if (data.saveDataVersion < LONG_CHUNK_SAVE_DATA_VERSION) {
        return;
    }
    for (const LongChunkData& chunkData : data.simLongChunkData) {
        bool inserted = false;
        {
            std::lock_guard guard(chunksLock);
            if (findLocked(chunkData.id) == nullptr) {
                auto longChunk = std::make_unique<LongChunk>();
                longChunk->id = chunkData.id;
                longChunk->entities = chunkData.vec_entities;
                chunks.emplace(chunkData.id, std::move(longChunk));
                inserted = true;
            }
        }
        // A repeated id in a damaged savegame: the first one stays, the host hears once.
        if (!inserted) {
            logError("quor_assert failed: chunks.find(chunkData.id) == chunks.end()");
            continue;
        }
        // Sent right after each insertion, so the host hears of this long chunk while those later
        // in the savegame are not in the map yet.
        invokeCallback(managedCallbacks.longChunkAddedToSim, chunkData.id, uint8_t{1});
    }
}

void LongChunkSystem::drawEditor() {
    struct Row {
        uint64_t id;
        std::vector<uint64_t> entityIds;
    };
    // The GUI callbacks are host code: draw from a copy, with the lock free.
    std::vector<Row> rows;
    {
        std::lock_guard guard(chunksLock);
        rows.reserve(chunks.size());
        for (const auto& [id, longChunk] : chunks) {
            Row row{id, {}};
            row.entityIds.reserve(longChunk->entities.size());
            for (const LongChunkEntityData& entity : longChunk->entities) {
                row.entityIds.push_back(entity.entityId);
            }
            rows.push_back(std::move(row));
        }
    }

    const std::string hideLabel = "Hide Empty Chunks";
    invokeCallback(managedCallbacks.guiCheckbox, hideLabel.c_str(), static_cast<int32_t>(hideLabel.size()),
                   &editorHideEmptyChunks);
    editorChunksOpen = editorFoldout(editorChunksOpen, "Chunks: " + std::to_string(rows.size()));
    if (!editorChunksOpen) {
        return;
    }
    const bool hideEmpty = editorHideEmptyChunks == 1;
    editorIndent(1);
    for (const Row& row : rows) {
        // Skipped before the foldout is drawn, so a hidden row keeps its remembered open state.
        if (hideEmpty && row.entityIds.empty()) {
            continue;
        }
        const bool open = editorFoldout(
            editorOpenLongChunks.contains(row.id),
            "id=" + std::to_string(row.id) + ", entities=" + std::to_string(row.entityIds.size()));
        if (!open) {
            editorOpenLongChunks.erase(row.id);
            continue;
        }
        editorOpenLongChunks.insert(row.id);
        editorIndent(1);
        for (uint64_t entityId : row.entityIds) {
            editorLabel("entityId=" + std::to_string(entityId));
        }
        editorIndent(-1);
    }
    editorIndent(-1);
}
