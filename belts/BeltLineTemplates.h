#pragma once
// The belt piece of a conveyor or a balancer side and the rail piece of an assembly-line
// station: what a building contributes to its segment. A new piece has every field zero
// but its speed of one slot unit per tick and its owner; a conveyor or balancer side is
// initialised once, when it is linked, and then belongs to exactly one segment.
#include <cstdint>

#include "foundation/Geometry.h"
#include "foundation/QuorLinkedList.h"

class BuildableEntity;
class ConveyorSegment;
struct chunk_t;

// The savegame record of a belt piece (inside its owner's record; the owner saves its
// segment's id beside it).
struct BeltLineTemplateData {
    uint64_t id = 0;
    int32_t slotLength = 0;
    int32_t conveyorSpeed_slotsPerTick = 0;
    int32_t conveyorType = 0;
    int32_t orientationY = 0;
    Int3 worldPos;
    uint64_t anchoredChunkId = 0;
    Int3 connectionData_outputTargetPos;
    Int3 connectionData_outputOriginPos;
    Int3 connectionData_inputTargetPos;
    Int3 connectionData_inputOriginPos;
};

struct BeltLineTemplate {
    explicit BeltLineTemplate(BuildableEntity* ownerEntity) : owner(ownerEntity) {}

    // Draws the id and sets the piece; a piece is initialised once.
    void initialize(int32_t length, int32_t speed, uint8_t type, uint8_t orientation, const Int3& position,
                    chunk_t* chunk);
    // Every field from the record; a chunk that is not loaded is logged and left empty.
    void initFromSavegame(const BeltLineTemplateData& record);
    BeltLineTemplateData toSavegame() const;
    // The piece's share of its owner's state hash.
    uint64_t calculateHash() const;

    // Tag 0x39, drawn when the piece is initialised.
    uint64_t id = 0;
    // 90 straight, 71 curve, 201 slope; 90 for a balancer side.
    int32_t slotLength = 0;
    int32_t conveyorSpeed_slotsPerTick = 1;
    // 0 straight, 1 and 2 curves, 3 and 4 slopes, 5 balancer output, 6 balancer input.
    uint8_t conveyorType = 0;
    uint8_t orientationY = 0;
    Int3 worldPos;
    // Null when the chunk was missing at a load.
    chunk_t* anchoredChunk = nullptr;
    ConveyorSegment* relatedSegment = nullptr;
    // The block the belt delivers into, the block it leaves from, the block it is entered
    // at and the block it is entered from.
    Int3 connectionData_outputTargetPos;
    Int3 connectionData_outputOriginPos;
    Int3 connectionData_inputTargetPos;
    Int3 connectionData_inputOriginPos;
    BuildableEntity* owner;
};

// A segment's entry for one of its pieces, pooled (the conveyor segments' pool of 8192 and
// the assembly-line segments' own pool).
class BeltLineTemplateNode {
public:
    uint64_t beltLineTemplateId = 0;
    // Empty between a segment's restore and its owner's.
    BeltLineTemplate* beltLineTemplate = nullptr;
    QuorLinkedListLinks<BeltLineTemplateNode> links;
};

struct RailLineTemplate {
    explicit RailLineTemplate(BuildableEntity* ownerEntity) : owner(ownerEntity) {}

    // Tag 0x51, drawn when the piece is initialised.
    uint64_t id = 0;
    BuildableEntity* owner;
    int32_t railSpeed_slotsPerTick = 1;
};
