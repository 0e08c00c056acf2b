// Where the items of a segment are drawn: straight pieces and slopes by interpolation
// along the piece, curves from the curve tables by slot.
#include <algorithm>
#include <array>
#include <cstring>

#include "belts/ConveyorCurveTables.h"
#include "belts/ConveyorSegment.h"
#include "buildings/RenderInstanceBlock.h"
#include "foundation/Log.h"
#include "foundation/Prefetch.h"

namespace {

// Share d of the way along a straight piece or a slope of the length in blocks, on the
// middle line of the block column it runs through.
Float3 alongPiece(float gx, float y, float gz, int32_t o, float d, float length) {
    constexpr float ALONG_X[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    constexpr float ALONG_Z[4] = {0.0f, -1.0f, 0.0f, 1.0f};
    const float baseX[4] = {0.0f, 0.5f, length, 0.5f};
    const float baseZ[4] = {0.5f, length, 0.5f, 0.0f};
    return {gx + baseX[o] + d * length * ALONG_X[o], y, gz + baseZ[o] + d * length * ALONG_Z[o]};
}

// The item centred e slots from the output end of the piece: its place and turn. A type
// or orientation without a rule leaves both as they were.
void placeOnPiece(const BeltPiecePlacement& piece, int32_t e, Float3& position, Quaternion& rotation) {
    const int32_t o = piece.orientationY;
    if (o > 3) {
        return;
    }
    const float gx = piece.x;
    const float gy = piece.y;
    const float gz = piece.z;
    // 0 at the piece's input end, 1 at its output end.
    const float d = 1.0f - static_cast<float>(e) / static_cast<float>(piece.slotLength);
    switch (piece.conveyorType) {
        case 0:
        case 5:
        case 6:
            position = alongPiece(gx, gy, gz, o, d, 1.0f);
            rotation = ROTATION_YAW_SLOPE[ROTATION_FLAT][o];
            return;
        case 1:
        case 2: {
            // The pivot corner of each curve; a slot outside the curve's 71 (a belt whose
            // front item overhangs) keeps to the table's ends.
            constexpr float PIVOT_X[2][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
            constexpr float PIVOT_Z[2][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
            const int turn = piece.conveyorType - 1;
            const auto step = static_cast<size_t>(std::clamp(e, 0, CONVEYOR_CURVE_STEPS - 1));
            const QuarterTurnOffset& offset = conveyorCurvePositionTables[turn * 4 + o][step];
            position = {gx + PIVOT_X[turn][o] + offset.x, gy, gz + PIVOT_Z[turn][o] + offset.z};
            rotation = conveyorCurveTables[o * 2 + turn][step];
            return;
        }
        case 3:
        case 4: {
            const bool rising = piece.conveyorType == 3;
            position = alongPiece(gx, gy + (rising ? d : 1.0f - d), gz, o, d, 2.0f);
            rotation = ROTATION_YAW_SLOPE[rising ? ROTATION_RISING : ROTATION_FALLING][o];
            return;
        }
        default:
            return;
    }
}

// The lines of an item node the passes read and write, up to the link to its successor.
// Forced inline: out of line, the compiler takes a helper that only prefetches for one
// without effect and drops its calls.
[[gnu::always_inline]] inline void prefetchItemNode(const ConveyorItemNode* node) {
    static_assert(sizeof(ConveyorItemNode) <= 3 * 64, "three lines at most");
    const auto* bytes = reinterpret_cast<const char*>(node);
    prefetchLine(bytes);
    prefetchLine(bytes + 64);
    prefetchLine(bytes + sizeof(ConveyorItemNode) - 1);
}

// An item's matrix. Every item of a straight piece or a slope has the same turn, so the
// turn's part of the matrix is kept for the last turn seen: the same bits give the same
// matrix as building it whole.
class ItemMatrixBuilder {
public:
    const Matrix4x4& build(const Float3& position, const Quaternion& rotation) {
        if (std::memcmp(&rotation, &rotation_, sizeof(Quaternion)) != 0) {
            rotation_ = rotation;
            matrix_ = Matrix4x4::TRS({}, rotation, ITEM_RENDER_SCALE);
        }
        matrix_.m[12] = position.x;
        matrix_.m[13] = position.y;
        matrix_.m[14] = position.z;
        return matrix_;
    }

private:
    Quaternion rotation_;
    Matrix4x4 matrix_ = Matrix4x4::TRS({}, Quaternion{}, ITEM_RENDER_SCALE);
};

}  // namespace

const std::vector<BeltPiecePlacement>& ConveyorSegment::piecePlacements() {
    if (piecePlacementsValid && piecePlacementListChanges == cll_beltLineTemplates.changeCount) {
        return vec_piecePlacements;
    }
    vec_piecePlacements.clear();
    for (const BeltLineTemplateNode* node = cll_beltLineTemplates.head; node != nullptr; node = node->links.next) {
        // A piece whose owner a savegame load did not restore covers no slots.
        if (const BeltLineTemplate* piece = node->beltLineTemplate; piece != nullptr) {
            vec_piecePlacements.push_back({static_cast<float>(piece->worldPos.x),
                                           static_cast<float>(piece->worldPos.y) + 0.25f,
                                           static_cast<float>(piece->worldPos.z), piece->slotLength,
                                           piece->conveyorType, piece->orientationY});
        }
    }
    piecePlacementListChanges = cll_beltLineTemplates.changeCount;
    piecePlacementsValid = true;
    return vec_piecePlacements;
}

void ItemRenderingPrefetch::start(std::span<ConveyorSegment* const> segments, uint64_t tickId, bool withPieces) {
    count_ = 0;
    next_ = 0;
    for (ConveyorSegment* segment : segments.first(std::min(segments.size(), BATCH))) {
        if (segment->lastRenderingTickId == tickId || (!withPieces && segment->storedItemMatricesHold(tickId))) {
            continue;
        }
        if (const ConveyorItemNode* head = segment->beltLine.cll_itemNodes.head; head != nullptr) {
            prefetchItemNode(head);
            items_[count_++] = head;
        }
        if (withPieces) {
            prefetchLine(segment->piecePlacements().data());
        }
    }
}

bool ItemRenderingPrefetch::advance(size_t list) {
    // The node was brought in a step ago: its successor is at hand.
    const ConveyorItemNode* node = items_[list];
    if (node == nullptr) {
        return false;
    }
    const ConveyorItemNode* successor = node->links.next;
    if (successor != nullptr) {
        prefetchItemNode(successor);
    }
    items_[list] = successor;
    return successor != nullptr;
}

void ItemRenderingPrefetch::step() {
    if (count_ == 0) {
        return;
    }
    advance(next_);
    if (++next_ == count_) {
        next_ = 0;
    }
}

void ItemRenderingPrefetch::finish() {
    // One step along every list per round: the lists are independent, so their nodes
    // arrive side by side instead of one after the other.
    for (bool walking = true; walking;) {
        walking = false;
        for (size_t i = 0; i < count_; ++i) {
            walking = advance(i) || walking;
        }
    }
    count_ = 0;
}

void ConveyorSegment::updateItemRendering(uint64_t tickId,
                                          std::vector<RenderInstanceBlockList>& conveyorItemRenderLists,
                                          ItemRenderingPrefetch* walk) {
    if (tickId == lastRenderingTickId) {
        return;
    }
    lastRenderingTickId = tickId;
    // Only a segment whose chunk takes turns between the two passes (an outer ring) will
    // add its stored matrices again: the inner rings, updated on every tick, keep none.
    const bool keep = addedStoredSinceUpdate;
    addedStoredSinceUpdate = false;
    storedItemsValid = false;
    storedItemRuns.clear();
    ConveyorItemNode* node = beltLine.cll_itemNodes.head;
    if (node == nullptr || cll_beltLineTemplates.head == nullptr) {
        return;
    }
    const std::vector<BeltPiecePlacement>& pieces = piecePlacements();
    const BeltPiecePlacement* piece = pieces.data();
    const BeltPiecePlacement* const piecesEnd = piece + pieces.size();
    storedItemMatrices.resize(keep ? static_cast<size_t>(std::max(beltLine.cll_itemNodes.nodeCount, 0)) : 0);
    size_t stored = 0;
    ItemRenderListWriter lists(conveyorItemRenderLists);
    ItemMatrixBuilder matrices;
    // Slots from the output end of the current piece to the front edge of the item.
    int32_t ahead = beltLine.emptySlotsInFront;
    for (; node != nullptr; node = node->links.next) {
        int32_t centre = ahead + BeltSlots::FRONT_TO_CENTRE;
        while (piece != piecesEnd && centre >= piece->slotLength) {
            ahead -= piece->slotLength;
            centre -= piece->slotLength;
            ++piece;
        }
        if (piece == piecesEnd) {
            logWarning("Item Rendering Error!");
            logWarning("[tick:{}]SEGMENT_POS_ERROR: {}, itemId: {}", tickId, id, node->id);
            return;
        }
        if (walk != nullptr) {
            walk->step();
        }
        placeOnPiece(*piece, centre, node->renderPosition, node->renderRotation);
        const Matrix4x4& matrix = matrices.build(node->renderPosition, node->renderRotation);
        node->renderTransform = matrix;
        lists.add(node->itemTemplate, matrix, "conveyor system rendering running idx error 01");
        if (stored < storedItemMatrices.size()) {
            storedItemMatrices[stored] = matrix;
            if (storedItemRuns.empty() || storedItemRuns.back().itemTemplate != node->itemTemplate) {
                storedItemRuns.push_back({node->itemTemplate, 0});
            }
            ++storedItemRuns.back().count;
        }
        ++stored;
        ahead += node->emptySlotsAfterItem + BeltSlots::ITEM_LENGTH;
    }
    storedItemsValid = keep && stored == storedItemMatrices.size();
    storedItemsTickId = tickId;
    storedItemListChanges = beltLine.cll_itemNodes.changeCount;
}

bool ConveyorSegment::storedItemMatricesHold(uint64_t tickId) const {
    // However far the list's change count wraps, it cannot come round in this many passes.
    constexpr uint64_t STORED_ITEMS_PASSES = 1 << 16;
    return storedItemsValid && storedItemListChanges == beltLine.cll_itemNodes.changeCount &&
           tickId - storedItemsTickId < STORED_ITEMS_PASSES;
}

void ConveyorSegment::addStoredItemRendering(uint64_t tickId,
                                             std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) {
    if (tickId == lastRenderingTickId) {
        return;
    }
    addedStoredSinceUpdate = true;
    ItemRenderListWriter lists(conveyorItemRenderLists);
    if (storedItemMatricesHold(tickId)) {
        lastRenderingTickId = tickId;
        const Matrix4x4* matrices = storedItemMatrices.data();
        for (const StoredItemRun& run : storedItemRuns) {
            lists.addAll(run.itemTemplate, {matrices, run.count}, "conveyor system rendering running idx error 02");
            matrices += run.count;
        }
        return;
    }
    lastRenderingTickId = tickId;
    for (const ConveyorItemNode* node = beltLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        lists.add(node->itemTemplate, node->renderTransform, "conveyor system rendering running idx error 02");
    }
}
