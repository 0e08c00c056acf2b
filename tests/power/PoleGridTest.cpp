// Pole grids: the settlement, the consumers' demand, power lines with their merges and
// splits, the player's connection events, and transformer groups feeding energy systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EnergySystemExports.h"
#include "exports/LockstepExports.h"
#include "foundation/Callbacks.h"
#include "foundation/HashFold.h"
#include "foundation/LockstepHashData.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/PowerPoleEntity.h"
#include "power/TransformerEntity.h"
#include "power/TransformerGroup.h"
#include "support/LogCapture.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

// This one is made the client character in SetUp. A refused connection reports an error code for
// the client character, while the stranger's refusals stay silent.
constexpr uint64_t POLE_PLAYER = 0x7001;
constexpr uint64_t POLE_STRANGER = 0x7002;
constexpr fpm ONE_KJ = 10000;

// The error callback captures nothing, so it reaches its list through this function. The list
// outlives a single test, which is why SetUp empties it.
std::vector<int32_t>& poleMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

// --- the settlement of one grid, without members ---

struct SettlementCase {
    const char* name;
    // (producer id, group, kJ)
    std::vector<std::tuple<uint64_t, uint32_t, fpm>> offers;
    fpm batteryCapacity;
    fpm batteryCharge;
    fpm demand;
    // State 0 means that no energy was available, 1 that the demand was covered in part, and 2
    // that it was covered in full or that energy was there without demand.
    int32_t state;
    fpm satisfaction;
    fpm chargeAfter;
    // Signed from the batteries' side: a discharge is negative and a charge positive. The battery
    // alone gives -4000 with 4000 drawn.
    fpm appliedDelta;
    // Energy handed to the demand, without what went into charging. In the surplus row 1 kJ is
    // drawn while the batteries take another half kJ.
    fpm drawn;
    // (producer id, group, what is left of its offer)
    std::vector<std::tuple<uint64_t, uint32_t, fpm>> left;
};

class PoleGridSettlement : public EnergyGridWorld {};

TEST_F(PoleGridSettlement, DrawsGroupsFromEightDownAndBuffersInTheBatteries) {
    const SettlementCase cases[] = {
        {"nothing available, nothing asked", {}, 0, 0, 0, 0, 0, 0, 0, 0, {}},
        {"energy without demand", {{1, 0, ONE_KJ}}, 0, 0, 0, 2, 10000, 0, 0, 0, {{1, 0, ONE_KJ}}},
        {"half a kJ against one", {{1, 0, ONE_KJ / 2}}, 0, 0, ONE_KJ, 1, 5000, 0, 0, ONE_KJ / 2, {{1, 0, 0}}},
        {"the battery alone", {}, ONE_KJ, 4000, ONE_KJ, 1, 4000, 0, -4000, 4000, {}},
        {"a surplus charges up to the capacity",
         {{1, 0, 3 * ONE_KJ}},
         ONE_KJ,
         ONE_KJ / 2,
         ONE_KJ,
         2,
         10000,
         ONE_KJ,
         ONE_KJ / 2,
         ONE_KJ,
         {{1, 0, ONE_KJ + ONE_KJ / 2}}},
        {"group 8 first", {{1, 8, 2 * ONE_KJ}, {2, 0, ONE_KJ}}, 0, 0, ONE_KJ / 2, 2, 10000, 0, 0, ONE_KJ / 2,
         {{1, 8, 2 * ONE_KJ - ONE_KJ / 2}, {2, 0, ONE_KJ}}},
        {"a rounded share", {{1, 3, ONE_KJ}, {2, 3, ONE_KJ}}, 0, 0, 1, 2, 10000, 0, 0, 1,
         {{1, 3, ONE_KJ - 1}, {2, 3, ONE_KJ - 1}}},
    };
    for (const SettlementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid has no building behind it, so the battery figures are set directly. It must be
        // deregistered before it leaves scope, otherwise the manager would keep a grid that no
        // longer exists.
        PoleGrid grid(nullptr);
        grid.battery_capacity_kj = c.batteryCapacity;
        grid.battery_storedCharge_kj = c.batteryCharge;
        grid.beforeBuildingUpdate();
        for (const auto& [producer, group, kj] : c.offers) {
            // The argument order is producer, energy, group, unlike the tuple's producer, group,
            // energy.
            grid.addProducerEnergy(producer, kj, group);
        }
        grid.addRequest(c.demand, 4);
        grid.postPowerConsumptionUpdate();
        EXPECT_EQ(grid.gridState, c.state);
        EXPECT_EQ(grid.energySatisfactionLevel, c.satisfaction);
        EXPECT_EQ(grid.battery_storedCharge_kj, c.chargeAfter);
        EXPECT_EQ(grid.battery_appliedDelta_kj, c.appliedDelta);
        EXPECT_EQ(grid.energyDrawnPerTick, c.drawn);
        // What is left is read per producer after the settlement. With two equal offers and a
        // demand of one unit both lose a unit, because each share is rounded up to the producer's
        // cost, while the drawn figure stays at 1.
        for (const auto& [producer, group, kj] : c.left) {
            EXPECT_EQ(grid.getProducerEnergy(producer, group), kj) << producer;
        }
        grid.deRegister();
    }
}

TEST_F(PoleGridSettlement, OffersOutOfIdOrderSettleByIdAndAnswerInAnyOrder) {
    PoleGrid grid(nullptr);
    grid.beforeBuildingUpdate();
    // The ids arrive as 30, 10, 20, 40 and each offers as many kJ as its id, 100 together. A
    // demand of 50 then leaves every producer exactly half, so a mixed-up answer would show in the
    // number.
    for (const uint64_t producer : {30, 10, 20, 40}) {
        grid.addProducerEnergy(producer, static_cast<fpm>(producer) * ONE_KJ, 2);
    }
    // A second offer of one producer is refused and leaves the first.
    {
        LogCapture log;
        // A producer may offer once per tick and group. The total of 100 kJ checked below shows
        // that the refused 99 were not added either.
        grid.addProducerEnergy(20, 99 * ONE_KJ, 2);
        EXPECT_FALSE(log.lines.empty());
    }
    EXPECT_EQ(grid.energyAvailablePerTick, 100 * ONE_KJ);
    grid.addRequest(50 * ONE_KJ, 4);
    grid.postPowerConsumptionUpdate();
    std::vector<uint64_t> order;
    for (const auto& [producer, left] : grid.map_energyByProducerId[2]) {
        order.push_back(producer);
    }
    EXPECT_EQ(order, (std::vector<uint64_t>{10, 20, 30, 40}));
    // The questions come out of order and ask for 10 twice. Reading a remainder must neither
    // depend on an ascending order nor use the entry up.
    for (const uint64_t producer : {40, 10, 30, 20, 10}) {
        EXPECT_EQ(grid.getProducerEnergy(producer, 2), static_cast<fpm>(producer) * ONE_KJ / 2) << producer;
    }
    EXPECT_EQ(grid.getProducerEnergy(25, 2), 0);
    grid.deRegister();
}

TEST_F(PoleGridSettlement, PriorityIndexOutOfRangeIsRefused) {
    PoleGrid grid(nullptr);
    LogCapture log;
    // Group 8 is the highest, so 9 is refused by both the offer and the query. That accounts for
    // the two log lines, and the available energy stays at 0.
    grid.addProducerEnergy(1, ONE_KJ, 9);
    EXPECT_EQ(grid.getProducerEnergy(1, 9), 0);
    EXPECT_EQ(grid.energyAvailablePerTick, 0);
    EXPECT_EQ(log.lines.size(), 2u);
    grid.deRegister();
}

