#pragma once
// The modular buildings' C interface: enabling and disabling a modular base, its module
// counts, the base of a module, and the strut pillars under a building. Buildings are
// named by id; an id that names no building of the export's kind answers as a missing
// building (false, 0 or nothing) and leaves every out-parameter untouched.
#include <cstdint>

#include "exports/Export.h"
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
