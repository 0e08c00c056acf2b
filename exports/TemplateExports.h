#pragma once
// The content registry's C interface: the host registers every template between
// templateManager_initialize_gameStart and templateManager_postProcess. Strings are
// zero-terminated (null reads as empty); a null pointer to a fixed-size record, an
// unknown template id or a running index outside its array logs an error and changes
// nothing; an item-mode index outside 0 to 31 trips an assertion. An index that names no
// appended entry logs an error and changes nothing too (an export that answers the index
// of the entry it appends then answers 0xFFFFFFFF), and an unknown item or element in a
// list entry logs an error and adds nothing. Triples are three 32-bit values, boxes six.
//
// One header and one source per template family; a new family adds its own pair and
// an include here.
#include "exports/Export.h"
#include "exports/TemplateAssemblyLineExports.h"
#include "exports/TemplateBuildableObjectExports.h"
#include "exports/TemplateBuildingDataExports.h"
#include "exports/TemplateCraftingExports.h"
#include "exports/TemplateItemExports.h"
#include "exports/TemplateModularExports.h"
#include "exports/TemplateProgressionExports.h"
#include "exports/TemplateTrainExports.h"
#include "exports/TemplateWorldExports.h"

// Life cycle of the registry
NATIVE_EXPORT void templateManager_initialize_appStart();
// Replaces the registry with an empty one; refused (an error, nothing changes) while the
// game running since initialisation still has characters or inventories naming items.
NATIVE_EXPORT void templateManager_initialize_gameStart();
NATIVE_EXPORT void templateManager_postProcess();
