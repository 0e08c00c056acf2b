// The belt connection points of buildings, placed and demolished as construction and
// demolition do it: which belt pieces they link, their output queues alone and through the
// tick, their registrations, what their demolition refunds and leaves for the belts, and
// their savegame record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "belts/BeltPools.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "buildings/RenderInstanceBlock.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "entities/records/BuildingPartRecords.h"
#include "templates/TemplateManager.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

// Id of the character that SetUp creates; demolish() looks it up again by this id, so the refunds
// end up in an inventory the tests can read.
constexpr uint64_t CONNECTION_PLAYER = 0x7201;
// OUTPUT and INPUT are positions in the connection list SetUp gives the factory template. They are
// no flags: a template with another list, such as the one-output variants below, has its own
// indices, and its first output is simply connection 0.
constexpr size_t OUTPUT = 0;
constexpr size_t INPUT = 1;

// What one CONVEYOR_CONNECTION_OUTPUT update carries, in the order linkEvents() reads it from the
// event. The defaulted comparison goes member by member, so whole vectors of events can be
// compared with EXPECT_EQ.
struct LinkEvent {
    uint64_t building;
    uint64_t connection;
    uint64_t beltTemplate;
    bool operator==(const LinkEvent&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as LinkEvent. The building id is printed in hex, and the stream is set back
// to decimal before the other two numbers.
void PrintTo(const LinkEvent& event, std::ostream* os) {
    *os << "{building " << std::hex << event.building << std::dec << ", connection " << event.connection
        << ", belt template " << event.beltTemplate << '}';
}

// The queue's front gap and every item's gap, front first.
BeltLayout layoutOf(const OutputBeltQueueData& queue) {
    // Starts from the free slots before the front item and then follows the links from head to
    // tail, so an empty queue gives a layout without gaps.
    BeltLayout layout{queue.emptySlotsInFront, {}};
    for (const ConveyorItemNode* node = queue.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        layout.gaps.push_back(node->emptySlotsAfterItem);
    }
    return layout;
}

// World shared by the tests here: a one-block factory with an output towards +x and an input from
// -x, a slope, and a player who demolishes. Belts and buildings go through the building manager,
// so linking happens as a side effect of placement, and the tests read its result from both ends
// of the link.
class ConnectionWorld : public BeltWorld {
protected:
    void SetUp() override {
        BeltWorld::SetUp();
        eastChunk->isVisible = 1;
        // The kit is the item of both the conveyor and the factories, so a demolition hands back
        // kits next to any queued items. The stack sizes leave room for those refunds in the
        // player's inventory.
        kit = &addItem(7200, "building_kit");
        kit->stackSize = 100;
        item->stackSize = 50;
        conveyor->itemTemplate = kit;
        // One block with an output towards +x and an input from -x.
        factory = &factoryTemplate(8201, "bot_factory", {{{1, 0, 0}, {0, 0, 0}, false}, {{-1, 0, 0}, {0, 0, 0}, true}},
                                   {1, 1, 1});
        slope = &conveyorTemplate(8202, "bot_slope", 10, true);
        characterManager->createCharacter(CONNECTION_PLAYER, "player");
        // Drops the events and log lines of the set-up itself, since tests compare the complete
        // list of both.
        takeEvents();
        log.lines.clear();
    }

    // Makes a component-based template with belt connections. Each connection is the block of the
    // belt, the building block it belongs to, both relative to the building, and true for an
    // input; {{1, 0, 0}, {0, 0, 0}, false} is an output to the block on the +x side.
    BuildableObjectTemplate& factoryTemplate(uint64_t id, const char* identifier,
                                             std::vector<ConveyorConnectionTemplate> connections, Int3 size) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = TypeCode::COMPONENT_BASED;
        tmpl.size = size;
        tmpl.hasConveyorConnectionManager = true;
        tmpl.vec_conveyorConnections = std::move(connections);
        tmpl.itemTemplate = kit;
        return tmpl;
    }

    // Placed as the placement export places it: belts cut, building made, linked, refreshed.
    template <typename T = BuildableEntity>
    static T* construct(BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientationY = 0, uint32_t itemMode = 0) {
        // The cast is unchecked, so T has to fit the type the template creates; belt() may ask for
        // ConveyorEntity because it is given conveyor or slope templates.
        return static_cast<T*>(
            buildingManager->constructBuildable(p, tmpl, itemMode, orientationY, Quaternion{}, 0, 0));
    }
    // Orientation 0 runs towards +x and 2 towards -x, while 1 and 3 run along z. Without a
    // template the plain conveyor is placed.
    ConveyorEntity* belt(Int3 p, uint8_t orientationY, BuildableObjectTemplate* tmpl = nullptr, uint32_t mode = 0) {
        return construct<ConveyorEntity>(tmpl != nullptr ? *tmpl : *conveyor, p, orientationY, mode);
    }
    BuildableEntity* building(Int3 p, BuildableObjectTemplate* tmpl = nullptr) {
        return construct(tmpl != nullptr ? *tmpl : *factory, p);
    }
    // Demolishes in the player's name, which is where the refund goes. The entity must not be used
    // after a successful call; tests that need its values copy them first.
    static bool demolish(BuildableEntity* entity) {
        return buildingManager->demolishBuildable(entity, characterManager->findCharacter(CONNECTION_PLAYER), nullptr, false);
    }

    // A balancer standing at p whose sides have their own segments (the balancer's own
    // placement is not what these tests look at): each side's blocks set by set.
    ConveyorBalancerEntity* balancer(Int3 p, const std::function<void(ConveyorBalancerEntity&)>& set) {
        BuildableObjectTemplate& tmpl = addTemplate(8210, "bot_balancer");
        tmpl.typeCode = BuildableTypeCode::CONVEYOR_BALANCER;
        tmpl.size = {1, 1, 1};
        // Created directly by the factory and not through constructBuildable, so the sides can be
        // arranged by hand before a building is placed next to the balancer and looks for
        // something to link.
        auto* made = static_cast<ConveyorBalancerEntity*>(
            EntityFactory::createNewEntity(p, 0, Quaternion{}, {1, 1, 1}, &tmpl, 0, 0, 0));
        // With origin and target both at (0, 0, 0) a side meets none of the test buildings, which
        // stand at y = 20. Only the sides that the set callback fills in afterwards can be linked.
        for (BeltLineTemplate* side : {&made->beltLineTemplate_outLeft, &made->beltLineTemplate_outRight,
                                       &made->beltLineTemplate_inLeft, &made->beltLineTemplate_inRight}) {
            side->connectionData_outputTargetPos = side->connectionData_outputOriginPos =
                side->connectionData_inputTargetPos = side->connectionData_inputOriginPos = Int3{0, 0, 0};
            // A side that already has a segment keeps it; initializing its line a second time
            // would put two segments on one side.
            if (side->relatedSegment == nullptr) {
                side->initialize(90, 6, 0, 0, p, made->anchoredChunk);
                new ConveyorSegment(side);
            }
        }
        set(*made);
        return made;
    }

    // The index follows the order of the template's connection list. There is no range check, so i
    // must be below the length of that list.
    static ConveyorConnectionData& connectionOf(BuildableEntity* owner, size_t i) {
        return *owner->ccm->vec_connectionData[i];
    }
    // Connection 0 is taken as the output, which holds for the templates with outputs used in this
    // file.
    static OutputBeltQueueData& queueOf(BuildableEntity* owner) {
        return connectionOf(owner, OUTPUT).outputBeltQueueData;
    }
    // Adds the front gap and, for each item, its 45 slots and the gap behind it. For a complete
    // queue this is 90, as in {67, {-22}}: 67 + 45 - 22. A negative last gap means the item still
    // sticks out at the back.
    static int32_t lengthOf(const BeltLayout& layout) {
        int32_t length = layout.front;
        for (const int32_t gap : layout.gaps) {
            length += 45 + gap;
        }
        return length;
    }
    // Moves only the output's queue, not the belt it feeds. Tests can therefore set up the belt by
    // hand and watch the queue react to it, which runBeltTick() would not allow.
    static void advance(BuildableEntity* owner, int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i) {
            connectionOf(owner, OUTPUT).advanceBeltQueue();
        }
    }

