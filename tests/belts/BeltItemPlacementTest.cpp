// Where the items of a segment are drawn: straight pieces, curves and slopes by slot, each
// segment once per pass however many chunks reach it, and the items that cannot be drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "belts/ConveyorCurveTables.h"
#include "support/TestChunks.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

class BeltItemPlacement : public BeltWorld {
protected:
    void SetUp() override {
        BeltWorld::SetUp();
        buildingManager->rebuildContentTables(*templateManager);
        ASSERT_GT(lists().size(), item->renderIdx);
    }

    static std::vector<RenderInstanceBlockList>& lists() { return buildingManager->conveyorItemRenderLists; }

    // A single-piece segment whose one item is centred e slots from the output end.
    ConveyorSegment* segmentWithItemAt(int32_t length, uint8_t type, uint8_t orientation, const Int3& position,
                                       int32_t e, chunk_t* chunk = nullptr) {
        BeltLineTemplate& made = pieces.emplace_back(nullptr);
        made.initialize(length, 10, type, orientation, position, chunk != nullptr ? chunk : eastChunk);
        auto* segment = new ConveyorSegment(&made);
        const int32_t front = e - BeltSlots::FRONT_TO_CENTRE;
        fillBelt(segment->beltLine, {front, {length - BeltSlots::ITEM_LENGTH - front}}, item);
        return segment;
    }
};

