#include "exports/LogisticsExports.h"

#include "exports/ExportChecks.h"

bool transportDronePortEntity_queryPollingData(uint64_t entityId, TransportDronePortPollingData* record) {
    const char* name = "transportDronePortEntity_queryPollingData";
    auto* port = buildingOfKindForExport<TransportDronePortEntity>(name, entityId);
    if (port == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    port->populatePollingData(record);
    return true;
}

uint64_t transportDronePortEntity_getLastTargetEntityId(uint64_t entityId, int32_t droneIdx) {
    const auto* port =
        buildingOfKindForExport<TransportDronePortEntity>("transportDronePortEntity_getLastTargetEntityId", entityId);
    const TransportDroneEntity* drone = port != nullptr ? port->droneForQuery(droneIdx) : nullptr;
    return drone != nullptr ? drone->lastDeliveryTargetEntityId : 0;
}