TEST_F(PoleGridSettlement, HashAndDesyncTextFollowTheState) {
    PoleGrid grid(nullptr);
    // The hash is taken before the offer so that the comparison proves the offer is part of it.
    // Two simulations whose offers differ would therefore differ in their hash.
    const uint64_t before = grid.calculateHash();
    grid.addProducerEnergy(1, ONE_KJ, 2);
    EXPECT_NE(grid.calculateHash(), before);
    std::string text;
    grid.dumpDesyncData(text);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. Group 2 must then show the 10000 units offered to it, and the text has to end with
    // its closing mark and a blank line.
    EXPECT_EQ(text.rfind(fmt::format(">>[PG:{}, state:0, satis:0, vec_gridMgrs:0, map_transf:0, connectedBuildings:\n",
                                     grid.id),
                         0),
              0u);
    EXPECT_NE(text.find("2:10000|"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "]<<\n\n");
    grid.deRegister();
}

// --- buildings on pole grids ---

class PoleGrids : public EnergyGridWorld {
protected:
    // Builds the world for the pole tests: a pole with range 10, a pole with range 20, a battery
    // of 100 kJ, and a blocker without a pole grid. Both characters start with 20 line items, so
    // the number left tells how many lines were really built.
    void SetUp() override {
        EnergyGridWorld::SetUp();
        poleMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { poleMessages().push_back(code); };
        poleItem = &addItem(9501, "it__test_pole");
        lineItem = &addItem(9502, "_base_power_line_i");
        lineItem->stackSize = 50;
        templateManager->item_powerLineI = lineItem;
        pole = &poleTemplate(7801, "bot__test_pole", 10);
        farPole = &poleTemplate(7802, "bot__test_far_pole", 20);
        battery = &poleTemplate(7803, "bot__test_battery", 10);
        battery->typeCode = BuildableTypeCode::BATTERY;
        battery->powerRole = POWER_ROLE_BATTERY;
        battery->typeSpecificData.batteryData.capacity_kj_fpm = 100 * ONE_KJ;
        blocker = &addTemplate(7804, "bot__test_blocker");
        blocker->typeCode = TypeCode::GENERIC;
        blocker->size = {1, 1, 1};
        blocker->itemTemplate = poleItem;
        Character* player = characterManager->createCharacter(POLE_PLAYER, "player");
        characterManager->setClientCharacter(POLE_PLAYER);
        player->inventory._addItemAtAnyPosition(lineItem, 20);
        characterManager->createCharacter(POLE_STRANGER, "stranger")->inventory._addItemAtAnyPosition(lineItem, 20);
        // The events raised while the world was set up are thrown away, so a test sees just its
        // own.
        takePoleEvents();
    }
    void TearDown() override {
        // The callback and the item pointer belong to this fixture and are taken back before the
        // base class clears the world they refer to.
        managedCallbacks.errorMessage = nullptr;
        templateManager->item_powerLineI = nullptr;
        EnergyGridWorld::TearDown();
    }

    BuildableObjectTemplate& poleTemplate(uint64_t id, const char* identifier, int32_t range) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = BuildableTypeCode::POWER_POLE;
        tmpl.size = {1, 1, 1};
        tmpl.itemTemplate = poleItem;
        tmpl.hasPoleGridManager = true;
        tmpl.powerLineRange = range;
        tmpl.maxPowerLineConnections = 8;
        // The grids count their buildings under this index, so the tests read enabledOfType(12)
        // for poles and batteries alike unless they change it.
        tmpl.runningIdx_all = 12;
        return tmpl;
    }

    static PoleGridManager& consumerOf(BuildableEntity* b) { return *PoleGridManager::of(b->getPGM()); }
    // The grid is looked up anew on each call because joins and splits move a building to another
    // grid. A reference kept across such a step may name a grid that is gone.
    static PoleGrid& gridOf(BuildableEntity* b) { return *consumerOf(b).poleGrid.ptr; }

    bool connect(BuildableEntity* a, BuildableEntity* b, uint64_t character = POLE_PLAYER) {
        // The answers are reset first, so a value left by an earlier refusal cannot pass for one
        // of this call.
        outKind = -1;
        outItem = 0;
        return poleConnectionEvent_processEvent(character, lineItem->id, a->id, b->id, &outKind, &outItem);
    }
    bool disconnect(BuildableEntity* a, BuildableEntity* b) {
        return poleDisconnectionEvent_processEvent(POLE_PLAYER, lineItem->id, a->id, b->id);
    }
    // Internal lines join buildings without range, slots or path.
    static PowerLine* join(BuildableEntity* a, BuildableEntity* b) { return new PowerLine(a, b, nullptr, true); }
    // The counterpart of join: the line is taken off both buildings, which may split their grid,
    // and then freed. The pointer is dead afterwards.
    static void cut(PowerLine* line) {
        line->disconnect();
        delete line;
    }
    uint64_t linesHeld() const {
        return characterManager->findCharacter(POLE_PLAYER)->inventory.countItemsOfTemplate(lineItem);
    }
    // Swapping hands over the events and leaves the shared list empty in one step, so two calls in
    // a row never return the same event.
    static std::vector<PollingEvent> takePoleEvents() {
        std::vector<PollingEvent> events;
        events.swap(*pollingEvents);
        return events;
    }

    ItemTemplate* poleItem = nullptr;
    ItemTemplate* lineItem = nullptr;
    BuildableObjectTemplate* pole = nullptr;
    BuildableObjectTemplate* farPole = nullptr;
    BuildableObjectTemplate* battery = nullptr;
    BuildableObjectTemplate* blocker = nullptr;
    int32_t outKind = -1;
    uint64_t outItem = 0;
};

// Two poles start with a grid each. Connecting them moves b into a's grid, since the first
// building named keeps its own, and b's old grid id stops being valid.
TEST_F(PoleGrids, ANewBuildingStartsAloneAndALineMergesTheGrids) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    BuildableEntity* b = place(*pole, {10, 20, 0});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint64_t gridA = energySystem_getPoleGridIdByEntityId(a->id);
    const uint64_t gridB = energySystem_getPoleGridIdByEntityId(b->id);
    EXPECT_NE(gridA, gridB);
    EXPECT_TRUE(energySystem_validatePoleGridId(gridB));
    EXPECT_EQ(gridOf(a).enabledOfType(12), 1);

    ASSERT_TRUE(connect(a, b));
    EXPECT_EQ(outKind, 0);
    // A player's line costs one item, so 20 become 19. Taking the line down gives it back.
    EXPECT_EQ(linesHeld(), 19u);
    EXPECT_EQ(energySystem_getPoleGridIdByEntityId(b->id), gridA);
    EXPECT_FALSE(energySystem_validatePoleGridId(gridB));
    EXPECT_EQ(gridOf(a).enabledOfType(12), 2);
    EXPECT_EQ(gridOf(a).map_gridMgrs.size(), 2u);
    EXPECT_EQ(energySystem_getPoleGridIdByEntityId(0), 0u);

    // The line's cells are blocks in the tree and its curve the render points.
    PowerLine* line = consumerOf(a).map_powerLines.begin()->second;
    EXPECT_EQ(line->vec_renderPoints.size(), 21u);
    EXPECT_FALSE(line->vec_powerLineBlocks.empty());
    EXPECT_EQ(buildingManager->map_powerLines.count(line->id), 1u);
    std::map<uint64_t, PowerLineBlock*> found;
    AABB middle;
    // The line hangs between its ends: at x 5, halfway between two poles at height 20, its block
    // is found one cell lower, at 19.
    middle.set(5, 19, 0, 1, 1, 1);
    EXPECT_EQ(buildingManager->quadTree_powerLineBlocks.query(middle, &found)->size(), 1u);

    // Back out: one item returned, two grids again, the blocks gone.
    ASSERT_TRUE(disconnect(a, b));
    EXPECT_EQ(linesHeld(), 20u);
    EXPECT_NE(energySystem_getPoleGridIdByEntityId(a->id), energySystem_getPoleGridIdByEntityId(b->id));
    // The query adds to the map it is given. Without clearing it, the block found earlier would
    // still be there and the emptiness check would fail.
    found.clear();
    EXPECT_TRUE(buildingManager->quadTree_powerLineBlocks.query(middle, &found)->empty());
    EXPECT_TRUE(buildingManager->map_powerLines.empty());
}

TEST_F(PoleGrids, ConnectionRulesAnswerWithTheirCodes) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    BuildableEntity* b = place(*pole, {10, 20, 0});
    // Eleven cells away, although its own range is 20. The near pole stands at exactly 10, which
    // still connects, so the limit itself is included.
    BuildableEntity* tooFar = place(*farPole, {0, 20, 11});
    BuildableEntity* near = place(*farPole, {0, 20, -10});
    ASSERT_TRUE(connect(a, b));
    // Already joined, either way round.
    EXPECT_FALSE(connect(a, b));
    EXPECT_FALSE(connect(b, a));
    // Ranges 10 and 20: the shorter holds.
    EXPECT_TRUE(connect(a, near));
    EXPECT_FALSE(connect(a, tooFar));
    // Kinds: the far pole offers kind 2, which the pole does not accept.
    farPole->poleCategory = 2;
    pole->poleAcceptedCategories = 1;
    // Both its distance and its path to the near pole would do, so the refusal comes from the
    // kinds and gives code 1104.
    BuildableEntity* other = place(*pole, {0, 20, -5});
    EXPECT_FALSE(connect(other, near));
    // With kind 0 on both sides the next attempt passes the kind check, even though the pole still
    // accepts just kind 1, and gets as far as the blocked path.
    farPole->poleCategory = 0;
    // A blocked path.
    BuildableEntity* c = place(*pole, {-10, 20, 0});
    // The blocker stands at height 19, not 20, because that is where the line passes halfway
    // between the two poles.
    ASSERT_NE(place(*blocker, {-5, 19, 0}), nullptr);
    EXPECT_FALSE(connect(a, c));
    // One code per refusal, in the order they were made: twice for an existing line, then range,
    // kind and path. Of the 20 items two were spent, on b and on the near pole.
    EXPECT_EQ(poleMessages(), (std::vector<int32_t>{1100, 1100, 1101, 1104, 1102}));
    EXPECT_EQ(linesHeld(), 18u);

    // Another character's refusals reach nobody.
    poleMessages().clear();
    EXPECT_FALSE(connect(a, b, POLE_STRANGER));
    EXPECT_TRUE(poleMessages().empty());
}

