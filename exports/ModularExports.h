#pragma once
// The modular buildings' C interface: enabling and disabling a modular base, its module
// counts, rebuilding it to a configuration the host pushes, the base of a module, and the
// strut pillars under a building. Buildings are
// named by id; an id that names no building of the export's kind answers as a missing
// building (false, 0 or nothing) and leaves every out-parameter untouched.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/Geometry.h"
#include "foundation/HostBool.h"

// Enables (flag 1) or disables a modular base for the character: true when it changed.
// A refusal answers false with its code (3001, 3002, 3006, 3007) in code; the four
// further outs belong to classes that add rules of their own. A character that does not
// exist is logged and refused.
NATIVE_EXPORT uint8_t modularEntityBase_setState(uint64_t entityId, HostBool enable, uint64_t characterNameHash,
                                                 uint16_t* code, int32_t* value1, int32_t* value2, int32_t* value3,
                                                 int32_t* value4);
// Writes the base's state hash to hashOut; when it equals lastHash nothing changed and the
// answer is false. Otherwise counts[i] = the attached modules of the template's i-th
// module limit, and true; a length other than the number of limits is logged and false.
NATIVE_EXPORT uint8_t modularEntityBase_populateModuleCountArray(uint64_t entityId, int32_t* counts, int32_t length,
                                                                 uint64_t lastHash, uint64_t* hashOut);
// The template id and the entity id of a module's base; 0 for a module not attached.
NATIVE_EXPORT uint64_t modularEntityModule_getBaseBotId(uint64_t moduleId);
NATIVE_EXPORT uint64_t modularEntityModule_getBaseEntityId(uint64_t moduleId);
// Command 0 removes every strut of the building (state 3), 1 sets state 0; other commands
// are logged. Ignored for a building without struts.
NATIVE_EXPORT void strutManager_setExternalState(uint64_t entityId, uint8_t command);
// The strut state; 0 for a building without struts.
NATIVE_EXPORT uint8_t strutManager_getState(uint64_t entityId);

// --- rebuilding a modular base to a pushed configuration ---
// Kind 2 drops the configuration pushed before; other kinds are logged.
NATIVE_EXPORT void modularEntityBase_initPushConstructionModeData(uint64_t entityId, int32_t kind);
// One node of the wanted configuration (node 1 is the base); faults are logged and change
// nothing.
NATIVE_EXPORT void modularEntityBase_pushConstructionModeData(uint64_t entityId, int32_t kind, int32_t nodeId,
                                                             uint64_t templateId, int32_t parentNodeId,
                                                             uint32_t attachmentPointIdx);
// Without a pushed configuration false; otherwise the start code (1 valid, 2 module
// counts, 3 construction active, 4 blocked, 5 enabled, 6 out of height) and code == 1.
NATIVE_EXPORT uint8_t modularEntityBase_validateStartConstruction(uint64_t entityId, uint32_t* code);
// The material and rubble of building the pushed configuration, as (item id, count) pairs,
// material first (nothing written when capacity is too small, logged), and whether the
// pushed configuration equals the active (which 0) or target (1) tree.
NATIVE_EXPORT uint8_t modularEntityBase_runComparison(uint64_t entityId, int32_t which, uint64_t* itemIds,
                                                      int32_t* counts, uint32_t capacity);
// Nodes of the active (flag not 0) or target tree, root included.
NATIVE_EXPORT int32_t modularEntityBase_getTotalModuleCount(uint64_t entityId, uint8_t active);
// A node's template, parent node and attachment point (the root: parent 0, index 0).
NATIVE_EXPORT void modularEntityBase_getModuleDataForModuleId(uint64_t entityId, int32_t nodeId,
                                                              uint64_t* templateId, int32_t* parentNodeId,
                                                              int32_t* attachmentPointIdx, uint8_t active);
// Under construction, enabled, can be enabled, dismantling and the number of drone ports;
// answers that number.
NATIVE_EXPORT uint32_t modularEntityBase_getGenericData(uint64_t entityId, uint8_t* underConstruction,
                                                        uint8_t* enabled, uint8_t* canBeEnabled, uint8_t* dismantle,
                                                        uint32_t* dronePortCount);
// Starts a construction of the pushed configuration when its start code is 1; answers the
// code.
NATIVE_EXPORT uint32_t modularEntityBase_startConstruction(uint64_t entityId);
// Stops a construction (delivered material stays and is not refunded); 1.
NATIVE_EXPORT uint8_t modularEntityBase_stopConstruction(uint64_t entityId);
// Whether the modules can be dismantled now.
NATIVE_EXPORT uint8_t modularEntityBase_validateDismantle(uint64_t entityId);
// Starts dismantling every module when that is allowed; 1 either way.
NATIVE_EXPORT uint8_t modularEntityBase_dismantleConstruction(uint64_t entityId);
NATIVE_EXPORT uint8_t modularEntityBase_compareActiveAndSavedData(uint64_t entityId);
// True while disabled; enabled: reason 1.
NATIVE_EXPORT uint8_t modularEntityBase_canModularBuildingBeModifiedAtTheMoment(uint64_t entityId, int32_t* reason);
// The boxes to highlight (the building's, its modules' in id order, the construction's),
// as draw matrices or boxes, up to the capacity; count tells how many were written.
NATIVE_EXPORT void modularEntityBase_populateHighlighterMatrixArray(uint64_t entityId, Matrix4x4* matrices,
                                                                    uint32_t capacity, uint32_t* count);
NATIVE_EXPORT void modularEntityBase_populateHighlighterAABBArray(uint64_t entityId, AABB* boxes, uint32_t capacity,
                                                                  uint32_t* count);
// The material, then the rubble entries, followed by an end marker (id 0): at most
// capacity - 1 entries. A capacity of 0 or a missing array is logged and nothing written.
NATIVE_EXPORT void modularEntityBase_getConstructionProgress(uint64_t entityId, uint64_t* itemIds,
                                                             int32_t* itemsTotal, int32_t* itemsProcessed,
                                                             int64_t* constructionProgressFpm, uint32_t capacity);
// The material built in, 0.0 to 1.0; 0.0 while idle.
NATIVE_EXPORT float modularEntityBase_getConstructionProgressForUI(uint64_t entityId);
// One construction object the host draws; false past the last.
NATIVE_EXPORT uint8_t modularEntityBase_getUnderConstructionModuleData(uint64_t entityId, uint32_t recordIdx,
                                                                       AABB* box, uint8_t* buildOrientationY,
                                                                       uint8_t* isRootAABB, uint8_t* type,
                                                                       uint64_t* templateId);
// The centre of the next construction object's box, in turn; false without one.
NATIVE_EXPORT uint8_t modularEntityBase_getNextDroneTarget(uint64_t entityId, float* position);
