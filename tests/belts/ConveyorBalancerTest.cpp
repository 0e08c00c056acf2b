// Balancers placed as construction places them: the tick that passes items from the input
// belts through the two buffers onto the output belts, the priorities set by clicks and by
// the export, the linking with conveyors and other balancers, demolition with its refund
// and follow-up, the upgrade data, and the sides a building's belt connection may link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "belts/ConveyorBalancerEntity.h"
#include "exports/BeltExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/QuorInventory.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

// SetUp() creates this character. The configuration calls need a known one, and demolition pays
// its refund into this character's inventory.
constexpr uint64_t BALANCER_PLAYER = 0x7001;
using ConnectionType = SegmentConnection::ConnectionType;

// One balancer event: id, input priority, output priority, flag.
struct BalancerEvent {
    uint64_t id;
    uint8_t inputPriority;
    uint8_t outputPriority;
    // Expected as 0 in each comparison of these tests; it is still read so that a change of it
    // shows up.
    uint8_t flag;
    bool operator==(const BalancerEvent&) const = default;
};

// The test library finds this by argument-dependent lookup when a comparison fails. The bytes are
// cast to int because a stream would print uint8_t as a character, and std::dec undoes the
// hexadecimal setting used for the id.
void PrintTo(const BalancerEvent& event, std::ostream* os) {
    *os << "{" << std::hex << event.id << std::dec << ", " << int(event.inputPriority) << ", "
        << int(event.outputPriority) << ", " << int(event.flag) << '}';
}

class BalancerWorld : public BeltWorld {
protected:
    // The base must run first, since it creates the item, the conveyor template and the chunk
    // changed here. The distinct templates let a test tell where an item came from.
    void SetUp() override {
        BeltWorld::SetUp();
        eastChunk->isVisible = 1;
        item->stackSize = 100;
        copper = &addItem(7002, "copper");
        copper->stackSize = 100;
        held = &addItem(7003, "held");
        held->stackSize = 100;
        kit = &addItem(7100, "building_kit");
        kit->stackSize = 100;
        balancer = &balancerTemplate(8201, "bot_balancer", 10);
        // Balancer and conveyor share one building item, so a refund count of kit shows how many
        // buildings were paid back, whichever kind they were.
        balancer->itemTemplate = kit;
        conveyor->itemTemplate = kit;
        characterManager->createCharacter(BALANCER_PLAYER, "player");
        // Setting up the world leaves events and log lines of its own. Both are dropped, so a test
        // that compares either sees only what it caused itself.
        takeEvents();
        log.lines.clear();
    }

public:
    // T must be the class that the template's type code creates, because the cast is not checked.
    // Unlike place(), this goes through the building manager's whole construction.
    template <typename T>
    static T* construct(BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientationY = 0) {
        return static_cast<T*>(buildingManager->constructBuildable(p, tmpl, 0, orientationY, Quaternion{}, 0, 0));
    }
    ConveyorBalancerEntity* placeBalancer(Int3 p, uint8_t orientationY = 0) {
        return construct<ConveyorBalancerEntity>(*balancer, p, orientationY);
    }
    ConveyorEntity* placeConveyor(Int3 p, uint8_t orientationY) {
        return construct<ConveyorEntity>(*conveyor, p, orientationY);
    }

    // Looks the belt up through the piece's current segment. After a merge that belt also carries
    // the items of the conveyors joined to this side, and the reference should not be kept across
    // a tick that may merge or split.
    static BeltLine& beltOf(const BeltLineTemplate& side) { return side.relatedSegment->beltLine; }

    // Reading takes the whole event queue, so events of other kinds are dropped too and a second
    // call returns only what came after the first. The offsets 8, 16, 17 and 18 are those of the
    // id, the two priorities and the flag.
    static std::vector<BalancerEvent> balancerEvents() {
        return takeEventsOfKind<BalancerEvent>(PollingEventKind::BALANCER, [](const PollingEvent& event) {
            return BalancerEvent{event.get<uint64_t>(8), event.get<uint8_t>(16), event.get<uint8_t>(17),
                                 event.get<uint8_t>(18)};
        });
    }

    // The character must exist; the result of the search is used without a check.
    static QuorInventory& inventoryOf(uint64_t characterHash) {
        return characterManager->findCharacter(characterHash)->inventory;
    }

    // The item templates of a belt's items, front first.
    static std::vector<ItemTemplate*> itemsOn(const BeltLine& belt) {
        std::vector<ItemTemplate*> items;
        for (const ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            items.push_back(node->itemTemplate);
        }
        return items;
    }

    ItemTemplate* copper = nullptr;
    // Hides the node list of the same name in BeltWorld. Here the name means an item template,
    // while heldNode() and the base's TearDown() keep using the list.
    ItemTemplate* held = nullptr;
    ItemTemplate* kit = nullptr;
    BuildableObjectTemplate* balancer = nullptr;
};

// --- the tick ---