TEST_F(PoleGrids, FreeConnectionsLeaveOutReservedAndInternalLines) {
    // Four connections less one reserved leave three for the player. The internal line to the twin
    // counts towards neither, so three ends connect and the fourth is refused.
    pole->maxPowerLineConnections = 4;
    pole->reservedPowerLineConnections = 1;
    BuildableEntity* hub = place(*pole, {0, 20, 0});
    BuildableEntity* ends[4] = {place(*pole, {5, 20, 0}), place(*pole, {-5, 20, 0}), place(*pole, {0, 20, 5}),
                                place(*pole, {0, 20, -5})};
    BuildableEntity* twin = place(*pole, {0, 25, 0});
    join(hub, twin);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(connect(hub, ends[i])) << i;
    }
    EXPECT_FALSE(connect(hub, ends[3]));
    // Kind 1 says that the first building of the pair is full and kind 2 that the second is. The
    // item belongs to the full building. No error code is sent on this path, and the three built
    // lines cost three items.
    EXPECT_EQ(outKind, 1);
    EXPECT_EQ(outItem, poleItem->id);
    EXPECT_FALSE(connect(ends[3], hub));
    EXPECT_EQ(outKind, 2);
    EXPECT_TRUE(poleMessages().empty());
    EXPECT_EQ(linesHeld(), 17u);
}

TEST_F(PoleGrids, BadEventsChangeNothing) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    BuildableEntity* b = place(*pole, {10, 20, 0});
    BuildableEntity* plain = place(*blocker, {5, 25, 5});
    LogCapture log;
    int32_t kind = -1;
    uint64_t item = 0;
    // Each call has one thing wrong with it: the character, the item, the second building, a
    // building without a pole grid, or one building as both ends. The disconnections name a pair
    // without a line and an unknown line. None may cost an item or leave a line behind.
    EXPECT_FALSE(poleConnectionEvent_processEvent(0x9999, lineItem->id, a->id, b->id, &kind, &item));
    EXPECT_FALSE(poleConnectionEvent_processEvent(POLE_PLAYER, 424242, a->id, b->id, &kind, &item));
    EXPECT_FALSE(poleConnectionEvent_processEvent(POLE_PLAYER, lineItem->id, a->id, 777, &kind, &item));
    EXPECT_FALSE(poleConnectionEvent_processEvent(POLE_PLAYER, lineItem->id, a->id, plain->id, &kind, &item));
    EXPECT_FALSE(poleConnectionEvent_processEvent(POLE_PLAYER, lineItem->id, a->id, a->id, &kind, &item));
    EXPECT_FALSE(poleDisconnectionEvent_processEvent(POLE_PLAYER, lineItem->id, a->id, b->id));
    EXPECT_FALSE(poleDisconnectionEventByEntityId_processEvent(POLE_PLAYER, lineItem->id, 12345));
    EXPECT_EQ(linesHeld(), 20u);
    EXPECT_TRUE(consumerOf(a).map_powerLines.empty());
    EXPECT_TRUE(buildingManager->map_powerLines.empty());
    // Without a line item nothing is built.
    characterManager->findCharacter(POLE_PLAYER)->inventory.tryRemoveItem(lineItem, 20);
    EXPECT_FALSE(connect(a, b));
    EXPECT_TRUE(consumerOf(a).map_powerLines.empty());
}

TEST_F(PoleGrids, DisconnectingIntoAFullInventoryKeepsTheLine) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    BuildableEntity* b = place(*pole, {10, 20, 0});
    ASSERT_TRUE(connect(a, b));
    Character* player = characterManager->findCharacter(POLE_PLAYER);
    // The inventory is filled to its last free place with line items. The returned item would have
    // nowhere to go, so the disconnection is refused with code 1005 and the line stays.
    ASSERT_TRUE(player->inventory._addItemAtAnyPosition(lineItem, player->inventory.getFreeCapacityForItem(lineItem)));
    ASSERT_EQ(player->inventory.getFreeCapacityForItem(lineItem), 0u);
    EXPECT_FALSE(disconnect(a, b));
    EXPECT_EQ(poleMessages(), std::vector<int32_t>{1005});
    EXPECT_EQ(consumerOf(a).map_powerLines.size(), 1u);
    // By line id, once there is room.
    ASSERT_TRUE(player->inventory.tryRemoveItem(lineItem, 1));
    // The key of the map is the line's own id, which the second kind of disconnect event takes in
    // place of the two buildings.
    const uint64_t lineId = consumerOf(a).map_powerLines.begin()->first;
    EXPECT_TRUE(poleDisconnectionEventByEntityId_processEvent(POLE_PLAYER, lineItem->id, lineId));
    EXPECT_TRUE(consumerOf(a).map_powerLines.empty());
}

TEST_F(PoleGrids, LinesShowWhileTheFirstEndsChunkIsVisible) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    BuildableEntity* b = place(*pole, {10, 20, 0});
    // Visibility is set by hand on the chunk of the first building named, which decides whether a
    // line is reported. The event list is emptied afterwards, so placing the poles leaves no trace
    // in it.
    a->anchoredChunk->isVisible = 1;
    takePoleEvents();
    ASSERT_TRUE(connect(a, b));
    std::vector<PollingEvent> events = takePoleEvents();
    PowerLine* line = consumerOf(a).map_powerLines.begin()->second;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PollingEventKind::POWER_LINE);
    EXPECT_EQ(events[0].get<uint64_t>(8), line->id);
    // The event carries the number of render points, then the position of the first end, here x 0
    // and height 20, and a flag for a line that is there. On removal the same event comes with 0
    // points and the flag at 0.
    EXPECT_EQ(events[0].get<int32_t>(16), 21);
    EXPECT_EQ(events[0].get<int32_t>(20), 0);
    EXPECT_EQ(events[0].get<int32_t>(24), 20);
    EXPECT_EQ(events[0].get<uint8_t>(32), 1);
    ASSERT_TRUE(disconnect(a, b));
    events = takePoleEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<int32_t>(16), 0);
    EXPECT_EQ(events[0].get<uint8_t>(32), 0);
    // Internal lines send nothing.
    cut(join(a, b));
    EXPECT_TRUE(takePoleEvents().empty());
    a->anchoredChunk->isVisible = 0;
}

// A split walks the members and gives each connected part a new grid, except the last, which keeps
// the old one together with its id. Code holding a grid across a cut must therefore not assume
// that it still contains the first building.
TEST_F(PoleGrids, SplitsMoveEachPartButTheLastToANewGrid) {
    // Chain 1 - 2 - 3 losing 2 - 3: {1, 2} moves, 3 keeps the grid.
    BuildableEntity* chain[3] = {place(*pole, {0, 20, 0}), place(*pole, {2, 20, 0}), place(*pole, {4, 20, 0})};
    join(chain[0], chain[1]);
    PowerLine* last = join(chain[1], chain[2]);
    const uint64_t shared = gridOf(chain[0]).id;
    ASSERT_EQ(gridOf(chain[2]).id, shared);
    cut(last);
    EXPECT_EQ(gridOf(chain[2]).id, shared);
    EXPECT_NE(gridOf(chain[0]).id, shared);
    EXPECT_EQ(gridOf(chain[0]).id, gridOf(chain[1]).id);
    EXPECT_EQ(gridOf(chain[0]).enabledOfType(12), 2);
    EXPECT_EQ(gridOf(chain[2]).enabledOfType(12), 1);

    // A loop losing one line keeps its grid.
    BuildableEntity* loop[3] = {place(*pole, {0, 30, 0}), place(*pole, {2, 30, 0}), place(*pole, {4, 30, 0})};
    join(loop[0], loop[1]);
    join(loop[1], loop[2]);
    PowerLine* closing = join(loop[2], loop[0]);
    // The two remaining lines still connect the three poles, so the grid count and the id must
    // both stay the same. A split that made a new grid for an unbroken part would show here.
    const size_t grids = energySystemManager->map_poleGrids.size();
    const uint64_t loopGrid = gridOf(loop[0]).id;
    cut(closing);
    EXPECT_EQ(energySystemManager->map_poleGrids.size(), grids);
    EXPECT_EQ(gridOf(loop[2]).id, loopGrid);

    // Components {1, 5}, {2, 3} and {4} in one grid: {1, 5} and then {2, 3} move.
    BuildableEntity* n[5];
    for (int i = 0; i < 5; ++i) {
        n[i] = place(*pole, {-10 + 2 * i, 40, 0});
    }
    join(n[0], n[4]);
    join(n[1], n[2]);
    PoleGrid* whole = &gridOf(n[3]);
    // The manager merges the grids directly, without lines between the parts. That gives one grid
    // of five members that fall into three parts, a state the split then has to resolve.
    for (BuildableEntity* member : {n[0], n[1]}) {
        energySystemManager->mergePoleGrids(whole, &gridOf(member));
    }
    ASSERT_EQ(whole->map_gridMgrs.size(), 5u);
    const uint64_t old = whole->id;
    energySystemManager->splitPoleGrid(whole);
    EXPECT_EQ(gridOf(n[3]).id, old);
    EXPECT_EQ(gridOf(n[3]).map_gridMgrs.size(), 1u);
    EXPECT_EQ(gridOf(n[0]).id, gridOf(n[4]).id);
    EXPECT_EQ(gridOf(n[1]).id, gridOf(n[2]).id);
    // The part with the first building is moved first and so gets the lower new id. This order has
    // to be the same in every simulation, since grids are handled by id.
    EXPECT_LT(gridOf(n[0]).id, gridOf(n[1]).id);
    EXPECT_NE(gridOf(n[0]).id, old);
}

