// Where the items of a segment are drawn: straight pieces and slopes by interpolation
// along the piece, curves from the curve tables by slot.
#include <algorithm>
#include <array>
#include <cstring>

#include "belts/ConveyorCurveTables.h"
#include "belts/ConveyorSegment.h"
#include "buildings/RenderInstanceBlock.h"
#include "foundation/Log.h"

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
void placeOnPiece(const BeltLineTemplate& piece, int32_t e, Float3& position, Quaternion& rotation) {
    const int32_t o = piece.orientationY;
    if (o > 3) {
        return;
    }
    const auto gx = static_cast<float>(piece.worldPos.x);
    const auto gy = static_cast<float>(piece.worldPos.y) + 0.25f;
    const auto gz = static_cast<float>(piece.worldPos.z);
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

// A piece whose owner a savegame load did not restore covers no slots.
int32_t slotLengthOf(const BeltLineTemplateNode& node) {
    return node.beltLineTemplate != nullptr ? node.beltLineTemplate->slotLength : 0;
}

// The lines of an item node the passes read and write (the one with its successor is read
// anyway). Forced inline: out of line, the compiler takes a helper that only prefetches for
// one without effect and drops its calls.
[[gnu::always_inline]] inline void prefetchItemNode(const ConveyorItemNode* node) {
    const auto* bytes = reinterpret_cast<const char*>(node);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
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

void ConveyorSegment::prefetchItemRendering(std::span<ConveyorSegment* const> segments, uint64_t tickId,
                                            bool withPieces) {
    std::array<const ConveyorItemNode*, ITEM_RENDERING_BATCH> items{};
    std::array<const BeltLineTemplateNode*, ITEM_RENDERING_BATCH> pieces{};
    size_t count = 0;
    for (const ConveyorSegment* segment : segments.first(std::min(segments.size(), ITEM_RENDERING_BATCH))) {
        if (segment->lastRenderingTickId != tickId && (withPieces || !segment->storedItemMatricesHold(tickId))) {
            items[count] = segment->beltLine.cll_itemNodes.head;
            pieces[count] = withPieces ? segment->cll_beltLineTemplates.head : nullptr;
            ++count;
        }
    }
    // One step along every list per round: the lists are independent, so their nodes
    // arrive side by side instead of one after the other.
    for (bool walking = true; walking;) {
        walking = false;
        for (size_t i = 0; i < count; ++i) {
            if (const ConveyorItemNode* node = items[i]; node != nullptr) {
                prefetchItemNode(node);
                items[i] = node->links.next;
                walking = true;
            }
            if (const BeltLineTemplateNode* piece = pieces[i]; piece != nullptr) {
                __builtin_prefetch(piece->beltLineTemplate);
                pieces[i] = piece->links.next;
                walking = true;
            }
        }
    }
}

void ConveyorSegment::updateItemRendering(uint64_t tickId,
                                          std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) {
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
    const BeltLineTemplateNode* pieceNode = cll_beltLineTemplates.head;
    ConveyorItemNode* node = beltLine.cll_itemNodes.head;
    if (node == nullptr || pieceNode == nullptr) {
        return;
    }
    storedItemMatrices.resize(keep ? static_cast<size_t>(std::max(beltLine.cll_itemNodes.nodeCount, 0)) : 0);
    size_t stored = 0;
    ItemRenderListWriter lists(conveyorItemRenderLists);
    ItemMatrixBuilder matrices;
    // Slots from the output end of the current piece to the front edge of the item.
    int32_t ahead = beltLine.emptySlotsInFront;
    for (; node != nullptr; node = node->links.next) {
        int32_t centre = ahead + BeltSlots::FRONT_TO_CENTRE;
        while (pieceNode != nullptr &&
               (pieceNode->beltLineTemplate == nullptr || centre >= slotLengthOf(*pieceNode))) {
            ahead -= slotLengthOf(*pieceNode);
            centre -= slotLengthOf(*pieceNode);
            pieceNode = pieceNode->links.next;
        }
        if (pieceNode == nullptr) {
            logWarning("Item Rendering Error!");
            logWarning("[tick:{}]SEGMENT_POS_ERROR: {}, itemId: {}", tickId, id, node->id);
            return;
        }
        placeOnPiece(*pieceNode->beltLineTemplate, centre, node->renderPosition, node->renderRotation);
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
