// Pumps between two pipe runs: the move from input to output on their tick, the power
// their load draws, and the lock of both boxes to the element reaching the input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exports/FluidExports.h"
#include "fluids/PumpEntity.h"
#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

// Places one-cell pumps and checks how liquid gets from box 0, the input, to box 1, the output.
// The fixture swaps the pump's power consumer for a meter, through which a test sets the
// satisfaction and reads what was drawn. Some tests lock the boxes by hand with lockTo and call
// the pump's methods directly; others let lockstepTickUpdate run pipes, lock and pump together.
// The two boxes share one element filter, set and released together.
class Pumps : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        pumpTmpl = &pumpTemplate(7401, "bot_pump", true, false);
    }

    // A one-cell pump taking from -x and giving to +x, 100 l each side, 600 l/s.
    static BuildableObjectTemplate& pumpTemplate(uint64_t id, const char* identifier, bool firstIsInput,
                                                 bool secondIsInput) {
        BuildableObjectTemplate& tmpl = machineTemplate(id, identifier);
        tmpl.typeCode = BuildableTypeCode::PUMP;
        tmpl.simulationType = SimulationType::ALWAYS;
        tmpl.energyDemand_kjPerTick_fpm = 2000;
        addIOBox(tmpl, firstIsInput, 100.0f, 600.0f, {{-1, 0, 0}});
        addIOBox(tmpl, secondIsInput, 100.0f, 600.0f, {{1, 0, 0}});
        return tmpl;
    }

    PumpEntity& placePump(Int3 p = {3, 20, 2}) {
        auto* pump = static_cast<PumpEntity*>(place(*pumpTmpl, p));
        // The meter stands in for a grid, and the member points to the one of the pump placed
        // last.
        meter = installMeter(pump->powerConsumerManager);
        return *pump;
    }

    // The pump locked to water with the input's content, as the IO pass leaves it.
    static void lockTo(PumpEntity& pump, ElementTemplate* element, float input_l) {
        // Both boxes are emptied here, so a case has to set its output content after this call.
        for (IOFluidBox& box : boxesOf(&pump).vec_ioFluidBoxes) {
            box.filter.setFilter(element, true);
            box.content_l = 0.0f;
        }
        ioBoxOf(&pump, 0).content_l = input_l;
    }

    BuildableObjectTemplate* pumpTmpl = nullptr;
    MeteredConsumer* meter = nullptr;
};

// The load is what can move divided by the rate, held between 0.05 and 1: 40 l over 10 l gives 4,
// taken as 1, and draws 2000; 0.1 l gives 0.01, taken as 0.05, and draws 100. With no room nothing
// moves and the draw is 1. Satisfaction scales the move and not the draw: at 5000 of 10000, 20 of
// 40 l move for the full 2000. The rate does not cap the move. A drawn value of -1 means no draw
// at all.
TEST_F(Pumps, TheTickMovesTheSatisfiedShareOfTheInputAndDrawsForItsLoad) {
    struct Case {
        const char* name;
        float input_l;
        float output_l;
        fpm satisfaction;
        float moved;
        fpm drawn;
    };
    // Rate 10 l per tick; demand 2000 per tick at load 1.
    const Case cases[] = {{"40 l, room 100, full power", 40.0f, 0.0f, 10000, 40.0f, 2000},
                          {"output full", 40.0f, 100.0f, 10000, 0.0f, 1},
                          {"a load of 0.01 draws as 0.05", 0.1f, 0.0f, 10000, 0.1f, 100},
                          {"half satisfaction", 40.0f, 0.0f, 5000, 20.0f, 2000},
                          {"no power", 40.0f, 0.0f, 0, 0.0f, -1}};
    PumpEntity& pump = placePump();
    for (const Case& c : cases) {
        lockTo(pump, water, c.input_l);
        ioBoxOf(&pump, 1).content_l = c.output_l;
        meter->satisfaction = c.satisfaction;
        meter->drawn.clear();
        pump.tickUpdate(0, nullptr, nullptr);
        EXPECT_FLOAT_EQ(ioBoxOf(&pump, 1).content_l, c.output_l + c.moved) << c.name;
        EXPECT_FLOAT_EQ(ioBoxOf(&pump, 0).content_l, c.input_l - c.moved) << c.name;
        EXPECT_EQ(meter->drawn, c.drawn < 0 ? std::vector<fpm>{} : std::vector<fpm>{c.drawn}) << c.name;
    }
    PumpPollingData record;
    ASSERT_TRUE(pumpEntity_queryPollingData(pump.id, &record));
    EXPECT_EQ(record.header[0], 1);
}

