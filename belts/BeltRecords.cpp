// The record ops of the kinds of this folder: their rows name them.
#include "belts/BeltRecords.h"

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_MergerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_RailEntity.h"
#include "belts/AL_SplitterEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/LoaderEntity.h"
#include "entities/records/RecordOps.h"

// Each constant binds an entity class to the record type it is saved as, and the template derives
// the operations from that pair. A namespace-level const is local to its file in C++ unless an
// extern declaration comes first, so other files can name these only through such a declaration.
const RecordOps CONVEYOR_RECORD = recordOpsOf<ConveyorEntity, ConveyorEntityData>();
const RecordOps LOADER_RECORD = recordOpsOf<LoaderEntity, LoaderEntityData>();
const RecordOps CONVEYOR_BALANCER_RECORD = recordOpsOf<ConveyorBalancerEntity, ConveyorBalancerEntityData>();
// The six assembly-line kinds follow the same pattern, each with its own entity and record pair.
const RecordOps AL_START_RECORD = recordOpsOf<AL_StartEntity, AL_StartEntityData>();
const RecordOps AL_RAIL_RECORD = recordOpsOf<AL_RailEntity, AL_RailEntityData>();
const RecordOps AL_PRODUCER_RECORD = recordOpsOf<AL_ProducerEntity, AL_ProducerEntityData>();
const RecordOps AL_END_CONSUMER_RECORD = recordOpsOf<AL_EndConsumerEntity, AL_EndConsumerEntityData>();
const RecordOps AL_MERGER_RECORD = recordOpsOf<AL_MergerEntity, AL_MergerEntityData>();
const RecordOps AL_SPLITTER_RECORD = recordOpsOf<AL_SplitterEntity, AL_SplitterEntityData>();
