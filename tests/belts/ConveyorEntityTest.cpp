// Conveyors placed as construction places them: their type from their neighbours, the belt
// following a type change, the links to the belts around them, slopes, the state hash and
// the query export.
#include <gtest/gtest.h>

#include "exports/BeltExports.h"
#include "foundation/HashFold.h"
#include "tests/belts/BeltTestSupport.h"

using ConnectionType = SegmentConnection::ConnectionType;

// Rotation, the second argument of place, sets the heading: 0 is +x, 1 is -z, 2 is -x and 3 is +z.
// A conveyor at z 9 with rotation 3 therefore feeds the one at z 10.
class ConveyorEntityTest : public BeltWorld {
protected:
    void SetUp() override {
        BeltWorld::SetUp();
        eastChunk->isVisible = 1;
        slope = &conveyorTemplate(8003, "bot_conveyor_slope", 10, true);
    }

    // The kind-5 records of the conveyor queued since the last call.
    static std::vector<std::pair<uint8_t, uint8_t>> beltLineEventsOf(const ConveyorEntity* conveyor) {
        // takeEvents empties the queue, so records of other kinds or other conveyors are dropped
        // here too and a later call can't find them. The id is read at offset 8; the pair is the
        // bytes at 16 and 17, the first of which follows the conveyor type in the checks below.
        std::vector<std::pair<uint8_t, uint8_t>> found;
        for (const PollingEvent& event : takeEvents()) {
            if (event.kind == PollingEventKind::BELT_LINE && event.get<uint64_t>(8) == conveyor->id) {
                found.emplace_back(event.get<uint8_t>(16), event.get<uint8_t>(17));
            }
        }
        return found;
    }

    // Looks the segment up anew on each call, so a check made after a neighbour was placed reads
    // the link as it stands then.
    static const SegmentConnection& outputOf(const ConveyorEntity* conveyor) {
        return segmentOf(conveyor)->outputConnection;
    }

    // Passed to place as the template; the argument after it picks the slope, 0 for rising and 1
    // for falling.
    BuildableObjectTemplate* slope = nullptr;
};

TEST_F(ConveyorEntityTest, TheTypeFollowsTheFeedersAndTheBeltFollowsTheType) {
    ConveyorEntity* curve = place({0, 20, 10}, 0);
    EXPECT_EQ(curve->conveyorType, ConveyorType::STRAIGHT);
    // Discards what the placement itself queued, so the next check sees only the record of the
    // type change.
    takeEvents();
    // Fed only from its local -z side: a curve of 71 slots.
    ConveyorEntity* sideFeeder = place({0, 20, 9}, 3);
    EXPECT_EQ(curve->conveyorType, ConveyorType::CURVE_FROM_NEGATIVE_Z);
    EXPECT_EQ(curve->beltLineTemplate.slotLength, 71);
    EXPECT_EQ(segmentOf(curve)->beltLine.widthInSlots, 71);
    EXPECT_EQ(beltLineEventsOf(curve), (std::vector<std::pair<uint8_t, uint8_t>>{{1, 0}}));
    EXPECT_EQ(outputOf(sideFeeder).connectionType, ConnectionType::DIRECT_CONNECTION);

    // Fed from behind as well: straight again; its item keeps its distance from the front.
    BeltLine& belt = segmentOf(curve)->beltLine;
    belt.addItemAtBack(item);
    // A layout holds the free slots before the front item, then the gap behind each item. The item
    // is 45 slots wide, so at the back of the curve it leaves 71 - 45 = 26 slots ahead and none
    // behind. Growing to 90 slots adds the 19 new ones behind it.
    EXPECT_EQ(layoutOf(belt), (BeltLayout{26, {0}}));
    ConveyorEntity* behind = place({-1, 20, 10}, 0);
    EXPECT_EQ(curve->conveyorType, ConveyorType::STRAIGHT);
    EXPECT_EQ(layoutOf(segmentOf(curve)->beltLine), (BeltLayout{26, {19}}));
    EXPECT_EQ(beltLineEventsOf(curve), (std::vector<std::pair<uint8_t, uint8_t>>{{0, 0}}));
    // The side feeder re-linked to the new shape.
    EXPECT_EQ(outputOf(sideFeeder).connectionType, ConnectionType::SIDE_LOADER);
    EXPECT_EQ(outputOf(behind).connectionType, ConnectionType::DIRECT_CONNECTION);

    // Fed from both sides: straight, whichever side came first.
    ConveyorEntity* between = place({5, 20, 10}, 0);
    place({5, 20, 9}, 3);
    EXPECT_EQ(between->conveyorType, ConveyorType::CURVE_FROM_NEGATIVE_Z);
    place({5, 20, 11}, 1);
    EXPECT_EQ(between->conveyorType, ConveyorType::STRAIGHT);
    // Here both feeders stand before the conveyor does, so its type is settled by its own
    // placement instead of by a neighbour's arrival.
    place({8, 20, 9}, 3);
    place({8, 20, 11}, 1);
    EXPECT_EQ(place({8, 20, 10}, 0)->conveyorType, ConveyorType::STRAIGHT);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConveyorEntityTest, ThreeItemsOnABeltThatTurnsIntoACurvePackAtTheFront) {
    ConveyorEntity* conveyor = place({0, 20, 10}, 0);
    // The reference is read again after the type change, so the belt has to be resized in place,
    // not rebuilt elsewhere.
    BeltLine& belt = segmentOf(conveyor)->beltLine;
    // Negative gaps are overlaps: 3 * 45 - 22 - 22 - 1 = 90, the full straight belt. The curve has
    // 19 slots fewer, so the overlaps deepen: 135 - 29 - 29 - 6 = 71. The last gap is the part of
    // the rear item that reaches past the belt's end.
    fillBelt(belt, {0, {-22, -22, -1}}, item);
    place({0, 20, 9}, 3);
    EXPECT_EQ(conveyor->conveyorType, ConveyorType::CURVE_FROM_NEGATIVE_Z);
    EXPECT_EQ(layoutOf(belt), (BeltLayout{0, {-29, -29, -6}}));
    // The front item already overlaps the one behind it, so the overlap marker has to be the head
    // of the list.
    EXPECT_EQ(belt.firstItemIdWithOverlap, belt.cll_itemNodes.head);
    EXPECT_EQ(belt.occupiedWidth(), 71);
}

