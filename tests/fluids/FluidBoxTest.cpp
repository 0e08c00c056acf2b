// A fluid box: what it accepts and gives, and the damped flow and the move between linked
// boxes, as exactly as single-precision arithmetic in the specified order gives them.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

// Tests a fluid box in isolation and, at the end, inside a placed building. The flow tests set box
// fields directly, link neighbours, then run a tick by hand in two phases: the flow step turns
// fill levels and the previous flow into a new flow, and the move step shifts that amount between
// contents. A negative flow leaves the box toward its neighbour at +x, +y or +z, a positive one
// enters from there. Flow steps must finish before the moves begin, because flows are computed
// from contents. Results are mostly compared exactly, so expected values repeat the arithmetic in
// the same order.
struct BoxState {
    ElementTemplate* element;
    float content;
    float capacity;
    ElementTemplate* filter = nullptr;
    float flow = 0.0f;
};

// Writes the fields directly instead of going through addContent, so states that its rules would
// refuse can be set up, such as 10 litres in a box of capacity 0. The starting flow goes into
// direction 0 (+x). Links are set afterwards by the caller, since they hold addresses and must
// point at the box's final place.
FluidBox makeBox(const BoxState& state) {
    FluidBox box(nullptr, 0, state.capacity);
    box.contentElement = state.element;
    box.content_l = state.content;
    box.filterElement = state.filter;
    box.flowValueAdjacent[0] = state.flow;
    return box;
}

// The minus-side box links its neighbour at +x, the neighbour links back at -x.
void link(FluidBox& minus, FluidBox& plus) {
    // Directions 0 to 2 are +x, +y, +z and direction d + 3 is the opposite of d, so 0 here pairs
    // with 3 on the other box.
    minus.setLink(0, &plus, 0);
    plus.setLink(3, &minus, 0);
}

TEST(FluidBoxFlow, OneLinkedPairThroughTheFlowAndMoveSteps) {
    ElementTemplate water;
    ElementTemplate oil;
    struct Case {
        const char* name;
        BoxState minus;
        BoxState plus;
        float flow;
        float minusAfter;
        float plusAfter;
        ElementTemplate* plusElementAfter;
    };
    // k x l + h with k 0.12 where the flow must slow or turn (or starts from 0), else 0.09.
    const float slowing = 1.0f * (0.12f * -10.0f + 5.0f);
    // A tolerant comparison, because 0.12 has no exact float form and the sum may miss 3.8f by a
    // last bit. The cases then use the computed value itself, which lets them compare exactly.
    EXPECT_FLOAT_EQ(slowing, 3.8f);
    // The level difference l is in percent of capacity, plus side minus minus side. A full box
    // beside an empty one gives l = -100 and a flow of 0.12 * -100 = -12, so 100 and 0 become 88
    // and 12. With flow 2 and levels 40 and 50, l is 10 with the same sign: 0.09 * 10 + 2 = 2.9
    // enters the minus box.
    const Case cases[] = {
        {"full minus side, empty plus side", {&water, 100.0f, 100.0f}, {nullptr, 0.0f, 100.0f}, -12.0f, 88.0f, 12.0f,
         &water},
        {"flow 5 against a difference of -10 slows first", {&water, 50.0f, 100.0f, nullptr, 5.0f},
         {&water, 40.0f, 100.0f}, slowing, 50.0f + slowing, 40.0f - slowing, &water},
        {"same sign speeds up by 0.09", {&water, 40.0f, 100.0f, nullptr, 2.0f}, {&water, 50.0f, 100.0f},
         1.0f * (0.09f * 10.0f + 2.0f), 40.0f + 1.0f * (0.09f * 10.0f + 2.0f), 50.0f - 1.0f * (0.09f * 10.0f + 2.0f),
         &water},
        {"an empty neighbour resets an inflow to 0", {nullptr, 0.0f, 100.0f, nullptr, 10.0f}, {nullptr, 0.0f, 100.0f},
         0.0f, 0.0f, 0.0f, nullptr},
        {"a sixth of the giver's content at most", {&water, 100.0f, 100.0f, nullptr, -500.0f},
         {nullptr, 0.0f, 1000.0f}, -(100.0f * FLUID_FLOW_SHARE_LIMIT), 100.0f - 100.0f * FLUID_FLOW_SHARE_LIMIT,
         100.0f * FLUID_FLOW_SHARE_LIMIT, &water},
        {"a sixth of the taker's room at most", {&water, 100.0f, 100.0f, nullptr, -500.0f}, {&water, 95.0f, 101.0f},
         -(6.0f * FLUID_FLOW_SHARE_LIMIT), 100.0f - 6.0f * FLUID_FLOW_SHARE_LIMIT,
         95.0f + 6.0f * FLUID_FLOW_SHARE_LIMIT, &water},
        {"water beside oil", {&water, 100.0f, 100.0f, nullptr, -3.0f}, {&oil, 10.0f, 100.0f}, 0.0f, 100.0f, 10.0f,
         &oil},
        {"an empty box filtered to water beside oil (minus side)", {nullptr, 0.0f, 100.0f, &water},
         {&oil, 100.0f, 100.0f}, 0.0f, 0.0f, 100.0f, &oil},
        {"an empty box filtered to water beside oil (plus side)", {&oil, 100.0f, 100.0f},
         {nullptr, 0.0f, 100.0f, &water}, 0.0f, 100.0f, 0.0f, nullptr},
        {"a neighbour without capacity", {&water, 50.0f, 100.0f, nullptr, 4.0f}, {&water, 0.0f, 0.0f}, 0.0f, 50.0f,
         0.0f, &water},
    };
    for (const Case& c : cases) {
        FluidBox minus = makeBox(c.minus);
        FluidBox plus = makeBox(c.plus);
        link(minus, plus);
        minus.flowSimStep();
        plus.flowSimStep();
        // The limited flow is what gets stored, not the raw one: after the -500 cases the box
        // remembers about -16.7 or -1, and the next tick starts from that.
        EXPECT_EQ(minus.flowValueAdjacent[0], c.flow) << c.name;
        EXPECT_EQ(minus.moveContent()[0], c.flow) << c.name;
        // The plus side simulates nothing toward the minus side.
        EXPECT_EQ(plus.flowValueAdjacent[0], 0.0f) << c.name;
        // Both boxes run their move step, yet the amount may be applied just once: the plus side's
        // step must not add the 12 a second time.
        minus.moveStep();
        plus.moveStep();
        EXPECT_EQ(minus.content_l, c.minusAfter) << c.name;
        EXPECT_EQ(plus.content_l, c.plusAfter) << c.name;
        EXPECT_EQ(plus.contentElement, c.plusElementAfter) << c.name;
    }
}

