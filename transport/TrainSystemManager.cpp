/*
 * Builds and removes track pieces and keeps the network that trains move on. Construction checks
 * everything first, then registers the piece, links its two end points with matching neighbours
 * and attaches its segment to a node at each end; demolition takes these ties apart before the
 * piece is freed. A node has two sides, and movement passes from a segment on one side to a
 * segment on the other. The maps own pieces, segments and nodes, while quadtrees, chunks, trains
 * and links hold plain pointers into them, so an object must leave those before it is erased.
 */
#include "transport/TrainSystemManager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/TemplateManager.h"
#include "templates/TrainTemplates.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

TrainSystemManager* trainSystemManager = nullptr;

TrainSystemManager::TrainSystemManager() : quadTree_connectionPoints(2048, 11, 64), quadTree_tracks(2048, 11, 64) {}

TrainSystemManager::~TrainSystemManager() = default;

void TrainTracks::sendVisibleEvents(uint8_t) {
    // The last argument tells the two events apart: 1 when the piece is shown, 0 when it is
    // hidden.
    PollingManager::pushTrainTrackEvent(id, trackTemplate->id, position, static_cast<int32_t>(orientationVariant), 1);
}

void TrainTracks::sendInvisibleEvents(uint8_t) {
    PollingManager::pushTrainTrackEvent(id, trackTemplate->id, position, static_cast<int32_t>(orientationVariant), 0);
}

namespace {

constexpr const char* CONSTRUCT_TRACKS = "trainSystemManager_constructTracks";

// A box of the piece's position plus a template offset, false when it leaves the 32-bit
// block range.
bool boxAt(const Int3& position, const Int3& offset, const Int3& size, AABB& box) {
    // The sums are made in 64 bits, since a position near the 32-bit limit plus an offset would
    // overflow an int32_t.
    const int64_t x = int64_t{position.x} + offset.x;
    const int64_t y = int64_t{position.y} + offset.y;
    const int64_t z = int64_t{position.z} + offset.z;
    // Both corners have to fit, the far one included. A one-block box at x = 2147483647 is refused
    // because its far side would be at 2147483648.
    for (const int64_t corner : {x, y, z, x + size.x, y + size.y, z + size.z}) {
        if (corner < INT32_MIN || corner > INT32_MAX) {
            return false;
        }
    }
    if (size.x < 0 || size.y < 0 || size.z < 0) {
        return false;
    }
    box.set(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z), size.x, size.y, size.z);
    return true;
}

}  // namespace