TEST_F(BeltItemPlacement, EachPieceTypePlacesItsItemsBySlot) {
    struct Row {
        const char* name;
        int32_t length;
        uint8_t type;
        uint8_t orientation;
        int32_t e;
        Float3 expected;
        Quaternion rotation;
    };
    const Row rows[] = {
        {"straight at its output end", 90, 0, 0, 0, {11.0f, 5.25f, 20.5f}, ROTATION_YAW_SLOPE[0][0]},
        {"straight halfway", 90, 0, 0, 45, {10.5f, 5.25f, 20.5f}, ROTATION_YAW_SLOPE[0][0]},
        {"straight towards -z", 90, 0, 1, 0, {10.5f, 5.25f, 20.0f}, ROTATION_YAW_SLOPE[0][1]},
        {"balancer side towards -x", 90, 5, 2, 0, {10.0f, 5.25f, 20.5f}, ROTATION_YAW_SLOPE[0][2]},
        {"curve 1 at its exit face", 71, 1, 0, 0, {11.0f, 5.25f, 20.5f}, conveyorCurveTables[0][0]},
        {"curve 1 at its entry", 71, 1, 0, 70, {11.0f + conveyorCurvePositionTables[0][70].x, 5.25f,
                                               20.0f + conveyorCurvePositionTables[0][70].z},
         conveyorCurveTables[0][70]},
        {"curve 2 towards +z", 71, 2, 3, 35, {10.0f + conveyorCurvePositionTables[7][35].x, 5.25f,
                                             21.0f + conveyorCurvePositionTables[7][35].z},
         conveyorCurveTables[7][35]},
        {"rising slope", 201, 3, 0, 0, {12.0f, 6.25f, 20.5f}, ROTATION_YAW_SLOPE[1][0]},
        {"falling slope towards +z", 201, 4, 3, 0, {10.5f, 5.25f, 22.0f}, ROTATION_YAW_SLOPE[2][3]},
    };
    uint64_t pass = 100;
    for (const Row& row : rows) {
        ConveyorSegment* segment = segmentWithItemAt(row.length, row.type, row.orientation, {10, 5, 20}, row.e);
        lists()[item->renderIdx].reset();
        segment->updateItemRendering(++pass, lists());
        const ConveyorItemNode& node = *segment->beltLine.cll_itemNodes.head;
        EXPECT_NEAR(node.renderPosition.x, row.expected.x, 1e-5f) << row.name;
        EXPECT_NEAR(node.renderPosition.y, row.expected.y, 1e-5f) << row.name;
        EXPECT_NEAR(node.renderPosition.z, row.expected.z, 1e-5f) << row.name;
        EXPECT_EQ(node.renderRotation.y, row.rotation.y) << row.name;
        EXPECT_EQ(node.renderRotation.z, row.rotation.z) << row.name;
        EXPECT_EQ(node.renderTransform.m[13], node.renderPosition.y) << row.name;
        EXPECT_EQ(lists()[item->renderIdx].blocks[0]->count, 1u) << row.name;
    }
    // The middle of the curve's -z face lies near its entry.
    EXPECT_NEAR(conveyorCurvePositionTables[0][70].x, -0.5f, 1e-3f);
    EXPECT_NEAR(conveyorCurvePositionTables[0][70].z, 0.0f, 0.02f);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BeltItemPlacement, ItemsFollowAPieceThatTurnsAndPiecesThatJoinTheirSegmentAfterADraw) {
    // Drawn while straight, then turned into a curve by a side feeder (the piece changes,
    // the segment's piece list does not).
    ConveyorEntity* turning = place({0, 20, 10}, 0);
    ConveyorSegment* segment = segmentOf(turning);
    segment->beltLine.addItemAtBack(item);
    const ConveyorItemNode& node = *segment->beltLine.cll_itemNodes.head;
    segment->updateItemRendering(1, lists());
    EXPECT_EQ(node.renderRotation.y, ROTATION_YAW_SLOPE[0][0].y);
    place({0, 20, 9}, 3);
    ASSERT_EQ(turning->conveyorType, ConveyorType::CURVE_FROM_NEGATIVE_Z);
    ASSERT_EQ(segmentOf(turning), segment);
    segment->updateItemRendering(2, lists());
    const int32_t e = segment->beltLine.emptySlotsInFront + BeltSlots::FRONT_TO_CENTRE;
    ASSERT_LT(e, CONVEYOR_CURVE_STEPS);
    EXPECT_EQ(node.renderRotation.y, conveyorCurveTables[0][static_cast<size_t>(e)].y);
    EXPECT_EQ(node.renderPosition.x, 1.0f + conveyorCurvePositionTables[0][static_cast<size_t>(e)].x);

    // A drawn segment takes the pieces of a drawn one behind it: the item centred 30 slots
    // into the rear piece is drawn there.
    ConveyorSegment* front = segmentWithItemAt(90, 0, 0, {40, 20, 4}, 0);
    ConveyorSegment* rear = segmentWithItemAt(71, 1, 0, {39, 20, 4}, 30);
    front->updateItemRendering(3, lists());
    rear->updateItemRendering(3, lists());
    rear->setOutputConnection(front, SegmentConnection::ConnectionType::DIRECT_CONNECTION,
                              front->cll_beltLineTemplates.head->beltLineTemplate);
    conveyorSegmentGraph->mergeTwoConveyorSegments(front, rear);
    ASSERT_EQ(front->beltLine.cll_itemNodes.nodeCount, 2);
    front->updateItemRendering(4, lists());
    const ConveyorItemNode& moved = *front->beltLine.cll_itemNodes.tail;
    EXPECT_EQ(moved.renderRotation.y, conveyorCurveTables[0][30].y);
    EXPECT_EQ(moved.renderPosition.x, 40.0f + conveyorCurvePositionTables[0][30].x);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BeltItemPlacement, ASegmentAcrossTwoChunksIsPlacedOncePerPassAndReusedByTheCachedPass) {
    // Four conveyors from x = -2 (west chunk) to x = 1 (east chunk), one segment of 360
    // slots; items centred 0, 135 and 270 slots from its output end at x = 2.
    for (int32_t x = -2; x <= 1; ++x) {
        place({x, 20, 4}, 0);
    }
    mergeAll();
    ConveyorSegment* segment = conveyorSegmentGraph->map_conveyorSegments.begin()->second;
    ASSERT_EQ(conveyorSegmentGraph->map_conveyorSegments.size(), 1u);
    ASSERT_EQ(segment->beltLine.widthInSlots, 360);
    fillBelt(segment->beltLine, {-22, {90, 90, 67}}, item);
    ASSERT_EQ(westChunk->map_conveyorSegments_chunk.count(segment->id), 1u);
    ASSERT_EQ(eastChunk->map_conveyorSegments_chunk.count(segment->id), 1u);

    RenderInstanceBlockList& list = lists()[item->renderIdx];
    ItemRenderingPass& pass = *buildingManager->itemRenderingPass;
    for (const bool recompute : {true, false}) {
        const uint64_t tick = recompute ? 7 : 8;
        list.reset();
        pass.renderChunk(*westChunk, tick, recompute);
        pass.renderChunk(*eastChunk, tick, recompute);
        const RenderInstanceBlock& block = *list.blocks[0];
        ASSERT_EQ(block.count, 3u) << recompute;
        const float expectedX[] = {2.0f, 0.5f, -1.0f};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(block.instances[i][12], expectedX[i], 1e-5f) << recompute;
            EXPECT_EQ(block.instances[i][13], 20.25f) << recompute;
        }
    }
}

