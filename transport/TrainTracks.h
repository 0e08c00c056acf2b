#pragma once
// The track network the trains run on: pieces (TrainTracks) with their two connection
// points, the move segment each piece forms, and the nodes where segments meet. The
// TrainSystemManager owns every object here and keeps the links between them; none of it
// is saved, a loaded game starts with an empty network.
//
// Slots: a segment's slots run from 0 (at its front node) to length - 1 (at its back
// node). Every segment holds exactly one piece, whose own slot 0 lies at the segment's
// front.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/Geometry.h"
#include "world/ChunkResident.h"

struct chunk_t;
struct TrainTrackTemplate;
struct MoveSegment;
class TrainTracks;

struct TrackConnectionPoint {
    uint64_t id = 0;
    TrainTracks* owner = nullptr;
    int32_t index = 0;
    // The point's own block, 1 x 1 x 1.
    AABB box;
    // The block the connection leads into.
    Int3 outerBlock;
    uint32_t matchValue = 0;
    // The points of other pieces linked to this one, in linking order.
    std::vector<TrackConnectionPoint*> vec_connectedEntities;

    Int3 ownBlock() const { return {box.x, box.y, box.z}; }
};

// One piece of track. Its chunk shows it when the piece is registered there and hides it
// when it leaves, not with the chunk's own visibility.
class TrainTracks final : public ChunkResident {
public:
    uint64_t chunkResidentId() const override { return id; }
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;

    // The piece's own slot number for a slot in piece counted in its segment's order.
    int64_t ownSlot(int64_t slotInPiece) const {
        return slotZeroIsFacingTowardsFrontOfSegment ? slotInPiece : slotCount - 1 - slotInPiece;
    }

    uint64_t id = 0;
    const TrainTrackTemplate* trackTemplate = nullptr;
    uint32_t orientationVariant = 0;
    // The world block of the piece's origin.
    Int3 position;
    // Never null: a piece is only built in a chunk that exists.
    chunk_t* chunk = nullptr;
    // The template's slot count, in range of a slot anchor.
    int64_t slotCount = 0;
    std::array<TrackConnectionPoint, 2> connectionPoints;
    // One box per box of the variant, in world blocks; each an item of the track quadtree.
    std::vector<AABB> boxes;
    MoveSegment* parentMoveSegment = nullptr;
    bool slotZeroIsFacingTowardsFrontOfSegment = true;
};

// One end of a segment at a node: attachedByFront is 1 when the segment touches the node
// with its slot 0 end.
struct NodeEntry {
    MoveSegment* segment = nullptr;
    uint8_t attachedByFront = 0;
};

// A junction: what arrives through a segment on one side continues on the other side,
// into that side's first entry. A node lives while one of its sides holds an entry.
struct ConnectionPointNode {
    uint64_t id = 0;
    std::array<std::vector<NodeEntry>, 2> sides;
    // The centre of the face between the two blocks of the connection that made it.
    Float3 position;

    // The side whose entries hold the segment (side 0 first), or -1.
    int32_t sideOf(const MoveSegment* segment) const {
        for (int32_t side = 0; side < 2; ++side) {
            for (const NodeEntry& entry : sides[side]) {
                if (entry.segment == segment) {
                    return side;
                }
            }
        }
        return -1;
    }
    bool isEmpty() const { return sides[0].empty() && sides[1].empty(); }
};

struct MoveSegment {
    uint64_t id = 0;
    // The sum of the pieces' slot counts.
    int64_t length = 0;
    // Front piece first.
    std::vector<TrainTracks*> list_tracks;
    // At slot 0 and at slot length - 1.
    ConnectionPointNode* frontNode = nullptr;
    ConnectionPointNode* backNode = nullptr;

    // The piece holding a segment slot, and the slot's place in it.
    TrainTracks* pieceAt(int64_t slot, int64_t& slotInPiece) const {
        int64_t before = 0;
        for (TrainTracks* piece : list_tracks) {
            if (slot < before + piece->slotCount || piece == list_tracks.back()) {
                slotInPiece = slot - before;
                return piece;
            }
            before += piece->slotCount;
        }
        slotInPiece = slot;
        return nullptr;
    }
};

// A train's segments, the one under its front first.
using OccupiedSegments = std::deque<MoveSegment*>;

// Toward which node a cursor moves.
namespace SlotDirection {
// Toward lower slots, the front node.
constexpr uint8_t TOWARD_FRONT_NODE = 1;
// Toward higher slots, the back node.
constexpr uint8_t TOWARD_BACK_NODE = 0;
}  // namespace SlotDirection

// A place on the network, copied by value.
struct SlotCursor {
    MoveSegment* segment = nullptr;
    int64_t slot = 0;
    uint8_t direction = SlotDirection::TOWARD_BACK_NODE;
    TrainTracks* tracks = nullptr;
    // The slot's place inside the piece, in the segment's order.
    int64_t slotInPiece = 0;

    // Takes the piece that holds the slot.
    void refreshPiece() { tracks = segment->pieceAt(slot, slotInPiece); }
    bool samePlace(const SlotCursor& other) const { return segment == other.segment && slot == other.slot; }
};