// Returns the new piece, or null if a check fails, in which case nothing has been registered. It
// does not test whether the place is already taken by other track.
TrainTracks* TrainSystemManager::constructTracks(uint64_t templateId, const Int3& position,
                                                  uint32_t orientationVariant) {
    const TrainTrackTemplate* tmpl =
        templateManager != nullptr ? templateManager->umap_trainTrackTemplates.find(templateId) : nullptr;
    if (tmpl == nullptr) {
        logError("{}: unknown track template {}", CONSTRUCT_TRACKS, templateId);
        return nullptr;
    }
    if (orientationVariant >= tmpl->vec_orientationVariants.size()) {
        logError("{}: track template {} has no orientation variant {}", CONSTRUCT_TRACKS, templateId,
                 orientationVariant);
        return nullptr;
    }
    // Slots are reported as 32-bit anchors.
    if (tmpl->slotCount < 1 || tmpl->slotCount > INT32_MAX) {
        logError("{}: track template {} has {} slots", CONSTRUCT_TRACKS, templateId, tmpl->slotCount);
        return nullptr;
    }
    const TrackOrientationVariant& variant = tmpl->vec_orientationVariants[orientationVariant];
    // Everything the piece needs is checked before an id is drawn.
    std::vector<AABB> boxes(variant.vec_aabbs.size());
    std::array<AABB, 2> pointBoxes;
    std::array<AABB, 2> outerBoxes;
    bool inRange = true;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Once one box has failed, the short circuit skips the rest; the unfilled boxes are never
        // used, because the piece is then refused.
        inRange = inRange && boxAt(position, variant.vec_aabbs[i].offset, variant.vec_aabbs[i].size, boxes[i]);
    }
    for (size_t i = 0; i < 2; ++i) {
        inRange = inRange && boxAt(position, variant.connections[i].pointA, {1, 1, 1}, pointBoxes[i]) &&
                  boxAt(position, variant.connections[i].pointB, {1, 1, 1}, outerBoxes[i]);
    }
    if (!inRange) {
        logError("{}: piece of template {} at ({}, {}, {}) leaves the 32-bit block range", CONSTRUCT_TRACKS,
                 templateId, position.x, position.y, position.z);
        return nullptr;
    }
    // The piece belongs to the one chunk that holds its position, even if its boxes reach into
    // others. That chunk later decides whether vehicles on the piece are visible.
    chunk_t* chunk = chunkManager != nullptr ? chunkManager->findChunk(chunkIdOfBlock(position.x, position.z)) : nullptr;
    if (chunk == nullptr) {
        logError("TrainTracks::initializeNew: missing chunk");
        return nullptr;
    }

    auto made = std::make_unique<TrainTracks>();
    TrainTracks& piece = *made;
    piece.id = makeEntityId(EntityIdTag::TRAIN_TRACKS);
    piece.trackTemplate = tmpl;
    piece.orientationVariant = orientationVariant;
    piece.position = position;
    piece.chunk = chunk;
    piece.slotCount = static_cast<int64_t>(tmpl->slotCount);
    // The boxes reach their final place before the quadtree is given their addresses. Resizing
    // this vector afterwards would leave the tree with dangling pointers.
    piece.boxes = std::move(boxes);
    for (int32_t i = 0; i < 2; ++i) {
        TrackConnectionPoint& point = piece.connectionPoints[i];
        point.id = makeEntityId(EntityIdTag::TRAIN_TRACKS_END);
        point.owner = &piece;
        point.index = i;
        point.box = pointBoxes[i];
        point.outerBlock = {outerBoxes[i].x, outerBoxes[i].y, outerBoxes[i].z};
        point.matchValue = variant.connections[i].matchValue;
    }
    // Each new piece gets a segment of its own. Segment slots and the piece's own slots therefore
    // agree, with point 0 at the front and point 1 at the back.
    auto segment = std::make_unique<MoveSegment>();
    segment->id = makeEntityId(EntityIdTag::TRAIN_TRACKS_LIST);
    segment->length = piece.slotCount;
    segment->list_tracks.push_back(&piece);
    quor_assert(umap_moveSegments.find(segment->id) == umap_moveSegments.end());
    piece.parentMoveSegment = segment.get();
    umap_moveSegments.emplace(segment->id, std::move(segment));
    piece.slotZeroIsFacingTowardsFrontOfSegment = true;

    for (TrackConnectionPoint& point : piece.connectionPoints) {
        quadTree_connectionPoints.insert(&point, &point.box);
    }
    // Ownership passes to the map, but the object does not move, so the reference and the pointers
    // stored so far remain valid.
    umap_tracks.emplace(piece.id, std::move(made));
    chunk->registerTrainTracks(&piece);
    for (AABB& box : piece.boxes) {
        quadTree_tracks.insert(&piece, &box);
    }
    // Both points are linked before any node is attached, because attachToNode takes a point
    // without links for an open end and would give it a separate node.
    linkConnectionPoint(piece.connectionPoints[0]);
    linkConnectionPoint(piece.connectionPoints[1]);
    attachToNode(piece, 0);
    attachToNode(piece, 1);
    return &piece;
}