TEST_F(BeltItemPlacement, TheOuterRingsAreRecomputedOnAlternateTicksAndReuseTheirMatricesBetween) {
    chunk_t* ring2 = insertTestChunk(2, 0);
    chunk_t* ring3 = insertTestChunk(3, 0);
    for (const chunk_t* chunk : {eastChunk, ring2, ring3}) {
        chunkManager->addVisibleChunk(chunk->id);
    }
    chunkManager->slidingWindowUpdate(eastChunk->id);
    ASSERT_EQ(chunkManager->vec_chunksByDistance[2], std::vector<chunk_t*>{ring2});
    ASSERT_EQ(chunkManager->vec_chunksByDistance[3], std::vector<chunk_t*>{ring3});
    for (const chunk_t* chunk : {eastChunk, ring2, ring3}) {
        chunkManager->setChunkWithinCameraFrustum(chunk->id, true);
    }
    // One item at the output end of a straight piece in each; ring 3's never drawn yet.
    ConveyorSegment* inRing2 = segmentWithItemAt(90, 0, 0, {68, 20, 4}, 0, ring2);
    ConveyorSegment* inRing3 = segmentWithItemAt(90, 0, 0, {100, 20, 4}, 0, ring3);
    const auto block = [&]() -> const RenderInstanceBlock& { return *lists()[item->renderIdx].blocks[0]; };
    const auto drawnX = [&] {
        EXPECT_EQ(block().count, 2u);
        return std::vector<float>{block().instances[0][12], block().instances[1][12]};
    };
    buildingManager->renderConveyorItems(1);
    EXPECT_EQ(drawnX(), (std::vector<float>{69.0f, 0.0f}));
    buildingManager->renderConveyorItems(2);
    EXPECT_EQ(drawnX(), (std::vector<float>{69.0f, 101.0f}));
    // Both items move half a block; each ring shows it on its own tick.
    for (ConveyorSegment* segment : {inRing2, inRing3}) {
        segment->beltLine.emptySlotsInFront += 45;
        segment->beltLine.cll_itemNodes.head->emptySlotsAfterItem -= 45;
    }
    buildingManager->renderConveyorItems(3);
    EXPECT_EQ(drawnX(), (std::vector<float>{68.5f, 101.0f}));
    buildingManager->renderConveyorItems(4);
    EXPECT_EQ(drawnX(), (std::vector<float>{68.5f, 100.5f}));
    // Out of the frustum a chunk draws nothing.
    chunkManager->setChunkWithinCameraFrustum(ring2->id, false);
    buildingManager->renderConveyorItems(5);
    EXPECT_EQ(block().count, 1u);
}

TEST_F(BeltItemPlacement, ItemsThatCannotBeDrawnAreLogged) {
    // An item past the back of the belt (a gap that overhangs it) and an item without a list.
    ConveyorSegment* overhanging = segmentWithItemAt(90, 0, 0, {4, 20, 4}, 0);
    overhanging->beltLine.emptySlotsInFront = 80;
    overhanging->beltLine.cll_itemNodes.head->emptySlotsAfterItem = -35;
    overhanging->updateItemRendering(1, lists());
    const uint64_t itemId = overhanging->beltLine.cll_itemNodes.head->id;
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Item Rendering Error! (level 1)",
                                        "[tick:1]SEGMENT_POS_ERROR: " + std::to_string(overhanging->id) +
                                            ", itemId: " + std::to_string(itemId) + " (level 1)"}));
    log.lines.clear();

    ItemTemplate& unlisted = addItem(7299, "unlisted");
    unlisted.renderIdx = static_cast<uint32_t>(lists().size());
    ConveyorSegment* segment = segmentWithItemAt(90, 0, 0, {5, 20, 4}, 0);
    segment->beltLine.cll_itemNodes.head->itemTemplate = &unlisted;
    segment->updateItemRendering(1, lists());
    segment->addStoredItemRendering(2, lists());
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"conveyor system rendering running idx error 01",
                                                        "conveyor system rendering running idx error 02"}));
    EXPECT_EQ(lists()[item->renderIdx].blocks[0]->count, 0u);
}

