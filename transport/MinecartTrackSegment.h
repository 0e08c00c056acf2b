#pragma once
// The line of minecart track pieces that starts at a depot: its pieces from the depot
// outward, its length in slots, the chunks it is drawn in, and the minecarts that run on it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "world/ChunkResident.h"

class MinecartDepotEntity;
class MinecartTracksEntity;
class RenderInstanceBlockList;
struct ItemTemplate;

// One minecart: its place in its queue (the free slots between it and the one behind it),
// its load and its wait at the depot. The render data is written by the item-rendering
// pass only.
struct Minecart {
    // A minecart takes this many slots; it arrives when its front value drops below -48.
    static constexpr int32_t SLOTS = 99;
    int32_t emptySlotsAfterMinecart = 0;
    ItemTemplate* itemTemplate = nullptr;
    int32_t itemCount = 0;
    int32_t waitTimer = 0;
    Float3 renderPosition;
    Quaternion renderRotation;
    float renderMatrix[16] = {};
};

// What drawing a minecart needs of a piece, kept by the segment in the pieces' order: walking
// the line through the pieces themselves would visit one large building per piece.
struct MinecartPieceSpot {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t slotLength = 0;
    uint8_t orientation = 0;
};

// Where a depot's rail miner stands: the piece under it and its world transform.
struct RailMinerTransform {
    Float3 position;
    Quaternion rotation;
    MinecartTracksEntity* piece = nullptr;
};

class MinecartTrackSegment final : public ChunkResident {
public:
    MinecartTrackSegment(uint64_t segmentId, MinecartDepotEntity* owner) : id(segmentId), depot(owner) {}
    MinecartTrackSegment(const MinecartTrackSegment&) = delete;
    MinecartTrackSegment& operator=(const MinecartTrackSegment&) = delete;
    // Forgets its pieces and leaves its chunks without touching the depot.
    ~MinecartTrackSegment();

    uint64_t chunkResidentId() const override { return id; }
    // The segment has no object of its own on the managed side: its minecarts are drawn.
    void sendVisibleEvents(uint8_t) override {}
    void sendInvisibleEvents(uint8_t) override {}

    // The piece joins at the open end and the segment enters the piece's chunk.
    void addTrack(MinecartTracksEntity& piece);
    // A piece that goes away without its segment's knowledge (its building freed) leaves the
    // list.
    void forgetPiece(const MinecartTracksEntity& piece);
    // Every piece leaves, the depot is forgotten and the segment leaves its chunks.
    void clear();
    // The sum of the pieces' slot lengths.
    void recomputeSlotLength();
    // A piece demolished or cut off: the depot's piece ends the segment (the depot drops
    // it), any other piece takes every piece beyond it along.
    void removeTrackEntity(MinecartTracksEntity& piece);
    // The miner at slotPosition slots from the depot end; false (nothing written) when the
    // position lies off the line.
    bool getRailMinerTransform(int32_t slotPosition, RailMinerTransform& out) const;
    // Draws the depot's minecarts once per tick into the lists (the render worker).
    void updateRenderData(uint64_t tick, std::vector<RenderInstanceBlockList>& kindLists,
                          RenderInstanceBlockList& sharedList);
    // Whether both queues fill exactly the segment's length; a failure is logged with the
    // segment's dump.
    bool validateMinecartIntegrity() const;
    std::string toDebugString() const;
    // The slot length of the depot end's piece (0 without pieces).
    int32_t firstPieceSlotLength() const;

    uint64_t id = 0;
    int32_t slotLength = 0;
    MinecartDepotEntity* depot = nullptr;
    // From the depot outward. Changed only through the operations above (and
    // recomputeSlotLength after any other change), which keep the drawing's spots in step.
    std::vector<MinecartTracksEntity*> pieces;
    std::set<uint64_t> chunkIds;
    int64_t lastRenderedTick = -1;

private:
    void registerInChunks();
    void unregisterFromChunks();
    // The pieces' spots, made again when the list changed since they were made.
    const std::vector<MinecartPieceSpot>& pieceSpots();

    std::vector<MinecartPieceSpot> pieceSpots_;
    bool pieceSpotsStale_ = true;
};
