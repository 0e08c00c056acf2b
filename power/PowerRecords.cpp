// The record ops of the kinds of this folder: their rows name them.
#include "power/PowerRecords.h"

#include "entities/records/RecordOps.h"
#include "power/BatteryEntity.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PowerPoleEntity.h"
#include "power/SolarPanelEntity.h"
#include "power/TransformerEntity.h"

const RecordOps LVG_GENERATOR_RECORD = recordOpsOf<LvgGeneratorEntity, LvgGeneratorEntityData>();
// The record type has to be the one the entity's fillSavegameRecord takes, here PlainBuildingData.
// A const at namespace scope is local to its source file by default; the extern declaration in
// PowerPoleEntity.h makes this one visible to POWER_POLE_KIND, which stores its address.
const RecordOps POWER_POLE_RECORD = recordOpsOf<PowerPoleEntity, PlainBuildingData>();
const RecordOps TRANSFORMER_RECORD = recordOpsOf<TransformerEntity, TransformerEntityData>();
const RecordOps SOLAR_PANEL_RECORD = recordOpsOf<SolarPanelEntity, SolarPanelEntityData>();
const RecordOps BATTERY_RECORD = recordOpsOf<BatteryEntity, PlainBuildingData>();
const RecordOps BURNER_GENERATOR_RECORD = recordOpsOf<BurnerGeneratorEntity, PlainBuildingData>();