TEST_F(ConveyorEntityTest, BeltsLinkFromBehindDirectlyFromTheSideAsSideLoadersAndNeverFacingEachOther) {
    ConveyorEntity* a = place({0, 20, 20}, 0);
    ConveyorEntity* b = place({1, 20, 20}, 0);
    ConveyorEntity* side = place({1, 20, 19}, 3);
    EXPECT_EQ(outputOf(a).connectionType, ConnectionType::DIRECT_CONNECTION);
    EXPECT_EQ(outputOf(a).linkedSegment, segmentOf(b));
    EXPECT_EQ(outputOf(side).connectionType, ConnectionType::SIDE_LOADER);
    EXPECT_EQ(outputOf(side).linkedSegment, segmentOf(b));
    // Both bounds are inclusive: 0 to 89 spans all 90 slots of the straight belt.
    EXPECT_EQ(outputOf(side).sideLoader_firstValidItemCenterInsertIdx, 0);
    EXPECT_EQ(outputOf(side).sideLoader_lastValidItemCenterInsertIdx, 89);
    EXPECT_EQ(b->conveyorType, ConveyorType::STRAIGHT);

    // Each belt's output lands on the other's tile, but neither tile is the other's input side, so
    // no link forms in either direction.
    ConveyorEntity* east = place({10, 20, 20}, 0);
    ConveyorEntity* west = place({11, 20, 20}, 2);
    EXPECT_EQ(outputOf(east).connectionType, ConnectionType::NONE);
    EXPECT_EQ(outputOf(west).connectionType, ConnectionType::NONE);
    EXPECT_TRUE(segmentOf(east)->vec_incomingConnections.empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConveyorEntityTest, SlopesRiseWithItemModeZeroAndTakeOnlyTheirStoredOrigin) {
    ConveyorEntity* rising = place({20, 20, 20}, 0, slope, 0);
    EXPECT_EQ(rising->conveyorType, ConveyorType::SLOPE_RISING);
    EXPECT_EQ(rising->beltLineTemplate.slotLength, 201);
    // The slope starts at x 20 and delivers at x 22, one block higher; the falling one delivers at
    // its own y.
    EXPECT_EQ(rising->beltLineTemplate.connectionData_outputTargetPos, (Int3{22, 21, 20}));
    EXPECT_EQ(rising->beltLineTemplate.connectionData_inputOriginPos, (Int3{19, 20, 20}));
    ConveyorEntity* falling = place({20, 20, 25}, 0, slope, 1);
    EXPECT_EQ(falling->conveyorType, ConveyorType::SLOPE_FALLING);
    EXPECT_EQ(falling->beltLineTemplate.connectionData_outputTargetPos, (Int3{22, 20, 25}));

    // Its output reaches the slope's own tile {20, 20, 20}, yet the slope accepts only a belt
    // standing at its input origin {19, 20, 20}, as the next one does.
    ConveyorEntity* fromSide = place({20, 20, 19}, 3);
    EXPECT_EQ(outputOf(fromSide).connectionType, ConnectionType::NONE);
    ConveyorEntity* behind = place({19, 20, 20}, 0);
    EXPECT_EQ(outputOf(behind).connectionType, ConnectionType::DIRECT_CONNECTION);
    EXPECT_EQ(outputOf(behind).linkedSegment, segmentOf(rising));
    // The high end delivers one block up: a flat belt there takes it.
    ConveyorEntity* top = place({22, 21, 20}, 0);
    EXPECT_EQ(outputOf(rising).linkedSegment, segmentOf(top));
    // A slope of the other type at the input origin does not feed it.
    ConveyorEntity* other = place({18, 20, 25}, 0, slope, 0);
    EXPECT_EQ(outputOf(other).connectionType, ConnectionType::NONE);
    // Nothing under the high end of the rising slope: its model shows the pillar-less end.
    EXPECT_EQ(rising->slopeModelType, 1);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// A conveyor whose surroundings changed gets the first pass only; other buildings both.
class CountingConveyor : public ConveyorEntity {
public:
    using ConveyorEntity::ConveyorEntity;
    // Neither override calls the base class, so a refresh only counts and leaves the conveyor's
    // type and links alone.
    void onSurroundingsChanged() override { ++firstPass; }
    void onSurroundingsChanged_sendUpdates() override { ++secondPass; }
    int firstPass = 0;
    int secondPass = 0;
};

TEST_F(ConveyorEntityTest, RefreshingABoxGivesConveyorsNoSecondPass) {
    std::unique_ptr<CountingConveyor> counted =
        build<CountingConveyor>(*conveyor, EntityIdTag::CONVEYOR, {3, 20, 3}, {1, 1, 1});
    std::unique_ptr<TestLockstepBuilding> other = build(testBuildingTemplate(), EntityIdTag::GENERIC, {4, 20, 3},
                                                        {1, 1, 1});
    // Refreshing finds buildings through this tree, so both are inserted by hand.
    buildingManager->quadTree_buildings.insert(counted.get(), &counted->aabb);
    buildingManager->quadTree_buildings.insert(other.get(), &other->aabb);
    AABB box;
    box.set(0, 0, 0, 10, 40, 10);
    buildingManager->refreshEntitiesInAABB(box);
    EXPECT_EQ(counted->firstPass, 1);
    EXPECT_EQ(counted->secondPass, 0);
    EXPECT_EQ(other->surroundingsChanges, 1);
    // The tree holds raw pointers, so both must leave it before the unique_ptrs free them. The
    // checks above use EXPECT, which carries on after a failure and still reaches this point.
    buildingManager->quadTree_buildings.remove(counted.get(), &counted->aabb);
    buildingManager->quadTree_buildings.remove(other.get(), &other->aabb);
}

TEST_F(ConveyorEntityTest, TheQueryExportAnswersConveyorsOnly) {
    ConveyorEntity* curve = place({0, 20, 10}, 0);
    ConveyorEntity* feeder = place({0, 20, 9}, 3);
    ConveyorNativeData data;
    // ASSERT stops the test here, since the fields below mean nothing if the query failed.
    ASSERT_TRUE(conveyorEntity_queryNativeData(curve->id, &data));
    EXPECT_EQ(data.outputOrigin, (Int3{0, 20, 10}));
    EXPECT_EQ(data.outputTarget, (Int3{1, 20, 10}));
    // The curve takes its input from the side feeder's tile, not from {-1, 20, 10} behind it.
    EXPECT_EQ(data.inputOrigin, (Int3{0, 20, 9}));
    EXPECT_FALSE(data.hasLoader);
    // An id that matches no conveyor and a null output pointer are both refused, and the whole
    // test leaves a single log message.
    EXPECT_FALSE(conveyorEntity_queryNativeData(curve->id + 1000, &data));
    EXPECT_FALSE(conveyorEntity_queryNativeData(feeder->id, nullptr));
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(ConveyorEntityTest, TheStateHashFoldsThePieceTheTypeAndTheLoader) {
    // This local hides the fixture's member of the same name, which the refresh test passes to
    // build as a template.
    ConveyorEntity* conveyor = place({0, 20, 10}, 0);
    const uint64_t straight = conveyor->calculateHash_entitySpecific();
    // The hash is a plain sum of separate terms; for a straight conveyor without a loader, the
    // folded values beside the template's hash are all zero.
    EXPECT_EQ(straight, conveyor->beltLineTemplate.calculateHash() + hashFold(0, 0) +
                            hashFold(hashFold(hashFold(0, 0), 0), 0));
    // The feeder turns the conveyor into a curve, so its hash must change although it was not
    // placed again.
    place({0, 20, 9}, 3);
    EXPECT_NE(conveyor->calculateHash_entitySpecific(), straight);
}