    // The link events since the last call.
    static std::vector<LinkEvent> linkEvents() {
        // Reading takes all pending events, and those of other kinds are thrown away, so a test
        // cannot look at them after this call.
        std::vector<LinkEvent> found;
        for (const PollingEvent& event : takeEvents()) {
            // The value at offset 8 tells which kind of object update it is; building id,
            // connection index and belt template id follow at 16, 24 and 32.
            if (event.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
                event.get<uint64_t>(8) == GameObjectUpdate::CONVEYOR_CONNECTION_OUTPUT) {
                found.push_back({event.get<uint64_t>(16), event.get<uint64_t>(24), event.get<uint64_t>(32)});
            }
        }
        return found;
    }

    ItemTemplate* kit = nullptr;
    BuildableObjectTemplate* factory = nullptr;
    BuildableObjectTemplate* slope = nullptr;
};

// --- linking ---

TEST_F(ConnectionWorld, EachConnectionLinksOnlyTheBeltPieceThatMeetsItTheRightWay) {
    // Each row arranges belts around a building at b (output belt block b + x, input belt
    // block b - x) and answers the piece the connection must link, or null.
    struct Row {
        // The arrange function runs before the building exists and returns the interface the link
        // must point to. The side is compared only when that pointer is not null, so rows
        // expecting no link leave it at 0.
        const char* what;
        size_t connection;
        std::function<ILoaderInterface_Belt*(const Int3& b)> arrange;
        uint32_t side;
    };
    // The lambdas capture by reference and run inside this test, while the fixture they use is
    // alive.
    const Row rows[] = {
        {"input: a conveyor delivering into the building", INPUT,
         [&](const Int3& b) { return belt({b.x - 1, b.y, b.z}, 0)->getLI_B(0); }, 0},
        {"input: a conveyor leaving the building", INPUT,
         [&](const Int3& b) {
             belt({b.x - 1, b.y, b.z}, 2);
             return nullptr;
         },
         0},
        {"output: a conveyor leading away", OUTPUT,
         [&](const Int3& b) { return belt({b.x + 1, b.y, b.z}, 0)->getLI_B(0); }, 0},
        {"output: a conveyor running into the building", OUTPUT,
         [&](const Int3& b) {
             belt({b.x + 1, b.y, b.z}, 2);
             return nullptr;
         },
         0},
        {"output: a conveyor passing by, fed from its side", OUTPUT,
         [&](const Int3& b) { return belt({b.x + 1, b.y, b.z}, 1)->getLI_B(0); }, 0},
        {"output: a slope entered from the building", OUTPUT,
         [&](const Int3& b) { return belt({b.x + 1, b.y, b.z}, 0, slope)->getLI_B(0); }, 0},
        {"output: a slope entered from beside the building", OUTPUT,
         [&](const Int3& b) {
             // The slope's input block is the very block the output meets, yet it is entered from
             // another side than the building's. Unlike the flat conveyor passing by two rows
             // earlier, a slope takes nothing from the side, so the expected link is null.
             ConveyorEntity* piece = belt({b.x + 1, b.y, b.z}, 3, slope);
             EXPECT_EQ(piece->beltLineTemplate.connectionData_inputTargetPos, (Int3{b.x + 1, b.y, b.z}));
             return nullptr;
         },
         0},
        {"input: balancer side 0 delivering into the building", INPUT,
         [&](const Int3& b) {
             return balancer({b.x - 1, b.y, b.z},
                             [&](ConveyorBalancerEntity& made) {
                                 // Both output sides deliver into the building here, so the row
                                 // also fixes the order of the search: the lower side wins.
                                 made.beltLineTemplate_outLeft.connectionData_outputOriginPos = {b.x - 1, b.y, b.z};
                                 made.beltLineTemplate_outLeft.connectionData_outputTargetPos = b;
                                 made.beltLineTemplate_outRight.connectionData_outputOriginPos = {b.x - 1, b.y, b.z};
                                 made.beltLineTemplate_outRight.connectionData_outputTargetPos = b;
                             })
                 ->getLI_B(0);
         },
         0},
        {"input: balancer side 1 when side 0 does not deliver", INPUT,
         [&](const Int3& b) {
             return balancer({b.x - 1, b.y, b.z},
                             [&](ConveyorBalancerEntity& made) {
                                 // Side 0 keeps the zero positions from balancer(), does not
                                 // target b, and the search has to go on to side 1.
                                 made.beltLineTemplate_outRight.connectionData_outputOriginPos = {b.x - 1, b.y, b.z};
                                 made.beltLineTemplate_outRight.connectionData_outputTargetPos = b;
                             })
                 ->getLI_B(1);
         },
         1},
        {"input: a balancer input side never feeds a building", INPUT,
         [&](const Int3& b) {
             balancer({b.x - 1, b.y, b.z}, [&](ConveyorBalancerEntity& made) {
                 // The positions would match an input connection, but they are set on side 2,
                 // which takes items in. It must be refused for its side number and not for its
                 // geometry.
                 made.beltLineTemplate_inLeft.connectionData_outputOriginPos = {b.x - 1, b.y, b.z};
                 made.beltLineTemplate_inLeft.connectionData_outputTargetPos = b;
             });
             return nullptr;
         },
         0},
        {"output: balancer side 2 entered from the building", OUTPUT,
         [&](const Int3& b) {
             return balancer({b.x + 1, b.y, b.z},
                             [&](ConveyorBalancerEntity& made) {
                                 // For an output the test is turned round: the side's input block
                                 // must be the belt block, and the block it is entered from must
                                 // be the building's.
                                 made.beltLineTemplate_inLeft.connectionData_inputTargetPos = {b.x + 1, b.y, b.z};
                                 made.beltLineTemplate_inLeft.connectionData_inputOriginPos = b;
                             })
                 ->getLI_B(2);
         },
         2},
        {"output: balancer side 3 when side 2 is entered elsewhere", OUTPUT,
         [&](const Int3& b) {
             return balancer({b.x + 1, b.y, b.z},
                             [&](ConveyorBalancerEntity& made) {
                                 // Side 2 still has its zero positions, so only side 3 is entered
                                 // from b.
                                 made.beltLineTemplate_inRight.connectionData_inputTargetPos = {b.x + 1, b.y, b.z};
                                 made.beltLineTemplate_inRight.connectionData_inputOriginPos = b;
                             })
                 ->getLI_B(3);
         },
         3},
        {"output: a balancer output side never takes a building's output", OUTPUT,
         [&](const Int3& b) {
             balancer({b.x + 1, b.y, b.z}, [&](ConveyorBalancerEntity& made) {
                 // Matching input positions on side 0, which is an output side; again the side
                 // number has to rule it out.
                 made.beltLineTemplate_outLeft.connectionData_inputTargetPos = {b.x + 1, b.y, b.z};
                 made.beltLineTemplate_outLeft.connectionData_inputOriginPos = b;
             });
             return nullptr;
         },
         0},
    };
    int32_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Lays the rows out on a grid with 6 blocks between buildings, four to a line: row 5
        // stands at {10, 20, 10}. Belts reach one block from b, so neighbouring rows cannot link
        // to each other.
        const Int3 b{4 + 6 * (n % 4), 20, 4 + 6 * (n / 4)};
        ++n;
        ILoaderInterface_Belt* expected = row.arrange(b);
        // Placing the belts may have sent events of its own; they are dropped so that linkEvents()
        // below sees just what the building's placement sent.
        takeEvents();
        BuildableEntity* owner = building(b);
        const ConveyorConnectionData& connection = connectionOf(owner, row.connection);
        EXPECT_EQ(connection.relatedBeltLI, expected);
        if (expected != nullptr) {
            EXPECT_EQ(connection.relatedBeltLI_idx, row.side);
            // The link is kept on both ends: the connection knows the belt piece, and the piece
            // knows the manager and the connection index. Checking one end alone would miss a
            // half-made link.
            EXPECT_EQ(expected->attachedLoaderModule, owner->ccm.get());
            EXPECT_EQ(expected->attachedLoaderModuleConnectionIdx, row.connection);
            // The queue takes over the speed of the belt it feeds, which is why an unlinked queue
            // stands still unless a test sets its speed.
            EXPECT_EQ(connection.outputBeltQueueData.slotsPerTick, expected->getConveyorSpeed());
            EXPECT_EQ(linkEvents(), (std::vector<LinkEvent>{{owner->id, row.connection,
                                                              expected->getEntity()->buildableObjectTemplate->id}}));
        } else {
            // A speed of -1 marks a queue without a belt.
            EXPECT_EQ(connection.outputBeltQueueData.slotsPerTick, -1);
            EXPECT_EQ(linkEvents(), std::vector<LinkEvent>{});
        }
        // The other connection meets nothing.
        EXPECT_EQ(connectionOf(owner, 1 - row.connection).relatedBeltLI, nullptr);
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConnectionWorld, ABeltPieceFedFromItsSideByAnOutputCurvesAndTakesTheNewSpeedOfAnUpgrade) {
    // Placed before the building: the building's placement turns it.
    ConveyorEntity* passing = belt({11, 20, 10}, 1);
    EXPECT_EQ(passing->conveyorType, ConveyorType::STRAIGHT);
    BuildableEntity* owner = building({10, 20, 10});
    // The curve is named in the conveyor's own frame. The building is on the -x side of a piece
    // with orientation 1, and that is the piece's negative z side before it is turned.
    EXPECT_EQ(passing->conveyorType, ConveyorType::CURVE_FROM_NEGATIVE_Z);
    EXPECT_EQ(connectionOf(owner, OUTPUT).outputBeltQueueData.slotsPerTick, 10);

    BuildableObjectTemplate& faster = conveyorTemplate(8203, "bot_conveyor_fast", 16, false);
    takeEvents();
    // The upgrade is told to the segment, not to the building, so the new speed and a second link
    // event must reach the connection through the attached manager.
    segmentOf(passing)->conveyorUpgradeCallback(&faster, slope, slope, 16);
    EXPECT_EQ(connectionOf(owner, OUTPUT).outputBeltQueueData.slotsPerTick, 16);
    EXPECT_EQ(linkEvents(), (std::vector<LinkEvent>{{owner->id, OUTPUT, faster.id}}));

    // Without the building it is straight again.
    EXPECT_TRUE(demolish(owner));
    EXPECT_EQ(passing->conveyorType, ConveyorType::STRAIGHT);
    EXPECT_EQ(passing->beltLoaderInterface.attachedLoaderModule, nullptr);
}

