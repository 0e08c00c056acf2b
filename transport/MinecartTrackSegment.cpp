/*
 * Keeps the ordered track pieces of one depot's line, the first at the depot end, and turns slot
 * numbers along it into world positions. Changes to the piece list mark the cached drawing spots
 * as stale, while chunk registrations and the total length are brought up to date in separate
 * steps. For drawing, updateRenderData takes the depot's two minecart queues and drawQueue walks
 * the cached spots from one end or the other. The queues stay with the depot; the segment reads
 * them and checks that they add up to its length.
 */
#include "transport/MinecartTrackSegment.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "buildings/RenderInstanceBlock.h"
#include "foundation/Log.h"
#include "templates/ItemTemplate.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// Null both without a chunk manager and for a chunk it can't find.
chunk_t* segmentChunk(uint64_t chunkId) {
    return chunkManager != nullptr ? chunkManager->findChunk(chunkId) : nullptr;
}

// Gives 0 for a piece without a chunk; the callers test the pointer as well before they register
// anything.
uint64_t pieceChunkId(const MinecartTracksEntity& piece) {
    return piece.anchoredChunk != nullptr ? piece.anchoredChunk->id : 0;
}

// A minecart's rotation and the rotation part of its matrix on a piece of each orientation,
// made once: their sines would cost more than all the rest of drawing a minecart.
struct MinecartLanePose {
    Quaternion rotation;
    Matrix4x4 matrix;
};

// Orientation 0 gives 90 degrees, 1 gives 180, and so on. The translation is left at zero because
// drawQueue fills it in for each minecart.
MinecartLanePose minecartLanePose(uint8_t orientation) {
    const Quaternion rotation = eulerDegreesToQuaternion(0.0f, static_cast<float>(orientation) * 90.0f + 90.0f, 0.0f);
    return {rotation, Matrix4x4::TRS({0.0f, 0.0f, 0.0f}, rotation, {1.0f, 1.0f, 1.0f})};
}

// Built during static initialisation, before any minecart is drawn.
const std::array<MinecartLanePose, 4> MINECART_LANE_POSES = {minecartLanePose(0), minecartLanePose(1),
                                                             minecartLanePose(2), minecartLanePose(3)};

// Draws one queue: b free slots before the first minecart, counted from the walk's start
// piece (the depot end for loaded minecarts, the miner end for empty ones).
void drawQueue(const std::vector<MinecartPieceSpot>& spots, const std::vector<Minecart*>& queue, int32_t b,
               bool toDepot, RenderInstanceBlockList& list) {
    // Needed before spotAt is used: with no spots, size() - 1 would wrap around and index far
    // outside the list.
    if (spots.empty()) {
        return;
    }
    // The walk goes on from one minecart to the next instead of starting over, so a queue costs
    // one pass over the pieces. From here on b is measured from the start of the piece at walked.
    size_t walked = 0;
    const auto spotAt = [&](size_t n) -> const MinecartPieceSpot& {
        return toDepot ? spots[n] : spots[spots.size() - 1 - n];
    };
    // A piece facing past the four orientations gets its own.
    MinecartLanePose unusual;
    for (Minecart* minecart : queue) {
        int32_t c = spotAt(walked).slotLength;
        // Advances while the point 49 slots into the minecart lies beyond the current piece. With
        // b at 180 on a piece of 200, 229 is past the end, so b becomes -20 on the next piece and
        // the point lies 29 slots into it. The last piece is never left, and a piece of length 0
        // stops the walk and avoids the division below.
        while (c > 0 && b + 49 >= c && walked + 1 < spots.size()) {
            b -= c;
            ++walked;
            c = spotAt(walked).slotLength;
        }
        const MinecartPieceSpot& piece = spotAt(walked);
        float e = c > 0 ? static_cast<float>(b + 49) / static_cast<float>(c) : 0.0f;
        // Loaded minecarts are counted from the depot end and empty ones from the miner end, so
        // one fraction must be reversed to measure both from the same side of the piece.
        if (toDepot) {
            e = 1.0f - e;
        }
        // Scales the fraction to the piece's 4 units and shifts it by 2: a fraction of 0.145 gives
        // 2.58.
        const float d = e * 4.0f + 2.0f;
        const float x = piece.x;
        const float y = piece.y;
        const float z = piece.z;
        Float3 position{x, y, z};
        // The two directions run side by side, 0.68 to either side of the piece's middle at 2.
        // Which side is which turns with the orientation, so loaded minecarts keep to one lane
        // across pieces that face differently.
        switch (piece.orientation) {
            case 0:
                position = {x + d, y, z + (toDepot ? 1.32f : 2.68f)};
                break;
            case 1:
                position = {x + (toDepot ? 1.32f : 2.68f), y, z + 4.0f - d};
                break;
            case 2:
                position = {x + 4.0f - d, y, z + (toDepot ? 2.68f : 1.32f)};
                break;
            default:
                position = {x + (toDepot ? 2.68f : 1.32f), y, z + d};
                break;
        }
        // The matrix's translation is the position, the rest the rotation's alone.
        const MinecartLanePose* pose = &MINECART_LANE_POSES[piece.orientation & 3];
        if (piece.orientation > 3) [[unlikely]] {
            unusual = minecartLanePose(piece.orientation);
            pose = &unusual;
        }
        Matrix4x4 matrix = pose->matrix;
        matrix.m[12] = position.x;
        matrix.m[13] = position.y;
        matrix.m[14] = position.z;
        minecart->renderPosition = position;
        minecart->renderRotation = pose->rotation;
        std::copy(std::begin(matrix.m), std::end(matrix.m), minecart->renderMatrix);
        list.add(matrix);
        // Moves to the start of the next minecart in the queue, past this one and the gap behind
        // it.
        b += minecart->emptySlotsAfterMinecart + Minecart::SLOTS;
    }
}

