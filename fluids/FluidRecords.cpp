// The record ops of the kinds of this folder: their rows name them.
#include "fluids/FluidRecords.h"

#include "entities/records/RecordOps.h"
#include "fluids/BoilerEntity.h"
#include "fluids/FrackingTowerEntity.h"
#include "fluids/ModularFluidTankEntity.h"
#include "fluids/PipeEntity.h"
#include "fluids/PipeIntakeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PumpEntity.h"
#include "fluids/PumpjackEntity.h"
#include "fluids/TankEntity.h"

// Each row pairs an entity class with its record type, whose keys are in FluidRecords.h. A
// namespace-scope const is local to its file unless an earlier declaration makes it extern, so
// other files can name these rows only if an included header declares them so.
const RecordOps PIPE_LOADER_RECORD = recordOpsOf<PipeLoaderEntity, PipeLoaderEntityData>();
const RecordOps PIPE_RECORD = recordOpsOf<PipeEntity, PipeEntityData>();
const RecordOps PUMPJACK_RECORD = recordOpsOf<PumpjackEntity, PumpjackEntityData>();
const RecordOps TANK_RECORD = recordOpsOf<TankEntity, TankEntityData>();
const RecordOps PUMP_RECORD = recordOpsOf<PumpEntity, PumpEntityData>();
const RecordOps FRACKING_TOWER_RECORD = recordOpsOf<FrackingTowerEntity, FrackingTowerEntityData>();
// Like the fracking tower's, this record nests ModularEntityBaseData where the other kinds nest
// BuildableEntityData.
const RecordOps MODULAR_FLUID_TANK_RECORD = recordOpsOf<ModularFluidTankEntity, ModularFluidTankEntityData>();
const RecordOps BOILER_RECORD = recordOpsOf<BoilerEntity, BoilerEntityData>();
const RecordOps PIPE_INTAKE_RECORD = recordOpsOf<PipeIntakeEntity, PipeIntakeEntityData>();
