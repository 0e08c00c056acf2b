// The fake objects that carry an item from a belt into a hopper: where each path kind
// draws them, the curve tables they read, and their advance in the tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/FakeObjectRenderingContainer.h"
#include "buildings/FakeObjectRotationTables.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "templates/ItemTemplate.h"

namespace {

class FakeObjects : public testing::Test {
protected:
    void SetUp() override {
        initializeLinkedLibrary({.workerThreads = 1});
        lists.emplace_back();
        log.lines.clear();
    }
    void TearDown() override {
        for (RenderInstanceBlockList& list : lists) {
            list.releaseBlocks();
        }
        cleanupNativePlugin();
    }

    // A fake object of the kind at the progress, starting at (10, 5, 20).
    FakeObject fakeObject(uint32_t kind, int32_t orientation, int32_t progress) {
        FakeObject made;
        made.pathKind = kind;
        made.orientation = orientation;
        made.itemTemplate = &item;
        made.pathLength = kind == FakeObject::STRAIGHT ? FakeObject::STRAIGHT_LENGTH
                          : kind <= FakeObject::CURVE_FROM_MINUS_Z ? FakeObject::CURVE_LENGTH
                                                                   : FakeObject::SLOPE_LENGTH;
        made.progress = progress;
        made.startPosition = {10.0f, 5.0f, 20.0f};
        return made;
    }