// A merge adds up charge and capacity: 40 and 60 kJ become 100 of 200. A split divides the charge
// by capacity, so with 150 kJ stored each of the two equal batteries gets 75.
TEST_F(PoleGrids, BatteriesShareTheirChargeOnSplitsAndAddItOnMerges) {
    BuildableEntity* first = place(*battery, {0, 20, 0});
    BuildableEntity* second = place(*battery, {2, 20, 0});
    gridOf(first).battery_storedCharge_kj = 40 * ONE_KJ;
    gridOf(second).battery_storedCharge_kj = 60 * ONE_KJ;
    PowerLine* line = join(first, second);
    EXPECT_EQ(gridOf(first).battery_storedCharge_kj, 100 * ONE_KJ);
    EXPECT_EQ(gridOf(first).battery_capacity_kj, 200 * ONE_KJ);
    gridOf(first).battery_storedCharge_kj = 150 * ONE_KJ;
    cut(line);
    EXPECT_EQ(gridOf(first).battery_storedCharge_kj, 75 * ONE_KJ);
    EXPECT_EQ(gridOf(second).battery_storedCharge_kj, 75 * ONE_KJ);
    EXPECT_EQ(gridOf(second).battery_capacity_kj, 100 * ONE_KJ);
}

TEST_F(PoleGrids, AThreeWaySplitSharesTheChargePartByPart) {
    // Batteries of 100 kJ, each alone, in one grid holding 300 kJ: the first part takes a
    // third (a share of 0.3333), the second half of the rest (up to its capacity), the last
    // keeps what is left.
    BuildableEntity* cells[3] = {place(*battery, {0, 50, 0}), place(*battery, {2, 50, 0}), place(*battery, {4, 50, 0})};
    PoleGrid* whole = &gridOf(cells[2]);
    for (BuildableEntity* member : {cells[0], cells[1]}) {
        energySystemManager->mergePoleGrids(whole, &gridOf(member));
    }
    whole->battery_storedCharge_kj = 300 * ONE_KJ;
    energySystemManager->splitPoleGrid(whole);
    // The whole is 3000000 units. A share of 0.3333 gives 999900 and leaves 2000100, whose half is
    // 1000050. The second battery holds 1000000 of that, its capacity, and the last keeps 2000100
    // less 1000050.
    const fpm charges[3] = {999900, 1000000, 1000050};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gridOf(cells[i]).battery_capacity_kj, 100 * ONE_KJ);
        EXPECT_EQ(gridOf(cells[i]).battery_storedCharge_kj, charges[i]) << i;
        EXPECT_EQ(gridOf(cells[i]).map_gridMgrs.size(), 1u);
    }
    EXPECT_EQ(&gridOf(cells[2]), whole);
}

TEST_F(PoleGrids, PermanentDemandFollowsTheEnabledState) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    PoleGridManager& consumer = consumerOf(a);
    consumer.setPermanentPowerDemand(5 * ONE_KJ);
    EXPECT_EQ(gridOf(a).permanentDemandOfType(12), 5 * ONE_KJ);
    // Disabling takes the demand out of the grid and moves the building from the enabled to the
    // disabled count, so a disabled building does not go on asking for energy.
    a->setEnabled(false);
    EXPECT_EQ(gridOf(a).permanentDemandOfType(12), 0);
    EXPECT_EQ(consumer.poleGrid_permanentDemand_kjPerTick_fpm, 0);
    EXPECT_EQ(gridOf(a).disabledOfType(12), 1);
    {
        LogCapture log;
        // Setting a demand while disabled is logged and leaves the grid at 0, but the value is
        // remembered. Enabling the building then books 7 kJ, not the earlier 5.
        consumer.setPermanentPowerDemand(7 * ONE_KJ);
        EXPECT_EQ(log.messages(), std::vector<std::string>{
                                      "pgm.setPermanentPowerDemand called with 70000, but parentEntity is disabled. "
                                      "(level 1)"});
    }
    EXPECT_EQ(gridOf(a).permanentDemandOfType(12), 0);
    a->setEnabled(true);
    EXPECT_EQ(gridOf(a).permanentDemandOfType(12), 7 * ONE_KJ);
    EXPECT_EQ(gridOf(a).enabledOfType(12), 1);

    // Draws reach the tick's requests; the state comes from the settlement.
    uint64_t hash = 0;
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
    // This draw of 1 kJ comes on top of the permanent 7, so 8 are requested. The producer offers
    // 4, the satisfaction is 5000, and the consumer counts as powered but not fully.
    consumer.consumeEnergy(ONE_KJ);
    gridOf(a).addProducerEnergy(99, 4 * ONE_KJ, 0);
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    EXPECT_EQ(gridOf(a).energyRequestedPerTick, 8 * ONE_KJ);
    EXPECT_EQ(consumer.getPowerSatisfactionFPM(), 5000);
    bool notFull = false;
    EXPECT_TRUE(consumer.isPowered(&notFull));
    EXPECT_TRUE(notFull);

    // The generic role may not draw through this call, which logs the attempt. The role is read
    // from the template at that moment and is set back before the teardown.
    pole->powerRole = POWER_ROLE_GENERIC;
    LogCapture log;
    consumer.consumeEnergy(1);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"invalid use of generic power sub type! (level 1)"});
    pole->powerRole = 0;
}

// A grid keeps figures only for the types it has: its hash and desync text fold them as the
// full table of 256 types would, and the requests of a type read as the settlement left them
// until the next tick, also when the booked demand changes between ticks.
TEST_F(PoleGrids, FiguresByTypeFoldAsTheFullTableThroughJoinsMergesSplitsAndTicks) {
    // The indices differ so that the grid holds three separate types, and 255 is the last entry of
    // the table, where a walk ending too early would miss it. They are set before the buildings
    // are placed and counted.
    battery->runningIdx_all = 40;
    farPole->runningIdx_all = 255;
    // The reference value: it walks the whole table of the savegame record and folds enabled,
    // disabled and demand for each type in turn. The grid must reach the same number although it
    // stores only the types it has.
    const auto tableFold = [](const PoleGridData& record) {
        uint64_t hash = 0;
        for (size_t type = 0; type < BUILDING_TYPE_ARRAY_SIZE; ++type) {
            hash = hashFold(hash, signExtended(record.enabledBuildingsArray[type]));
            hash = hashFold(hash, signExtended(record.disabledBuildingsArray[type]));
            hash = hashFold(hash, signExtended(record.permanentEnergyDemand[type]));
        }
        return hash;
    };
    const auto textFold = [](const PoleGrid& grid) {
        std::string text;
        grid.dumpDesyncData(text);
        const size_t line = text.find('\n') + 1;
        // The second line of the text lists the members, and the fold stands behind the last
        // closing bracket. Without a bracket the number starts the line. The conversion stops at
        // the first character that is not a digit.
        std::string members = text.substr(line, text.find('\n', line) - line);
        return std::stoull(members.substr(members.rfind(']') == std::string::npos ? 0 : members.rfind(']') + 1));
    };
    const auto expectTableFolds = [&](BuildableEntity* member, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(textFold(gridOf(member)), tableFold(gridOf(member).toSavegame()));
    };
    BuildableEntity* a = place(*pole, {0, 20, 0});
    BuildableEntity* b = place(*battery, {2, 20, 0});
    BuildableEntity* c = place(*farPole, {4, 20, 0});
    consumerOf(a).setPermanentPowerDemand(5 * ONE_KJ);
    consumerOf(c).setPermanentPowerDemand(3 * ONE_KJ);
    expectTableFolds(a, "alone");
    PowerLine* ab = join(a, b);
    PowerLine* bc = join(b, c);
    expectTableFolds(a, "merged");
    EXPECT_EQ(gridOf(a).enabledOfType(40), 1);
    EXPECT_EQ(gridOf(a).permanentDemandOfType(255), 3 * ONE_KJ);
    b->setEnabled(false);
    expectTableFolds(a, "one disabled");

    uint64_t hash = 0;
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
    // Type 12 has a permanent 5 kJ and draws 1 more, which makes 6. Type 255 has just its
    // permanent 3.
    consumerOf(a).consumeEnergy(ONE_KJ);
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    EXPECT_EQ(gridOf(a).requestedOfType(12), 6 * ONE_KJ);
    EXPECT_EQ(gridOf(a).requestedOfType(255), 3 * ONE_KJ);
    // The booked demand changes to 7 kJ between ticks, but the figures of the settled tick must
    // keep showing 3 until the next one begins.
    consumerOf(c).setPermanentPowerDemand(7 * ONE_KJ);
    EXPECT_EQ(gridOf(a).requestedOfType(255), 3 * ONE_KJ);
    EXPECT_EQ(gridOf(a).requestedOfType(12), 6 * ONE_KJ);
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
    // The new tick starts the requests from 0. The permanent demand joins them at the settlement,
    // so 7 and 5 kJ appear only after that, 12 together.
    EXPECT_EQ(gridOf(a).requestedOfType(255), 0);
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    EXPECT_EQ(gridOf(a).requestedOfType(255), 7 * ONE_KJ);
    EXPECT_EQ(gridOf(a).requestedOfType(12), 5 * ONE_KJ);
    EXPECT_EQ(gridOf(a).energyRequestedPerTick, 12 * ONE_KJ);

    // Cutting the line moves the figures along with their buildings: the 7 kJ go with c and none
    // stay behind under type 255. The disabled battery keeps its place in the disabled count
    // through both splits.
    cut(bc);
    expectTableFolds(a, "split, first part");
    expectTableFolds(c, "split, second part");
    EXPECT_EQ(gridOf(c).permanentDemandOfType(255), 7 * ONE_KJ);
    EXPECT_EQ(gridOf(a).permanentDemandOfType(255), 0);
    cut(ab);
    expectTableFolds(b, "split again");
    EXPECT_EQ(gridOf(b).disabledOfType(40), 1);
}