// The count looks at both boxes: one litre in the output alone sets it back to 0. It takes thirty
// empty calls in a row to release the filters, and the release resets the count too.
TEST_F(Pumps, AnIdleLockIsReleasedAfterThirtyEmptyTicksAndContentRestartsTheCount) {
    PumpEntity& pump = placePump();
    lockTo(pump, water, 0.0f);
    for (int i = 0; i < 29; ++i) {
        pump.refreshTemplateLock();
    }
    EXPECT_EQ(pump.ticksWithoutContent, 29);
    ioBoxOf(&pump, 1).content_l = 1.0f;
    pump.refreshTemplateLock();
    EXPECT_EQ(pump.ticksWithoutContent, 0);
    ioBoxOf(&pump, 1).content_l = 0.0f;
    takeEvents();
    for (int i = 0; i < 30; ++i) {
        pump.refreshTemplateLock();
    }
    EXPECT_EQ(ioBoxOf(&pump, 0).filter.element, nullptr);
    EXPECT_EQ(ioBoxOf(&pump, 1).filter.element, nullptr);
    EXPECT_EQ(pump.ticksWithoutContent, 0);
    // Released silently.
    EXPECT_TRUE(takeEvents().empty());
}

// The pump starts without a filter. The first tick finds oil in the pipe linked to box 0 and locks
// both boxes to it; the ticks after that carry it across.
TEST_F(Pumps, AnUnlockedPumpLocksToThePipeAtItsInputThroughTheTick) {
    BuildableEntity* before = place(*pipe, {2, 20, 2});
    PumpEntity& pump = placePump();
    BuildableEntity* after = place(*pipe, {4, 20, 2});
    ASSERT_EQ(ioBoxOf(&pump, 0).vec_connections[0].fluidBox, &boxOf(before));
    ASSERT_EQ(ioBoxOf(&pump, 1).vec_connections[0].fluidBox, &boxOf(after));
    boxOf(before).addContent(oil, 100.0f);
    uint64_t tick = 0;
    lockstepTickUpdate(tick++);
    EXPECT_EQ(ioBoxOf(&pump, 0).filter.element, oil);
    EXPECT_EQ(ioBoxOf(&pump, 1).filter.element, oil);
    for (int i = 0; i < 30; ++i) {
        lockstepTickUpdate(tick++);
    }
    EXPECT_EQ(boxOf(after).contentElement, oil);
    EXPECT_GT(boxOf(after).content_l, 0.0f);
    // Part of the oil is still inside the pump, so all four boxes are summed: none may be lost or
    // made on the way.
    EXPECT_FLOAT_EQ(boxOf(before).content_l + boxOf(after).content_l + ioBoxOf(&pump, 0).content_l +
                        ioBoxOf(&pump, 1).content_l,
                    100.0f);
}

TEST_F(Pumps, AWronglyConfiguredTemplateIsLoggedAndPumpsNothing) {
    // With the flags swapped, box 0 is an output and box 1 an input, so each is reported by
    // itself. The bare pump has neither box and gets the same two messages, and both pumps are
    // placed all the same.
    BuildableObjectTemplate& reversed = pumpTemplate(7402, "bot_reversed_pump", false, true);
    BuildableObjectTemplate& bare = machineTemplate(7403, "bot_bare_pump");
    bare.typeCode = BuildableTypeCode::PUMP;
    bare.simulationType = SimulationType::ALWAYS;
    LogCapture log;
    BuildableEntity* first = place(reversed, {3, 20, 2});
    BuildableEntity* second = place(bare, {5, 20, 2});
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"PumpEntity bot_reversed_pump has wrongly configured iofb0!",
                                                        "PumpEntity bot_reversed_pump has wrongly configured iofb1!",
                                                        "PumpEntity bot_bare_pump has wrongly configured iofb0!",
                                                        "PumpEntity bot_bare_pump has wrongly configured iofb1!"}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // No expectation follows: the ticks only have to get through, the second pump having no boxes
    // to work on.
    lockstepTickUpdate(0);
    static_cast<PumpEntity*>(second)->tickUpdate(1, nullptr, nullptr);
}

}  // namespace
