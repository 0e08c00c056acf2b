/*
 * Tests what an export was given and fetches the managers it needs, before the export acts. Value
 * checks answer with a bool and lookups with a pointer, and the log line is in most cases written
 * here, so callers simply return on false or null. The lookups build on each other: those for
 * buildings, chunks and decor types first fetch their manager, which logs if it is absent, and
 * then ask it for the object.
 */
#include "exports/ExportChecks.h"

#include <cmath>

#include "buildings/BuildingManager.h"
#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "world/ChunkManager.h"

bool pointerGiven(const char* exportName, const void* pointer, const char* what) {
    if (pointer == nullptr) {
        logError("{}: null {} pointer", exportName, what);
    }
    return pointer != nullptr;
}

// Stops at the first null, so a call with several missing pointers logs one line. An empty list
// passes.
bool pointersGiven(const char* exportName, std::initializer_list<const void*> pointers, const char* what) {
    for (const void* pointer : pointers) {
        if (!pointerGiven(exportName, pointer, what)) {
            return false;
        }
    }
    return true;
}

// Reads four floats without a null test, so the caller must check the pointer first. The output is
// assigned only once all four have passed, and the values are not normalised: 0, 0, 0, 2 goes
// through unchanged.
bool rotationFrom(const char* exportName, const float* rotation, Quaternion& out) {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(rotation[i])) {
            logError("{}: rotation is not finite", exportName);
            return false;
        }
    }
    out = {rotation[0], rotation[1], rotation[2], rotation[3]};
    return true;
}

bool orientationValid(const char* exportName, uint8_t orientation) {
    // The type is unsigned, so the upper bound is enough: 3 passes and 4 is refused.
    if (orientation > 3) {
        logError("{}: invalid orientation {}", exportName, orientation);
        return false;
    }
    return true;
}

bool outputBufferGiven(const char* exportName, const void* buffer) {
    if (buffer == nullptr) {
        logError("{}: missing output buffer", exportName);
    }
    return buffer != nullptr;
}

// Zero is valid and stands for an empty list.
bool countValid(const char* exportName, int32_t count) {
    if (count < 0) {
        logError("{}: invalid count {}", exportName, count);
    }
    return count >= 0;
}

bool indexBelow(const char* exportName, const char* what, int64_t index, int64_t count) {
    // The 64-bit parameters hold any 32-bit index or count, signed or unsigned, without wrapping.
    // With a count of 5, index 5 fails and the log says 0 to 4; with a count of 0 every index
    // fails.
    if (index < 0 || index >= count) {
        logError("{}: {} {} out of range (0 to {})", exportName, what, index, count - 1);
        return false;
    }
    return true;
}

// Reports only the first bad value, by its name, and skips the rest.
bool floatsFinite(const char* exportName, std::initializer_list<NamedFloat> values) {
    for (const NamedFloat& value : values) {
        if (!std::isfinite(value.value)) {
            logError("{}: {} is {}, not a finite number", exportName, value.name, value.value);
            return false;
        }
    }
    return true;
}

// Its constant false lets blockIdxInRange place it after the ||, so the logging call is made only
// for an index that is out of range.
bool logBlockIdxOutOfRange(const char* exportName, uint32_t blockIdx) {
    logError("{}: block index {} out of range", exportName, blockIdx);
    return false;
}

// Kept apart from singletonForExport because its message names a different start-up call.
TemplateManager* templateManagerForExport(const char* exportName) {
    if (templateManager == nullptr) {
        logError("{}: no template registry (templateManager_initialize_gameStart was not called)", exportName);
    }
    return templateManager;
}

namespace {

// The singleton, or null with "<export>: no <what> (initializeNativePlugin was not called)".
template <typename T>
T* singletonForExport(const char* exportName, T* singleton, const char* what) {
    // Only reports the null and then passes it on, so the wrappers below need no branch of their
    // own.
    if (singleton == nullptr) {
        logError("{}: no {} (initializeNativePlugin was not called)", exportName, what);
    }
    return singleton;
}

}  // namespace

InventoryRegistry* inventoryRegistryForExport(const char* exportName) {
    return singletonForExport(exportName, inventoryRegistry, "inventory registry");
}

ChunkManager* chunkManagerForExport(const char* exportName) {
    return singletonForExport(exportName, chunkManager, "chunk manager");
}

CharacterManager* characterManagerForExport(const char* exportName) {
    return singletonForExport(exportName, characterManager, "character manager");
}

// The pointer is compared with the chunks the manager knows before it is given a type.
chunk_t* liveChunkForExport(const char* exportName, const void* chunk) {
    ChunkManager* manager = chunkManagerForExport(exportName);
    if (manager == nullptr) {
        return nullptr;
    }
    if (!manager->isLiveChunk(chunk)) {
        logError("{}: not a chunk of this game", exportName);
        return nullptr;
    }
    // Dropping const is needed because the host passes a const pointer while callers get a
    // writable chunk. It happens only after isLiveChunk has accepted the address.
    return static_cast<chunk_t*>(const_cast<void*>(chunk));
}

BuildingManager* buildingManagerForExport(const char* exportName) {
    return singletonForExport(exportName, buildingManager, "building manager");
}

// A missing manager is logged, but an id without a building gets no line from this function, so
// callers that want one must write it.
BuildableEntity* buildingForExport(const char* exportName, uint64_t entityId) {
    BuildingManager* manager = buildingManagerForExport(exportName);
    return manager != nullptr ? manager->getEntityById(entityId) : nullptr;
}

std::vector<PollingEvent>* pollingEventsForExport(const char* exportName) {
    return singletonForExport(exportName, pollingEvents, "polling events");
}

BuildingManager* buildingManagerOutsideEntityCallback(const char* exportName) {
    BuildingManager* manager = buildingManagerForExport(exportName);
    // The null test comes first because the callback state is read from the manager. A missing
    // manager was logged above and falls through to the final return as null.
    if (manager != nullptr && manager->isInHostEntityCallback()) {
        logError("{}: refused inside the buildable entity spawned or destroyed callback", exportName);
        return nullptr;
    }
    return manager;
}

Character* characterForExport(const char* exportName, uint64_t characterNameHash, MissingCharacterText text) {
    // Reads the global directly, so a missing character manager is reported as an unknown
    // character. The text argument changes the wording only, not the result.
    Character* character = characterManager == nullptr ? nullptr : characterManager->findCharacter(characterNameHash);
    if (character == nullptr) {
        if (text == MissingCharacterText::INVALID_HASH) {
            logError("{}: invalid characterHash: {}", exportName, characterNameHash);
        } else {
            logError("{}: could not retrieve character for hash {}!", exportName, characterNameHash);
        }
    }
    return character;
}

WorldDecorType* decorTypeForExport(const char* exportName, const void* handle) {
    ChunkManager* manager = chunkManagerForExport(exportName);
    if (manager == nullptr) {
        return nullptr;
    }
    // The handle is only passed on for the search and is not dereferenced here.
    WorldDecorType* decorType = manager->findDecorType(handle);
    if (decorType == nullptr) {
        logError("{}: unknown decor type", exportName);
    }
    return decorType;
}

// Callers get null together with a log line that holds the rejected id, so they need no message of
// their own.
ItemTemplate* itemTemplateFor(const char* exportName, uint64_t itemTemplateId) {
    ItemTemplate* itemTemplate = templateManager_getItemTemplate(itemTemplateId);
    if (itemTemplate == nullptr) {
        logError("{}: unknown item template id {}", exportName, itemTemplateId);
    }
    return itemTemplate;
}