// The three directions are computed together: each must come out as it does alone.
TEST(FluidBoxFlow, EachDirectionFlowsAsItWouldAlone) {
    ElementTemplate water;
    ElementTemplate oil;
    const BoxState middle{&water, 60.0f, 100.0f, nullptr};
    // A row is one surrounding, its columns the neighbours at +x, +y and +z. The rows mix free
    // flow, blocked elements, a missing capacity and a binding limit: in the last row the empty
    // box of capacity 10 would get 0.09 * -60 - 2 = -7.4, but a sixth of its room allows about
    // -1.67.
    const BoxState neighbours[][3] = {
        {{&water, 10.0f, 100.0f}, {&water, 95.0f, 100.0f}, {&oil, 50.0f, 100.0f}},
        {{nullptr, 0.0f, 0.0f}, {&water, 60.0f, 1000.0f}, {nullptr, 0.0f, 100.0f, &oil}},
        {{&water, 100.0f, 100.0f, &water}, {nullptr, 0.0f, 10.0f}, {&water, 59.0f, 100.0f}},
    };
    const float flows[] = {3.0f, -2.0f, 0.5f};
    for (const auto& around : neighbours) {
        FluidBox together = makeBox(middle);
        std::vector<FluidBox> others;
        // The links keep addresses of the elements, so the vector must not reallocate while it is
        // being filled.
        others.reserve(3);
        for (size_t d = 0; d < 3; ++d) {
            others.push_back(makeBox(around[d]));
            together.setLink(static_cast<int>(d), &others[d], 0);
            together.flowValueAdjacent[d] = flows[d];
        }
        together.flowSimStep();
        for (size_t d = 0; d < 3; ++d) {
            BoxState alone = middle;
            // The lone pair is always linked along +x, so direction d of the shared box is
            // compared with direction 0 here. This also shows that the result does not depend on
            // the axis.
            alone.flow = flows[d];
            FluidBox minus = makeBox(alone);
            FluidBox plus = makeBox(around[d]);
            link(minus, plus);
            minus.flowSimStep();
            EXPECT_EQ(together.flowValueAdjacent[d], minus.flowValueAdjacent[0]) << d;
            EXPECT_EQ(together.moveContent()[d], minus.moveContent()[0]) << d;
        }
    }
}

