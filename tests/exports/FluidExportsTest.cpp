// The fluid debug exports as the host calls them: filling a pipe and reading a box, and
// what they refuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exports/FluidExports.h"
#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

using FluidExports = FluidWorld;

// Every value starts at -1, so one the export left unwritten can be told from a genuine 0.
struct DebugRead {
    float fill = -1.0f;
    float litres = -1.0f;
    float flows[3] = {-1.0f, -1.0f, -1.0f};
};

DebugRead readBox(uint64_t entityId, uint32_t boxIdx) {
    DebugRead read;
    fluidBoxManager_getFluidBoxDbgData(entityId, boxIdx, &read.fill, &read.litres, read.flows);
    return read;
}

// The two pipes lie in neighbouring cells along x. West already holds water and is topped up from
// 30 to 100 litres; east holds oil, so the same request leaves its 10 litres and its element
// alone, and neither call logs anything.
TEST_F(FluidExports, TheDebugFillFillsAPipesFirstBoxAsFarAsItTakesTheElement) {
    BuildableEntity* west = place(*pipe, {2, 20, 2});
    BuildableEntity* east = place(*pipe, {3, 20, 2});
    boxOf(west).addContent(water, 30.0f);
    boxOf(east).addContent(oil, 10.0f);
    LogCapture log;
    DebugFillPipeEvent_processEvent(west->id, WATER_ID);
    DebugFillPipeEvent_processEvent(east->id, WATER_ID);
    EXPECT_EQ(boxOf(west).content_l, 100.0f);
    EXPECT_EQ(boxOf(east).content_l, 10.0f);
    EXPECT_EQ(boxOf(east).contentElement, oil);
    EXPECT_TRUE(log.lines.empty());

    // The tick may move content between boxes, so the readings are compared with the box as it is
    // afterwards, not with the 100 litres asserted above.
    lockstepTickUpdate(0);
    const DebugRead read = readBox(west->id, 0);
    EXPECT_EQ(read.litres, boxOf(west).content_l);
    // The fill is a percentage of the box's 100 litres: 50 litres would read as 50 / 100 * 100 =
    // 50.
    EXPECT_EQ(read.fill, boxOf(west).content_l / 100.0f * 100.0f);
    EXPECT_EQ(read.flows[0], boxOf(west).flowValueAdjacent[0]);
    // Slots without a flow must be written as 0; the -1 they started with would fail here.
    EXPECT_EQ(read.flows[1], 0.0f);
    EXPECT_EQ(read.flows[2], 0.0f);
}

TEST_F(FluidExports, WhatIsNoPipeWithFluidBoxesOrNoElementIsRefusedAndNothingIsWritten) {
    BuildableEntity* placed = place(*pipe, {2, 20, 2});
    BuildableObjectTemplate& tmpl = machineTemplate(7401, "bot_tank_like");
    // The machine gets a fluid box, so its refusal cannot be put down to having none.
    tmpl.vec_fluidBoxes.push_back({100.0f, {}});
    FluidMachine& machine = addMachine(tmpl, {6, 20, 2});
    // The opposite case: typed as a pipe, but no fluid box is added to its template.
    BuildableObjectTemplate& bare = addTemplate(7402, "bot_bare_pipe");
    bare.typeCode = BuildableTypeCode::PIPE;
    bare.size = {1, 1, 1};
    BuildableEntity* unboxed = place(bare, {10, 20, 2});
    struct Case {
        std::function<void()> call;
        std::vector<std::string> log;
    };
    // Each call is stored and run later under its own LogCapture, so its messages are compared
    // exactly. An empty list means the refusal must be silent, as it is for reading an unknown
    // entity or a pipe without boxes.
    const Case cases[] = {
        {[&] { DebugFillPipeEvent_processEvent(machine.id, WATER_ID); }, {"DebugFillPipe: invalid entity (level 1)"}},
        {[&] { DebugFillPipeEvent_processEvent(unboxed->id, WATER_ID); }, {"DebugFillPipe: invalid entity (level 1)"}},
        {[&] { DebugFillPipeEvent_processEvent(0x1600000000FFFFFF, WATER_ID); },
         {"DebugFillPipe: invalid entity (level 1)"}},
        {[&] { DebugFillPipeEvent_processEvent(placed->id, 999); },
         {"DebugFillPipe: invalid element template (level 1)"}},
        {[&] { EXPECT_EQ(readBox(0x1600000000FFFFFF, 0).litres, -1.0f); }, {}},
        {[&] { EXPECT_EQ(readBox(unboxed->id, 0).litres, -1.0f); }, {}},
        {[&] {
             const DebugRead read = readBox(placed->id, 1);
             EXPECT_EQ(read.fill, -1.0f);
             EXPECT_EQ(read.flows[2], -1.0f);
         },
         {"FluidBoxManager::getFluidBox: invalid idx (1/1)"}},
        {[&] {
             float litres = -1.0f;
             float flows[3] = {};
             // One null out pointer stops the whole read: litres keeps its -1 although its own
             // pointer is valid.
             fluidBoxManager_getFluidBoxDbgData(placed->id, 0, nullptr, &litres, flows);
             EXPECT_EQ(litres, -1.0f);
         },
         {"fluidBoxManager_getFluidBoxDbgData: null out pointer"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        c.call();
        EXPECT_EQ(log.messages(), c.log);
    }
    // The refused fills must also have left both boxes empty.
    EXPECT_EQ(boxOf(placed).content_l, 0.0f);
    EXPECT_EQ(boxOf(&machine).content_l, 0.0f);
}

}  // namespace