TEST_F(ConnectionWorld, APieceTakesOneConnectionAndADemolishedPieceLetsItGo) {
    // Two buildings whose outputs both enter the piece at (11, 20, 10).
    BuildableObjectTemplate& fromNorth =
        factoryTemplate(8204, "bot_factory_north", {{{0, 0, 1}, {0, 0, 0}, false}}, {1, 1, 1});
    // The piece runs towards +x. The first building feeds it from behind and the second, at z = 9,
    // from its side, so both outputs would fit and only the order of placement decides.
    ConveyorEntity* piece = belt({11, 20, 10}, 0);
    BuildableEntity* first = building({10, 20, 10});
    // This building's only connection is its output at index 0, which finds the piece already
    // taken and stays unlinked without logging anything.
    BuildableEntity* second = building({11, 20, 9}, &fromNorth);
    EXPECT_EQ(connectionOf(first, OUTPUT).relatedBeltLI, piece->getLI_B(0));
    EXPECT_EQ(connectionOf(second, 0).relatedBeltLI, nullptr);
    // The piece goes: no connection keeps it; a new piece links again.
    EXPECT_TRUE(demolish(piece));
    EXPECT_EQ(connectionOf(first, OUTPUT).relatedBeltLI, nullptr);
    piece = belt({11, 20, 10}, 0);
    EXPECT_EQ(connectionOf(first, OUTPUT).relatedBeltLI, piece->getLI_B(0));
    // Once the first building is gone, the refresh around it links the second one.
    EXPECT_TRUE(demolish(first));
    EXPECT_EQ(piece->beltLoaderInterface.attachedLoaderModule, second->ccm.get());
    EXPECT_EQ(connectionOf(second, 0).relatedBeltLI, piece->getLI_B(0));
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// --- output queues ---

TEST_F(ConnectionWorld, AQueueTakesItsNextItemOnceTheLastHasMovedHalfAnItemIn) {
    BuildableEntity* owner = building({10, 20, 10});
    OutputBeltQueueData& queue = queueOf(owner);
    // Nothing is linked, so the speed is set by hand to make the queue move.
    queue.slotsPerTick = 5;
    ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
    // A new item enters with 23 of its 45 slots inside: 67 free slots ahead and 22 sticking out
    // behind, 67 + 45 - 22 = 90. The next item needs 23 free slots behind the last one, so the
    // last gap has to grow from -22 to 23, which is 45 slots of movement.
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    EXPECT_EQ(layoutOf(queue), (BeltLayout{67, {-22}}));
    EXPECT_FALSE(output.tryAddItemAtEnd(item));
    // 8 ticks of 5 slots bring the gap from -22 to 18, still short of 23. The ninth makes it 23,
    // and the new item uses it up, leaving a gap of 0 between the two.
    advance(owner, 8);
    EXPECT_FALSE(output.tryAddItemAtEnd(item));
    advance(owner);
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    EXPECT_EQ(layoutOf(queue), (BeltLayout{22, {0, -22}}));
    // An input's queue is not for items: logged, then taken all the same.
    EXPECT_TRUE(connectionOf(owner, INPUT).tryAddItemAtEnd(item));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ModularEntityConveyorConnectionManager::ConveryorConnectionData::"
                                                       "tryAddItemAtEnd called on input"});
    // Takes the wrongly queued item out again and returns its node to the pool; removeFirst()
    // alone only unlinks it.
    ConveyorItemNode::release(connectionOf(owner, INPUT).outputBeltQueueData.cll_itemNodes.removeFirst());
}