// Links this point with every point that faces it: each one's outer block must be the other's own
// block, and their match values must be equal. A point in block (4, 0, 0) looking at (5, 0, 0)
// links to one in (5, 0, 0) looking at (4, 0, 0), but not to one there that looks elsewhere.
void TrainSystemManager::linkConnectionPoint(TrackConnectionPoint& point) {
    AABB outer;
    outer.set(point.outerBlock.x, point.outerBlock.y, point.outerBlock.z, 1, 1, 1);
    std::map<uint64_t, TrackConnectionPoint*> found;
    quadTree_connectionPoints.query(outer, &found);
    for (const auto& entry : found) {
        TrackConnectionPoint* other = entry.second;
        if (other->outerBlock != point.ownBlock() || other->matchValue != point.matchValue) {
            continue;
        }
        auto& linked = point.vec_connectedEntities;
        if (std::find_if(linked.begin(), linked.end(),
                         [&](const TrackConnectionPoint* p) { return p->id == other->id; }) != linked.end()) {
            continue;
        }
        // The link is stored on both points, which lets tryDemolishTracks find and remove it from
        // either side.
        linked.push_back(other);
        other->vec_connectedEntities.push_back(&point);
    }
}

// Gives one end of the piece's segment a node, either by joining the neighbour's or by making a
// new one. It expects the segment to hold just this piece, so that point 0 is the segment's front.
void TrainSystemManager::attachToNode(TrainTracks& piece, int32_t pointIdx) {
    TrackConnectionPoint& point = piece.connectionPoints[pointIdx];
    MoveSegment* segment = piece.parentMoveSegment;
    const uint8_t attachedByFront = pointIdx == 0 ? 1 : 0;
    ConnectionPointNode*& end = pointIdx == 0 ? segment->frontNode : segment->backNode;
    if (!point.vec_connectedEntities.empty()) {
        // Only the first linked point is consulted, since the new segment joins a single node at
        // this end.
        const TrainTracks* neighbour = point.vec_connectedEntities.front()->owner;
        const MoveSegment* neighbourSegment = neighbour->parentMoveSegment;
        const auto ownedByPiece = [&](const TrackConnectionPoint& theirs) {
            return std::any_of(theirs.vec_connectedEntities.begin(), theirs.vec_connectedEntities.end(),
                               [&](const TrackConnectionPoint* p) { return p->owner == &piece; });
        };
        ConnectionPointNode* node = nullptr;
        // The neighbour's end that links back to this piece tells which of its segment's two nodes
        // lies at the joint.
        if (ownedByPiece(neighbour->connectionPoints[0])) {
            node = neighbourSegment->frontNode;
        } else if (ownedByPiece(neighbour->connectionPoints[1])) {
            node = neighbourSegment->backNode;
        } else {
            logError("conn point node search error");
            node = neighbourSegment->backNode;
        }
        const int32_t side = node != nullptr ? node->sideOf(neighbourSegment) : -1;
        if (side >= 0) {
            end = node;
            // The segment goes on the side opposite the neighbour, because advanceCursor always
            // crosses to the other side. A second piece joined to the same neighbour end lands
            // beside the first and forms a branch.
            node->sides[1 - side].push_back({segment, attachedByFront});
            return;
        }
        // The rest of the network needs the segment on a side of both its nodes: it gets a
        // node of its own at this end, as an unlinked point does.
        logError("node side error 01");
    }
    auto node = std::make_unique<ConnectionPointNode>();
    node->id = makeEntityId(EntityIdTag::TRACK_CONNECTION_NODE);
    const Int3 own = point.ownBlock();
    const Int3& outer = point.outerBlock;
    const auto centre = [](int32_t a, int32_t b) {
        // The midpoint between the two block centres. Own block 4 and outer block 5 give 4.5 + 0.5
        // = 5.0, the face the two blocks share; equal coordinates give the middle of the block.
        return (static_cast<float>(a) + static_cast<float>(b)) / 2.0f + 0.5f;
    };
    node->position = {centre(own.x, outer.x), centre(own.y, outer.y), centre(own.z, outer.z)};
    quor_assert(piece.slotZeroIsFacingTowardsFrontOfSegment == true);
    end = node.get();
    // The other side stays empty, which advanceCursor treats as the end of the track until a
    // neighbour is attached there.
    node->sides[0].push_back({segment, attachedByFront});
    umap_connectionPointNodes.emplace(node->id, std::move(node));
}