// The invariant's sum of a queue: its front value plus each minecart with its gap.
int64_t queueSum(const std::vector<Minecart*>& queue, int32_t front) {
    // Summed in 64 bits so that large gaps can't overflow before the comparison.
    int64_t sum = front;
    for (const Minecart* minecart : queue) {
        sum += static_cast<int64_t>(minecart->emptySlotsAfterMinecart) + Minecart::SLOTS;
    }
    return sum;
}

}  // namespace

// Only pieces that still point here are released, since a piece may have been given to another
// segment. Every listed piece is read, so one that is being destroyed must leave through
// forgetPiece first.
MinecartTrackSegment::~MinecartTrackSegment() {
    for (MinecartTracksEntity* piece : pieces) {
        if (piece->segment == this) {
            piece->segment = nullptr;
        }
    }
    unregisterFromChunks();
}

int32_t MinecartTrackSegment::firstPieceSlotLength() const {
    return pieces.empty() ? 0 : pieces.front()->trackSlotLength();
}

// Appends at the outer end and leaves slotLength alone: the caller sets it or calls
// recomputeSlotLength afterwards.
void MinecartTrackSegment::addTrack(MinecartTracksEntity& piece) {
    piece.segment = this;
    pieces.push_back(&piece);
    pieceSpotsStale_ = true;
    const uint64_t chunkId = pieceChunkId(piece);
    // The insert succeeds only for the first piece in a chunk, so the segment registers there once
    // however many pieces it has in it.
    if (chunkIds.insert(chunkId).second && piece.anchoredChunk != nullptr) {
        piece.anchoredChunk->registerMinecartTracks(this);
    }
}

// Only takes the piece off the list. Its segment pointer, the length and the chunk registrations
// stay as they are.
void MinecartTrackSegment::forgetPiece(const MinecartTracksEntity& piece) {
    std::erase(pieces, &piece);
    pieceSpotsStale_ = true;
}

void MinecartTrackSegment::registerInChunks() {
    for (MinecartTracksEntity* piece : pieces) {
        const uint64_t chunkId = pieceChunkId(*piece);
        if (chunkIds.insert(chunkId).second && piece->anchoredChunk != nullptr) {
            piece->anchoredChunk->registerMinecartTracks(this);
        }
    }
}

// Chunks are looked up again by id, and those no longer found are skipped. The set must be
// emptied, or registerInChunks would take the chunks as already registered.
void MinecartTrackSegment::unregisterFromChunks() {
    for (const uint64_t chunkId : chunkIds) {
        if (chunk_t* chunk = segmentChunk(chunkId)) {
            chunk->deRegisterMinecartTracks(id);
        }
    }
    chunkIds.clear();
}

