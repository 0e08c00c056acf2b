// A machine's IO fluid boxes on the tick: inputs pull from the pipe beside them, outputs
// push into pipes and into other machines' inputs, at their rate scaled by the owner's
// speed modifier; their element filters and the owner's transfer callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

// Runs whole lockstep ticks over machines with IO boxes and compares the litres that end up on
// each side. machineBesidePipe builds the common case, a machine whose single box faces the cell
// where a test then puts a pipe, and runTicks moves the world on with a tick number that keeps
// counting between calls. Rates are given so that 60 means one litre per tick, which keeps the
// expected amounts exact in floats. Tests with several cases reuse one machine and pipe, so they
// reset contents, elements and recorded transfers before each case. Boxes need a filter before
// they take anything, so most setups give them water first.
class IOFluidBoxes : public FluidWorld {
protected:
    // A machine at (2, 20, 2) with one IO box toward the pipe cell at (3, 20, 2).
    FluidMachine& machineBesidePipe(bool isInput, float capacity_l, float transferRate, bool speedModifier = false) {
        BuildableObjectTemplate& tmpl = machineTemplate(7201, "bot_machine");
        addIOBox(tmpl, isInput, capacity_l, transferRate, {{1, 0, 0}}).usesSpeedModifier = speedModifier ? 1 : 0;
        FluidMachine& machine = addMachine(tmpl, {2, 20, 2});
        // A box with an empty filter accepts nothing, so without this no transfer would take
        // place. Passing true changes the filter without sending an event.
        ioBoxOf(&machine).filter.setFilter(water, true);
        return machine;
    }

    void runTicks(int count) {
        for (int i = 0; i < count; ++i) {
            // The counter goes on between calls, so the world does not see the same tick number
            // twice within a test.
            lockstepTickUpdate(tick++);
        }
    }

    uint64_t tick = 0;
};

TEST_F(IOFluidBoxes, AnInputTakesItsRatePerTickFromAPipeOfItsElementUntilFull) {
    struct Case {
        const char* name;
        ElementTemplate* pipeElement;
        float pipeLitres;
        float perTick;
    };
    FluidMachine& machine = machineBesidePipe(true, 10.0f, 120.0f);
    BuildableEntity* besides = place(*pipe, {3, 20, 2});
    // The link has to stand on both sides: the machine's connection names the pipe's box, and the
    // pipe's manager lists the machine's input.
    ASSERT_EQ(ioBoxOf(&machine).vec_connections[0].fluidBox, &boxOf(besides));
    ASSERT_EQ(boxesOf(besides).vec_connectedIOFluidBoxes, std::vector<IOFluidBox*>{&ioBoxOf(&machine)});
    IOFluidBox& input = ioBoxOf(&machine);
    // Transfers reach the owner only for boxes with this flag, and the list compared below is
    // filled from there.
    input.notifiesOwnerOfTransfers = true;
    const Case cases[] = {{"a pipe of water", water, 100.0f, 2.0f},
                          {"an empty pipe", nullptr, 0.0f, 0.0f},
                          {"a pipe of oil", oil, 100.0f, 0.0f}};
    for (const Case& c : cases) {
        FluidBox& box = boxOf(besides);
        // The pipe keeps its element from the case before, so element and litres are cleared by
        // hand before the new content goes in.
        box.contentElement = nullptr;
        box.content_l = 0.0f;
        if (c.pipeElement != nullptr) {
            box.addContent(c.pipeElement, c.pipeLitres);
        }
        input.content_l = 0.0f;
        machine.transfers.clear();
        std::vector<float> contents;
        for (int i = 0; i < 6; ++i) {
            runTicks(1);
            contents.push_back(input.content_l);
        }
        const float p = c.perTick;
        // At a rate of 120 the box takes 2 litres per tick: 2, 4, 6, 8, 10, and the sixth tick
        // adds nothing because the capacity of 10 is reached. For the empty pipe and the oil every
        // entry is zero.
        EXPECT_EQ(contents, (std::vector<float>{p, 2 * p, 3 * p, 4 * p, 5 * p, 5 * p})) << c.name;
        EXPECT_EQ(box.content_l, c.pipeLitres - 5 * p) << c.name;
        // Five entries for six ticks: a tick that moves nothing does not call the owner.
        const std::vector<IOTransfer> expected(p > 0 ? 5 : 0, IOTransfer{0, water, p});
        EXPECT_EQ(machine.transfers, expected) << c.name;
    }
}

