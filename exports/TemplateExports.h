#pragma once
// The content registry's C interface: the host registers every template between
// templateManager_initialize_gameStart and templateManager_postProcess. Strings are
// zero-terminated (null reads as empty); a null pointer to a fixed-size record, an
// unknown template id or a running index outside its array logs an error and changes
// nothing; an item-mode index outside 0 to 31 trips an assertion.
//
// One header and one source per template family; a new family adds its own pair and
// an include here.
#include "exports/BuildableObjectTemplateExports.h"
#include "exports/CraftingTemplateExports.h"
#include "exports/Export.h"
#include "exports/ItemTemplateExports.h"
#include "exports/WorldTemplateExports.h"

// Life cycle of the registry
NATIVE_EXPORT void templateManager_initialize_appStart();
NATIVE_EXPORT void templateManager_initialize_gameStart();
NATIVE_EXPORT void templateManager_postProcess();
