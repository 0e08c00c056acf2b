// The record ops of the kinds of this folder: their rows name them.
#include "logistics/LogisticsRecords.h"

#include "entities/records/RecordOps.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/ConstructionRecords.h"
#include "logistics/ConstructionWarehouseEntity.h"
#include "logistics/DroneTransportEntity.h"
#include "logistics/TransportDronePortEntity.h"

// Each constant pairs an entity class with the data struct that holds its saved state, and
// recordOpsOf builds the operations from that pair. Both types must belong to the same building
// kind, and a further kind needs its own constant.
const RecordOps DRONE_TRANSPORT_RECORD = recordOpsOf<DroneTransportEntity, DroneTransportEntityData>();
const RecordOps CONSTRUCTION_WAREHOUSE_RECORD = recordOpsOf<ConstructionWarehouseEntity, ConstructionWarehouseEntityData>();
const RecordOps CONSTRUCTION_DRONE_PORT_RECORD = recordOpsOf<ConstructionDronePortEntity, ConstructionDronePortEntityData>();
const RecordOps TRANSPORT_DRONE_PORT_RECORD = recordOpsOf<TransportDronePortEntity, TransportDronePortEntityData>();
