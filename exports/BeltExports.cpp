#include "exports/BeltExports.h"

#include "belts/ConveyorEntity.h"
#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/EntityRegistry.h"

NATIVE_EXPORT bool conveyorEntity_queryNativeData(uint64_t entityId, ConveyorNativeData* data) {
    constexpr const char* name = "conveyorEntity_queryNativeData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, data)) {
        return false;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    // An id of another kind answers as a missing one.
    if (entity == nullptr || entityIdTag(entityId) != EntityIdTag::CONVEYOR) {
        return false;
    }
    static_cast<ConveyorEntity*>(entity)->queryNativeData(*data);
    return true;
}