TEST_F(ConnectionWorld, UnlinkedTheFrontItemStopsAtTheEndAndTheItemsBehindCloseUp) {
    BuildableEntity* owner = building({10, 20, 10});
    OutputBeltQueueData& queue = queueOf(owner);
    ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    // Never linked: no speed, nothing moves.
    advance(owner, 10);
    EXPECT_EQ(layoutOf(queue), (BeltLayout{67, {-22}}));

    // 50 slots of movement turn {67, {-22}} into {17, {28}}; the second item takes 23 of those 28
    // slots, which leaves the gap of 5.
    queue.slotsPerTick = 10;
    advance(owner, 5);
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    EXPECT_EQ(layoutOf(queue), (BeltLayout{17, {5, -22}}));
    advance(owner);
    EXPECT_EQ(layoutOf(queue), (BeltLayout{7, {5, -12}}));
    // The front item stops at the end; with what is left of the tick the one behind it
    // closes up, and the room it leaves opens behind it.
    advance(owner);
    EXPECT_EQ(layoutOf(queue), (BeltLayout{0, {2, -2}}));
    // The first of these ticks closes the remaining gap of 2 and the others change nothing. Two
    // items of 45 slots now fill the 90 exactly.
    advance(owner, 5);
    EXPECT_EQ(layoutOf(queue), (BeltLayout{0, {0, 0}}));
    EXPECT_EQ(lengthOf(layoutOf(queue)), 90);
}