TEST(FluidBoxFlow, TheNextTickStartsFromTheLastFlow) {
    ElementTemplate water;
    // Large enough that neither limit binds in the second tick.
    FluidBox minus = makeBox({&water, 1000.0f, 1000.0f});
    FluidBox plus = makeBox({nullptr, 0.0f, 1000.0f});
    link(minus, plus);
    minus.flowSimStep();
    EXPECT_EQ(minus.flowValueAdjacent[0], -12.0f);
    // The minus side's step alone updates both ends of the link: the contents are now 988 and 12,
    // which the next flow step reads.
    minus.moveStep();
    minus.flowSimStep();
    // The difference is now about -97.6 against the flow -12 of the same sign.
    const float l = 12.0f / 1000.0f * 100.0f - 988.0f / 1000.0f * 100.0f;
    EXPECT_EQ(minus.flowValueAdjacent[0], 1.0f * (0.09f * l + -12.0f));
    // About 0.09 * -97.6 - 12 = -20.8. Had the old flow been dropped, the result would be near
    // -11.7 and fail here.
    EXPECT_LT(minus.flowValueAdjacent[0], -20.0f);
}

TEST(FluidBoxFlow, ABoxWithoutCapacityKeepsItsStaleValuesAndMovesNothing) {
    ElementTemplate water;
    FluidBox minus = makeBox({&water, 10.0f, 0.0f, nullptr, 7.0f});
    // A leftover move of 5 into the box. If the move step applied it, the contents would become 15
    // and 45 instead of staying 10 and 50.
    minus.setMoveContent({5.0f, 0.0f, 0.0f});
    FluidBox plus = makeBox({&water, 50.0f, 100.0f});
    link(minus, plus);
    minus.flowSimStep();
    minus.moveStep();
    EXPECT_EQ(minus.flowValueAdjacent[0], 7.0f);
    EXPECT_EQ(minus.moveContent()[0], 5.0f);
    EXPECT_EQ(minus.content_l, 10.0f);
    EXPECT_EQ(plus.content_l, 50.0f);
}

TEST(FluidBoxFlow, SixNeighboursPullingAtOnceTakeTheWholeContent) {
    ElementTemplate water;
    // The limit of a sixth is what keeps six simultaneous outflows from overdrawing the box. The
    // neighbours have 1000 litres of room, so the giver's limit of about 16.67 binds, not the
    // taker's.
    FluidBox middle = makeBox({&water, 100.0f, 100.0f});
    std::vector<FluidBox> around;
    around.reserve(6);
    for (int d = 0; d < 6; ++d) {
        around.push_back(makeBox({nullptr, 0.0f, 1000.0f}));
    }
    for (int d = 0; d < 3; ++d) {
        // Toward +x, +y, +z the middle box computes the outflows itself.
        middle.setLink(d, &around[static_cast<size_t>(d)], 0);
        middle.flowValueAdjacent[static_cast<size_t>(d)] = -1000.0f;
        // From -x, -y, -z the neighbours pull.
        FluidBox& below = around[static_cast<size_t>(d + 3)];
        middle.setLink(d + 3, &below, 0);
        below.setLink(d, &middle, 0);
        // Positive, since the fluid enters the neighbour from its own plus side, which is the
        // middle box.
        below.flowValueAdjacent[static_cast<size_t>(d)] = 1000.0f;
    }
    // All seven flow steps come before any move, so every share is taken from the full 100 litres.
    // A move in between would shrink the later shares and leave a remainder.
    middle.flowSimStep();
    for (FluidBox& box : around) {
        box.flowSimStep();
    }
    middle.moveStep();
    for (FluidBox& box : around) {
        box.moveStep();
    }
    EXPECT_EQ(middle.content_l, 0.0f);
    float taken = 0.0f;
    for (const FluidBox& box : around) {
        EXPECT_EQ(box.content_l, 100.0f * FLUID_FLOW_SHARE_LIMIT);
        EXPECT_EQ(box.contentElement, &water);
        taken += box.content_l;
    }
    EXPECT_NEAR(taken, 100.0f, 0.0001f);
}