// The ticks walk the grids from a list kept beside the map: a grid made since the last tick
// settles on the next, and one merged away is not walked again.
TEST_F(PoleGrids, TheTickSettlesTheGridsMadeOrMergedSinceTheLastTick) {
    uint64_t hash = 0;
    // The offer has to fall between the two phases, because the first clears the last tick's
    // offers and the second settles the new ones. Without demand, a fed grid ends in state 2 and
    // an unfed one in state 0.
    const auto tickFeeding = [&hash](BuildableEntity* fed) {
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        gridOf(fed).addProducerEnergy(99, 4 * ONE_KJ, 0);
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    };
    BuildableEntity* a = place(*pole, {0, 20, 0});
    tickFeeding(a);
    EXPECT_EQ(gridOf(a).gridState, 2);

    BuildableEntity* b = place(*pole, {2, 20, 0});
    ASSERT_NE(gridOf(b).id, gridOf(a).id);
    // Now b is fed and a is not. State 2 for b shows that the new grid was reached, and the change
    // of a from 2 to 0 shows that the older one is still visited.
    tickFeeding(b);
    EXPECT_EQ(gridOf(b).gridState, 2);
    EXPECT_EQ(gridOf(a).gridState, 0);

    const size_t grids = energySystemManager->map_poleGrids.size();
    join(a, b);
    ASSERT_EQ(energySystemManager->map_poleGrids.size(), grids - 1);
    tickFeeding(a);
    // Both poles share one grid after the join, so this reads the grid that was fed through a.
    EXPECT_EQ(gridOf(b).gridState, 2);
    EXPECT_EQ(gridOf(a).energyAvailablePerTick, 4 * ONE_KJ);
}

TEST_F(PoleGrids, ALoadedLineWithAMissingEndIsDroppedWithItsBlocks) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    PowerLineData record;
    record.id = makeEntityId(EntityIdTag::POWER_LINE);
    record.entity1Id = a->id;
    // No building has this id, so the line cannot find its second end once loading is finished.
    record.entity2Id = 0x1c00000000000999ULL;
    PowerLineBlockData block;
    // Position, size and the far corner, which is their sum: {3, 20, 0} plus {1, 1, 1} is {4, 21,
    // 1}.
    block.aabb = {3, 20, 0, 1, 1, 1, 4, 21, 1};
    block.id = makeEntityId(EntityIdTag::POWER_LINE_BLOCK);
    block.parentPowerLineId = record.id;
    record.vec_powerLineBlocks.push_back(block);
    // Building the line from its record puts its blocks into the tree at once, before the ends are
    // looked up. Dropping the line must take them out again, otherwise they would go on occupying
    // cells.
    auto* line = new PowerLine(record);
    buildingManager->registerPowerlineEntity(line->id, line);
    AABB cell;
    cell.set(3, 20, 0, 1, 1, 1);
    std::map<uint64_t, PowerLineBlock*> found;
    ASSERT_EQ(buildingManager->quadTree_powerLineBlocks.query(cell, &found)->size(), 1u);
    LogCapture log;
    // The ends are resolved here, after everything has been loaded. A line lacking one is logged
    // once and leaves the registry, the manager's map and the tree, and the end that does exist
    // never gets to hold it.
    energySystemManager->finalizePowerLinesLoad();
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(powerLineRegistry.count(record.id), 0u);
    EXPECT_TRUE(buildingManager->map_powerLines.empty());
    found.clear();
    EXPECT_TRUE(buildingManager->quadTree_powerLineBlocks.query(cell, &found)->empty());
    EXPECT_TRUE(consumerOf(a).map_powerLines.empty());
}

TEST_F(PoleGrids, AConsumerWhoseSavedGridIsMissingStartsAGridOfItsOwn) {
    BuildableEntity* a = place(*pole, {0, 20, 0});
    PoleGridManager restored;
    PoleGridManagerData record;
    record.poleGridId = 0x1d00000000000777ULL;
    LogCapture log;
    // This pole is created directly and not placed in the world, so the manager under test is the
    // only one that loads the missing grid id. It must live until the demolish callback has run.
    auto ownerless = std::make_unique<PowerPoleEntity>(makeEntityId(EntityIdTag::POWER_POLE), Int3{5, 20, 5}, 0,
                                                       Quaternion{}, Int3{1, 1, 1}, pole, 0, 0);
    restored.initFromSavegame(ownerless.get(), &record);
    EXPECT_EQ(log.lines.size(), 1u);
    ASSERT_NE(restored.poleGrid.ptr, nullptr);
    EXPECT_NE(restored.poleGrid.id, gridOf(a).id);
    EXPECT_EQ(restored.poleGrid->map_gridMgrs.size(), 1u);
    // Takes the manager out of the grid it started. Both objects are local, so the grid would
    // otherwise keep a member that has ended.
    restored.buildableEntityDemolishCallback();
}

// --- transformers between pole grids and energy systems ---

class Transformers : public PoleGrids {
protected:
    // Adds a transformer to the pole fixture: it stands on a building part, which joins it to an
    // energy system, and it has a pole grid as well. Its 600 kJ a second are 10 kJ a tick.
    void SetUp() override {
        PoleGrids::SetUp();
        transformer = &poleTemplate(7810, "bot__test_transformer", 10);
        transformer->typeCode = BuildableTypeCode::TRANSFORMER;
        transformer->powerRole = POWER_ROLE_TRANSFORMER;
        transformer->hasEnergyGridManager = true;
        transformer->energyGridConnectorSide = 3;
        transformer->typeSpecificData.transformerData.transmissionPerSecond_kj_fpm = 60 * 10 * ONE_KJ;
    }
    // The parts go before the buildings: nothing may stay attached to them.
    void TearDown() override {
        for (TransformerEntity* te : placed) {
            te->energyGridManager.deRegisterFromNativeEnergySystem();
        }
        PoleGrids::TearDown();
    }

    TransformerEntity* placeTransformer(const Int3& p) {
        // The part below is made only if the cell has none, so a transformer can also be put on a
        // part that a test has already placed.
        if (parts.count({p.x, p.y - 1, p.z}) == 0) {
            placePart({p.x, p.y - 1, p.z});
        }
        TransformerEntity* te = TransformerEntity::of(place(*transformer, p));
        if (te != nullptr) {
            placed.push_back(te);
        }
        return te;
    }
    // Groups are kept per pole grid under the id of the energy system they feed. Null means that
    // the grid has no group for the transformer's system, for instance after it left that system.
    static TransformerGroup* groupOf(TransformerEntity* te) {
        const auto& groups = te->poleGrid()->map_transformerGroupsByLvgId;
        const auto found = groups.find(te->currentLvgId());
        return found != groups.end() ? found->second : nullptr;
    }
    // One tick: the system asks, each grid's producer offers.
    void tick(EnergySystem* system, fpm asked, const std::vector<std::pair<PoleGrid*, fpm>>& offers) {
        uint64_t hash = 0;
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        system->addRequest(asked, 3);
        for (const auto& [grid, kj] : offers) {
            grid->addProducerEnergy(grid->id, kj, 0);
        }
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    }

    BuildableObjectTemplate* transformer = nullptr;
    std::vector<TransformerEntity*> placed;
};