    LogCapture log;
    ItemTemplate item;
    std::vector<RenderInstanceBlockList> lists;
};

void expectAt(const FakeObject& fakeObject, const Float3& expected, const std::string& name) {
    EXPECT_NEAR(fakeObject.position.x, expected.x, 1e-5f) << name;
    EXPECT_NEAR(fakeObject.position.y, expected.y, 1e-5f) << name;
    EXPECT_NEAR(fakeObject.position.z, expected.z, 1e-5f) << name;
    EXPECT_EQ(fakeObject.transform.m[12], fakeObject.position.x) << name;
    EXPECT_EQ(fakeObject.transform.m[14], fakeObject.position.z) << name;
}

TEST_F(FakeObjects, EachPathKindRunsFromBehindTheStartIntoTheBuilding) {
    struct Row {
        uint32_t kind;
        int32_t orientation;
        int32_t progress;
        Float3 expected;
        Quaternion rotation;
    };
    const Row rows[] = {
        // Straight: the start at progress 90, one block on at the end of the path.
        {FakeObject::STRAIGHT, 0, 90, {10.0f, 5.5f, 20.0f}, ROTATION_YAW_SLOPE[0][0]},
        {FakeObject::STRAIGHT, 0, 180, {11.0f, 5.5f, 20.0f}, ROTATION_YAW_SLOPE[0][0]},
        {FakeObject::STRAIGHT, 1, 0, {10.0f, 5.5f, 21.0f}, ROTATION_YAW_SLOPE[0][1]},
        // Past its turn a curve runs straight on over the last 90 units.
        {FakeObject::CURVE_FROM_PLUS_Z, 2, 116, {9.5f, 5.5f, 20.0f}, ROTATION_YAW_SLOPE[0][2]},
        // Slopes: two blocks behind the start and a block below or above it at progress 0.
        {FakeObject::SLOPE_UP, 0, 0, {8.0f, 4.5f, 20.0f}, ROTATION_YAW_SLOPE[1][0]},
        {FakeObject::SLOPE_DOWN, 3, 0, {10.0f, 6.5f, 18.0f}, ROTATION_YAW_SLOPE[2][3]},
        {FakeObject::SLOPE_UP, 0, 201, {10.0f, 5.5f, 20.0f}, ROTATION_YAW_SLOPE[0][0]},
    };
    for (const Row& row : rows) {
        const std::string name = std::to_string(row.kind) + " " + std::to_string(row.progress);
        FakeObject made = fakeObject(row.kind, row.orientation, row.progress);
        made.addRenderInstance(lists);
        expectAt(made, row.expected, name);
        EXPECT_EQ(made.rotation.y, row.rotation.y) << name;
        EXPECT_EQ(made.rotation.z, row.rotation.z) << name;
    }
    EXPECT_EQ(lists[0].blocks[0]->count, std::size(rows));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FakeObjects, ACurveReadsItsTablesBackwardsAndKeepsToTheirEnds) {
    // Curve kind 1 of orientation 0 turns about (x, z + 0.5) with table 4, kind 2 of
    // orientation 1 about (x - 0.5, z) with table 1; an item taken from further back than
    // the table reaches stays on its last entry.
    struct Row {
        uint32_t kind;
        int32_t orientation;
        int32_t progress;
        size_t entry;
    };
    const Row rows[] = {
        {FakeObject::CURVE_FROM_PLUS_Z, 0, 70, 0},  {FakeObject::CURVE_FROM_PLUS_Z, 0, 0, 70},
        {FakeObject::CURVE_FROM_PLUS_Z, 0, -30, 70}, {FakeObject::CURVE_FROM_MINUS_Z, 1, 70, 0},
        {FakeObject::CURVE_FROM_MINUS_Z, 1, 35, 35}, {FakeObject::CURVE_FROM_MINUS_Z, 1, -200, 70},
    };
    for (const Row& row : rows) {
        const std::string name = std::to_string(row.kind) + " " + std::to_string(row.progress);
        FakeObject made = fakeObject(row.kind, row.orientation, row.progress);
        made.addRenderInstance(lists);
        const bool first = row.kind == FakeObject::CURVE_FROM_PLUS_Z;
        const QuarterTurnOffset& offset = fakeObjectOffsetTables[first ? 4 : 1][row.entry];
        const Float3 pivot = first ? Float3{10.0f, 5.5f, 20.5f} : Float3{9.5f, 5.5f, 20.0f};
        expectAt(made, {pivot.x + offset.x, pivot.y, pivot.z + offset.z}, name);
        const Quaternion& rotation = fakeObjectRotationTables[first ? 1 : 2][row.entry];
        EXPECT_EQ(made.rotation.y, rotation.y) << name;
        EXPECT_EQ(made.rotation.w, rotation.w) << name;
    }
    // Entry 0 of table 4 is the start itself, half a block along -z from the pivot.
    FakeObject start = fakeObject(FakeObject::CURVE_FROM_PLUS_Z, 0, 70);
    start.addRenderInstance(lists);
    expectAt(start, {10.0f, 5.5f, 20.0f}, "start");
}

TEST_F(FakeObjects, AnItemWithoutARenderListIsLoggedAndNotDrawn) {
    item.renderIdx = 1;
    FakeObject made = fakeObject(FakeObject::STRAIGHT, 0, 90);
    made.addRenderInstance(lists);
    made.addStoredRenderInstance(lists);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"running idx error fake rendering object system 01",
                                                        "running idx error fake rendering object system 02"}));
    EXPECT_EQ(lists[0].blocks[0]->count, 0u);
    // The position is still computed and kept.
    EXPECT_EQ(made.position.y, 5.5f);
}

TEST_F(FakeObjects, TheAdvanceMovesEachByItsSpeedAndDropsThoseAtTheirEnd) {
    FakeObjectRenderingContainer container;
    FakeObject stuck = fakeObject(FakeObject::STRAIGHT, 0, 10);
    FakeObject late = fakeObject(FakeObject::STRAIGHT, 0, 200);
    FakeObject moving = fakeObject(FakeObject::CURVE_FROM_PLUS_Z, 0, 100);
    late.speed = 0;
    moving.speed = 40;
    container.fakeObjects = {stuck, late, moving};
    // A start past the length goes at the next advance, even without speed.
    container.advance();
    ASSERT_EQ(container.fakeObjects.size(), 2u);
    EXPECT_EQ(container.fakeObjects[0].progress, 10);
    EXPECT_EQ(container.fakeObjects[1].progress, 140);
    container.advance();
    ASSERT_EQ(container.fakeObjects.size(), 1u);
    // Without speed it never ends.
    for (int i = 0; i < 1000; ++i) {
        container.advance();
    }
    EXPECT_EQ(container.fakeObjects.size(), 1u);
    EXPECT_EQ(container.fakeObjects[0].progress, 10);
}

}  // namespace