// Removes one entry per call. A segment attached to the same node with both ends has two entries
// there, and tryDemolishTracks calls this once for each end.
void TrainSystemManager::detachFromNode(ConnectionPointNode* node, const MoveSegment* segment) {
    if (node == nullptr) {
        return;
    }
    for (auto& side : node->sides) {
        const auto at =
            std::find_if(side.begin(), side.end(), [&](const NodeEntry& entry) { return entry.segment == segment; });
        if (at != side.end()) {
            side.erase(at);
            return;
        }
    }
}

void TrainSystemManager::tryDemolishTracks(uint64_t trackId) {
    const auto found = umap_tracks.find(trackId);
    if (found == umap_tracks.end()) {
        return;
    }
    TrainTracks& piece = *found->second;
    MoveSegment* segment = piece.parentMoveSegment;
    // A train's cursors and segment list would point into the freed piece.
    for (const auto& [trainId, train] : map_trains) {
        const OccupiedSegments& occupied = train->list_occupiedSegments;
        if (std::find(occupied.begin(), occupied.end(), segment) != occupied.end()) {
            logWarning("trainSystemManager_tryDemolishTracks: train {} stands on track {}", trainId, trackId);
            return;
        }
    }
    detachFromNode(segment->frontNode, segment);
    detachFromNode(segment->backNode, segment);
    for (ConnectionPointNode* node : {segment->frontNode, segment->backNode}) {
        // One node at both ends is freed once.
        if (node != nullptr && node->isEmpty() && umap_connectionPointNodes.count(node->id) != 0) {
            umap_connectionPointNodes.erase(node->id);
        }
    }
    // Each neighbour drops its pointer to this piece's points, which would otherwise dangle once
    // the piece is freed.
    for (TrackConnectionPoint& point : piece.connectionPoints) {
        for (TrackConnectionPoint* other : point.vec_connectedEntities) {
            auto& theirs = other->vec_connectedEntities;
            theirs.erase(std::remove(theirs.begin(), theirs.end(), &point), theirs.end());
        }
        point.vec_connectedEntities.clear();
    }
    for (TrackConnectionPoint& point : piece.connectionPoints) {
        quadTree_connectionPoints.remove(&point, &point.box);
    }
    // The piece is taken out of the map but kept alive to the end of the function, because the
    // quadtree and the chunk still need it and its boxes for their own removal.
    std::unique_ptr<TrainTracks> owned = std::move(found->second);
    umap_tracks.erase(found);
    for (AABB& box : piece.boxes) {
        quadTree_tracks.remove(&piece, &box);
    }
    piece.chunk->deRegisterTrainTracks(&piece);
    // Erasing the segment is right only while it holds this single piece; other pieces in it would
    // lose their parent.
    quor_assert(segment->list_tracks.size() == 1);
    quor_assert(umap_moveSegments.find(segment->id) != umap_moveSegments.end());
    umap_moveSegments.erase(segment->id);
}

TrainTracks* TrainSystemManager::findTracks(uint64_t trackId) const {
    const auto found = umap_tracks.find(trackId);
    return found == umap_tracks.end() ? nullptr : found->second.get();
}

// A piece is in the tree once per box, but the map keeps one entry per key. refreshLinkedTracks
// counts on that when it asks for exactly one piece.
std::map<uint64_t, TrainTracks*> TrainSystemManager::tracksOverlapping(const AABB& box) {
    std::map<uint64_t, TrainTracks*> found;
    quadTree_tracks.query(box, &found);
    return found;
}

// --- debug drawing ---

