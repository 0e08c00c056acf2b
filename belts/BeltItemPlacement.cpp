// Where the items of a segment are drawn: straight pieces and slopes by interpolation
// along the piece, curves from the curve tables by slot.
#include <algorithm>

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

}  // namespace

void ConveyorSegment::updateItemRendering(uint64_t tickId,
                                          std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) {
    if (tickId == lastRenderingTickId) {
        return;
    }
    lastRenderingTickId = tickId;
    const BeltLineTemplateNode* pieceNode = cll_beltLineTemplates.head;
    if (beltLine.cll_itemNodes.head == nullptr || pieceNode == nullptr) {
        return;
    }
    // Slots from the output end of the current piece to the front edge of the item.
    int32_t ahead = beltLine.emptySlotsInFront;
    for (ConveyorItemNode* node = beltLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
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
        node->renderTransform = Matrix4x4::TRS(node->renderPosition, node->renderRotation, ITEM_RENDER_SCALE);
        addToItemRenderList(conveyorItemRenderLists, node->itemTemplate, node->renderTransform,
                            "conveyor system rendering running idx error 01");
        ahead += node->emptySlotsAfterItem + BeltSlots::ITEM_LENGTH;
    }
}

void ConveyorSegment::addStoredItemRendering(uint64_t tickId,
                                             std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) {
    if (tickId == lastRenderingTickId) {
        return;
    }
    lastRenderingTickId = tickId;
    for (const ConveyorItemNode* node = beltLine.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        addToItemRenderList(conveyorItemRenderLists, node->itemTemplate, node->renderTransform,
                            "conveyor system rendering running idx error 02");
    }
}