// The passes' loops over many boxes (built for wider vectors where the processor has them)
// give the very bits of each box's own step in turn: a cube of boxes of mixed elements,
// filters, capacities and levels, linked in all directions, over a few ticks.
TEST(FluidBoxFlow, TheStepsOfManyBoxesAreEachBoxsStepInTurn) {
    ElementTemplate water;
    ElementTemplate oil;
    constexpr int SIDE = 6;
    // Builds the same cube on each call, thanks to the fixed seed. The links point into the
    // vector's buffer; returning the local vector hands that buffer over, whereas a copy of the
    // vector would link to the boxes of its source.
    const auto cube = [&] {
        std::mt19937 random(51);
        ElementTemplate* const elements[] = {nullptr, &water, &oil, &water};
        std::vector<FluidBox> boxes;
        boxes.reserve(SIDE * SIDE * SIDE);
        for (int i = 0; i < SIDE * SIDE * SIDE; ++i) {
            const float capacity = random() % 8 == 0 ? 0.0f : static_cast<float>(random() % 200 + 1);
            FluidBox& box = boxes.emplace_back(nullptr, 0, capacity);
            box.contentElement = elements[random() % 4];
            const float share = static_cast<float>(random() % 101) / 100.0f;
            // A box without an element starts empty, while one with an element may still hold 0
            // litres, through a share of 0 or a capacity of 0.
            box.content_l = box.contentElement != nullptr ? capacity * share : 0.0f;
            // The index skips the null entry. The filter is drawn independently of the content, so
            // some boxes hold an element their own filter refuses.
            box.filterElement = random() % 6 == 0 ? elements[random() % 3 + 1] : nullptr;
            for (float& flow : box.flowValueAdjacent) {
                // The cast to int comes before the subtraction because the generator's result is
                // unsigned and would wrap below 0. Flows range from -20/3 to 20/3.
                flow = static_cast<float>(static_cast<int>(random() % 41) - 20) / 3.0f;
            }
        }
        const auto at = [&](int x, int y, int z) -> FluidBox& {
            return boxes[static_cast<size_t>((z * SIDE + y) * SIDE + x)];
        };
        for (int z = 0; z < SIDE; ++z) {
            for (int y = 0; y < SIDE; ++y) {
                for (int x = 0; x < SIDE; ++x) {
                    const int next[3][3] = {{x + 1, y, z}, {x, y + 1, z}, {x, y, z + 1}};
                    for (int d = 0; d < 3; ++d) {
                        const auto [nx, ny, nz] = next[d];
                        // Outer faces stay unlinked. Looking toward the plus side alone is enough,
                        // as both ends of a pair are linked here.
                        if (nx < SIDE && ny < SIDE && nz < SIDE) {
                            at(x, y, z).setLink(d, &at(nx, ny, nz), 0);
                            at(nx, ny, nz).setLink(d + 3, &at(x, y, z), 0);
                        }
                    }
                }
            }
        }
        return boxes;
    };
    // Compares bit patterns because float equality would treat 0.0 and -0.0 as the same and a NaN
    // as different from itself.
    const auto bitsOf = [&](const std::vector<FluidBox>& boxes) {
        std::vector<uint32_t> bits;
        for (const FluidBox& box : boxes) {
            bits.push_back(std::bit_cast<uint32_t>(box.content_l));
            bits.push_back(box.contentElement == &water ? 1 : box.contentElement == &oil ? 2 : 0);
            for (const float flow : box.flowValueAdjacent) {
                bits.push_back(std::bit_cast<uint32_t>(flow));
            }
        }
        return bits;
    };
    std::vector<FluidBox> alone = cube();
    std::vector<FluidBox> together = cube();
    std::vector<FluidBox*> order;
    for (FluidBox& box : together) {
        // The same order as the loops over the other cube, since the claim is equality with the
        // steps taken in turn.
        order.push_back(&box);
    }
    // Stops at once if the cubes differ at the start, as later comparisons would then mean
    // nothing.
    ASSERT_EQ(bitsOf(alone), bitsOf(together));
    for (int tick = 0; tick < 8; ++tick) {
        for (FluidBox& box : alone) {
            box.flowSimStep();
        }
        FluidBox::flowSimSteps(order);
        // Checked after each pass, so a mismatch names the pass and tick where it first appears.
        // Later ticks feed on earlier results and would spread a single differing bit.
        EXPECT_EQ(bitsOf(alone), bitsOf(together)) << "flow of tick " << tick;
        for (FluidBox& box : alone) {
            box.moveStep();
        }
        FluidBox::moveSteps(order);
        EXPECT_EQ(bitsOf(alone), bitsOf(together)) << "move of tick " << tick;
    }
}