namespace {

Float3 raisedBy(const Float3& p, float by) {
    return {p.x, p.y + by, p.z};
}

Float3 blockCentre(const Int3& block) {
    return {static_cast<float>(block.x) + 0.5f, static_cast<float>(block.y) + 0.5f, static_cast<float>(block.z) + 0.5f};
}

void queueBox(uint32_t queue, const Float3& centre, const Float3& size) {
    buildingManager->debugRenderer_queueDrawMeshInstance(queue, Matrix4x4::TRS(centre, Quaternion{}, size));
}

// A unit box stretched from one point to the other, turned about the vertical axis.
void queueLine(uint32_t queue, const Float3& from, const Float3& to) {
    const float dx = to.x - from.x;
    const float dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + (to.y - from.y) * (to.y - from.y) + dz * dz);
    // atan2 gives radians, and 57.29578 is 180 divided by pi. With dx = 0 and dz = 2 the yaw is
    // -90 degrees. The box is stretched along its own x axis, so the angle is measured from x.
    const float yawDegrees = -std::atan2(dz, dx) * 57.29578f;
    const Float3 middle{(from.x + to.x) / 2.0f, (from.y + to.y) / 2.0f, (from.z + to.z) / 2.0f};
    buildingManager->debugRenderer_queueDrawMeshInstance(
        queue, Matrix4x4::TRS(middle, eulerDegreesToQuaternion(0.0f, yawDegrees, 0.0f), {length, 1.0f, 1.0f}));
}

}  // namespace

void TrainSystemManager::queueDebugDrawing() const {
    // This test also covers queueBox and queueLine, which use the manager without checking it.
    if (buildingManager == nullptr) {
        return;
    }
    for (const auto& [id, node] : umap_connectionPointNodes) {
        queueBox(7, node->position, {0.5f, 0.5f, 0.5f});
        for (uint32_t side = 0; side < 2; ++side) {
            for (const NodeEntry& entry : node->sides[side]) {
                const TrainTracks* first = entry.segment->list_tracks.front();
                const TrackConnectionPoint& point = first->connectionPoints[entry.attachedByFront == 1 ? 0 : 1];
                // The side number doubles as the queue number, so the two sides of a node go to
                // different queues. Both ends are raised by the same 0.3, which keeps the line
                // parallel to the joint.
                queueLine(side, raisedBy(node->position, 0.3f), raisedBy(blockCentre(point.ownBlock()), 0.3f));
            }
        }
    }
    for (const auto& [id, segment] : umap_moveSegments) {
        const TrainTracks* first = segment->list_tracks.front();
        const TrainTracks* last = segment->list_tracks.back();
        // The segment's front is point 0 of the first piece if its slot zero faces the front,
        // otherwise point 1; the back end uses the reverse rule on the last piece.
        const TrackConnectionPoint& front = first->connectionPoints[first->slotZeroIsFacingTowardsFrontOfSegment ? 0 : 1];
        const TrackConnectionPoint& back = last->connectionPoints[last->slotZeroIsFacingTowardsFrontOfSegment ? 1 : 0];
        queueBox(6, blockCentre(front.ownBlock()), {0.3f, 0.3f, 0.3f});
        queueBox(5, blockCentre(back.ownBlock()), {0.3f, 0.3f, 0.3f});
    }
    for (const auto& [id, piece] : umap_tracks) {
        for (const AABB& box : piece->boxes) {
            const Float3 size{static_cast<float>(box.wx), static_cast<float>(box.wy), static_cast<float>(box.wz)};
            // A box stores its lowest corner, while the mesh is placed by its centre, so half the
            // size is added: x = 4 with width 2 is drawn around 5.
            queueBox(5, {static_cast<float>(box.x) + size.x / 2.0f, static_cast<float>(box.y) + size.y / 2.0f,
                         static_cast<float>(box.z) + size.z / 2.0f},
                     size);
        }
    }
}
