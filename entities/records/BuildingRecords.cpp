// The record ops of the kinds of this folder: their rows name them.
#include "entities/records/BuildingRecords.h"

#include "entities/BuildingPartEntity.h"
#include "entities/ComponentBasedEntity.h"
#include "entities/GenericEntity.h"
#include "entities/GenericModularBuildingEntity.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/ModularEntityModule.h"
#include "entities/StorageEntity.h"
#include "entities/records/ModularRecords.h"
#include "entities/records/RecordOps.h"

// The two types must belong together: pack and accepts cast the common record to the record type
// named here without a check, and fill casts the building to the entity type in the same way.
const RecordOps BUILDING_PART_RECORD = recordOpsOf<BuildingPartEntity, BuildingPartEntityData>();
const RecordOps STORAGE_RECORD = recordOpsOf<StorageEntity, StorageEntityData>();
// This kind and the component-based one below save nothing beyond the common record, so they share
// a record type; they still need separate ops because fill calls the entity class's own
// fillSavegameRecord.
const RecordOps GENERIC_RECORD = recordOpsOf<GenericEntity, PlainBuildingData>();
const RecordOps GEOLOGICAL_SCANNER_RECORD = recordOpsOf<GeologicalScannerEntity, GeologicalScannerEntityData>();
const RecordOps MODULAR_ENTITY_MODULE_RECORD = recordOpsOf<ModularEntityModule, ModularEntityModuleData>();
const RecordOps COMPONENT_BASED_RECORD = recordOpsOf<ComponentBasedEntity, PlainBuildingData>();
const RecordOps MANAGED_GENERIC_RECORD = recordOpsOf<ManagedGenericEntity, ManagedGenericEntityData>();
const RecordOps GENERIC_MODULAR_BUILDING_RECORD = recordOpsOf<GenericModularBuildingEntity, GenericModularBuildingEntityData>();
