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
// For every depot with its rail miner out, in id order, asks the host to generate the
// chunks around the miner: the queueChunkGeneration callback with the miner's position
// (three floats, passed as the callback's three 32-bit values) and 2.
NATIVE_EXPORT void buildingManager_hostOnly_checkNewChunkCreations();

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
// --- upgrading belt systems and dynamite ---
// The preview of a conveyor upgrade to the template for the local player: whether the
// player holds an item of the clicked piece's kind and, for any mode but 1 (the piece
// alone), the conveyors of the system of either kind, how many of each the player lacks
// and whether the held items suffice; the pieces that would be upgraded are drawn into the
// mesh containers of keys 0 to 3. A clicked id that is no conveyor, an unknown template,
// a null pointer or no local player write nothing.
NATIVE_EXPORT void buildingManager_conveyorSystemUpgradeHandler(uint64_t conveyorEntityId, int32_t mode,
                                                                uint64_t newTemplateId, uint8_t* hasItems,
                                                                int32_t* nonFixedTotal, int32_t* fixedTotal,
                                                                int32_t* nonFixedMissing, int32_t* fixedMissing,
                                                                uint8_t* enough);
NATIVE_EXPORT void buildingManager_startDynamiteExplosion();
// 1 when the building was demolished (without refund, whatever its dynamite flag).
NATIVE_EXPORT uint8_t buildingManager_demolishBuildingEntityForDynamite(uint64_t entityId);
// One blast around the centre (three signed 32-bit values) in the box of 2 radius + 1
// blocks, which must stay inside the 32-bit coordinates; blastVector (12 bytes) is passed
// through to the host's falling visuals.
NATIVE_EXPORT void buildingManager_processDynamiteExplosion(const int32_t* centre, uint32_t radius,
                                                            int32_t visualEffects, void* blastVector);
NATIVE_EXPORT void buildingManager_finalizeDynamiteExplosion();

// 0 done, 1 done with a special drop, 2 invalid request, 3 the yield does not fit.
NATIVE_EXPORT int32_t buildingManager_demolishWorldDecor(uint64_t entityId, uint64_t characterNameHash,
                                                         uint8_t validateOnly, uint8_t visual, uint8_t quiet,
                                                         uint8_t predict);
// Places the base station of a new game at the origin; a start that cannot place it
// places nothing.
NATIVE_EXPORT void buildingManager_spawnInitialBuildings();

// --- rendering queries ---
// Blocks hold up to 1023 instances, 4 x 4 float matrices of 64 bytes; every buffer must
// hold a whole block. Each export logs an index it was not given by a count export, or a
// missing buffer or output, and answers 0 with nothing written.
// Blocks in use of the belt-item list of an item render index, and a block's instances.
NATIVE_EXPORT int32_t buildingManager_queryItemRenderingDataVectorCount(int32_t listIdx);
NATIVE_EXPORT int32_t buildingManager_queryItemRenderingData(int32_t listIdx, int32_t blockIdx, float* buffer);
// The same for the assembly-line item list of a mesh-material combination index.
NATIVE_EXPORT int32_t buildingManager_queryAssemblyLineItemRenderingDataVectorCount(int32_t listIdx);
NATIVE_EXPORT int32_t buildingManager_queryAssemblyLineItemRenderingData(int32_t listIdx, int32_t blockIdx,
                                                                        float* buffer);
NATIVE_EXPORT int32_t buildingManager_queryFreightContainerRenderingDataVectorCount();
NATIVE_EXPORT int32_t buildingManager_queryFreightContainerRenderingData(uint32_t blockIdx, float* buffer);
// The shared list when shared is not 0, else the list of the render index.
NATIVE_EXPORT int32_t buildingManager_queryMinecartRenderingData(uint32_t blockIdx, float* buffer, int32_t shared,
                                                                 uint32_t listIdx);
// Empties the per-frame mesh containers and forgets their keys.
NATIVE_EXPORT void buildingManager_managedRenderingSystem_resetForNextFrame();
// Mesh containers in use this frame.
NATIVE_EXPORT int32_t buildingManager_managedRenderingSystem_getAmountOfInstancesUsed();
// Copies a block of a mesh container with its count and mesh key; 1 while further blocks
// follow.
NATIVE_EXPORT uint8_t buildingManager_managedRenderingSystem_queryDrawMeshInstanced(uint32_t containerIdx,
                                                                                    int32_t blockIdx, float* buffer,
                                                                                    int32_t* meshKeyLow,
                                                                                    int32_t* meshKeyHigh,
                                                                                    int32_t* count);
// Takes the oldest block of a debug queue; 0 when the queue is empty.
NATIVE_EXPORT int32_t buildingManager_debugRenderer_queueDrawMeshInstanced(uint32_t queueIdx, float* buffer);
// Managed game-object containers of 128 entries; a container's render data (128 entries
// of 32 bytes) stays where it is while the library runs.
NATIVE_EXPORT int32_t buildingManager_managedGoRenderingSystem_getAmountOfInstancesUsed();
NATIVE_EXPORT uint64_t buildingManager_managedGoRenderingSystem_getDataArrayPtr(uint32_t containerIdx);
// 1 with the entry's owner and owner data written when the entry has an owner.
NATIVE_EXPORT uint8_t buildingManager_managedGoRenderingSystem_getAuxData(uint32_t containerIdx, uint32_t entryIdx,
                                                                          uint64_t* owner, uint64_t* ownerData);