// Cuts the segment's links to its pieces, depot and chunks. The depot's own pointer to the segment
// is not touched, so the caller has to reset it.
void MinecartTrackSegment::clear() {
    for (MinecartTracksEntity* piece : pieces) {
        piece->segment = nullptr;
    }
    pieces.clear();
    pieceSpotsStale_ = true;
    depot = nullptr;
    unregisterFromChunks();
}

void MinecartTrackSegment::recomputeSlotLength() {
    pieceSpotsStale_ = true;
    int64_t sum = 0;
    for (const MinecartTracksEntity* piece : pieces) {
        sum += piece->trackSlotLength();
    }
    // Held to the largest 32-bit value instead of wrapping to a negative length.
    slotLength = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// Removing the piece next to the depot ends the whole segment, which deletes itself, so callers
// must not use it after this call. Removing a piece further out cuts off everything beyond it too,
// and removing the last one shortens the line by that piece.
void MinecartTrackSegment::removeTrackEntity(MinecartTracksEntity& piece) {
    const auto at = std::find(pieces.begin(), pieces.end(), &piece);
    if (at == pieces.end()) {
        logError("MinecartTrackSegment::removeTrackEntity: mte missing!");
    }
    if (piece.rows[1].connectionType == MinecartConnection::DEPOT) {
        // Kept aside because clear() resets depot.
        MinecartDepotEntity* owner = depot;
        clear();
        if (owner != nullptr && owner->depotTrackSegment == this) {
            owner->depotTrackSegment = nullptr;
        }
        piece.disconnectRow(0);
        piece.disconnectRow(1);
        delete this;
        return;
    }
    // The pieces that remain may no longer reach every chunk, so all registrations are dropped
    // here and made anew from the shortened list below.
    unregisterFromChunks();
    pieceSpotsStale_ = true;
    if (piece.rows[0].connectionType != MinecartConnection::NONE) {
        // Everything from this piece outward leaves.
        const size_t keep = at != pieces.end() ? static_cast<size_t>(at - pieces.begin()) : pieces.size();
        for (size_t i = keep; i < pieces.size(); ++i) {
            pieces[i]->segment = nullptr;
        }
        pieces.resize(keep);
    } else {
        if (pieces.empty() || pieces.back() != &piece) {
            logInfo("error @ track removal 01");
        }
        piece.segment = nullptr;
        if (at != pieces.end()) {
            pieces.erase(at);
        }
    }
    piece.segment = nullptr;
    registerInChunks();
    piece.disconnectRow(0);
    piece.disconnectRow(1);
    recomputeSlotLength();
}

// Finds the piece holding the slot by taking off each piece's length in turn. Returns false and
// leaves out unchanged when the slot is negative or past the end.
bool MinecartTrackSegment::getRailMinerTransform(int32_t slotPosition, RailMinerTransform& out) const {
    int64_t a = slotPosition;
    if (a < 0) {
        return false;
    }
    for (MinecartTracksEntity* piece : pieces) {
        const int32_t length = piece->trackSlotLength();
        if (a < length) {
            // Slot 0 lies at the piece's depot end: there f is 4, and slot 50 of 200 gives 3. A
            // piece of length 0 never gets here, because a is not below it, so the division is
            // sound.
            const float f = (1.0f - static_cast<float>(a) / static_cast<float>(length)) * 4.0f;
            const auto x = static_cast<float>(piece->aabb.x);
            const auto y = static_cast<float>(piece->aabb.y);
            const auto z = static_cast<float>(piece->aabb.z);
            switch (piece->orientationY) {
                case 0:
                    out.position = {x + f, y, z + 2.0f};
                    break;
                case 1:
                    out.position = {x + 2.0f, y, z + 4.0f - f};
                    break;
                case 2:
                    out.position = {x + 4.0f - f, y, z + 2.0f};
                    break;
                default:
                    out.position = {x + 2.0f, y, z + f};
                    break;
            }
            // Turned half a circle from the rotation minecarts get on the same piece.
            out.rotation =
                eulerDegreesToQuaternion(0.0f, static_cast<float>(piece->orientationY) * 90.0f - 90.0f, 0.0f);
            out.piece = piece;
            return true;
        }
        a -= length;
    }
    return false;
}

void MinecartTrackSegment::updateRenderData(uint64_t tick, std::vector<RenderInstanceBlockList>& kindLists,
                                            RenderInstanceBlockList& sharedList) {
    // Lets the segment be drawn once per tick even if it is asked repeatedly; a second pass would
    // add every minecart twice.
    if (lastRenderedTick == static_cast<int64_t>(tick) || depot == nullptr) {
        return;
    }
    lastRenderedTick = static_cast<int64_t>(tick);
    const std::vector<Minecart*>& toDepot = depot->vec_minecartsToDepot;
    const std::vector<Minecart*>& toMiner = depot->vec_minecartsToMiner;
    if (toDepot.empty() && toMiner.empty()) {
        return;
    }
    const std::vector<MinecartPieceSpot>& spots = pieceSpots();
    if (!toDepot.empty()) {
        // The first minecart's item chooses the list for the whole loaded queue. An empty one
        // gives UINT32_MAX, which fails the bounds test below and is reported instead of drawn.
        const ItemTemplate* kind = toDepot.front()->itemTemplate;
        const uint32_t listIdx = kind != nullptr ? kind->renderIdx : UINT32_MAX;
        if (listIdx < kindLists.size()) {
            drawQueue(spots, toDepot, depot->minecartsToDepot_emptySlotsInFront, true, kindLists[listIdx]);
        } else {
            reportItemWithoutRenderList("MinecartTrackSegment::updateRenderData: minecart item has no render list");
        }
    }
    drawQueue(spots, toMiner, depot->minecartsToMiner_emptySlotsInFront, false, sharedList);
}

// Rebuilt only after a change to the pieces. The returned reference shows the spots as of this
// call, and a later rebuild overwrites them.
const std::vector<MinecartPieceSpot>& MinecartTrackSegment::pieceSpots() {
    // A list changed behind the operations' backs still shows in its length.
    if (pieceSpotsStale_ || pieceSpots_.size() != pieces.size()) {
        pieceSpots_.clear();
        pieceSpots_.reserve(pieces.size());
        for (const MinecartTracksEntity* piece : pieces) {
            pieceSpots_.push_back({static_cast<float>(piece->aabb.x), static_cast<float>(piece->aabb.y),
                                   static_cast<float>(piece->aabb.z), piece->trackSlotLength(), piece->orientationY});
        }
        pieceSpotsStale_ = false;
    }
    return pieceSpots_;
}

// For each queue that has minecarts, the front value plus every minecart with its gap must equal
// slotLength. An empty queue is not checked. A mismatch is logged with a dump of both queues, and
// nothing is corrected.
bool MinecartTrackSegment::validateMinecartIntegrity() const {
    if (depot == nullptr) {
        return true;
    }
    bool sound = true;
    if (!depot->vec_minecartsToDepot.empty()) {
        const int64_t sum = queueSum(depot->vec_minecartsToDepot, depot->minecartsToDepot_emptySlotsInFront);
        if (sum != slotLength) {
            logError("_validateMinecartIntegrity: FAILED TO-DEPOT-CHECK: {}/{}", sum, slotLength);
            sound = false;
        }
    }
    if (!depot->vec_minecartsToMiner.empty()) {
        const int64_t sum = queueSum(depot->vec_minecartsToMiner, depot->minecartsToMiner_emptySlotsInFront);
        if (sum != slotLength) {
            logError("_validateMinecartIntegrity: FAILED TO-MINER-CHECK: {}/{}", sum, slotLength);
            sound = false;
        }
    }
    if (!sound) {
        logInfo("{}", toDebugString());
    }
    return sound;
}

std::string MinecartTrackSegment::toDebugString() const {
    std::string text = fmt::format("[MC]SEG_ID: {}, SlotLength: {} ({}), parentDepotId: {}\n", id, slotLength,
                                   pieces.size(), depot != nullptr ? depot->id : 0);
    // The queues belong to the depot, so without one the text ends after its first line.
    if (depot == nullptr) {
        return text;
    }
    text += fmt::format("==TO DEPOT==\nESIF: {}\n", depot->minecartsToDepot_emptySlotsInFront);
    for (const Minecart* minecart : depot->vec_minecartsToDepot) {
        text += fmt::format("{}\n", minecart->emptySlotsAfterMinecart);
    }
    text += fmt::format("==TO MINER==\nESIF: {}\n", depot->minecartsToMiner_emptySlotsInFront);
    for (const Minecart* minecart : depot->vec_minecartsToMiner) {
        text += fmt::format("{}\n", minecart->emptySlotsAfterMinecart);
    }
    return text;
}
