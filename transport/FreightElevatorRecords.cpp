/*
 * Defines the constant that holds the record operations for freight elevator entities.
 */
#include "transport/FreightElevatorRecords.h"

#include "entities/records/RecordOps.h"

const RecordOps FREIGHT_ELEVATOR_RECORD = recordOpsOf<FreightElevatorEntity, FreightElevatorEntityData>();
