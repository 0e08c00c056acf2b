/*
 * Sets up a belt piece either as a new one or from its save record, writes it back to a record,
 * and folds its state into a hash. A new piece draws its id here, while a restored one keeps the
 * saved id. Neither path touches the segment pointer or the owner, yet the hash reads both. The
 * chunk is a pointer in memory but an id in the record, with 0 for none.
 */
#include "belts/BeltLineTemplates.h"

#include "belts/ConveyorSegment.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

void BeltLineTemplate::initialize(int32_t length, int32_t speed, uint8_t type, uint8_t orientation,
                                  const Int3& position, chunk_t* chunk) {
    // A nonzero slot length marks a piece as initialised, since a new one starts at 0. The test
    // must therefore run before the length is assigned below.
    if (slotLength != 0) {
        quorAssertFailed("this->slotLength == 0");
    }
    id = makeEntityId(EntityIdTag::BELT_LINE_TEMPLATE);
    slotLength = length;
    conveyorSpeed_slotsPerTick = speed;
    conveyorType = type;
    orientationY = orientation;
    worldPos = position;
    anchoredChunk = chunk;
}

void BeltLineTemplate::initFromSavegame(const BeltLineTemplateData& record) {
    id = record.id;
    slotLength = record.slotLength;
    conveyorSpeed_slotsPerTick = record.conveyorSpeed_slotsPerTick;
    // The record holds the type in 32 bits and the piece in 8, so just the low byte is kept: 6
    // stays 6, while 256 would become 0.
    conveyorType = static_cast<uint8_t>(record.conveyorType);
    orientationY = static_cast<uint8_t>(record.orientationY);
    worldPos = record.worldPos;
    // The chunk must already be known to the manager. If it is not, the pointer stays null and the
    // remaining fields are still restored.
    anchoredChunk = chunkManager->findChunk(record.anchoredChunkId);
    if (anchoredChunk == nullptr) {
        logError("BeltLineTemplate.initFromSavegame: missing chunk!");
    }
    connectionData_outputTargetPos = record.connectionData_outputTargetPos;
    connectionData_outputOriginPos = record.connectionData_outputOriginPos;
    connectionData_inputTargetPos = record.connectionData_inputTargetPos;
    connectionData_inputOriginPos = record.connectionData_inputOriginPos;
}

BeltLineTemplateData BeltLineTemplate::toSavegame() const {
    BeltLineTemplateData record;
    record.id = id;
    record.slotLength = slotLength;
    record.conveyorSpeed_slotsPerTick = conveyorSpeed_slotsPerTick;
    record.conveyorType = conveyorType;
    record.orientationY = orientationY;
    record.worldPos = worldPos;
    // A piece whose chunk was missing at the load writes 0 here, because the id it was loaded with
    // is not kept.
    record.anchoredChunkId = anchoredChunk != nullptr ? anchoredChunk->id : 0;
    record.connectionData_outputTargetPos = connectionData_outputTargetPos;
    record.connectionData_outputOriginPos = connectionData_outputOriginPos;
    record.connectionData_inputTargetPos = connectionData_inputTargetPos;
    record.connectionData_inputOriginPos = connectionData_inputOriginPos;
    return record;
}

namespace {

uint64_t foldPosition(uint64_t hash, const Int3& position) {
    hash = hashFold(hash, signExtended(position.x));
    hash = hashFold(hash, signExtended(position.y));
    return hashFold(hash, signExtended(position.z));
}

}  // namespace

uint64_t BeltLineTemplate::calculateHash() const {
    uint64_t hash = 0;
    hash = hashFold(hash, id);
    hash = hashFold(hash, static_cast<uint32_t>(slotLength));
    hash = hashFold(hash, static_cast<uint32_t>(conveyorSpeed_slotsPerTick));
    hash = hashFold(hash, conveyorType);
    hash = hashFold(hash, orientationY);
    hash = foldPosition(hash, worldPos);
    // A chunk missing at the load folds as 0.
    hash = hashFold(hash, anchoredChunk != nullptr ? anchoredChunk->id : 0);
    // The piece's own record does not carry the segment's id, so a freshly restored piece folds 0
    // here until its segment pointer is set.
    hash = hashFold(hash, relatedSegment != nullptr ? relatedSegment->id : 0);
    hash = foldPosition(hash, connectionData_outputTargetPos);
    hash = foldPosition(hash, connectionData_outputOriginPos);
    hash = foldPosition(hash, connectionData_inputTargetPos);
    // The output origin a second time; the input origin is not part of the hash.
    hash = foldPosition(hash, connectionData_outputOriginPos);
    return hashFold(hash, owner != nullptr ? owner->id : 0);
}