TEST(FluidBoxContent, AddAndRemoveKeepTheElementRules) {
    ElementTemplate water;
    ElementTemplate oil;
    water.id = 1;
    oil.id = 2;
    FluidBox box(nullptr, 0, 100.0f);
    // The return value is the amount actually accepted. Adding 60 to a box that already holds 60
    // of 100 therefore returns 40 further down.
    EXPECT_EQ(box.addContent(&water, 60.0f), 60.0f);
    EXPECT_EQ(box.addContent(&oil, 10.0f), 0.0f);
    EXPECT_EQ(box.addContent(&water, -5.0f), 0.0f);
    EXPECT_EQ(box.addContent(&water, 60.0f), 40.0f);
    // Full: nothing more, the element stays.
    EXPECT_EQ(box.addContent(&water, 1.0f), 0.0f);
    EXPECT_EQ(box.contentElement, &water);
    EXPECT_EQ(box.removeContent(&oil, 10.0f), 0.0f);
    EXPECT_EQ(box.removeContent(&water, 30.0f), 30.0f);
    // More than the content empties the box and clears its element.
    EXPECT_EQ(box.removeContent(&water, 500.0f), 70.0f);
    EXPECT_EQ(box.content_l, 0.0f);
    EXPECT_EQ(box.contentElement, nullptr);
    EXPECT_EQ(box.removeContent(&water, 1.0f), 0.0f);

    // A filter refuses every other element, even into an empty box.
    box.filterElement = &oil;
    EXPECT_EQ(box.addContent(&water, 10.0f), 0.0f);
    EXPECT_EQ(box.addContent(&oil, 10.0f), 10.0f);

    // No element: logged; a removal then takes any element.
    LogCapture log;
    // The box holds 10 litres of oil, so 4 come out although no element was named.
    EXPECT_EQ(box.removeContent(nullptr, 4.0f), 4.0f);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"removeContent::addContent: element template is nullptr"});
}

using FluidBoxFilter = FluidWorld;

TEST_F(FluidBoxFilter, AFilterThatDiffersEmptiesTheBoxAndTheHostHearsWhileShown) {
    pipe->sendsFluidBoxEvents = true;
    BuildableEntity* placed = place(*pipe, {2, 20, 2});
    FluidBox& box = boxOf(placed);
    box.addContent(water, 50.0f);
    // Drops the events raised so far, so that the later checks see those of the filter changes
    // alone.
    takeEvents();
    LogCapture log;
    // A filter equal to the content keeps the 50 litres and logs nothing; the single message
    // expected below comes from the switch to oil.
    box.setFilterTemplate(water);
    EXPECT_EQ(box.content_l, 50.0f);
    box.setFilterTemplate(oil);
    EXPECT_EQ(box.content_l, 0.0f);
    EXPECT_EQ(box.contentElement, nullptr);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{
                  "FluidBox::setFilterTemplate: content doesn't match new filter, resetting! (level 1)"});
    // The chunk is not shown: no event.
    EXPECT_TRUE(takeEvents().empty());
    placed->anchoredChunk->isVisible = 1;
    box.setFilterTemplate(nullptr);
    std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<uint64_t>(8), 21u);
    EXPECT_EQ(events[0].get<uint64_t>(16), placed->id);
    EXPECT_EQ(events[0].get<uint64_t>(24), 0u);
    // This field follows the filter: 0xFFFF when none is set, and 0 further down while the filter
    // is water.
    EXPECT_EQ(events[0].get<uint64_t>(32), 0xFFFFu);

    // A template without the flag sends nothing by itself; asked to send, it sends anyway.
    pipe->sendsFluidBoxEvents = false;
    box.setFilterTemplate(water);
    EXPECT_TRUE(takeEvents().empty());
    box.sendUpdateEvent();
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<uint64_t>(32), 0u);
    // Exactly one warning: the explicit send logs it, while the filter change just before, with
    // the flag already off, stays silent.
    EXPECT_EQ(log.count("FluidBox::sendUpdateEvent: BOT bool isn't set, seems like misconfiguration!", 2), 1u);
    placed->anchoredChunk->isVisible = 0;
}

}  // namespace