TEST_F(BeltItemPlacement, MixedItemsFillTheirListsInBeltOrderAcrossBlocks) {
    // 2,100 items on one long piece in runs of two kinds, and one without a list among
    // them: each list holds its kind's matrices in belt order, over more than two blocks.
    ItemTemplate& other = addItem(7298, "other_belt_item");
    other.renderIdx = 1;
    ItemTemplate& unlisted = addItem(7299, "unlisted");
    unlisted.renderIdx = 2;
    templateManager->maxItemRenderIdx = 1;
    buildingManager->rebuildContentTables(*templateManager);
    ASSERT_EQ(lists().size(), 2u);
    constexpr int32_t ITEMS = 2100;
    ConveyorSegment* segment = segmentWithItemAt(ITEMS * BeltSlots::ITEM_LENGTH, 0, 0, {5, 20, 4}, 0);
    BeltLine& belt = segment->beltLine;
    belt.cll_itemNodes.head->emptySlotsAfterItem = 0;
    fillBelt(belt, {belt.emptySlotsInFront, std::vector<int32_t>(ITEMS - 1, 0)}, item);
    int32_t index = 0;
    for (ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next, ++index) {
        node->itemTemplate = index == 1500 ? &unlisted : (index / 7) % 3 == 0 ? &other : item;
    }
    const auto expectListsMatchBelt = [&](const char* pass) {
        std::vector<std::vector<float>> expected(2);
        for (const ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            if (node->itemTemplate != &unlisted) {
                const float* m = node->renderTransform.m;
                expected[node->itemTemplate->renderIdx].insert(expected[node->itemTemplate->renderIdx].end(), m, m + 16);
            }
        }
        for (size_t list = 0; list < 2; ++list) {
            std::vector<float> drawn;
            const RenderInstanceBlockList& blocks = lists()[list];
            for (int32_t b = 0; b <= blocks.currentBlock; ++b) {
                const RenderInstanceBlock& block = *blocks.blocks[static_cast<size_t>(b)];
                EXPECT_TRUE(block.count == RENDER_INSTANCE_BLOCK_CAPACITY || b == blocks.currentBlock) << pass;
                drawn.insert(drawn.end(), &block.instances[0][0], &block.instances[0][0] + block.count * 16);
            }
            EXPECT_EQ(drawn, expected[list]) << pass << " list " << list;
        }
    };
    segment->updateItemRendering(1, lists());
    EXPECT_EQ(lists()[0].currentBlock, 1);
    EXPECT_NEAR(belt.cll_itemNodes.tail->renderTransform.m[12], 5.0f + 1.0f / ITEMS, 1e-5f);
    expectListsMatchBelt("full");
    for (RenderInstanceBlockList& list : lists()) {
        list.reset();
    }
    segment->addStoredItemRendering(2, lists());
    expectListsMatchBelt("cached");
    // Taking turns, as an outer ring does: the update keeps the matrices the next pass copies.
    for (RenderInstanceBlockList& list : lists()) {
        list.reset();
    }
    segment->updateItemRendering(3, lists());
    expectListsMatchBelt("full again");
    for (RenderInstanceBlockList& list : lists()) {
        list.reset();
    }
    segment->addStoredItemRendering(4, lists());
    expectListsMatchBelt("copied");
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"conveyor system rendering running idx error 01",
                                                        "conveyor system rendering running idx error 02",
                                                        "conveyor system rendering running idx error 01",
                                                        "conveyor system rendering running idx error 02"}));
}

TEST_F(BeltItemPlacement, TheCachedPassFollowsItemsThatChangedBeltsSinceTheUpdate) {
    // Two items on one belt, one on another; after both are drawn the second belt's item
    // takes the place of the first belt's rear item (the count stays the same). The cached
    // pass draws what the items hold, in belt order.
    ConveyorSegment* from = segmentWithItemAt(90, 0, 0, {30, 20, 4}, 0);
    ConveyorSegment* to = segmentWithItemAt(180, 0, 0, {5, 20, 4}, 0);
    BeltLine& belt = to->beltLine;
    belt.cll_itemNodes.head->emptySlotsAfterItem = 0;
    fillBelt(belt, {belt.emptySlotsInFront, {0}}, item);
    ASSERT_EQ(belt.cll_itemNodes.nodeCount, 2);
    const auto drawnX = [&](uint64_t pass, bool recompute) {
        lists()[item->renderIdx].reset();
        if (recompute) {
            to->updateItemRendering(pass, lists());
        } else {
            to->addStoredItemRendering(pass, lists());
        }
        const RenderInstanceBlock& block = *lists()[item->renderIdx].blocks[0];
        std::vector<float> x;
        for (uint64_t i = 0; i < block.count; ++i) {
            x.push_back(block.instances[i][12]);
        }
        return x;
    };
    from->updateItemRendering(1, lists());
    const std::vector<float> drawn = drawnX(1, true);
    ASSERT_EQ(drawn.size(), 2u);
    // Taking turns, as an outer ring does: from the second update on the matrices are kept.
    EXPECT_EQ(drawnX(2, false), drawn);
    EXPECT_EQ(drawnX(3, true), drawn);
    EXPECT_EQ(drawnX(4, false), drawn);

    ConveyorItemNode* moved = from->beltLine.cll_itemNodes.removeFirst();
    ConveyorItemNode::release(belt.cll_itemNodes.removeLast());
    belt.cll_itemNodes.addLast(moved);
    EXPECT_EQ(drawnX(5, false), (std::vector<float>{drawn[0], 31.0f}));
    // Once drawn anew the belt's own place counts again, and the cached pass keeps it.
    const std::vector<float> redrawn = drawnX(6, true);
    EXPECT_EQ(redrawn, drawn);
    EXPECT_EQ(drawnX(7, false), redrawn);
}

}  // namespace