TEST_F(Transformers, CapacityIsTheEnabledTransformersPerTickShares) {
    // A thousand units a second are 16 a tick with the remainder dropped. The rounding is done per
    // transformer, so two give 32 and not the 33 that 2000 over 60 would.
    transformer->typeSpecificData.transformerData.transmissionPerSecond_kj_fpm = 1000;
    TransformerEntity* first = placeTransformer({0, 21, 0});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isRegisteredAtTransformerGroup);
    EXPECT_EQ(groupOf(first)->transmissionCapacity, 16);
    TransformerEntity* second = placeTransformer({1, 21, 0});
    join(first, second);
    TransformerGroup* group = groupOf(first);
    ASSERT_EQ(group, groupOf(second));
    EXPECT_EQ(group->transmissionCapacity, 32);
    EXPECT_EQ(group->enabledTransformerArray[0], 2);
    second->setEnabled(false);
    EXPECT_EQ(group->transmissionCapacity, 16);
    EXPECT_EQ(group->enabledTransformerArray[0], 1);
    EXPECT_EQ(group->disabledTransformerArray[0], 1);
    // A transformer leaving its system also leaves its group, and the group goes with the last
    // one, whether that was enabled or disabled.
    second->energyGridManager.deRegisterFromNativeEnergySystem();
    first->energyGridManager.deRegisterFromNativeEnergySystem();
    EXPECT_TRUE(first->poleGrid()->map_transformerGroupsByLvgId.empty());
}

TEST_F(Transformers, AGroupFeedsItsSystemUpToItsCapacity) {
    TransformerEntity* first = placeTransformer({0, 21, 0});
    TransformerEntity* second = placeTransformer({1, 21, 0});
    join(first, second);
    EnergySystem* system = systemOf(part({0, 20, 0}));
    TransformerGroup* group = groupOf(first);
    ASSERT_EQ(group->transmissionCapacity, 20 * ONE_KJ);
    // The system asks for 30 kJ, but two transformers pass on 20. The group keeps both figures,
    // the pole grid is asked for the 20 only, and the system ends at 20 of 30, which is cut to
    // 6666.
    tick(system, 30 * ONE_KJ, {{first->poleGrid(), 100 * ONE_KJ}});
    EXPECT_EQ(group->grantedEnergyPerTick, 20 * ONE_KJ);
    EXPECT_EQ(group->lvgDemandPerTick, 30 * ONE_KJ);
    EXPECT_EQ(system->suppliedByPoleGridId, first->poleGrid()->id);
    EXPECT_EQ(first->poleGrid()->energyRequestedPerTick, 20 * ONE_KJ);
    EXPECT_EQ(system->energySatisfactionLevel, 6666);
    EXPECT_EQ(system->gridState, 1);

    // Without energy the grid still books the grant but marks no system.
    tick(system, 30 * ONE_KJ, {});
    EXPECT_EQ(first->poleGrid()->energyRequestedPerTick, 20 * ONE_KJ);
    EXPECT_EQ(first->poleGrid()->gridState, 0);
    EXPECT_EQ(system->suppliedByPoleGridId, 0u);
    EXPECT_EQ(system->energySatisfactionLevel, 0);
}

TEST_F(Transformers, TwoGridsFeedingOneSystemShortCircuit) {
    TransformerEntity* low = placeTransformer({0, 21, 0});
    TransformerEntity* high = placeTransformer({1, 21, 0});
    // The grids are settled by ascending id, and the results below depend on that. The lower one
    // supplies the system first, and the higher one then finds it already supplied.
    ASSERT_LT(low->poleGrid()->id, high->poleGrid()->id);
    EnergySystem* system = systemOf(part({0, 20, 0}));
    tick(system, ONE_KJ, {{low->poleGrid(), 5 * ONE_KJ}, {high->poleGrid(), 5 * ONE_KJ}});
    EXPECT_EQ(system->suppliedByPoleGridId, low->poleGrid()->id);
    for (TransformerEntity* te : {low, high}) {
        EXPECT_EQ(te->isEnabled, 0);
        EXPECT_TRUE(te->lastDisableWasShortCircuit);
        EXPECT_TRUE(te->showShortCircuitMessage);
    }
    // The second grid must not ask for energy it could not deliver. The first keeps its supply for
    // this tick, and the loss shows only in the next one, when both transformers are off.
    EXPECT_EQ(high->poleGrid()->energyRequestedPerTick, 0);
    tick(system, ONE_KJ, {{low->poleGrid(), 5 * ONE_KJ}, {high->poleGrid(), 5 * ONE_KJ}});
    EXPECT_EQ(system->suppliedByPoleGridId, 0u);
    EXPECT_EQ(system->energySatisfactionLevel, 0);

    // Dismissing hides the notice alone: the transformer stays disabled and keeps the reason for
    // it. The restart event clears both, and calling it for one transformer brings back the others
    // in the same short circuit too.
    transformerEntity_processDismissShortCircuitEvent(low->id);
    EXPECT_FALSE(low->showShortCircuitMessage);
    EXPECT_TRUE(low->lastDisableWasShortCircuit);
    energySystem_processRestartShortCircuitedTransformersEvent(low->id);
    for (TransformerEntity* te : {low, high}) {
        EXPECT_EQ(te->isEnabled, 1);
        EXPECT_FALSE(te->lastDisableWasShortCircuit);
        EXPECT_FALSE(te->showShortCircuitMessage);
    }
    // When the lower grid has nothing, the other supplies without a short circuit.
    tick(system, ONE_KJ, {{high->poleGrid(), 5 * ONE_KJ}});
    EXPECT_EQ(system->suppliedByPoleGridId, high->poleGrid()->id);
    EXPECT_EQ(low->isEnabled, 1);
}

TEST_F(Transformers, PollingRecordShowsTheHeaderAndTheShortCircuitNotice) {
    TransformerEntity* low = placeTransformer({0, 21, 0});
    TransformerEntity* high = placeTransformer({1, 21, 0});
    EnergySystem* system = systemOf(part({0, 20, 0}));
    tick(system, ONE_KJ, {{low->poleGrid(), 5 * ONE_KJ}, {high->poleGrid(), 5 * ONE_KJ}});
    // The record is filled with 0xEE beforehand, so a byte the query forgets to write, or writes
    // when it should refuse, differs from the expected value.
    const auto poisoned = [] {
        TransformerPollingData r;
        std::fill(std::begin(r.header), std::end(r.header), uint8_t{0xEE});
        r.showShortCircuitMessage = 0xEE;
        return r;
    };
    TransformerPollingData record = poisoned();
    ASSERT_TRUE(transformerEntity_queryPollingData(low->id, &record));
    EXPECT_EQ(record.header[0], 0);  // disabled by the short circuit
    EXPECT_EQ(record.header[1], 0);
    EXPECT_EQ(record.header[2], 1);  // on its building part
    EXPECT_EQ(record.header[3], 0);  // no lines
    EXPECT_LE(record.header[4], 2);
    // The demand met no enabled transformer after the short circuit. The grid therefore had energy
    // and nothing asked of it, which counts as state 2.
    EXPECT_EQ(record.header[5], 2);  // its grid kept the offer whole
    EXPECT_EQ(record.showShortCircuitMessage, 1);
    transformerEntity_processDismissShortCircuitEvent(low->id);
    ASSERT_TRUE(transformerEntity_queryPollingData(low->id, &record));
    EXPECT_EQ(record.showShortCircuitMessage, 0);

    // A pole, a missing id or no record: false, nothing written.
    BuildableEntity* other = place(*pole, {5, 21, 0});
    ASSERT_NE(other, nullptr);
    for (const uint64_t id : {other->id, uint64_t{0}, low->id + 1000}) {
        // The record is filled with the marker again for each id, since a write from one refused
        // query could otherwise be blamed on the next.
        record = poisoned();
        EXPECT_FALSE(transformerEntity_queryPollingData(id, &record)) << id;
        EXPECT_EQ(record.header[0], 0xEE);
    }
    EXPECT_FALSE(transformerEntity_queryPollingData(low->id, nullptr));
}

TEST_F(Transformers, AnEnergySystemMergeMovesTheTransformerToTheNewIdsGroup) {
    TransformerEntity* te = placeTransformer({0, 21, 0});
    placePart({3, 20, 0});
    const uint64_t before = te->currentLvgId();
    ASSERT_NE(before, systemOf(part({3, 20, 0}))->id);
    // The cells 1 and 2 close the gap between the parts at 0 and 3, so the two systems become one.
    // The transformer must end up in a group under the id its system has now, with no empty group
    // left under the old one.
    placePart({1, 20, 0});
    placePart({2, 20, 0});
    const uint64_t after = te->currentLvgId();
    const auto& groups = te->poleGrid()->map_transformerGroupsByLvgId;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.begin()->first, after);
    EXPECT_EQ(te->_lvgIdTransformerGroupRegister, after);
    // And back when the system splits.
    removePart({1, 20, 0});
    EXPECT_EQ(te->poleGrid()->map_transformerGroupsByLvgId.begin()->first, te->currentLvgId());
}

