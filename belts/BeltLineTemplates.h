#pragma once
// The belt piece of a conveyor or a balancer side and the rail piece of an assembly-line
// station: what a building contributes to its segment. A new piece has every field zero
// but its speed of one slot unit per tick and its owner; a conveyor or balancer side is
// initialised once, when it is linked, and then belongs to exactly one segment.
#include <cstdint>

#include "foundation/Geometry.h"
#include "foundation/QuorLinkedList.h"

class AL_EndConsumerEntity;
class AL_ProducerEntity;
class AL_Segment;
class BuildableEntity;
class ConveyorSegment;
struct SplineDataContainerTemplate;
struct chunk_t;

// The savegame record of a belt piece (inside its owner's record; the owner saves its
// segment's id beside it).
struct BeltLineTemplateData {
    uint64_t id = 0;
    uint32_t slotLength = 0;
    uint32_t conveyorSpeed_slotsPerTick = 0;
    uint32_t conveyorType = 0;
    uint8_t orientationY = 0;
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
    // Beside the speed: a balancer's tick reads both of each side.
    ConveyorSegment* relatedSegment = nullptr;
    // 90 straight, 71 curve, 201 slope; 90 for a balancer side.
    int32_t slotLength = 0;
    int32_t conveyorSpeed_slotsPerTick = 1;
    // 0 straight, 1 and 2 curves, 3 and 4 slopes, 5 balancer output, 6 balancer input.
    uint8_t conveyorType = 0;
    uint8_t orientationY = 0;
    Int3 worldPos;
    // Null when the chunk was missing at a load.
    chunk_t* anchoredChunk = nullptr;
    // The block the belt delivers into, the block it leaves from, the block it is entered
    // at and the block it is entered from.
    Int3 connectionData_outputTargetPos;
    Int3 connectionData_outputOriginPos;
    Int3 connectionData_inputTargetPos;
    Int3 connectionData_inputOriginPos;
    BuildableEntity* owner;
};

// A conveyor segment's entry for one of its pieces, from the pool of 8192.
class BeltLineTemplateNode {
public:
    uint64_t beltLineTemplateId = 0;
    // Empty between a segment's restore and its owner's.
    BeltLineTemplate* beltLineTemplate = nullptr;
    QuorLinkedListLinks<BeltLineTemplateNode> links;
};

// The savegame record of a rail piece (inside its station's record). The spline and the
// owner pointers are not saved: the station sets them again.
struct RailLineTemplateData {
    uint64_t id = 0;
    uint32_t slotLength = 0;
    uint32_t railSpeed_slotsPerTick = 0;
    uint32_t railType = 0;
    uint8_t orientationY = 0;
    Float3 worldPosOfBottomCenter;
    uint64_t anchoredChunkId = 0;
    uint64_t relatedSegmentId = 0;
    Int3 connectionData_outputTargetPos;
    Int3 connectionData_outputOriginPos;
    Int3 connectionData_inputTargetPos;
    Int3 connectionData_inputOriginPos;
};

// One rail piece of an assembly-line station, counted in slot units from its output end.
// It has exactly one segment of its own (assembly-line segments never merge), made by
// its station right after initializeNew. A new piece has every field zero but its speed of
// one slot unit per tick and its owner.
struct RailLineTemplate {
    explicit RailLineTemplate(BuildableEntity* ownerEntity) : owner(ownerEntity) {}

    // Draws the id and sets the piece; a piece is initialised once. The caller sets the
    // four positions and the owner pointers afterwards.
    void initializeNew(int32_t length, int32_t speed, uint8_t type, uint8_t orientation, const Float3& bottomCenter,
                       chunk_t* chunk, SplineDataContainerTemplate* spline);
    // Every field from the record; a missing chunk or segment is logged and left null.
    void initFromSavegame(const RailLineTemplateData& record, SplineDataContainerTemplate* spline);
    RailLineTemplateData toSavegame() const;
    // The start of every station's state hash.
    uint64_t calculateHash() const;

    // Tag 0x51, drawn when the piece is initialised.
    uint64_t id = 0;
    // 0 while not initialised.
    int32_t slotLength = 0;
    uint32_t railSpeed_slotsPerTick = 1;
    // 0 ordinary piece, 1 producer or painter input, 2 merger internal lane.
    uint8_t railType = 0;
    uint8_t orientationY = 0;
    Float3 worldPosOfBottomCenter;
    chunk_t* anchoredChunk = nullptr;
    AL_Segment* relatedSegment = nullptr;
    SplineDataContainerTemplate* splineDataContainer = nullptr;
    AL_ProducerEntity* ownerProducer = nullptr;
    AL_EndConsumerEntity* ownerEndConsumer = nullptr;
    // The block the output leads into and the block it leaves from; a following piece's
    // input target and origin equal them. An absent side is (0, -1000, 0).
    Int3 connectionData_outputTargetPos;
    Int3 connectionData_outputOriginPos;
    Int3 connectionData_inputTargetPos;
    Int3 connectionData_inputOriginPos;
    BuildableEntity* owner;
};

// An assembly-line segment's entry for its piece, from the assembly lines' node pool.
class RailLineTemplateNode {
public:
    uint64_t railLineTemplateId = 0;
    // Empty between a segment's restore and its station's.
    RailLineTemplate* railLineTemplate = nullptr;
    QuorLinkedListLinks<RailLineTemplateNode> links;
};

// The position of a station's absent input or output side.
inline constexpr Int3 ABSENT_RAIL_SIDE{0, -1000, 0};
