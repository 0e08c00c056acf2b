/*
 * Fills, saves and hashes one rail piece of an assembly line. A piece starts either from placement
 * values with a new id or from a savegame record, which names its chunk and segment by id and has
 * them looked up again. Writing the record turns those pointers back into ids, with 0 for a
 * missing one. The hash folds the piece's plain values and the ids of what it is linked to.
 */
#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_Segment.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/BeltLineTemplates.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

void RailLineTemplate::initializeNew(int32_t length, int32_t speed, uint8_t type, uint8_t orientation,
                                     const Float3& bottomCenter, chunk_t* chunk, SplineDataContainerTemplate* spline) {
    // Length 0 marks a piece not yet set up, so this may run only once on each. The segment and
    // the connection positions are not set here.
    quor_assert(this->slotLength == 0);
    id = makeEntityId(EntityIdTag::RAIL_LINE_TEMPLATE);
    slotLength = length;
    railSpeed_slotsPerTick = static_cast<uint32_t>(speed);
    railType = type;
    orientationY = orientation;
    worldPosOfBottomCenter = bottomCenter;
    anchoredChunk = chunk;
    splineDataContainer = spline;
}

void RailLineTemplate::initFromSavegame(const RailLineTemplateData& record, SplineDataContainerTemplate* spline) {
    id = record.id;
    slotLength = static_cast<int32_t>(record.slotLength);
    railSpeed_slotsPerTick = record.railSpeed_slotsPerTick;
    railType = static_cast<uint8_t>(record.railType);
    orientationY = record.orientationY;
    worldPosOfBottomCenter = record.worldPosOfBottomCenter;
    // Chunks and segments must already be loaded, because both are found by id. A missing one is
    // logged and stays null, and loading goes on with the other fields.
    anchoredChunk = chunkManager->findChunk(record.anchoredChunkId);
    if (anchoredChunk == nullptr) {
        logError("RailLineTemplate.initFromSavegame: missing chunk!");
    }
    relatedSegment = assemblyLineSystem->getAssemblyLineSegmentById(record.relatedSegmentId);
    if (relatedSegment == nullptr) {
        logError("RailLineTemplate.initFromSavegame: missing segment!");
    }
    splineDataContainer = spline;
    connectionData_outputTargetPos = record.connectionData_outputTargetPos;
    connectionData_outputOriginPos = record.connectionData_outputOriginPos;
    connectionData_inputTargetPos = record.connectionData_inputTargetPos;
    connectionData_inputOriginPos = record.connectionData_inputOriginPos;
}

// The spline and the owning producer or end consumer are not in the record: the spline is handed
// in again on loading, the owners have to be linked separately.
RailLineTemplateData RailLineTemplate::toSavegame() const {
    RailLineTemplateData record;
    record.id = id;
    record.slotLength = static_cast<uint32_t>(slotLength);
    record.railSpeed_slotsPerTick = railSpeed_slotsPerTick;
    record.railType = railType;
    record.orientationY = orientationY;
    record.worldPosOfBottomCenter = worldPosOfBottomCenter;
    record.anchoredChunkId = anchoredChunk != nullptr ? anchoredChunk->id : 0;
    record.relatedSegmentId = relatedSegment != nullptr ? relatedSegment->id : 0;
    record.connectionData_outputTargetPos = connectionData_outputTargetPos;
    record.connectionData_outputOriginPos = connectionData_outputOriginPos;
    record.connectionData_inputTargetPos = connectionData_inputTargetPos;
    record.connectionData_inputOriginPos = connectionData_inputOriginPos;
    return record;
}

// A null link folds as 0, and the order of the folds is part of the result. World position,
// connection positions and spline are left out. The owners count, so a loaded piece matches its
// earlier hash only once they are linked again.
uint64_t RailLineTemplate::calculateHash() const {
    uint64_t hash = 0;
    hash = hashFold(hash, id);
    hash = hashFold(hash, static_cast<uint32_t>(slotLength));
    hash = hashFold(hash, railSpeed_slotsPerTick);
    hash = hashFold(hash, railType);
    hash = hashFold(hash, orientationY);
    hash = hashFold(hash, anchoredChunk != nullptr ? anchoredChunk->id : 0);
    hash = hashFold(hash, relatedSegment != nullptr ? relatedSegment->id : 0);
    hash = hashFold(hash, ownerProducer != nullptr ? ownerProducer->id : 0);
    return hashFold(hash, ownerEndConsumer != nullptr ? ownerEndConsumer->id : 0);
}