// Fills the assembly-line object collider containers for a block position and answers
// the first one holding entries; the host then follows populate's answers. -1 ends the
// walk (also for a bad argument).
NATIVE_EXPORT int32_t buildingManager_queryAssemblyLineObjectColliders(const int32_t* blockPosition);
// Copies up to capacity 40-byte entries of the container, writes its object template's
// pointer and the count, and answers the next container holding entries, or -1.
NATIVE_EXPORT int32_t buildingManager_populateAssemblyLineColliderData(int32_t containerIdx, void* entries,
                                                                      uint32_t capacity, uint64_t* objectTemplate,
                                                                      uint32_t* count);
// Draws the markers of the free connection nodes of a modular building for a module into
// the per-frame mesh containers and reports the fitting one nearest to the aim:
// count and node index (-1 for none) are always written, position (three signed 32-bit)
// and orientation only for a node found.
NATIVE_EXPORT void buildingManager_renderModularBuildingAttachmentPoints(uint64_t entityId,
                                                                         uint64_t moduleTemplateId,
                                                                         const float* aimPoint, int32_t* count,
                                                                         int32_t* nearestNodeIdx,
                                                                         int32_t* nearestPosition,
                                                                         int32_t* nearestOrientation);

// --- debug views ---
// Queue box markers of the belts (queues 0 to 7), the drone miners' paths (0 and 6) and
// the loaders' sleep states (3, 5 and 6) for the host's debug drawing; the reserved areas'
// first boxes into queue 6.
NATIVE_EXPORT void _dbg_visualizeConveyorSegments();
NATIVE_EXPORT void _dbg_reservedAreas();
NATIVE_EXPORT void _dbg_dronePaths();
NATIVE_EXPORT void _dbg_loaderSleepStates();

// --- settings, statistics and the host's queries of single buildings ---
// record: the 58-byte general data of a building; 1 when the building exists.
NATIVE_EXPORT uint8_t buildingManager_getBuildableEntityGeneralData(uint64_t entityId, void* record);
// Copies the 48-byte box at source (a box of a living building's chain) to destination.
NATIVE_EXPORT void buildingManager_populateAABB(const void* source, void* destination);
NATIVE_EXPORT uint8_t buildingManager_anyResearchLabBuilt();
NATIVE_EXPORT uint64_t buildingManager_getLabEntityIdForSciencePackItemTemplateId(uint64_t itemTemplateId);
NATIVE_EXPORT void buildingManager_validateBuildingRequirementTask(uint64_t templateId, uint64_t unused,
                                                                  int32_t* count);
NATIVE_EXPORT void buildingManager_validateSuperBuildingRequirementTask(uint64_t templateId, uint64_t unused,
                                                                       int32_t* count);
NATIVE_EXPORT uint8_t buildingManager_hasAnyOperationalRadioTower();
NATIVE_EXPORT uint8_t buildingManager_getConveyorTypeForPosition(const int32_t* position, uint8_t orientation);
NATIVE_EXPORT void buildingManager_populateBuildingStats(uint64_t* buildingCount, uint64_t* buildingPartCount,
                                                         int32_t* counters, uint32_t capacity);
NATIVE_EXPORT void buildingManager_OnDrawGizmos();
NATIVE_EXPORT void buildingManager_OnDrawGizmosSelected(uint64_t entityId);
NATIVE_EXPORT void buildingManager_setNumberOfSegmentsToMergePerTick(int32_t count);
NATIVE_EXPORT void buildingManager_setAutoResearchState(uint8_t enabled);
NATIVE_EXPORT void buildingManager_setCheapModularBuildingsState(uint8_t enabled);
NATIVE_EXPORT uint8_t buildingManager_getAutoResearchState();
NATIVE_EXPORT uint8_t buildingManager_getCheapModularBuildingsState();
NATIVE_EXPORT void buildingManager_validateBuildableEntityMap(int32_t markerId);
NATIVE_EXPORT int32_t buildingManager_getCharacterSpawnHeigthForXZ(int32_t x, int32_t z);

// --- the hand-held power-line tool: reads only; block positions are three int32 each ---
NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_generateSplineAndValidate(
    const int32_t* anchorA, const int32_t* anchorB, uint64_t entityId1, uint64_t entityId2, int32_t* blockedIdx,
    int32_t* blocks, int32_t capacity, int32_t* count);
NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_generateSplinePreview(const float* pointA,
                                                                            const float* pointB, float* points,
                                                                            int32_t capacity, int32_t* count);
NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_getPgmConnectionData(uint64_t entityId, int32_t* lineCount,
                                                                           int32_t* internalConnectionCount);
NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_checkIfAlreadyConnected(uint64_t entityId1,
                                                                              uint64_t entityId2);
NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_checkDistance(uint64_t entityId1, uint64_t entityId2,
                                                                    int64_t* range, int64_t* squaredDistance,
                                                                    int32_t* anchor1, int32_t* anchor2);
NATIVE_EXPORT uint8_t buildingManager_powerlineDemolish_getLineAnchors(uint64_t lineId, int32_t* anchor1,
                                                                     int32_t* anchor2);
NATIVE_EXPORT uint8_t buildingManager_populatePowerlineRenderPoints(uint64_t lineId, int32_t* blocks,
                                                                  int32_t capacity, int32_t* count);
