// The record ops of the kinds of this folder: their rows name them.
#include "progression/ProgressionRecords.h"

#include "entities/records/RecordOps.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/RadioTowerEntity.h"
#include "progression/ResearchEntity.h"
#include "progression/ResearchLabEntity.h"
#include "progression/SalesCurrencyWarehouseEntity.h"
#include "progression/SalesItemWarehouseEntity.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/LightEntity.h"
#include "progression/ScanningEntity.h"
#include "progression/SignEntity.h"
#include "progression/WorldDecorEntity.h"

// Each definition pairs an entity class with the record struct it is saved as. A const at
// namespace scope is local to its file unless it was declared extern first, so the entity headers
// with those declarations must be included here, or the kind rows that point at these objects
// would not link. The rows need only the address, which is a constant expression, so they can be
// constexpr while the contents are filled in here.
const RecordOps WORLD_DECOR_RECORD = recordOpsOf<WorldDecorEntity, WorldDecorEntityData>();
const RecordOps GENERIC_SUPER_BUILDING_RECORD = recordOpsOf<GenericSuperBuildingEntity, GenericSuperBuildingEntityData>();
const RecordOps RESEARCH_LAB_RECORD = recordOpsOf<ResearchLabEntity, ResearchLabEntityData>();
const RecordOps RADIO_TOWER_RECORD = recordOpsOf<RadioTowerEntity, RadioTowerEntityData>();
const RecordOps RESEARCH_RECORD = recordOpsOf<ResearchEntity, ResearchEntityData>();
// The ops of the two sales warehouses differ in the entity class alone: both use the same struct.
const RecordOps SALES_ITEM_WAREHOUSE_RECORD = recordOpsOf<SalesItemWarehouseEntity, SalesWarehouseEntityData>();
const RecordOps SALES_CURRENCY_WAREHOUSE_RECORD =
    recordOpsOf<SalesCurrencyWarehouseEntity, SalesWarehouseEntityData>();
const RecordOps BUDDY_KENNEL_RECORD = recordOpsOf<BuddyKennelEntity, BuddyKennelEntityData>();
const RecordOps EMERGENCY_BEACON_RECORD = recordOpsOf<EmergencyBeaconEntity, EmergencyBeaconEntityData>();
const RecordOps SCANNING_RECORD = recordOpsOf<ScanningEntity, ScanningEntityData>();
const RecordOps SIGN_RECORD = recordOpsOf<SignEntity, SignEntityData>();
const RecordOps LIGHT_RECORD = recordOpsOf<LightEntity, PlainBuildingData>();