TEST_F(Transformers, SplittingAPoleGridRebuildsItsGroups) {
    TransformerEntity* first = placeTransformer({0, 21, 0});
    TransformerEntity* second = placeTransformer({1, 21, 0});
    PowerLine* line = join(first, second);
    ASSERT_EQ(groupOf(first), groupOf(second));
    // The shared group had 20 kJ a tick. After the split each grid has a group and a transformer
    // list of its own, and neither may still count the transformer that went to the other side.
    cut(line);
    ASSERT_NE(first->poleGrid(), second->poleGrid());
    EXPECT_EQ(groupOf(first)->transmissionCapacity, 10 * ONE_KJ);
    EXPECT_EQ(groupOf(second)->transmissionCapacity, 10 * ONE_KJ);
    EXPECT_EQ(first->poleGrid()->map_transformers.size(), 1u);
}

TEST_F(Transformers, ASystemAPoleGridFullySuppliesIsFullWhileItsProducersKeepTheirOffers) {
    TransformerEntity* te = placeTransformer({0, 21, 0});
    EnergySystem* system = systemOf(part({0, 20, 0}));
    uint64_t hash = 0;
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
    system->addRequest(4 * ONE_KJ, 3);
    // The system's own producer offers 3 kJ against a demand of 4. The pole grid covers the full 4
    // by itself and goes first, so the whole offer is still there at the end.
    system->addProducerEnergy(4242, 3 * ONE_KJ, 5);
    te->poleGrid()->addProducerEnergy(te->poleGrid()->id, 10 * ONE_KJ, 0);
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    EXPECT_EQ(system->suppliedByPoleGridId, te->poleGrid()->id);
    EXPECT_EQ(system->gridState, 2);
    EXPECT_EQ(system->energySatisfactionLevel, 10000);
    EXPECT_EQ(system->map_energyByProducerId[5].at(4242), 3 * ONE_KJ);
}

TEST_F(Transformers, BothPhasesHashEverySelectedSystemAndGridIntoTheirSlots) {
    TransformerEntity* te = placeTransformer({0, 21, 0});
    EnergySystem* system = systemOf(part({0, 20, 0}));
    PoleGrid* grid = te->poleGrid();
    const uint64_t savedMask = tickHashMask;
    const uint64_t savedValue = tickHashValue;
    // Mask and value 0 select every system and grid, which makes the sums below complete. Both are
    // global, so they are saved first and put back before the last check.
    tickHashMask = 0;
    tickHashValue = 0;
    const auto sumOfHashes = [&] {
        uint64_t sum = 0;
        for (const auto& [id, s] : energySystemManager->map_energySystems) {
            sum += s->calculateHash();
        }
        return sum;
    };
    LockstepHashData record;
    // A start value other than 0 shows that the phases add to the hash they receive and do not
    // start it afresh.
    uint64_t hash = 7;
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, &record);
    // The first phase adds the systems and then the grids, and each slot records the running sum
    // at that point, so a difference can be traced to one group of objects.
    const uint64_t afterSystems = 7 + sumOfHashes();
    EXPECT_EQ(record[DesyncSlot::ENERGY_SYSTEMS_BEFORE_BUILDINGS], afterSystems);
    EXPECT_EQ(record[DesyncSlot::POLE_GRIDS_BEFORE_BUILDINGS], afterSystems + grid->calculateHash());
    EXPECT_EQ(hash, record[DesyncSlot::POLE_GRIDS_BEFORE_BUILDINGS]);
    system->addRequest(ONE_KJ, 3);
    grid->addProducerEnergy(grid->id, 5 * ONE_KJ, 0);
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, &record);
    // The second phase goes through demand, pole grids and settlement. The systems are added once
    // more at the end, because only then are their results final.
    EXPECT_EQ(record[DesyncSlot::POLE_GRIDS_AFTER_CONSUMPTION],
              record[DesyncSlot::ENERGY_SYSTEMS_DEMAND] + grid->calculateHash());
    EXPECT_EQ(hash, record[DesyncSlot::POLE_GRIDS_AFTER_CONSUMPTION] + sumOfHashes());
    EXPECT_EQ(hash, record[DesyncSlot::ENERGY_SYSTEMS_SETTLEMENT]);
    tickHashMask = savedMask;
    tickHashValue = savedValue;
    expectUnselectedPhasesKeepTheHash(hash);
}

TEST_F(Transformers, TheRestartEventLeavesRunningTransformersAndOtherBuildingsAlone) {
    TransformerEntity* low = placeTransformer({0, 21, 0});
    TransformerEntity* high = placeTransformer({1, 21, 0});
    EnergySystem* system = systemOf(part({0, 20, 0}));
    BuildableEntity* other = place(*pole, {5, 21, 0});
    LogCapture log;
    // Enabled, or disabled by the player: nothing happens.
    energySystem_processRestartShortCircuitedTransformersEvent(low->id);
    // Disabled by hand, so the short circuit mark is not set. The restart event must respect that
    // and leave it off, and it does so without a log line.
    high->setEnabled(false);
    energySystem_processRestartShortCircuitedTransformersEvent(high->id);
    EXPECT_EQ(high->isEnabled, 0);
    EXPECT_TRUE(log.lines.empty());
    high->setEnabled(true);
    tick(system, ONE_KJ, {{low->poleGrid(), 5 * ONE_KJ}, {high->poleGrid(), 5 * ONE_KJ}});
    ASSERT_EQ(low->isEnabled, 0);
    // A pole and an unknown id are both refused with a message, and the transformers that really
    // are short-circuited stay off. The later call with a valid id turns on both, whichever of the
    // two it names.
    for (const uint64_t id : {other->id, uint64_t{12345}}) {
        energySystem_processRestartShortCircuitedTransformersEvent(id);
        EXPECT_EQ(low->isEnabled, 0);
    }
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"RestartShortCircuitedTransformersEvent: invalid transformerEntityId: " +
                                            std::to_string(other->id) + " (level 1)",
                                        "RestartShortCircuitedTransformersEvent: invalid transformerEntityId: 12345 "
                                        "(level 1)"}));
    energySystem_processRestartShortCircuitedTransformersEvent(high->id);
    EXPECT_EQ(low->isEnabled, 1);
    EXPECT_EQ(high->isEnabled, 1);
}

TEST_F(Transformers, UIDataCopiesTheGridsAndAddsTheEnergyGridsBuildingCounts) {
    TransformerEntity* te = placeTransformer({0, 21, 0});
    EnergySystem* system = systemOf(part({0, 20, 0}));
    PoleGrid* grid = te->poleGrid();
    tick(system, 4 * ONE_KJ, {{grid, 10 * ONE_KJ}});

    std::array<uint16_t, 256> enabled{};
    std::array<uint16_t, 256> disabled{};
    std::array<int64_t, 32> producedPerType{};
    std::array<int64_t, 256> requestedPerType{};
    int64_t produced = 0;
    int64_t maxOutput = 0;
    int64_t requested = 0;
    int64_t satisfaction = 0;
    const auto energyGrid = [&](uint64_t id) {
        return energySystem_getUIDataForEnergyGrid(id, enabled.data(), disabled.data(), producedPerType.data(),
                                                   &produced, requestedPerType.data(), &maxOutput, &requested,
                                                   &satisfaction);
    };
    // The function adds to the building counts but overwrites the energy figures. The second call
    // therefore raises the count from 1 to 2, while a requested 4 kJ stays 4. A caller has to
    // clear the count arrays first.
    ASSERT_TRUE(energyGrid(system->id));
    const int32_t typeIdx = transformer->runningIdx_all;
    EXPECT_EQ(enabled[static_cast<size_t>(typeIdx)], 1);
    EXPECT_EQ(requested, 4 * ONE_KJ);
    EXPECT_EQ(satisfaction, 10000);
    ASSERT_TRUE(energyGrid(system->id));
    EXPECT_EQ(enabled[static_cast<size_t>(typeIdx)], 2);

    std::array<int32_t, 256> gridEnabled{};
    std::array<int32_t, 256> gridDisabled{};
    std::array<int64_t, 256> gridRequested{};
    std::array<int64_t, 256> gridProduced{};
    std::array<int64_t, 8> values{};
    const auto poleGrid = [&](uint64_t id) {
        return energySystem_getUIDataForPoleGrid(id, gridEnabled.data(), gridDisabled.data(), gridRequested.data(),
                                                 gridProduced.data(), &values[0], &values[1], &values[2], &values[3],
                                                 &values[4], &values[5], &values[6], &values[7]);
    };
    // For a pole grid the counts are copied, not added, so the arrays need no clearing.
    ASSERT_TRUE(poleGrid(grid->id));
    EXPECT_EQ(gridEnabled[static_cast<size_t>(typeIdx)], 1);
    EXPECT_EQ(values[0], grid->energyRequestedPerTick);
    EXPECT_EQ(values[1], grid->energyDrawnPerTick);
    EXPECT_EQ(values[3], 10000);
    EXPECT_EQ(values[6], 10 * ONE_KJ);

    std::array<uint32_t, 16> teEnabled{};
    std::array<uint32_t, 16> teDisabled{};
    uint64_t enabledCount = 0;
    uint64_t disabledCount = 0;
    int64_t delivered = 0;
    int64_t demand = 0;
    // A group is named by its grid and its system together. Its demand and its delivery are both 4
    // kJ here, because 4 are below the capacity of 10 and the grid has enough.
    ASSERT_TRUE(energySystem_getUIDataForTransformerGroup(grid->id, system->id, teEnabled.data(), teDisabled.data(),
                                                          &enabledCount, &disabledCount, &delivered, &demand));
    EXPECT_EQ(enabledCount, 1u);
    EXPECT_EQ(disabledCount, 0u);
    EXPECT_EQ(teEnabled[0], 1u);
    EXPECT_EQ(demand, 4 * ONE_KJ);
    EXPECT_EQ(delivered, 4 * ONE_KJ);

    // Unknown ids write nothing; a null output is logged and writes nothing.
    satisfaction = -1;
    // Markers that a refused query must not touch.
    values[3] = -1;
    delivered = -1;
    // The ids are swapped on purpose: a grid's id is no energy system and a system's id no pole
    // grid. Both are refused, and the count stays at 2 since nothing was added.
    EXPECT_FALSE(energyGrid(grid->id));
    EXPECT_FALSE(poleGrid(system->id));
    EXPECT_FALSE(energySystem_getUIDataForTransformerGroup(grid->id, system->id + 1, teEnabled.data(),
                                                           teDisabled.data(), &enabledCount, &disabledCount,
                                                           &delivered, &demand));
    EXPECT_EQ(enabled[static_cast<size_t>(typeIdx)], 2);
    EXPECT_EQ(satisfaction, -1);
    EXPECT_EQ(values[3], -1);
    EXPECT_EQ(delivered, -1);
    LogCapture log;
    // One missing array among many valid outputs is enough to refuse the call. It is logged once,
    // and the check comes before any writing, so the marker survives.
    EXPECT_FALSE(energySystem_getUIDataForPoleGrid(grid->id, gridEnabled.data(), nullptr, gridRequested.data(),
                                                   gridProduced.data(), &values[0], &values[1], &values[2],
                                                   &values[3], &values[4], &values[5], &values[6], &values[7]));
    EXPECT_EQ(values[3], -1);
    EXPECT_EQ(log.lines.size(), 1u);
}