TEST_F(IOFluidBoxes, AnOutputFillsAPipeThatTakesItsElement) {
    struct Case {
        const char* name;
        ElementTemplate* pipeFilter;
        ElementTemplate* pipeElement;
        float perTick;
    };
    const Case cases[] = {{"an empty pipe without filter", nullptr, nullptr, 1.0f},
                          {"a pipe filtered to water", water, nullptr, 1.0f},
                          {"a pipe filtered to oil", oil, nullptr, 0.0f},
                          {"a pipe holding oil", nullptr, oil, 0.0f}};
    FluidMachine& machine = machineBesidePipe(false, 10.0f, 60.0f);
    BuildableEntity* besides = place(*pipe, {3, 20, 2});
    IOFluidBox& output = ioBoxOf(&machine);
    for (const Case& c : cases) {
        FluidBox& box = boxOf(besides);
        // Filter and content are set separately because each alone can refuse water: a filter for
        // oil on an empty pipe, or oil already inside a pipe without a filter.
        box.filterElement = c.pipeFilter;
        box.contentElement = nullptr;
        box.content_l = 0.0f;
        if (c.pipeElement != nullptr) {
            box.addContent(c.pipeElement, 10.0f);
        }
        output.content_l = 10.0f;
        runTicks(3);
        // Three ticks at one litre leave 7 of the 10 litres; a pipe that refuses leaves all 10 in
        // the machine.
        EXPECT_EQ(output.content_l, 10.0f - 3 * c.perTick) << c.name;
        if (c.perTick > 0) {
            EXPECT_EQ(box.content_l, 3 * c.perTick) << c.name;
            // The empty pipe takes on the element of the first fluid pushed into it.
            EXPECT_EQ(box.contentElement, water) << c.name;
        }
    }
}

TEST_F(IOFluidBoxes, AnOutputServesItsInputsInConnectionOrder) {
    BuildableObjectTemplate& giver = machineTemplate(7202, "bot_giver");
    addIOBox(giver, false, 10.0f, 60.0f, {{1, 0, 0}, {-1, 0, 0}});
    BuildableObjectTemplate& taker = machineTemplate(7203, "bot_taker");
    // The taker has a connection on either side, so the same template fits east and west of the
    // giver.
    addIOBox(taker, true, 100.0f, 60.0f, {{-1, 0, 0}, {1, 0, 0}});
    FluidMachine& output = addMachine(giver, {10, 20, 2});
    FluidMachine& east = addMachine(taker, {11, 20, 2});
    FluidMachine& west = addMachine(taker, {9, 20, 2});
    IOFluidBox& out = ioBoxOf(&output);
    // The order of connections follows the template, east before west, and the amounts below
    // depend on it.
    ASSERT_EQ(out.vec_connections[0].ioFluidBox, &ioBoxOf(&east));
    ASSERT_EQ(out.vec_connections[1].ioFluidBox, &ioBoxOf(&west));
    for (FluidMachine* machine : {&output, &east, &west}) {
        ioBoxOf(machine).filter.setFilter(water, true);
        ioBoxOf(machine).notifiesOwnerOfTransfers = true;
    }
    // Each connection gets a whole tick's rate while the content lasts.
    out.content_l = 2.5f;
    runTicks(1);
    EXPECT_EQ(ioBoxOf(&east).content_l, 1.0f);
    EXPECT_EQ(ioBoxOf(&west).content_l, 1.0f);
    runTicks(1);
    // After the first tick half a litre is left of the 2.5. The first connection takes it all in
    // the second tick and the west gets nothing, so a shortage falls on the later connections and
    // is not shared out.
    EXPECT_EQ(ioBoxOf(&east).content_l, 1.5f);
    EXPECT_EQ(ioBoxOf(&west).content_l, 1.0f);
    EXPECT_EQ(out.content_l, 0.0f);
    // The giver sees its transfers as negative amounts and the takers see the same ones as
    // positive, one entry for each connection served.
    EXPECT_EQ(output.transfers, (std::vector<IOTransfer>{{0, water, -1.0f}, {0, water, -1.0f}, {0, water, -0.5f}}));
    EXPECT_EQ(east.transfers, (std::vector<IOTransfer>{{0, water, 1.0f}, {0, water, 0.5f}}));
    EXPECT_EQ(west.transfers, (std::vector<IOTransfer>{{0, water, 1.0f}}));
    // An input does not push back into the output it faces.
    ioBoxOf(&east).content_l = 50.0f;
    runTicks(1);
    EXPECT_EQ(out.content_l, 0.0f);
}

