#include "exports/EntityExports.h"

#include "entities/StorageEntity.h"
#include "foundation/Log.h"

NATIVE_EXPORT uint64_t NativeEntities_getStorageEntityInventoryPtr(uint64_t storageEntityPtr) {
    StorageEntity* storage = StorageEntity::findByAddress(storageEntityPtr);
    if (storage == nullptr) {
        logError("NativeEntities_getStorageEntityInventoryPtr: no storage entity at {}", storageEntityPtr);
        return 0;
    }
    return reinterpret_cast<uint64_t>(&storage->inventory);
}