TEST_F(ConnectionWorld, TheFrontItemOverhangsOnlyIntoTheRoomTheBeltLeavesAndIsHandedOverWithItsCentre) {
    BuildableEntity* owner = building({10, 20, 10});
    ConveyorEntity* piece = belt({11, 20, 10}, 0);
    ASSERT_EQ(connectionOf(owner, OUTPUT).relatedBeltLI, piece->getLI_B(0));
    BeltLine& line = segmentOf(piece)->beltLine;
    // The belt piece has 90 slots: 35 free in front, the item's 45 and 10 free at its back. Those
    // 10 are all the room the queue's front item may use.
    fillBelt(line, {35, {10}}, item);
    OutputBeltQueueData& queue = queueOf(owner);
    ASSERT_TRUE(connectionOf(owner, OUTPUT).tryAddItemAtEnd(item));
    // 200 slots of movement are far more than needed, so the item stops because the belt is
    // blocked: 10 slots over the end, written as a front gap of -10, with 55 behind it.
    advance(owner, 20);
    EXPECT_EQ(layoutOf(queue), (BeltLayout{-10, {55}}));
    // Room for the item's front half, but not past its centre.
    line.emptySlotsInFront = 23;
    // The back of the belt is moved to 22 free slots, keeping the sum at 23 + 45 + 22 = 90. The
    // queued item needs 23 to get its centre across, so it overhangs by 22 and still belongs to
    // the queue.
    line.cll_itemNodes.tail->emptySlotsAfterItem = 22;
    advance(owner, 3);
    EXPECT_EQ(layoutOf(queue), (BeltLayout{-22, {67}}));
    EXPECT_EQ(layoutOf(line), (BeltLayout{23, {22}}));
    line.emptySlotsInFront = 15;
    // Now 30 slots are free. The item could go from 22 to 32 slots over the end in this tick but
    // is held at 30, which is past its centre, so it changes over to the belt. There it touches
    // the item ahead, gap 0, and its last 15 slots stick out behind, gap -15.
    line.cll_itemNodes.tail->emptySlotsAfterItem = 30;
    advance(owner);
    EXPECT_EQ(queue.cll_itemNodes.nodeCount, 0);
    EXPECT_EQ(layoutOf(line), (BeltLayout{15, {0, -15}}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConnectionWorld, TheTickHandsTheQueuedItemsToTheBeltOneAfterTheOther) {
    BuildableEntity* owner = building({10, 20, 10});
    std::vector<ConveyorEntity*> line;
    for (int32_t x = 11; x < 16; ++x) {
        line.push_back(belt({x, 20, 10}, 0));
    }
    // Joins the five conveyors into one segment, so the belt line read from the first piece below
    // covers them all.
    mergeAll();
    ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
    int32_t added = 0;
    for (int32_t tick = 0; tick < 60; ++tick) {
        // Tries once per tick, before the tick moves anything. The queue itself refuses until
        // there is room, and the count tells how often it accepted.
        added += output.tryAddItemAtEnd(item) ? 1 : 0;
        runBeltTick();
    }
    // At 10 slots a tick an item leaves every 5 ticks (45 slots) and the belt ahead is free.
    const BeltLine& belt = segmentOf(line.front())->beltLine;
    // Accepted in ticks 0, 5, 10 and so on up to 55: after 4 ticks the last gap is 18, too small,
    // and after 5 it is 28. That makes 60 / 5 = 12.
    EXPECT_EQ(added, 12);
    // No item may get lost or doubled when it changes over from the queue to the belt, so both
    // counts together must give those added.
    EXPECT_EQ(belt.cll_itemNodes.nodeCount + output.outputBeltQueueData.cll_itemNodes.nodeCount, 12);
    EXPECT_GE(belt.cll_itemNodes.nodeCount, 10);
    // Free slots, items and gaps must still add up to the belt's width after the items that came
    // in from the queue.
    EXPECT_EQ(belt.occupiedWidth(), belt.widthInSlots);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConnectionWorld, QueuedItemsAreDrawnAlongTheQueueTowardsTheBelt) {
    // The output leaves the building block b in each of the four directions; an item's
    // centre lies on the line through the block's middle, share s of the block from the
    // face opposite the belt (s = 1/90 for a new item, 68/90 at the queue's end).
    struct Row {
        // The belt's block relative to the building, which gives the direction in which the queue
        // runs, and the expected centre of the item within the building's block for a share s.
        Int3 beltOffset;
        std::function<Float3(float s)> at;
    };
    const Row rows[] = {
        {{1, 0, 0}, [](float s) { return Float3{s, 0.25f, 0.5f}; }},
        {{-1, 0, 0}, [](float s) { return Float3{1.0f - s, 0.25f, 0.5f}; }},
        {{0, 0, 1}, [](float s) { return Float3{0.5f, 0.25f, s}; }},
        {{0, 0, -1}, [](float s) { return Float3{0.5f, 0.25f, 1.0f - s}; }},
    };
    // Builds the render lists for the items added by the tests. The assertion after it guards the
    // indexing by renderIdx in the loop.
    buildingManager->rebuildContentTables(*templateManager);
    std::vector<RenderInstanceBlockList>& lists = buildingManager->conveyorItemRenderLists;
    ASSERT_GT(lists.size(), item->renderIdx);
    uint64_t id = 8220;
    int32_t x = 4;
    for (const Row& row : rows) {
        BuildableObjectTemplate& tmpl =
            factoryTemplate(id++, "bot_factory_turned", {{row.beltOffset, {0, 0, 0}, false}}, {1, 1, 1});
        // The new x is assigned inside the call, and the expected positions below rely on it: the
        // first building stands at x = 8.
        BuildableEntity* owner = building({x += 4, 20, 10}, &tmpl);
        ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
        // At 90 slots a tick one tick takes the item the 67 slots to the end of the queue. No belt
        // is linked, so it stops there and its node stays valid for the reference below.
        output.outputBeltQueueData.slotsPerTick = 90;
        ASSERT_TRUE(output.tryAddItemAtEnd(item));
        // Clears what the row before has drawn, so the count checked after the loop belongs to
        // this row alone.
        lists[item->renderIdx].reset();
        const ConveyorItemNode& node = *output.outputBeltQueueData.cll_itemNodes.head;
        // The first pass sees the item as it was added, the second after one tick: 67 slots
        // further on, from 1/90 to 68/90. The advance at the end of the second pass finds the item
        // already stopped.
        for (const float s : {1.0f / 90.0f, 68.0f / 90.0f}) {
            output.updateItemRendering(lists);
            const Float3 expected = row.at(s);
            EXPECT_NEAR(node.renderPosition.x, static_cast<float>(x) + expected.x, 1e-4f);
            EXPECT_NEAR(node.renderPosition.y, 20.0f + expected.y, 1e-4f);
            EXPECT_NEAR(node.renderPosition.z, 10.0f + expected.z, 1e-4f);
            advance(owner);
        }
        // A turn about the vertical axis shows in w and y of the quaternion, so these two are
        // compared with the table entry for the output's direction.
        EXPECT_EQ(node.renderRotation.w, ROTATION_YAW_SLOPE[0][output.outputDirection].w);
        EXPECT_EQ(node.renderRotation.y, ROTATION_YAW_SLOPE[0][output.outputDirection].y);
        EXPECT_EQ(node.renderTransform.m[12], node.renderPosition.x);
        // One item was drawn in two passes, and each pass appends an instance; rendering does not
        // clear the list by itself.
        EXPECT_EQ(lists[item->renderIdx].blocks[0]->count, 2u);
    }
    // An item without a render list is not drawn.
    ItemTemplate& unlisted = addItem(7299, "unlisted");
    unlisted.stackSize = 10;
    // The first index past the lists, to reach the bounds check and not some other item's list.
    unlisted.renderIdx = static_cast<uint32_t>(lists.size());
    BuildableEntity* owner = building({4, 20, 20});
    ASSERT_TRUE(connectionOf(owner, OUTPUT).tryAddItemAtEnd(&unlisted));
    log.lines.clear();
    connectionOf(owner, OUTPUT).updateItemRendering(lists);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ccm running idx error 01"});
    EXPECT_TRUE(demolish(owner));
}

// --- registrations and demolition ---

TEST_F(ConnectionWorld, OutputsAndTheFakeObjectContainerAreRegisteredWhileTheBuildingStands) {
    BuildableEntity* owner = building({10, 20, 10});
    const ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
    // The map holds the output alone, under the connection's own id. The factory's input is not
    // registered, which is also why the chunk counts one connection below.
    EXPECT_EQ(buildingManager->map_modularConveyorBeltQueueConnections,
              (std::map<uint64_t, ModularConveyorBeltQueue*>{
                  {output.id, static_cast<ModularConveyorBeltQueue*>(&connectionOf(owner, OUTPUT))}}));
    EXPECT_EQ(modularConveyorConnectionsByChunk.countIn(*eastChunk), 1u);
    // The container is keyed by the building's id, not by a connection, as there is one for the
    // whole manager.
    EXPECT_EQ(buildingManager->map_fakeObjectRenderingContainers,
              (std::map<uint64_t, FakeObjectRenderingContainer*>{
                  {owner->id, &owner->ccm->fakeObjectRenderingContainer}}));
    EXPECT_EQ(fakeObjectRenderingContainersByChunk.countIn(*eastChunk), 1u);
    // Demolition has to undo all four registrations. The maps hold plain pointers into the
    // building, which would dangle if an entry stayed behind.
    EXPECT_TRUE(demolish(owner));
    EXPECT_TRUE(buildingManager->map_modularConveyorBeltQueueConnections.empty());
    EXPECT_TRUE(buildingManager->map_fakeObjectRenderingContainers.empty());
    EXPECT_EQ(modularConveyorConnectionsByChunk.countIn(*eastChunk), 0u);
    EXPECT_EQ(fakeObjectRenderingContainersByChunk.countIn(*eastChunk), 0u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});

    // The building manager's registries log what they were not given.
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Registered by address under id 5; the third case removes it again before the variable goes
    // out of scope.
    FakeObjectRenderingContainer container;
    // The cases build on each other and must run in this order: register, register again, remove,
    // remove again. The last uses an id that was not registered. A null message means the call
    // must stay silent.
    const Case cases[] = {
        {[&] { buildingManager->registerFakeObjectRenderingContainer(5, &container); }, nullptr},
        {[&] { buildingManager->registerFakeObjectRenderingContainer(5, &container); },
         "BuildingManager::registerFakeObjectRenderingContainer: already in map"},
        {[&] { buildingManager->deRegisterFakeObjectRenderingContainer(5); }, nullptr},
        {[&] { buildingManager->deRegisterFakeObjectRenderingContainer(5); },
         "BuildingManager::deRegisterFakeObjectRenderingContainer: missing object"},
        {[&] { buildingManager->deRegisterModularConveyorBeltQueueConnection(6); },
         "BuildingManager::deRegisterModularConveyorBeltQueueConnection: missing object"},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        c.call();
        EXPECT_EQ(log.messages(),
                  c.message == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST_F(ConnectionWorld, ADemolishedBuildingRefundsItsQueuedItems) {
    BuildableEntity* owner = building({10, 20, 10});
    ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
    // One tick at this speed moves the first item by 45 slots, from 67 to 22 in front, which is
    // just enough room for the second.
    output.outputBeltQueueData.slotsPerTick = 45;
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    advance(owner);
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    // Counted while both items are still in the queue, so the two nodes that demolition gives back
    // show up as an increase of 2.
    const uint32_t freeNodes = beltPools->conveyorItemNodes.freeCount();
    Character* player = characterManager->findCharacter(CONNECTION_PLAYER);
    ASSERT_TRUE(demolish(owner));
    EXPECT_EQ(player->inventory.countItemsOfTemplate(item), 2u);
    // The building itself comes back as one kit, apart from the two queued items.
    EXPECT_EQ(player->inventory.countItemsOfTemplate(kit), 1u);
    EXPECT_EQ(beltPools->conveyorItemNodes.freeCount(), freeNodes + 2);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConnectionWorld, ABuildingWithSeventeenLinkedBeltsLetsEveryOneOfThemTurnBackWhenItGoes) {
    // A row of 33 blocks with an output every other block, each into a conveyor beside it
    // that the output feeds from its side.
    std::vector<ConveyorConnectionTemplate> connections;
    // Output k leaves building block 2k towards -z. Using every other block keeps the conveyors
    // apart, so none of them feeds its neighbour and each one's shape depends on its output alone.
    for (int32_t k = 0; k < 17; ++k) {
        connections.push_back({{2 * k, 0, -1}, {2 * k, 0, 0}, false});
    }
    BuildableObjectTemplate& row = factoryTemplate(8205, "bot_factory_row", connections, {33, 1, 1});
    std::vector<ConveyorEntity*> belts;
    for (int32_t k = 0; k < 17; ++k) {
        // Runs from x = -16 to x = 16 at z = 9, just in front of the building that will occupy z =
        // 10. The belts come first, so the building's placement has to turn them all.
        belts.push_back(belt({-16 + 2 * k, 20, 9}, 0));
    }
    BuildableEntity* owner = building({-16, 20, 10}, &row);
    for (size_t k = 0; k < belts.size(); ++k) {
        SCOPED_TRACE(k);
        // These conveyors have orientation 0, so here the name of the curve agrees with the world:
        // the building is on their +z side.
        EXPECT_EQ(belts[k]->conveyorType, ConveyorType::CURVE_FROM_POSITIVE_Z);
        EXPECT_EQ(connectionOf(owner, k).relatedBeltLI, belts[k]->getLI_B(0));
    }
    ASSERT_TRUE(demolish(owner));
    for (size_t k = 0; k < belts.size(); ++k) {
        SCOPED_TRACE(k);
        // Each piece must be both released and refreshed: one that is let go but not refreshed
        // would keep its curve, and one refreshed before being let go would still see its feeder.
        EXPECT_EQ(belts[k]->conveyorType, ConveyorType::STRAIGHT);
        EXPECT_EQ(belts[k]->beltLoaderInterface.attachedLoaderModule, nullptr);
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// --- savegame ---

class ConnectionSavegame : public ConnectionWorld {
protected:
    // The building's record, its "vec_ccm" packed and read back as the savegame does.
    static BuildableEntityData save(BuildableEntity* owner) {
        // Takes the building's record and sends the connection part through bytes and back. A
        // field that the savegame does not pack is thus lost here as well, and the restore tests
        // would notice it.
        BuildableEntityData record;
        owner->populateBuildableEntityData(record);
        EXPECT_EQ(record.vec_ccm.size(), 1u);
        const std::vector<uint8_t> bytes = packSavegameRecord(record.vec_ccm.front());
        ConveyorConnectionManagerData read;
        std::string error;
        EXPECT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
        record.vec_ccm = {read};
        return record;
    }
    // Restored as the load does: made, then finalized.
    static BuildableEntity* restore(const BuildableEntityData& record) {
        // Two steps: creation brings back the building and its queue, finalizing then ties the
        // connections to the belts by their ids. The belts must therefore stand already when this
        // is called. A null result is passed on for the caller to check.
        BuildableEntity* restored = EntityFactory::createEntityFromSavegame(record, TypeCode::COMPONENT_BASED);
        if (restored != nullptr) {
            restored->ccm->finalizeSavegameLoad(record);
        }
        return restored;
    }
    // The manager's savegame record as bytes, so that one comparison covers all the packed fields
    // at once.
    static std::vector<uint8_t> bytesOf(BuildableEntity* owner) {
        return packSavegameRecord(owner->ccm->toSavegame());
    }
};

TEST_F(ConnectionSavegame, ARestoredBuildingHasItsLinksQueueAndHash) {
    BuildableEntity* owner = building({10, 20, 10});
    // Here the building is first and the belts follow, so the links saved below were made by the
    // placement of the belts.
    ConveyorEntity* out = belt({11, 20, 10}, 0);
    ConveyorEntity* in = belt({9, 20, 10}, 0);
    ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    advance(owner, 5);
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    // Everything compared later is copied now, as the demolition below destroys the owner. It also
    // frees the place and the belts for the restored building, which comes back with the same ids.
    const BuildableEntityData record = save(owner);
    const std::vector<uint8_t> bytes = bytesOf(owner);
    const uint64_t hash = owner->ccm->calculateHash();
    const BeltLayout queue = layoutOf(queueOf(owner));
    ASSERT_TRUE(demolish(owner));
    EXPECT_EQ(out->beltLoaderInterface.attachedLoaderModule, nullptr);

    BuildableEntity* restored = restore(record);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(bytesOf(restored), bytes);
    EXPECT_EQ(restored->ccm->calculateHash(), hash);
    // Without this, a hash that was zero both times would pass the comparison above.
    EXPECT_NE(hash, 0u);
    EXPECT_EQ(layoutOf(queueOf(restored)), queue);
    EXPECT_EQ(connectionOf(restored, OUTPUT).relatedBeltLI, out->getLI_B(0));
    EXPECT_EQ(connectionOf(restored, INPUT).relatedBeltLI, in->getLI_B(0));
    EXPECT_EQ(in->beltLoaderInterface.attachedLoaderModuleConnectionIdx, INPUT);
    // Direction 2 is towards -x: the belt at x = 11 sees the building at x = 10 behind it.
    EXPECT_EQ(connectionOf(restored, OUTPUT).directionToBuilding, 2);
    EXPECT_EQ(buildingManager->map_modularConveyorBeltQueueConnections.count(connectionOf(restored, OUTPUT).id), 1u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    EXPECT_TRUE(demolish(restored));
}

TEST_F(ConnectionSavegame, LinksTheRecordGotWrongAreMendedOrRefusedWithTheirErrors) {
    // The two belts stay for all cases, while the building is placed, saved, demolished and
    // restored anew in each of them.
    ConveyorEntity* out = belt({11, 20, 10}, 0);
    ConveyorEntity* in = belt({9, 20, 10}, 0);
    BuildableEntity* other = building({20, 20, 20});
    // None of its sides is set up to meet anything; the case below needs only its id and the fact
    // that it has four sides.
    ConveyorBalancerEntity* sides = balancer({24, 20, 24}, [](ConveyorBalancerEntity&) {});
    const std::string missing = "ModularEntityConveyorConnectionManager::finalizeAfterSavegameLoad: missing belt entity.";
    struct Case {
        // The mutate function changes the saved output and input before the restore. The flag
        // tells whether the output must still be linked to its belt afterwards, and the messages
        // are the complete log in order.
        const char* what;
        std::function<void(ConveyorConnectionSaveData& output, ConveyorConnectionSaveData& input)> mutate;
        bool outputLinked;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"the belt side kept another index", [](auto& o, auto&) { o.relatedBeltInterfaceConnectionIdx = 5; }, true,
         {"ModularEntityConveyorConnectionManager::finalizeSavegameLoad: detected savegame error, trying auto-fix."}},
        {"no building has the id", [&](auto& o, auto&) { o.relatedBeltInterfaceId = out->id + 1000; }, false,
         {missing}},
        {"the id names a building without a belt", [&](auto& o, auto&) { o.relatedBeltInterfaceId = other->id; },
         false, {missing}},
        {"the id names a balancer side past its four", [&](auto& o, auto&) {
             o.relatedBeltInterfaceId = sides->id;
             o.relatedBeltLI_idx = 5;
         },
         false, {"ModularEntityConveyorConnectionManager::finalizeSavegameLoad: balancer " + std::to_string(sides->id) +
                 " has no side 5"}},
        {"both connections name one piece", [&](auto&, auto& i) {
             i.relatedBeltInterfaceId = out->id;
             i.relatedBeltInterfaceConnectionIdx = 0;
         },
         true,
         {"ModularEntityConveyorConnectionManager::finalizeSavegameLoad: detected savegame error, trying auto-fix.",
          "ModularEntityConveyorConnectionManager::finalizeSavegameLoad: the belt of connection 1 is linked to "
          "another connection"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildableEntity* owner = building({10, 20, 10});
        // Makes sure that the record to be changed starts from a proper link; otherwise the cases
        // with a refused link would pass for nothing.
        ASSERT_EQ(connectionOf(owner, OUTPUT).relatedBeltLI, out->getLI_B(0));
        BuildableEntityData record = save(owner);
        ASSERT_TRUE(demolish(owner));
        std::vector<ConveyorConnectionSaveData>& saved = record.vec_ccm.front().vec_connectionData;
        c.mutate(saved[OUTPUT], saved[INPUT]);
        // Placement and demolition of the original are done; from here on the log holds only what
        // the restore says.
        log.lines.clear();
        BuildableEntity* restored = restore(record);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(connectionOf(restored, OUTPUT).relatedBeltLI, c.outputLinked ? out->getLI_B(0) : nullptr);
        if (c.outputLinked) {
            // The wrong index in the record must not survive on the belt: the first case saved 5,
            // and the piece has to end up with 0.
            EXPECT_EQ(out->beltLoaderInterface.attachedLoaderModuleConnectionIdx, OUTPUT);
        }
        // When both connections name the same piece, the output is restored first and keeps it, so
        // the input has to go without.
        EXPECT_NE(connectionOf(restored, INPUT).relatedBeltLI, out->getLI_B(0));
        EXPECT_EQ(log.messages(), c.messages);
        ASSERT_TRUE(demolish(restored));
        // Both belts must be free again after each case, whatever was mended or refused, or the
        // next building could not link to them.
        EXPECT_EQ(out->beltLoaderInterface.attachedLoaderModule, nullptr);
        EXPECT_EQ(in->beltLoaderInterface.attachedLoaderModule, nullptr);
    }
}

TEST_F(ConnectionSavegame, QueuedItemsThatDoNotFitTheQueueAreRefused) {
    BuildableEntity* owner = building({10, 20, 10});
    ConveyorConnectionData& output = connectionOf(owner, OUTPUT);
    // One tick at this speed makes room for the second item, so the saved layout is {22, {0,
    // -22}}, the starting point for both cases.
    output.outputBeltQueueData.slotsPerTick = 45;
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    advance(owner);
    ASSERT_TRUE(output.tryAddItemAtEnd(item));
    BuildableEntityData record = save(owner);
    ASSERT_TRUE(demolish(owner));
    struct Case {
        const char* what;
        std::function<void(BeltQueueSaveData&)> mutate;
        BeltLayout restored;
        std::string message;
    };
    // Without the first item its room goes to the front gap: 22 + 45 + 0 = 67. In the second case
    // the changed gap gives 22 + 45 + 0 + 45 + 0 = 112 slots, more than the 90 of the queue; no
    // item is kept, and the front gap stays at 22.
    const Case cases[] = {
        {"an unknown item: its room joins the gap ahead", [](BeltQueueSaveData& q) { q.vec_itemNodes[0].itemTemplateId = 1; },
         {67, {-22}},
         "ModularEntityConveyorConnectionManager::initFromSavegame: unknown item template 1 of queued item"},
        {"items longer than the queue", [](BeltQueueSaveData& q) { q.vec_itemNodes[1].emptySlotsAfterItem = 0; },
         {22, {}}, "ModularEntityConveyorConnectionManager::initFromSavegame: items of connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy, as the record is used again for the next one.
        BuildableEntityData changed = record;
        c.mutate(changed.vec_ccm.front().vec_connectionData[OUTPUT].outputBeltQueueData);
        log.lines.clear();
        BuildableEntity* restored = restore(changed);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(layoutOf(queueOf(restored)), c.restored);
        // Stops the test if there is not exactly one line, because the check after it reads the
        // first.
        ASSERT_EQ(log.lines.size(), 1u);
        // Searched as a part of the line, since the message goes on after the text given in the
        // case.
        EXPECT_NE(log.lines[0].message.find(c.message), std::string::npos) << log.lines[0].message;
        ASSERT_TRUE(demolish(restored));
    }
}

}  // namespace