TEST_F(IOFluidBoxes, TheOwnersSpeedModifierScalesTheRate) {
    struct Case {
        bool usesModifier;
        float factor;
        float perTick;
    };
    // 120 gives 2 litres at full speed, 1 at half and none at zero. The last case shows that a box
    // without the modifier ignores the owner's factor even when it is zero.
    const Case cases[] = {{true, 0.0f, 0.0f}, {true, 0.5f, 1.0f}, {true, 1.0f, 2.0f}, {false, 0.0f, 2.0f}};
    FluidMachine& machine = machineBesidePipe(true, 100.0f, 120.0f, true);
    BuildableEntity* besides = place(*pipe, {3, 20, 2});
    IOFluidBox& input = ioBoxOf(&machine);
    for (const Case& c : cases) {
        input.usesSpeedModifier = c.usesModifier;
        machine.speedFactor = c.factor;
        input.content_l = 0.0f;
        // Refills the pipe for each case, so that the rate and not the supply limits what the
        // input takes.
        boxOf(besides).addContent(water, 100.0f);
        runTicks(1);
        EXPECT_EQ(input.content_l, c.perTick) << c.usesModifier << " " << c.factor;
    }
}

TEST_F(IOFluidBoxes, FiltersDecideWhatABoxTakesAndAFixedFilterRefusesChanges) {
    BuildableObjectTemplate& tmpl = machineTemplate(7204, "bot_filtered");
    addIOBox(tmpl, true, 10.0f, 60.0f, {});
    // A fixed element in the template gives the box its filter from the start, and setFilter
    // cannot change it later.
    addIOBox(tmpl, true, 10.0f, 60.0f, {}).fixedElement = water;
    FluidMachine& machine = addMachine(tmpl, {2, 20, 2});
    machine.anchoredChunk->isVisible = 1;
    IOFluidBox& open = ioBoxOf(&machine, 0);
    IOFluidBox& fixed = ioBoxOf(&machine, 1);
    // Drops the events left from building the machine, so that the counts below cover only filter
    // changes.
    takeEvents();

    // An empty filter takes nothing.
    EXPECT_EQ(open.addContent(water, 5.0f), 0.0f);
    LogCapture log;
    // With false the change is announced by one event that carries the machine's id and the
    // running index of the new element, 1 for oil.
    open.filter.setFilter(oil, false);
    std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<uint64_t>(8), 19u);
    EXPECT_EQ(events[0].get<uint64_t>(16), machine.id);
    EXPECT_EQ(events[0].get<uint64_t>(24), 0u);
    EXPECT_EQ(events[0].get<uint64_t>(32), 1u);
    EXPECT_EQ(open.addContent(water, 5.0f), 0.0f);
    // The return value is the amount really moved: 15 litres offered to a box of 10 give 10, and
    // the water before it gave 0.
    EXPECT_EQ(open.addContent(oil, 15.0f), 10.0f);
    EXPECT_EQ(open.removeContent(water, 5.0f), 0.0f);
    // A box emptied keeps its filter.
    EXPECT_EQ(open.removeContent(oil, 15.0f), 10.0f);
    EXPECT_EQ(open.filter.element, oil);
    open.filter.setFilter(nullptr, true);
    // The same kind of change with true goes through without an event.
    EXPECT_TRUE(takeEvents().empty());

    fixed.filter.setFilter(oil, false);
    EXPECT_EQ(fixed.filter.element, water);
    EXPECT_TRUE(takeEvents().empty());
    // One message in all: the refused change of the fixed filter is the only call that logs, and
    // it sends no event.
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"FluidBoxElementFilter::setFilter is called for fixed filter. (level 1)"});
    machine.anchoredChunk->isVisible = 0;
}

TEST_F(IOFluidBoxes, OnlyAPumpsBoxesAreResetForItsCleanUp) {
    FluidMachine& machine = machineBesidePipe(true, 10.0f, 60.0f);
    IOFluidBox& box = ioBoxOf(&machine);
    box.content_l = 4.0f;
    LogCapture log;
    box.resetForPumpCleanUp();
    EXPECT_EQ(box.content_l, 0.0f);
    EXPECT_EQ(box.filter.element, nullptr);
    // The message does not stop the reset: content and filter are gone although the owner is no
    // pump.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"IOFluidBox::resetForPumpCleanUp: not called for pump!"});
}

}  // namespace
