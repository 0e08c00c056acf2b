#pragma once
// The entity model's C interface: queries on buildings that the host names by the native
// pointer it was handed. A pointer that names no living building of the right kind logs
// and answers 0.
#include <cstdint>

#include "exports/Export.h"

// The address of a storage building's inventory, for the inventory exports that take one.
NATIVE_EXPORT uint64_t NativeEntities_getStorageEntityInventoryPtr(uint64_t storageEntityPtr);