// What a balancer holds: 'L' the in-left belt's item, 'R' the in-right's, 'H' one held
// before, 0 none.
struct TickCase {
    const char* name;
    // For both priorities 0 puts the left side first, 1 the right side first, and 2 alternates.
    // The next-side bytes below matter when alternating: they say which side is tried first, 0 for
    // left and 1 for right.
    uint8_t inputPriority;
    uint8_t outputPriority;
    uint8_t nextInputSide;
    uint8_t nextOutputSide;
    // Letter codes rather than pointers, because the table is built before any test has created
    // its templates. A 0 means an empty buffer.
    char heldLeft;
    char heldRight;
    BeltLayout inLeft;
    BeltLayout inRight;
    // Also laid out on the out-right belt when the right buffer starts with an item.
    BeltLayout outLeft;
    // After one tick.
    char expectedLeft;
    char expectedRight;
    uint8_t expectedNextInputSide;
    uint8_t expectedNextOutputSide;
    // Counts what lies on out-left after the tick, including the items the layout put there, so a
    // dropped item shows as one more.
    int32_t expectedOutLeftItems;
};

// These layouts hold vectors and are built at run time. They must stay above the table that copies
// them, as objects within one file are initialised in the order of their definition.
const BeltLayout EMPTY{90, {}};
// One item waiting at the end of an input belt.
const BeltLayout WAITING{-22, {67}};
// An output belt whose items stand still with a back gap of 22, and one with 45.
const BeltLayout FULL_BACK_GAP_22{0, {-22, 22}};
// One item with 45 slots behind it, 0 + 45 + 45 = 90, so a dropped item fits completely. In the
// layout above, the two items overlap by 22 and leave too little: 0 + 45 - 22 + 45 + 22 = 90.
const BeltLayout BACK_GAP_45{0, {45}};

// Two rows pin down when an input item is taken at speed 10. A front gap of -3 becomes -13 in the
// tick, 9 slots short of the centred -22, and the item is taken; -2 becomes -12, 10 slots short,
// and it stays. When both sides alternate and two items pass, each next-side byte flips twice and
// ends where it began.
const TickCase TICK_CASES[] = {
    {"fixed priorities: in-left's item to the left buffer, in-right's to the right, in one tick", 0, 0, 0, 0, 0, 0,
     WAITING, WAITING, EMPTY, 'L', 'R', 0, 0, 0},
    {"alternating, only the right carries items: taken, next side stays 0", 2, 2, 0, 0, 0, 0, EMPTY, WAITING,
     EMPTY, 'R', 0, 0, 1, 0},
    {"alternating from the right: taken, next side 0", 2, 2, 1, 1, 0, 0, EMPTY, WAITING, EMPTY, 0, 'R', 0, 0, 0},
    {"alternating, both available: left then right, outputs left then right", 2, 2, 0, 0, 0, 0, WAITING, WAITING,
     EMPTY, 'L', 'R', 0, 0, 0},
    {"alternating from the right, both available: right then left", 2, 2, 1, 0, 0, 0, WAITING, WAITING, EMPTY, 'R',
     'L', 1, 0, 0},
    {"a back gap of 22 keeps the held item; that buffer takes nothing", 1, 0, 0, 0, 'H', 0, WAITING, WAITING,
     FULL_BACK_GAP_22, 'H', 'R', 0, 0, 2},
    {"a back gap of 45 takes the held item", 0, 0, 0, 0, 'H', 0, EMPTY, EMPTY, BACK_GAP_45, 0, 0, 0, 0, 2},
    {"both buffers held over full outputs: nothing taken", 2, 2, 0, 0, 'H', 'H', WAITING, WAITING, FULL_BACK_GAP_22,
     'H', 'H', 0, 0, 2},
    {"speed 10: taken once the front gap reaches -13", 0, 0, 0, 0, 0, 0, {-3, {48}}, EMPTY, EMPTY, 'L', 0, 0, 0, 0},
    {"speed 10: not at -12", 0, 0, 0, 0, 0, 0, {-2, {47}}, EMPTY, EMPTY, 0, 0, 0, 0, 0},
};

