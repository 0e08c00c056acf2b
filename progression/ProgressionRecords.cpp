// The record ops of the kinds of this folder: their rows name them.
#include "progression/ProgressionRecords.h"

#include "entities/records/RecordOps.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/WorldDecorEntity.h"

const RecordOps WORLD_DECOR_RECORD = recordOpsOf<WorldDecorEntity, WorldDecorEntityData>();
const RecordOps GENERIC_SUPER_BUILDING_RECORD = recordOpsOf<GenericSuperBuildingEntity, GenericSuperBuildingEntityData>();
const RecordOps BUDDY_KENNEL_RECORD = recordOpsOf<BuddyKennelEntity, BuddyKennelEntityData>();
