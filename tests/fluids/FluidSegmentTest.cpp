// Fluid segments through the exports: the walk along box links and through pumps, emptying
// a building or a segment, the preview of a segment and the handheld read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/FluidExports.h"
#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

// Calls the fluid exports directly on small rows of buildings and checks what they return and what
// they leave in the boxes. Two helpers turn the exports' output pointers into plain structs.
// Contents and filters are set by hand and no tick is run, so the litres stay exactly as set until
// an emptying call changes them. Within a test the calls build on each other: later expectations
// rely on what earlier emptying left behind.
struct Preview {
    std::vector<uint64_t> ids;
    int32_t size = 0;
};

Preview previewOf(uint64_t entityId, int32_t capacity) {
    Preview preview;
    // One slot more than asked for, so the array has storage even at capacity 0; a capacity of 3
    // gives four slots. A negative capacity is raised to 0 before the cast to an unsigned size.
    std::vector<uint64_t> ids(static_cast<size_t>(std::max(capacity, 0)) + 1, 0);
    int32_t written = -1;
    EmptyFluidBoxSegmentEvent_renderHandler(entityId, ids.data(), capacity, &written, &preview.size);
    preview.ids.assign(ids.begin(), ids.begin() + written);
    return preview;
}

struct Handheld {
    uint64_t firstId = 0;
    float firstLitres = 0.0f;
    // Starts at -1, like the litres below, so that an expected 0 can only come from the export
    // having written it.
    int32_t otherCount = -1;
    float otherLitres = -1.0f;
    int32_t segmentCount = 0;
    uint64_t segment1 = 0;
    uint64_t segment2 = 0;
};

class FluidSegments : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        pump = &machineTemplate(7701, "bot_segment_pump");
        pump->typeCode = BuildableTypeCode::PUMP;
        addIOBox(*pump, true, 100.0f, 600.0f, {{-1, 0, 0}});
        addIOBox(*pump, false, 100.0f, 600.0f, {{1, 0, 0}});
        producer = &machineTemplate(7702, "bot_segment_producer");
        // Opens towards positive x, so a producer at x 1 links to the pipe at x 2.
        addIOBox(*producer, true, 50.0f, 60.0f, {{1, 0, 0}});
    }

    static bool handheld(uint64_t entityId, Handheld& data) {
        return fluidBoxManager_getHandheldData(entityId, &data.firstId, &data.firstLitres, &data.otherCount,
                                               &data.otherLitres, &data.segmentCount, &data.segment1,
                                               &data.segment2);
    }

    BuildableObjectTemplate* pump = nullptr;
    BuildableObjectTemplate* producer = nullptr;
};

TEST_F(FluidSegments, ASinglePipeIsItsOwnSegment) {
    BuildableEntity* alone = place(*pipe, {2, 20, 2});
    const Preview preview = previewOf(alone->id, 4);
    EXPECT_EQ(preview.size, 1);
    EXPECT_EQ(preview.ids, std::vector<uint64_t>{alone->id});
    // Without room no id is listed, but the size still counts the segment.
    const Preview none = previewOf(alone->id, 0);
    EXPECT_EQ(none.size, 1);
    EXPECT_TRUE(none.ids.empty());
}