// --- the host's walk over the grid network and the transformer-group view ---

std::vector<std::pair<uint64_t, uint64_t>>& walkedGroups() {
    // The callbacks capture nothing and so record into lists reached through functions. The lists
    // last beyond one test and are emptied in SetUp.
    static std::vector<std::pair<uint64_t, uint64_t>> calls;
    return calls;
}
std::vector<uint64_t>& connectedHvgs() {
    static std::vector<uint64_t> calls;
    return calls;
}

class GridNetwork : public Transformers {
protected:
    void SetUp() override {
        Transformers::SetUp();
        walkedGroups().clear();
        connectedHvgs().clear();
    }
    // The callback slots are global and are emptied here, so a later test starts without them.
    void TearDown() override {
        energySystem_pfgHelper_perIteratedTransformerGroup(nullptr);
        energySystem_pfgHelper_checkForConnectedHvgCB(nullptr);
        Transformers::TearDown();
    }
    static void registerCallbacks() {
        energySystem_pfgHelper_perIteratedTransformerGroup(
            [](uint64_t lvgId, uint64_t poleGridId) { walkedGroups().emplace_back(lvgId, poleGridId); });
        energySystem_pfgHelper_checkForConnectedHvgCB([](uint64_t poleGridId) { connectedHvgs().push_back(poleGridId); });
    }
};

TEST_F(GridNetwork, TheWalkFindsTheGridsFeedingASystemAndTheSystemsAGridFeeds) {
    // Two grids feed the system under x 0 and 1; the first also feeds the one under x 5.
    TransformerEntity* low = placeTransformer({0, 21, 0});
    TransformerEntity* high = placeTransformer({1, 21, 0});
    TransformerEntity* far = placeTransformer({5, 21, 0});
    // The line brings far into low's grid, which then has two groups, one for each system. The
    // other grid still has one.
    join(low, far);
    const uint64_t shared = systemOf(part({0, 20, 0}))->id;
    const uint64_t other = systemOf(part({5, 20, 0}))->id;
    const uint64_t lowGrid = low->poleGrid()->id;
    const uint64_t highGrid = high->poleGrid()->id;
    ASSERT_LT(lowGrid, highGrid);
    ASSERT_LT(shared, other);

    // Of several grids feeding a system the one with the lowest id is returned, and 0 if there is
    // none.
    EXPECT_EQ(_pgfHelper_getAnyPoleGridIdForLvg(shared), lowGrid);
    EXPECT_EQ(_pgfHelper_getAnyPoleGridIdForLvg(other), lowGrid);
    EXPECT_EQ(_pgfHelper_getAnyPoleGridIdForLvg(other + 100), 0u);
    EXPECT_TRUE(_pgfHelper_validateHvgToLvgConnection(shared, highGrid));
    EXPECT_FALSE(_pgfHelper_validateHvgToLvgConnection(other, highGrid));
    EXPECT_FALSE(_pgfHelper_validateHvgToLvgConnection(shared, shared));

    registerCallbacks();
    // Reports one pair per group, in ascending order of the system's id. The second walk goes the
    // other way and names each grid that feeds the given system, again by ascending id.
    _pgfHelper_buildFullGridNetwork_iteratePoleGridTransformerGroups(lowGrid);
    EXPECT_EQ(walkedGroups(), (std::vector<std::pair<uint64_t, uint64_t>>{{shared, lowGrid}, {other, lowGrid}}));
    _pgfHelper_checkForConnectedHvg(shared);
    EXPECT_EQ(connectedHvgs(), (std::vector<uint64_t>{lowGrid, highGrid}));

    // Unknown grids and systems call nothing.
    walkedGroups().clear();
    connectedHvgs().clear();
    _pgfHelper_buildFullGridNetwork_iteratePoleGridTransformerGroups(shared);
    _pgfHelper_checkForConnectedHvg(other + 100);
    EXPECT_TRUE(walkedGroups().empty());
    EXPECT_TRUE(connectedHvgs().empty());

    // Walks whose slot is empty are logged and call nothing.
    energySystem_pfgHelper_perIteratedTransformerGroup(nullptr);
    energySystem_pfgHelper_checkForConnectedHvgCB(nullptr);
    LogCapture log;
    _pgfHelper_buildFullGridNetwork_iteratePoleGridTransformerGroups(lowGrid);
    _pgfHelper_checkForConnectedHvg(shared);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(GridNetwork, EachTransformerGroupIsDrawnInTheNextOfTwelveColours) {
    // Thirteen systems, each fed by a grid of its own: thirteen groups.
    std::vector<TransformerEntity*> transformers;
    for (int32_t i = 0; i < 13; ++i) {
        // Steps of two cells leave a gap between the parts below, so they do not join into one
        // system, and each transformer has its own grid and group.
        transformers.push_back(placeTransformer({2 * i, 21, 0}));
    }
    transformers[12]->setEnabled(false);
    ManagedRenderingSystem& rendering = buildingManager->managedRenderingSystem;
    // The drawing lists are emptied and the render update sets the colour counter back to 0.
    // Without these steps, earlier drawing would shift the colours and the counts checked below.
    rendering.resetForNextFrame();
    nativeRenderUpdate();
    dbg_visualizeTransformerGroups();
    const auto drawnWith = [&](uint64_t colour) -> uint64_t {
        // The list is found by a key with the colour in its upper half. A colour that was not
        // drawn has no entry and counts as 0. Reading the first block is enough for the few
        // entries here.
        const auto found = rendering.umap_mrcIndexByMeshKey.find((colour << 32) + 5);
        return found == rendering.umap_mrcIndexByMeshKey.end()
                   ? 0
                   : rendering.mrcs[static_cast<size_t>(found->second)].list.blocks[0]->count;
    };
    // The first and the thirteenth group (disabled transformers too) share colour 2.
    EXPECT_EQ(drawnWith(2), 2u);
    for (uint64_t colour = 3; colour <= 13; ++colour) {
        EXPECT_EQ(drawnWith(colour), 1u) << colour;
    }
    // The counter wraps at twelve: thirteen groups leave it at 1, and the thirteenth was drawn at
    // counter 0, in colour 2 like the first.
    EXPECT_EQ(buildingManager->debugColourIdx, 1);
    // A new frame starts over at colour 2.
    nativeRenderUpdate();
    EXPECT_EQ(buildingManager->debugColourIdx, 0);
    rendering.resetForNextFrame();
}

}  // namespace
