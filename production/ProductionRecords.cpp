// The record ops of the kinds of this folder: their rows name them.
#include "production/ProductionRecords.h"

#include "entities/records/RecordOps.h"
#include "production/AutoProducerEntity.h"
#include "production/BaseStationEntity.h"
#include "production/BlastFurnaceEntity.h"
#include "production/DissolverEntity.h"
#include "production/DroneMinerEntity.h"
#include "production/GreenhouseEntity.h"
#include "production/MinerRecords.h"
#include "production/OreVeinMinerEntity.h"
#include "production/ProducerEntity.h"
#include "production/ResourceConverterEntity.h"

// Pairs each entity class with the savegame record type it is stored as, giving one constant per
// kind. A kind's row holds only the address, as PRODUCER_KIND does with &PRODUCER_RECORD, so the
// row can be constexpr in a header while the value is built here.
const RecordOps PRODUCER_RECORD = recordOpsOf<ProducerEntity, ProducerEntityData>();
// A namespace-scope const is local to its source file unless an extern declaration comes first, as
// ProducerEntity.h gives for PRODUCER_RECORD; without one, rows elsewhere would fail to link.
const RecordOps DRONE_MINER_RECORD = recordOpsOf<DroneMinerEntity, DroneMinerEntityData>();
const RecordOps BLAST_FURNACE_RECORD = recordOpsOf<BlastFurnaceEntity, BlastFurnaceEntityData>();
const RecordOps RESOURCE_CONVERTER_RECORD = recordOpsOf<ResourceConverterEntity, ResourceConverterEntityData>();
const RecordOps BASE_STATION_RECORD = recordOpsOf<BaseStationEntity, BaseStationEntityData>();
const RecordOps AUTO_PRODUCER_RECORD = recordOpsOf<AutoProducerEntity, AutoProducerEntityData>();
const RecordOps ORE_VEIN_MINER_RECORD = recordOpsOf<OreVeinMinerEntity, OreVeinMinerEntityData>();
const RecordOps DISSOLVER_RECORD = recordOpsOf<DissolverEntity, DissolverEntityData>();
const RecordOps GREENHOUSE_RECORD = recordOpsOf<GreenhouseEntity, GreenhouseEntityData>();