TEST_F(FluidSegments, APumpJoinsTwoRunsAndEmptyingResetsItsBoxes) {
    // Producer | pipe pipe | pump | pipe pipe
    FluidMachine& machine = addMachine(*producer, {1, 20, 2});
    std::vector<BuildableEntity*> pipes = {place(*pipe, {2, 20, 2}), place(*pipe, {3, 20, 2})};
    BuildableEntity* joining = place(*pump, {4, 20, 2});
    pipes.push_back(place(*pipe, {5, 20, 2}));
    pipes.push_back(place(*pipe, {6, 20, 2}));
    // Two pipes, the pump and two pipes make 5; the producer is not counted. The capacity of 3
    // cuts the list, not the size, and the ids come in walking order from the pipe asked about.
    const Preview preview = previewOf(pipes[0]->id, 3);
    EXPECT_EQ(preview.size, 5);
    EXPECT_EQ(preview.ids, (std::vector<uint64_t>{pipes[0]->id, pipes[1]->id, joining->id}));

    boxOf(pipes[0]).addContent(water, 30.0f);
    boxOf(pipes[3]).addContent(oil, 40.0f);
    for (IOFluidBox& box : boxesOf(joining).vec_ioFluidBoxes) {
        box.filter.setFilter(water, true);
        box.content_l = 5.0f;
    }
    ioBoxOf(&machine).filter.setFilter(water, true);
    ioBoxOf(&machine).content_l = 7.0f;

    Handheld data;
    // Asked at the oil pipe behind the pump. The first element is the pipe's own, while the
    // segment's list covers both sides of the pump and names water first, so its order does not
    // follow the pipe asked about.
    ASSERT_TRUE(handheld(pipes[3]->id, data));
    EXPECT_EQ(data.firstId, OIL_ID);
    EXPECT_EQ(data.firstLitres, 40.0f);
    EXPECT_EQ(data.otherCount, 0);
    EXPECT_EQ(data.segmentCount, 2);
    EXPECT_EQ(data.segment1, WATER_ID);
    EXPECT_EQ(data.segment2, OIL_ID);

    // Only water: the oil pipe stays, the others hold nothing or water and count.
    int32_t count = -1;
    ASSERT_TRUE(EmptyFluidBoxSegmentEvent_processEvent(pipes[0]->id, WATER_ID, &count));
    // The first pipe and the pump hold water, the second and the last pipe are empty: 4. The last
    // one lies behind the oil pipe, so the walk passes through a box that it does not empty.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(boxOf(pipes[0]).content_l, 0.0f);
    EXPECT_EQ(boxOf(pipes[3]).content_l, 40.0f);
    // Emptying also removes the pump's filters, although they had been set to water.
    EXPECT_EQ(ioBoxOf(joining, 0).filter.element, nullptr);
    EXPECT_EQ(ioBoxOf(joining, 1).content_l, 0.0f);
    // The producer's own box is not part of the segment.
    EXPECT_EQ(ioBoxOf(&machine).content_l, 7.0f);
    EXPECT_EQ(ioBoxOf(&machine).filter.element, water);

    // An element nobody holds still clears the empty boxes.
    ASSERT_TRUE(EmptyFluidBoxSegmentEvent_processEvent(pipes[0]->id, 999, &count));
    EXPECT_EQ(count, 4);
    // With element id 0 the content does not have to match: the oil that both calls above left in
    // place is now removed.
    ASSERT_TRUE(EmptyFluidBoxEntityEvent_processEvent(pipes[3]->id, 0));
    EXPECT_EQ(boxOf(pipes[3]).contentElement, nullptr);
}

TEST_F(FluidSegments, TheHandheldReadOfATankOfWater) {
    BuildableObjectTemplate& tank = pipeTemplate(7703, "bot_segment_tank", 0);
    tank.typeCode = BuildableTypeCode::TANK;
    BuildableEntity* placed = place(tank, {2, 20, 2});
    boxOf(placed).addContent(water, 80.0f);
    Handheld data;
    ASSERT_TRUE(handheld(placed->id, data));
    EXPECT_EQ(data.firstId, WATER_ID);
    EXPECT_EQ(data.firstLitres, 80.0f);
    EXPECT_EQ(data.otherCount, 0);
    EXPECT_EQ(data.otherLitres, 0.0f);
    EXPECT_EQ(data.segmentCount, 1);
    EXPECT_EQ(data.segment1, WATER_ID);
    EXPECT_EQ(data.segment2, 0u);
}

TEST_F(FluidSegments, BadInputIsRefusedWithoutWritingBeyondTheOutputs) {
    // Has an IO box but no plain fluid box; it is used for the fill call at the end.
    FluidMachine& machine = addMachine(*producer, {1, 20, 2});
    BuildableEntity* placed = place(*pipe, {2, 20, 2});
    LogCapture log;
    int32_t count = 0;
    // Starts at 7 so that the zeros expected below prove the refused call wrote its outputs.
    int32_t written = 7;
    int32_t size = 7;
    Handheld data;
    for (const uint64_t id : {uint64_t{0}, uint64_t{12345}}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(EmptyFluidBoxEntityEvent_processEvent(id, 0));
        EXPECT_FALSE(EmptyFluidBoxSegmentEvent_processEvent(id, 0, &count));
        EXPECT_FALSE(handheld(id, data));
    }
    // The building exists here, so the missing output alone causes the refusal.
    EXPECT_FALSE(EmptyFluidBoxSegmentEvent_processEvent(placed->id, 0, nullptr));
    EXPECT_FALSE(fluidBoxManager_getHandheldData(placed->id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr));
    EmptyFluidBoxSegmentEvent_renderHandler(12345, nullptr, 0, &written, &size);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(size, 0);
    // A negative capacity lists nothing; a missing array with room asked is refused.
    EmptyFluidBoxSegmentEvent_renderHandler(placed->id, nullptr, -5, &written, &size);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(size, 1);
    EmptyFluidBoxSegmentEvent_renderHandler(placed->id, nullptr, 3, &written, &size);
    // The call before left 1 here; a refused preview resets the size and does not keep the old
    // value.
    EXPECT_EQ(size, 0);
    EmptyFluidBoxSegmentEvent_renderHandler(placed->id, nullptr, 3, nullptr, nullptr);
    // Drops what the refusals above logged, so the exact comparison sees only the message of the
    // fill call.
    log.lines.clear();
    DebugFillPipeEvent_processEvent(machine.id, WATER_ID);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"DebugFillPipe: invalid entity (level 1)"});
}

}  // namespace
