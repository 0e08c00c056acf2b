#pragma once
// The checks every export makes on what the host passed, shared by every family. Each
// logs an error that starts with the export's name and answers false or null; the
// export then changes nothing.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "templates/TemplateManager.h"

class BuildingManager;
class Character;
class CharacterManager;
class ChunkManager;
class InventoryRegistry;
struct PollingEvent;
struct WorldDecorType;
struct chunk_t;

bool pointerGiven(const char* exportName, const void* pointer, const char* what);
// Every one of the pointers must be given.
bool pointersGiven(const char* exportName, std::initializer_list<const void*> pointers, const char* what);
// The same check worded for the buffers a query fills.
bool outputBufferGiven(const char* exportName, const void* buffer);
bool countValid(const char* exportName, int32_t count);
// An index the host passed into a table of count entries: "<export>: <what> <index> out of
// range (0 to <count - 1>)" otherwise.
bool indexBelow(const char* exportName, const char* what, int64_t index, int64_t count);
// A float the host gave for content, named for the log.
struct NamedFloat {
    const char* name;
    float value;
};
// Every one of the content's floats is finite: an infinity or NaN would reach the noise,
// fixed-point and integer arithmetic that content feeds. The export registers nothing
// otherwise.
bool floatsFinite(const char* exportName, std::initializer_list<NamedFloat> values);
// The rotation the host passed (four floats x, y, z, w), or false (logged) for one that is
// not finite.
struct Quaternion;
bool rotationFrom(const char* exportName, const float* rotation, Quaternion& out);
// An orientation 0 to 3.
bool orientationValid(const char* exportName, uint8_t orientation);
// A block index inside one chunk (x + z * 32 + y * 1024). Inline: block reads check it
// on every call.
bool logBlockIdxOutOfRange(const char* exportName, uint32_t blockIdx);
inline bool blockIdxInRange(const char* exportName, uint32_t blockIdx) {
    return blockIdx < CHUNK_BLOCK_COUNT || logBlockIdxOutOfRange(exportName, blockIdx);
}

// The registries and managers an export needs. The template registry exists from the
// first game start on, the others between initializeNativePlugin and
// cleanupNativePlugin.
TemplateManager* templateManagerForExport(const char* exportName);
InventoryRegistry* inventoryRegistryForExport(const char* exportName);
ChunkManager* chunkManagerForExport(const char* exportName);
CharacterManager* characterManagerForExport(const char* exportName);
BuildingManager* buildingManagerForExport(const char* exportName);
// The building of the id when it is of the class's kind (its TYPE_TAG), else null: an id
// of another kind answers as a missing one.
class BuildableEntity;
BuildableEntity* buildingForExport(const char* exportName, uint64_t entityId);
template <typename Building>
Building* buildingOfKindForExport(const char* exportName, uint64_t entityId) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    return entity != nullptr && entityIdTag(entityId) == Building::TYPE_TAG ? static_cast<Building*>(entity)
                                                                           : nullptr;
}
// The same, with "<export>: entity <id> is not <kindName>" logged for a building of
// another kind.
template <typename Building>
Building* buildingOfKindForExport(const char* exportName, uint64_t entityId, const char* kindName) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    if (entity == nullptr) {
        return nullptr;
    }
    if (entityIdTag(entityId) != Building::TYPE_TAG) {
        logError("{}: entity {} is not {}", exportName, entityId, kindName);
        return nullptr;
    }
    return static_cast<Building*>(entity);
}
// The polling-event queue, or null with the error.
std::vector<PollingEvent>* pollingEventsForExport(const char* exportName);
// The building manager, unless the host is inside its spawned or destroyed callback: the
// exports that make, remove or tick buildings refuse there, so that a host re-entering
// from the callback cannot free the building its caller still holds.
BuildingManager* buildingManagerOutsideEntityCallback(const char* exportName);
// The character of a name hash. The character exports log "<export>: invalid
// characterHash: <hash>" for one that does not exist, the item events "<export>: could
// not retrieve character for hash <hash>!".
enum class MissingCharacterText { INVALID_HASH, NOT_RETRIEVED };
Character* characterForExport(const char* exportName, uint64_t characterNameHash,
                              MissingCharacterText text = MissingCharacterText::INVALID_HASH);
// A chunk the host names by pointer: one the library made and has not destroyed (a
// generation worker's chunk included). Any thread.
chunk_t* liveChunkForExport(const char* exportName, const void* chunk);
// The decor type behind a pointer WorldDecorGenerationSystem_createDecorType answered.
WorldDecorType* decorTypeForExport(const char* exportName, const void* handle);

// A registered template of one kind by id.
template <typename T>
T* findRegistered(const char* exportName, TemplateMap<T> TemplateManager::*kind, uint64_t id) {
    TemplateManager* registry = templateManagerForExport(exportName);
    if (registry == nullptr) {
        return nullptr;
    }
    T* found = (registry->*kind).find(id);
    if (found == nullptr) {
        logError("{}: unknown template id {}", exportName, id);
    }
    return found;
}

inline BuildableObjectTemplate* findBuilding(const char* exportName, uint64_t id) {
    return findRegistered(exportName, &TemplateManager::umap_buildableObjectTemplates, id);
}

ItemTemplate* itemTemplateFor(const char* exportName, uint64_t itemTemplateId);
