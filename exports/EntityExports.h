#pragma once
// The entity model's C interface: queries on buildings that the host names by the native
// pointer it was handed. A pointer that names no living building of the right kind logs
// and answers 0.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// The address of a storage building's inventory, for the inventory exports that take one.
NATIVE_EXPORT uint64_t NativeEntities_getStorageEntityInventoryPtr(uint64_t storageEntityPtr);

// --- the player's events on one building and the host's reads of it, by id ---
struct ItemBufferPollingData;

NATIVE_EXPORT void toggleBuildableEntity_processEvent(uint64_t entityId);
NATIVE_EXPORT void buildableObjectInteraction_processEvent(uint64_t entityId, uint32_t interactionKind,
                                                           uint64_t characterNameHash);
// Filter kinds: 0 item filter, 1 element filter, 2 an IO fluid box's element filter; the
// index names the filter or the IO box. Template id 0 clears the filter.
NATIVE_EXPORT void setFilterEvent_processEvent(uint64_t unused, uint64_t entityId, uint64_t templateId,
                                               int32_t filterKind, int32_t filterIdx);
NATIVE_EXPORT bool buildableEntity_getFilterTemplate(uint64_t entityId, int32_t filterKind, uint64_t* templateId,
                                                     int32_t filterIdx);
NATIVE_EXPORT void buildableEntity_quickInsertHandler(uint64_t entityId, uint64_t characterNameHash);
NATIVE_EXPORT void buildableEntity_quickTakeHandler(uint64_t entityId, uint64_t characterNameHash);
NATIVE_EXPORT void buildableEntity_populateItemBufferData(uint64_t entityId, ItemBufferPollingData* records,
                                                          int32_t capacity);
NATIVE_EXPORT void buildableEntity_printLEMDebugInformation(uint64_t entityId);
NATIVE_EXPORT void buildableEntity_setObjectColor(uint64_t entityId, uint8_t red, uint8_t green, uint8_t blue,
                                                  HostBool resetToTemplateColor);
NATIVE_EXPORT void buildableEntity_getObjectColor(uint64_t entityId, uint8_t* red, uint8_t* green, uint8_t* blue);
NATIVE_EXPORT void geologicalScannerEntity_processEvent_startScan(uint64_t entityId);

// --- reads through the native pointers the host was handed: a building, an inventory, a
// query handle; each is checked against what lives before it is followed ---
NATIVE_EXPORT uint64_t NativeEntities_getEntityTemplateId(uint64_t entityPtr);
NATIVE_EXPORT void NativeEntities_getEntityCenter(uint64_t entityPtr, float* x, float* y, float* z);
NATIVE_EXPORT void NativeEntities_getEntityAABB(uint64_t entityPtr, int32_t* position, int32_t* size);
NATIVE_EXPORT bool NativeEntities_tryRemoveItem(uint64_t itemTemplateId, uint64_t inventoryPtr);
NATIVE_EXPORT int32_t NativeEntities_getInventorySlotCount(uint64_t inventoryPtr);
NATIVE_EXPORT void NativeEntities_getInventorySlotContents(uint64_t inventoryPtr, int32_t slotIdx,
                                                           uint64_t* itemTemplateId, uint32_t* count);
NATIVE_EXPORT bool NativeEntities_doesPumpHaveLiquid(uint64_t pumpPtr);
// The buildings whose boxes overlap the box (building parts aside), in id order, read one
// by one; 0 for a box of negative size.
NATIVE_EXPORT uint64_t NativeEntities_createBuildableEntityQuadTreeQuery(const int32_t* position,
                                                                        const int32_t* size);
NATIVE_EXPORT bool NativeEntities_getBuildableEntityQuadTreeNextEntry(uint64_t query, uint64_t* entityId);
NATIVE_EXPORT void NativeEntities_destroyBuildableEntityQuadTreeQuery(uint64_t query);
