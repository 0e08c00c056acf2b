#include "exports/BeltExports.h"

#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "buildings/LockstepTick.h"
#include "exports/ExportChecks.h"
#include "exports/PluginLifeCycle.h"
#include "foundation/EntityRegistry.h"

void installBeltHooks() {
    segmentIterationHooks.conveyorSegment_addToIterationArray = &addConveyorSegmentToIterationArray;
    segmentIterationHooks.deleteConveyorSegment = &deleteConveyorSegment;
    lockstepTickHooks.conveyorSegment_id = &conveyorSegmentId;
    lockstepTickHooks.mergeConveyorSegment = [](BuildingManager& manager, ConveyorSegment& segment) {
        segment.isMarkedForMerge = false;
        manager.mergeConveyorSegment(&segment);
    };
    lockstepTickHooks.conveyorSegment_advanceBeltLine = &advanceConveyorSegment;
}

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
