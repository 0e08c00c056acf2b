#pragma once
// The building manager's C interface: the spawned and destroyed callbacks, the polling
// events the host drains once per frame, and the world systems' editors.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/Callbacks.h"
#include "foundation/PollingManager.h"

// Called last when a building has entered every index, and first when it is about to
// leave them. Registration only stores the pointer.
NATIVE_EXPORT void buildingManager_registerbuildableEntitySpawnedCB(BuildableEntitySpawnedCallback callback);
NATIVE_EXPORT void buildingManager_registerbuildableEntityDestroyedCB(BuildableEntityDestroyedCallback callback);

// Moves up to capacity of the oldest 80-byte records into the buffer and answers how many;
// the rest are delivered first by the next call. A null buffer or no running library is
// logged and takes nothing.
NATIVE_EXPORT int32_t pollingManager_pollEvents(PollingEvent* buffer, int32_t capacity);

// Draws the editors of the world systems whose foldouts the host's editor keeps open.
NATIVE_EXPORT void buildingManager_drawSystemEditors();

// --- placement and demolition ---
// Positions are three signed 32-bit block coordinates (the anchor, the minimum corner),
// rotations four floats (x, y, z, w), orientations 0..3. Every export here logs and
// refuses, changing nothing, what the host passed wrongly or names what does not exist.
NATIVE_EXPORT uint64_t buildingManager_getEntityPtr(uint64_t entityId);
NATIVE_EXPORT uint8_t buildingManager_doesEntityExist(uint64_t entityId);
// 1 with the registry id of the building's inventory of that index written out (a storage
// keeps its contents at index 0); 0 for a building that does not exist or has no such
// inventory.
NATIVE_EXPORT uint8_t buildingManager_getInventoryAccessors(uint64_t entityId, uint32_t inventoryIdx,
                                                           uint64_t* inventoryId);
// 1 when the template fits; on 0 the reason byte holds the code of the first failing
// check (an unknown template or a bad argument answers 0 with the reason untouched).
NATIVE_EXPORT uint8_t buildingManager_validateConstruction_buildableEntityWrapper(
    const int32_t* position, uint8_t orientation, const float* rotation, uint64_t templateId, uint8_t* reason,
    HostBool ignoreReservedAreas);
// Places the building without validating the site (the host validates first) and answers
// its id; 0 for a single terrain block and for a refusal. With applySettings 1 the
// loader, pipe loader, producer or balancer takes its initial configuration.
NATIVE_EXPORT uint64_t buildingManager_constructBuildableWrapper(const int32_t* position, uint64_t templateId,
                                                                 uint32_t itemMode, uint8_t orientation,
                                                                 const float* rotation, int32_t managedCreationData,
                                                                 uint64_t additionalData01, HostBool applySettings,
                                                                 uint64_t setting1, uint64_t setting2);
// 1 when the building may be demolished now into the character's inventory or the
// upgrade inventory (id 0 for none) with its refund fitting. isOutputLoader is written
// (1 for an output loader or a landed emergency beacon) whatever the answer.
NATIVE_EXPORT uint8_t buildingManager_validateDemolitionWrapper(uint64_t characterNameHash, uint64_t entityId,
                                                                HostBool notify, uint64_t upgradeInventoryId,
                                                                uint64_t* isOutputLoader);
NATIVE_EXPORT uint8_t buildingManager_demolishBuildableWrapper(uint64_t entityId, uint64_t characterNameHash,
                                                               uint64_t upgradeInventoryId, HostBool notify);
// The id of the building of the template whose box holds the block (for building parts,
// the part at that very block); 0 when there is none.
NATIVE_EXPORT uint64_t buildingManager_tryGetBuildableEntityByAnchorPos(const int32_t* position,
                                                                        uint64_t templateId);
// Demolishes into the character what a player may remove inside the box (size as three
// signed 32-bit values, at most 2,048 blocks on x and z), calling the demolition
// placeholder callback once per removed building; 1 when anything was removed.
NATIVE_EXPORT uint8_t buildingManager_processBulkDemolishEvent(const int32_t* boxMin, const int32_t* boxSize,
                                                               uint64_t characterNameHash);
NATIVE_EXPORT void buildingManager_processUpgradeEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                       int32_t variantIdx, uint64_t targetEntityId,
                                                       uint64_t upgradeMode);
// 0 done, 1 done with a special drop, 2 invalid request, 3 the yield does not fit.
NATIVE_EXPORT int32_t buildingManager_demolishWorldDecor(uint64_t entityId, uint64_t characterNameHash,
                                                         uint8_t validateOnly, uint8_t visual, uint8_t quiet,
                                                         uint8_t predict);
// Places the base station of a new game at the origin; a start that cannot place it
// places nothing.
NATIVE_EXPORT void buildingManager_spawnInitialBuildings();