// The first row also fixes the order within a tick: out-left is empty, yet the item just taken is
// still in the buffer and out-left has no item. Held items are thus dropped before new ones are
// taken, and an item spends at least one tick in a buffer.
TEST_F(BalancerWorld, ATickDropsTheHeldItemsAndTakesTheInputsByPriority) {
    int32_t x = 0;
    for (const TickCase& c : TICK_CASES) {
        SCOPED_TRACE(c.name);
        ConveyorBalancerEntity* entity = placeBalancer({x, 20, 4});
        // A balancer is two blocks long, so a step of three leaves a free block between them.
        // Those of earlier cases keep ticking but are not linked to the current one.
        x += 3;
        // Each source has its own template: item lies on in-left, copper on in-right, and held
        // stands for what was in the buffers or on the outputs before. A buffer's pointer
        // therefore tells which belt its item came from.
        const auto itemOf = [&](char code) -> ItemTemplate* {
            switch (code) {
                case 'L':
                    return item;
                case 'R':
                    return copper;
                case 'H':
                    return held;
                default:
                    return nullptr;
            }
        };
        entity->inputPriority = c.inputPriority;
        entity->outputPriority = c.outputPriority;
        entity->balancedInputPriority_nextSide = c.nextInputSide;
        entity->balancedOutputPriority_nextSide = c.nextOutputSide;
        entity->itemBuffer_left = itemOf(c.heldLeft);
        entity->itemBuffer_right = itemOf(c.heldRight);
        fillBelt(beltOf(entity->beltLineTemplate_inLeft), c.inLeft, item);
        fillBelt(beltOf(entity->beltLineTemplate_inRight), c.inRight, copper);
        fillBelt(beltOf(entity->beltLineTemplate_outLeft), c.outLeft, held);
        // A held right item stands over a right output laid out as the left one.
        if (c.heldRight != 0) {
            fillBelt(beltOf(entity->beltLineTemplate_outRight), c.outLeft, held);
        }
        // Counted before the tick, as the check below needs to know how many items each input belt
        // lost.
        const int32_t inLeftBefore = beltOf(entity->beltLineTemplate_inLeft).cll_itemNodes.nodeCount;
        const int32_t inRightBefore = beltOf(entity->beltLineTemplate_inRight).cll_itemNodes.nodeCount;

        runBeltTick();

        EXPECT_EQ(entity->itemBuffer_left, itemOf(c.expectedLeft));
        EXPECT_EQ(entity->itemBuffer_right, itemOf(c.expectedRight));
        EXPECT_EQ(entity->balancedInputPriority_nextSide, c.expectedNextInputSide);
        EXPECT_EQ(entity->balancedOutputPriority_nextSide, c.expectedNextOutputSide);
        EXPECT_EQ(beltOf(entity->beltLineTemplate_outLeft).cll_itemNodes.nodeCount, c.expectedOutLeftItems);
        // What a buffer gained left its input belt.
        const auto taken = [&](ItemTemplate* input) {
            return (entity->itemBuffer_left == input ? 1 : 0) + (entity->itemBuffer_right == input ? 1 : 0);
        };
        // An item must leave its belt exactly when it appears in a buffer; this catches both a
        // copy left on the belt and an item lost on the way.
        EXPECT_EQ(beltOf(entity->beltLineTemplate_inLeft).cll_itemNodes.nodeCount, inLeftBefore - taken(item));
        EXPECT_EQ(beltOf(entity->beltLineTemplate_inRight).cll_itemNodes.nodeCount, inRightBefore - taken(copper));
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// Only in-right is fed. A new balancer has both priorities at 2, so successive items go to the two
// buffers in turn, and the outputs can differ by one item at most.
TEST_F(BalancerWorld, ABeltFedBalancerSplitsItsItemsEvenlyOverBothOutputs) {
    // A belt of three conveyors into in-right, and a conveyor in front of each output.
    ConveyorEntity* first = placeConveyor({0, 20, 4}, 0);
    for (int32_t x = 1; x < 3; ++x) {
        placeConveyor({x, 20, 4}, 0);
    }
    placeBalancer({3, 20, 4});
    ConveyorEntity* right = placeConveyor({5, 20, 4}, 0);
    ConveyorEntity* left = placeConveyor({5, 20, 5}, 0);
    // Run to the end first, so that each output conveyor shares a segment with the balancer's side
    // behind it and no merging happens during the count.
    mergeAll();
    int32_t fed = 0;
    int32_t offLeft = 0;
    int32_t offRight = 0;
    for (int32_t tick = 0; tick < 600; ++tick) {
        // The loader refuses an item when there is no room at the end of the belt, so only
        // accepted ones are counted.
        fed += first->beltLineTemplate.relatedSegment->loader_tryAddItemAtEnd(&first->beltLineTemplate, item) ? 1 : 0;
        runBeltTick();
        // The items that reach the end of an output leave it.
        for (auto [output, count] : {std::pair{left, &offLeft}, std::pair{right, &offRight}}) {
            // The output conveyor is the front piece of its segment, so the belt's first item is
            // the one at the conveyor's far end. A front gap of 0 means it has stopped there.
            BeltLine& belt = output->beltLineTemplate.relatedSegment->beltLine;
            if (belt.cll_itemNodes.nodeCount > 0 && belt.emptySlotsInFront == 0) {
                belt.removeItemByIdx(0);
                ++*count;
            }
        }
    }
    // At 10 slots a tick, items spaced 45 slots apart follow each other every 4.5 ticks, so more
    // than 50 in 600 ticks is a low bar. It only makes sure that the even split below is not
    // reached by a belt that stands still.
    EXPECT_GT(fed, 50);
    EXPECT_GT(offLeft, 20);
    EXPECT_LE(std::abs(offLeft - offRight), 1);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(BalancerWorld, ChainsOfBalancersPassOnEveryItemFedAndSplitThemEvenly) {
    // Three chains of twelve balancers, each balancer's outputs into the next one's inputs,
    // a conveyor feeding each chain's first in-right and one after each last output: more
    // balancers than the tick's walk looks ahead, with items held and taken all along.
    constexpr int32_t CHAINS = 3;
    constexpr int32_t LENGTH = 12;
    std::vector<ConveyorEntity*> feeds;
    std::vector<ConveyorEntity*> ends;
    std::vector<ConveyorBalancerEntity*> balancers;
    for (int32_t chain = 0; chain < CHAINS; ++chain) {
        // Chains start at z 4, 8 and 12 and are two blocks wide, which leaves two free rows
        // between neighbours, so they do not feed each other.
        const int32_t z = 4 + 4 * chain;
        feeds.push_back(placeConveyor({2, 20, z}, 0));
        for (int32_t i = 0; i < LENGTH; ++i) {
            // Each balancer begins where the one before ends: x 3, 5 and so on up to 25. The end
            // conveyors therefore stand at x 27.
            balancers.push_back(placeBalancer({3 + 2 * i, 20, z}));
        }
        // The conveyor after out-right is added before the one after out-left, so each chain owns
        // two neighbouring entries. The comparison at the end relies on that when it walks the
        // list in steps of two.
        ends.push_back(placeConveyor({3 + 2 * LENGTH, 20, z}, 0));
        ends.push_back(placeConveyor({3 + 2 * LENGTH, 20, z + 1}, 0));
    }
    mergeAll();
    int32_t fed = 0;
    std::vector<int32_t> off(ends.size(), 0);
    for (int32_t tick = 0; tick < 900; ++tick) {
        for (ConveyorEntity* feed : feeds) {
            fed += segmentOf(feed)->loader_tryAddItemAtEnd(&feed->beltLineTemplate, item) ? 1 : 0;
        }
        runBeltTick();
        for (size_t end = 0; end < ends.size(); ++end) {
            BeltLine& belt = segmentOf(ends[end])->beltLine;
            if (belt.cll_itemNodes.nodeCount > 0 && belt.emptySlotsInFront == 0) {
                belt.removeItemByIdx(0);
                ++off[end];
            }
        }
    }
    // Every item fed is still on a belt or held, or has left at an end.
    int32_t inside = 0;
    for (ConveyorBalancerEntity* balancer : balancers) {
        inside += (balancer->itemBuffer_left != nullptr ? 1 : 0) + (balancer->itemBuffer_right != nullptr ? 1 : 0);
        // Only input sides are counted. After merging, each output side shares its segment with
        // the next balancer's input or with an end conveyor, so counting outputs too would count
        // the same items twice. The feeding conveyors are covered by the first in-right belts they
        // merged with.
        for (const BeltLineTemplate* side : {&balancer->beltLineTemplate_inLeft, &balancer->beltLineTemplate_inRight}) {
            inside += beltOf(*side).cll_itemNodes.nodeCount;
        }
    }
    for (ConveyorEntity* conveyorOnEnd : ends) {
        inside += segmentOf(conveyorOnEnd)->beltLine.cll_itemNodes.nodeCount;
    }
    int32_t left = 0;
    for (size_t end = 0; end < ends.size(); end += 2) {
        EXPECT_GT(off[end], 20);
        // Each balancer alternates between its outputs, so the evenness must survive the whole
        // chain, including the last balancer, whose two inputs are both supplied.
        EXPECT_LE(std::abs(off[end] - off[end + 1]), 1);
        left += off[end] + off[end + 1];
    }
    // Nothing may be lost or doubled on the way: accepted items equal those removed at the ends
    // plus those still on belts or in buffers.
    EXPECT_EQ(fed, left + inside);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// The steps run on a single balancer and build on each other, so their order in the table is part
// of the test. A new balancer starts with both priorities at 2.
TEST_F(BalancerWorld, ClicksAndTheExportSetThePrioritiesEachChangeShownOnce) {
    ConveyorBalancerEntity* entity = placeBalancer({4, 20, 4});
    takeEvents();
    const uint64_t id = entity->id;
    struct Step {
        const char* name;
        std::function<void()> act;
        uint8_t inputPriority;
        uint8_t outputPriority;
        std::vector<BalancerEvent> events;
    };
    // Object 0 is the input button and object 1 the output button. Clicks go back and forth
    // between alternating and a fixed side, and the fixed side changes each time: the input goes
    // 2, 0, 2, 1.
    const auto click = [&](uint32_t object) {
        return [=] { entity->interactableObjectCallback(object, nullptr, BALANCER_PLAYER); };
    };
    const auto configure = [&](uint8_t a, uint8_t b) {
        // Copies its arguments, since the returned function runs only when the step loop reaches
        // it, after a and b have ceased to exist.
        return [=] { conveyorBalancerEntity_processSetConfigEvent(BALANCER_PLAYER, id, a, b); };
    };
    const Step steps[] = {
        {"input click 1", click(0), 0, 2, {{id, 0, 2, 0}}},
        {"input click 2", click(0), 2, 2, {{id, 2, 2, 0}}},
        {"input click 3", click(0), 1, 2, {{id, 1, 2, 0}}},
        {"output click 1", click(1), 1, 0, {{id, 1, 0, 0}}},
        {"output click 2", click(1), 1, 2, {{id, 1, 2, 0}}},
        {"an unknown object", click(2), 1, 2, {}},
        {"the export: right first, left first", configure(1, 0), 1, 0, {{id, 1, 0, 0}}},
        {"the export: 3 is stored", configure(3, 2), 3, 2, {{id, 3, 2, 0}}},
        {"later events are ignored", configure(0, 0), 3, 2, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(entity->inputPriority, step.inputPriority);
        EXPECT_EQ(entity->outputPriority, step.outputPriority);
        // Reading the events also empties the queue, so each step is compared with its own events
        // alone, and an unexpected second event for one change would fail here.
        EXPECT_EQ(balancerEvents(), step.events);
    }
    // The export's fixed priorities choose what the next click selects.
    EXPECT_EQ(entity->interactableObject_input_nextNotBalanced, 0);
    EXPECT_EQ(entity->interactableObject_output_nextNotBalanced, 1);

    // With the stored 3 the balancer alternates.
    fillBelt(beltOf(entity->beltLineTemplate_inLeft), WAITING, item);
    fillBelt(beltOf(entity->beltLineTemplate_inRight), WAITING, copper);
    // One tick takes both waiting items, left first into the left buffer and right into the right
    // one, as with a priority of 2.
    runBeltTick();
    EXPECT_EQ(entity->itemBuffer_left, item);
    EXPECT_EQ(entity->itemBuffer_right, copper);

    // Ids of no balancer and unknown characters change nothing.
    ConveyorBalancerEntity* other = placeBalancer({10, 20, 4});
    takeEvents();
    ConveyorEntity* piece = placeConveyor({20, 20, 4}, 0);
    log.lines.clear();
    // Only the unknown character is reported, with its hash in decimal: 0x5999 is 22937. The two
    // calls after it have a valid character but an id of no balancer and are expected to do
    // nothing without a message.
    conveyorBalancerEntity_processSetConfigEvent(0x5999, other->id, 0, 0);
    conveyorBalancerEntity_processSetConfigEvent(BALANCER_PLAYER, piece->id, 0, 0);
    conveyorBalancerEntity_processSetConfigEvent(BALANCER_PLAYER, 0x0c00000000000777ULL, 0, 0);
    EXPECT_EQ(other->inputPriority, 2);
    EXPECT_TRUE(balancerEvents().empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "conveyorBalancerEntity_processSetConfigEvent: invalid characterHash: 22937"});
}

// --- linking ---

TEST_F(BalancerWorld, SidesLinkToTheBeltsAndBalancersStraightAlongThem) {
    // In-right takes the belt behind it, in-left only a belt entering along it: the conveyor
    // beside in-left delivers into its block from the side and stays unlinked.
    ConveyorEntity* behind = placeConveyor({2, 20, 4}, 0);
    ConveyorEntity* beside = placeConveyor({3, 20, 6}, 1);
    // Covers x 3 to 4 and z 4 to 5. In-right lies in its z 4 row and in-left in its z 5 row, with
    // the outputs one block further along x in the same rows.
    ConveyorBalancerEntity* first = placeBalancer({3, 20, 4});
    // A second balancer straight after the first, and a conveyor after its out-left, placed
    // after it.
    ConveyorBalancerEntity* second = placeBalancer({5, 20, 4});
    ConveyorEntity* after = placeConveyor({7, 20, 5}, 0);

    // Looks up the piece's segment at each call, so the same helper stays valid after segments
    // have been merged or cut.
    const auto output = [](const BeltLineTemplate& piece) { return piece.relatedSegment->outputConnection; };
    EXPECT_EQ(output(behind->beltLineTemplate).linkedSegment, first->beltLineTemplate_inRight.relatedSegment);
    EXPECT_EQ(output(behind->beltLineTemplate).connectionType, ConnectionType::DIRECT_CONNECTION);
    EXPECT_EQ(output(beside->beltLineTemplate).connectionType, ConnectionType::NONE);
    EXPECT_EQ(output(first->beltLineTemplate_outLeft).linkedSegment, second->beltLineTemplate_inLeft.relatedSegment);
    EXPECT_EQ(output(first->beltLineTemplate_outRight).linkedSegment, second->beltLineTemplate_inRight.relatedSegment);
    EXPECT_EQ(output(second->beltLineTemplate_outLeft).linkedSegment, after->beltLineTemplate.relatedSegment);
    EXPECT_EQ(output(second->beltLineTemplate_outLeft).connectionType, ConnectionType::DIRECT_CONNECTION);
    EXPECT_EQ(output(second->beltLineTemplate_outRight).connectionType, ConnectionType::NONE);
    for (const ConveyorBalancerEntity* entity : {first, second}) {
        // An input side ends at the balancer itself: its items go on through the buffers and not
        // over a link. That keeps the belts before and behind a balancer in separate segments
        // however far merging goes.
        EXPECT_EQ(output(entity->beltLineTemplate_inLeft).connectionType, ConnectionType::BALANCER_INPUT);
        EXPECT_EQ(output(entity->beltLineTemplate_inRight).connectionType, ConnectionType::BALANCER_INPUT);
    }
    // A conveyor fed from behind by a balancer is straight.
    EXPECT_EQ(after->conveyorType, ConveyorType::STRAIGHT);

    // Merged, every side stays at its end of its segment; placing beside them cuts them
    // back into single pieces.
    mergeAll();
    // The input side is the head of the merged segment, where the balancer takes items off the
    // front. The output side is the tail, because the balancer puts items on at the back. Any
    // other place would let items enter or leave in the middle of a belt.
    EXPECT_EQ(first->beltLineTemplate_inRight.relatedSegment, behind->beltLineTemplate.relatedSegment);
    EXPECT_EQ(first->beltLineTemplate_inRight.relatedSegment->cll_beltLineTemplates.head->beltLineTemplate,
              &first->beltLineTemplate_inRight);
    EXPECT_EQ(second->beltLineTemplate_inLeft.relatedSegment, first->beltLineTemplate_outLeft.relatedSegment);
    EXPECT_EQ(after->beltLineTemplate.relatedSegment->cll_beltLineTemplates.tail->beltLineTemplate,
              &second->beltLineTemplate_outLeft);
    placeConveyor({5, 20, 7}, 0);
    for (const ConveyorBalancerEntity* entity : {first, second}) {
        for (const BeltLineTemplate* side : {&entity->beltLineTemplate_outLeft, &entity->beltLineTemplate_outRight,
                                             &entity->beltLineTemplate_inLeft, &entity->beltLineTemplate_inRight}) {
            // After the cut each side is alone again and waits for merging, and the checks below
            // make sure that cutting kept the links between neighbouring pieces.
            EXPECT_EQ(side->relatedSegment->cll_beltLineTemplates.nodeCount, 1);
            EXPECT_TRUE(side->relatedSegment->isMarkedForMerge);
        }
    }
    EXPECT_EQ(output(first->beltLineTemplate_outLeft).linkedSegment, second->beltLineTemplate_inLeft.relatedSegment);
    EXPECT_EQ(output(behind->beltLineTemplate).linkedSegment, first->beltLineTemplate_inRight.relatedSegment);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// The answer is an index in the order out-left, out-right, in-left, in-right, or -1 for no link.
// The question is asked from the other building's view: its input looks for an output of the
// balancer, and its output for an input.
TEST_F(BalancerWorld, ABuildingsBeltConnectionLinksOnlyTheSideThatMeetsItStraight) {
    // A balancer turned a quarter (travel towards -z): its blocks from the table, turned.
    ConveyorBalancerEntity* entity = placeBalancer({10, 20, 10}, 1);
    // Lets the table use the balancer's own coordinates, where travel is along +x: outputs at x 1,
    // inputs at x 0, left at z 1 and right at z 0. The quarter turn is applied here.
    const auto at = [&](Int3 local) { return entity->transformLocalToWorldPos(local); };
    struct Row {
        const char* name;
        bool isInput;
        // In these rows this is the balancer's own block at which the connection arrives, despite
        // the name.
        Int3 conveyorPos;
        // The block on the other side of the connection, in world coordinates like the one above.
        // Only a step along the direction of travel counts as straight: from {1, 0, 1} to {2, 0,
        // 1} links, from {1, 0, 0} to {1, 0, -1} does not.
        Int3 localConnectionPos;
        int32_t side;
    };
    const Row rows[] = {
        {"an input takes from out-left", true, at({1, 0, 1}), at({2, 0, 1}), 0},
        {"an input takes from out-right", true, at({1, 0, 0}), at({2, 0, 0}), 1},
        {"an input beside an output takes nothing", true, at({1, 0, 0}), at({1, 0, -1}), -1},
        {"an input at an input side takes nothing", true, at({0, 0, 1}), at({-1, 0, 1}), -1},
        {"an output feeds in-left", false, at({0, 0, 1}), at({-1, 0, 1}), 2},
        {"an output feeds in-right", false, at({0, 0, 0}), at({-1, 0, 0}), 3},
        {"an output beside an input feeds nothing", false, at({0, 0, 0}), at({0, 0, -1}), -1},
        {"an output at an output side feeds nothing", false, at({1, 0, 1}), at({2, 0, 1}), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entity->sideForBeltConnection(row.isInput, row.conveyorPos, row.localConnectionPos), row.side);
    }
    // A side merged with a conveyor is not alone in its segment: nothing links to it.
    placeConveyor(at({2, 0, 1}), 1);
    mergeAll();
    EXPECT_EQ(entity->sideForBeltConnection(true, at({1, 0, 1}), at({2, 0, 1})), -1);
    EXPECT_EQ(entity->sideForBeltConnection(true, at({1, 0, 0}), at({2, 0, 0})), 1);
}

// --- demolition and upgrade ---

TEST_F(BalancerWorld, DemolitionRefundsTheHeldItemsAndTheBeltsAndRefreshesTheConveyorItFed) {
    ConveyorBalancerEntity* entity = placeBalancer({4, 20, 4});
    // In front of out-left, a conveyor that a second one feeds from its +z side: straight
    // while the balancer feeds it from behind.
    ConveyorEntity* fed = placeConveyor({6, 20, 5}, 0);
    ConveyorEntity* sideFeeder = placeConveyor({6, 20, 6}, 1);
    ConveyorEntity* behind = placeConveyor({3, 20, 5}, 0);
    mergeAll();
    ASSERT_EQ(fed->conveyorType, ConveyorType::STRAIGHT);

    entity->itemBuffer_left = item;
    entity->itemBuffer_right = copper;
    ConveyorSegment& outLeft = *entity->beltLineTemplate_outLeft.relatedSegment;
    // Out-left and the conveyor in front of it form one segment, so the item loaded next lies on a
    // shared belt and only its position over the balancer's piece makes it part of the refund.
    ASSERT_EQ(outLeft.cll_beltLineTemplates.nodeCount, 2);
    EXPECT_TRUE(outLeft.loader_tryAddItem(&entity->beltLineTemplate_outLeft, item));
    // In-left heads the segment of the conveyor behind it; in-right is alone.
    EXPECT_TRUE(entity->beltLineTemplate_inLeft.relatedSegment->loader_tryAddItem(&entity->beltLineTemplate_inLeft,
                                                                                 item));
    EXPECT_TRUE(entity->getLI_B(3)->tryAddItemAtEnd(copper));
    // Two items without any gap fill the belt, 0 + 45 + 45 = 90, so both must be found and
    // refunded.
    fillBelt(beltOf(entity->beltLineTemplate_outRight), {0, {0, 0}}, copper);
    // An item on the conveyor merged into in-left is that conveyor's.
    EXPECT_TRUE(behind->beltLineTemplate.relatedSegment->loader_tryAddItem(&behind->beltLineTemplate, item));

    // Neither entity nor outLeft is used after this call, because the balancer and the segments of
    // its sides no longer exist then.
    ASSERT_TRUE(buildingManager->demolishBuildable(entity, characterManager->findCharacter(BALANCER_PLAYER), nullptr, false));
    const QuorInventory& inventory = inventoryOf(BALANCER_PLAYER);
    EXPECT_EQ(inventory.countItemsOfTemplate(kit), 1u);
    // Three from the left buffer, out-left and in-left. The item on the conveyor behind is not
    // counted, which the check of its belt below confirms.
    EXPECT_EQ(inventory.countItemsOfTemplate(item), 3u);
    // Four in all: one from the right buffer, one from in-right and two from out-right.
    EXPECT_EQ(inventory.countItemsOfTemplate(copper), 4u);
    // The conveyor the balancer fed is a curve now, fed from its +z side, and linked so.
    EXPECT_EQ(fed->conveyorType, ConveyorType::CURVE_FROM_POSITIVE_Z);
    EXPECT_EQ(sideFeeder->beltLineTemplate.relatedSegment->outputConnection.linkedSegment,
              fed->beltLineTemplate.relatedSegment);
    EXPECT_EQ(sideFeeder->beltLineTemplate.relatedSegment->outputConnection.connectionType,
              ConnectionType::DIRECT_CONNECTION);
    EXPECT_EQ(behind->beltLineTemplate.relatedSegment->outputConnection.connectionType, ConnectionType::NONE);
    EXPECT_EQ(behind->beltLineTemplate.relatedSegment->beltLine.cll_itemNodes.nodeCount, 1);
    // Its four sides' segments are gone; the three conveyors keep one each.
    EXPECT_EQ(conveyorSegmentGraph->map_conveyorSegments.size(), 3u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// Calls demolish() directly to see the record it fills, which the building manager would otherwise
// act on itself.
TEST_F(BalancerWorld, TheDemolitionRecordNamesTheConveyorsItsOutputsFed) {
    ConveyorBalancerEntity* entity = placeBalancer({4, 20, 4});
    ConveyorEntity* fedRight = placeConveyor({6, 20, 4}, 0);
    // A slope's type never changes: out-left's slope is not named.
    BuildableObjectTemplate& slope = conveyorTemplate(8002, "bot_slope", 10, true);
    construct<ConveyorEntity>(slope, {6, 20, 5}, 0);
    // Makes sure the slope really is linked, so that the 0 expected for out-left comes from its
    // being a slope and not from a missing connection.
    ASSERT_NE(entity->beltLineTemplate_outLeft.relatedSegment->outputConnection.linkedSegment, nullptr);
    DemolitionFollowUp followUp;
    entity->demolish(nullptr, nullptr, followUp);
    // demolish() leaves the object itself in place. As the manager is not involved here, the test
    // has to delete it.
    delete entity;
    EXPECT_EQ(followUp.kind, 3);
    // The first value belongs to out-left and the second to out-right; 0 means that no conveyor
    // needs a refresh on that side.
    EXPECT_EQ(followUp.values[0], 0u);
    EXPECT_EQ(followUp.values[1], fedRight->id);
}

// What a balancer holds and the layout of what lies on its sides, without the ids a new
// building draws.
std::vector<int64_t> contentsOf(ConveyorBalancerEntity& balancer) {
    std::vector<int64_t> contents = {balancer.inputPriority,
                                     balancer.outputPriority,
                                     balancer.balancedInputPriority_nextSide,
                                     balancer.balancedOutputPriority_nextSide,
                                     balancer.interactableObject_input_nextNotBalanced,
                                     balancer.interactableObject_output_nextNotBalanced,
                                     balancer.itemBuffer_left != nullptr ? int64_t(balancer.itemBuffer_left->id) : 0,
                                     balancer.itemBuffer_right != nullptr ? int64_t(balancer.itemBuffer_right->id) : 0};
    // Reads the belt of each side's whole segment, so two balancers compare equal only while
    // neither side is merged with a conveyor that carries other items.
    for (BeltLineTemplate* side : balancer.sides()) {
        const BeltLine& belt = side->relatedSegment->beltLine;
        contents.push_back(belt.emptySlotsInFront);
        for (const ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            contents.push_back(node->emptySlotsAfterItem);
            contents.push_back(int64_t(node->itemTemplate->id));
        }
        // Marks the end of a side. Without it the same numbers spread differently over the four
        // belts could give equal lists; no gap in these layouts comes near -1000.
        contents.push_back(-1000);
    }
    return contents;
}

// The upgraded balancer and a twin in the same state go on alike, tick for tick.
TEST_F(BalancerWorld, UpgradeDataCarriesTheBytesTheHeldItemsAndTheBelts) {
    // Both balancers stand alone and ten blocks apart, so nothing feeds or drains them and their
    // states can only differ through the upgrade.
    ConveyorBalancerEntity* old = placeBalancer({4, 20, 4});
    ConveyorBalancerEntity* twin = placeBalancer({14, 20, 4});
    // One layout for each side in the order of sides(): a lone item half-way on out-left, two
    // overlapping ones on out-right, one waiting on in-left and a full in-right. Each adds up to
    // 90 slots.
    const BeltLayout layouts[] = {{45, {0}}, {0, {-22, 22}}, WAITING, {0, {0, 0}}};
    for (ConveyorBalancerEntity* entity : {old, twin}) {
        entity->inputPriority = 1;
        entity->outputPriority = 3;
        entity->balancedInputPriority_nextSide = 1;
        entity->balancedOutputPriority_nextSide = 1;
        entity->interactableObject_input_nextNotBalanced = 1;
        entity->itemBuffer_left = copper;
        entity->itemBuffer_right = item;
        const std::array<BeltLineTemplate*, 4> sides = entity->sides();
        for (size_t i = 0; i < 4; ++i) {
            fillBelt(beltOf(*sides[i]), layouts[i], i % 2 == 0 ? item : copper);
        }
    }
    std::vector<uint64_t> ids;
    for (BeltLineTemplate* side : old->sides()) {
        for (const ConveyorItemNode* node = beltOf(*side).cll_itemNodes.head; node != nullptr;
             node = node->links.next) {
            ids.push_back(node->id);
        }
    }
    // Cutting first leaves each side alone in its segment, so taking a side's belt cannot carry
    // off items of a neighbouring conveyor.
    old->separateSegments();
    ConveyorBalancerUpgradeData data = old->getUpgradeData();
    for (BeltLineTemplate* side : old->sides()) {
        // The items must have moved into the data. If they were still on the old belts, the
        // demolition that follows would meet them as well and they would exist twice.
        EXPECT_EQ(beltOf(*side).cll_itemNodes.nodeCount, 0);
    }
    ASSERT_TRUE(buildingManager->demolishBuildable(old, characterManager->findCharacter(BALANCER_PLAYER), nullptr, false));
    ConveyorBalancerEntity* upgraded = placeBalancer({4, 20, 4});
    // Drops the events of the demolition and of the new building, so that the single event checked
    // below is the one applyUpgradeData() sends.
    takeEvents();
    upgraded->applyUpgradeData(data);

    EXPECT_EQ(balancerEvents(), (std::vector<BalancerEvent>{{upgraded->id, 1, 3, 0}}));
    std::vector<uint64_t> carried;
    for (BeltLineTemplate* side : upgraded->sides()) {
        const BeltLine& belt = beltOf(*side);
        EXPECT_EQ(belt.occupiedWidth(), belt.widthInSlots);
        for (const ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            carried.push_back(node->id);
        }
    }
    // Equal ids in the same order over all four sides show that the same nodes were carried over,
    // not new ones of the same templates.
    EXPECT_EQ(carried, ids);
    EXPECT_EQ(contentsOf(*upgraded), contentsOf(*twin));
    for (int32_t tick = 0; tick < 60; ++tick) {
        SCOPED_TRACE(tick);
        runBeltTick();
        // Stops at the first tick that differs, since later ones would only repeat the
        // consequence. Running on matters because state that was not carried over may show only
        // once the balancer chooses a side or drops an item.
        ASSERT_EQ(contentsOf(*upgraded), contentsOf(*twin));
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

}  // namespace
