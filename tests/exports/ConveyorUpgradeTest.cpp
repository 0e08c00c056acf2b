// Upgrading belts in place through the exports: a single piece cut out of its merged
// segment, a run of belt selected around the clicked piece by the held items, and the
// preview the host asks for first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "belts/ConveyorUpgrade.h"
#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "simulation/LockstepTick.h"
#include "support/LogCapture.h"
#include "templates/ItemTemplate.h"
#include "world/Chunk.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

constexpr uint64_t BELT_UPGRADE_PLAYER = 0x6101;
const float BELT_UPGRADE_NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Every test gets two belt tiers that differ in speed, a local player to pay with, and a recorder
// for the error codes sent to the host. Each step goes through the exports where one exists, and
// the tests then read the entities and segments directly.
class ConveyorUpgradeExports : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        // Ids follow from the base: slow gets templates 8101 and 8102 with items 9101 and 9102,
        // fast gets 8201 and 8202 with 9201 and 9202. Further ids in the tests have to stay clear
        // of these.
        tier(slow, 8101, 10, "tier1");
        tier(fast, 8201, 16, "tier2");
        characterManager->createCharacter(BELT_UPGRADE_PLAYER, "player");
        characterManager->setClientCharacter(BELT_UPGRADE_PLAYER);
        eastChunk->isVisible = 1;
        // The list is static and outlives a test, so codes from an earlier one must go before the
        // callback is installed.
        messages.clear();
        // The lambda captures nothing, so of the fixture it can reach only static members; that is
        // why messages is static.
        managedCallbacks.errorMessage = [](int32_t code) { messages.push_back(code); };
    }
    void TearDown() override {
        // Cleared ahead of the base teardown, so that nothing raised while the world is taken down
        // is recorded.
        managedCallbacks.errorMessage = nullptr;
        eastChunk->isVisible = 0;
        EntityWorld::TearDown();
    }

public:
    struct Tier {
        BuildableObjectTemplate* straight = nullptr;
        BuildableObjectTemplate* slope = nullptr;
        ItemTemplate* straightItem = nullptr;
        ItemTemplate* slopeItem = nullptr;
    };

    // A straight template and its slope twin of the speed, each placed by its item; the
    // slope item builds the rising and the falling slope.
    static void tier(Tier& made, uint64_t id, uint32_t speed, const std::string& name) {
        // The address of the returned template is kept while more are added, so this relies on the
        // references staying valid.
        made.straight = &addTemplate(id, ("bot_" + name).c_str());
        made.slope = &addTemplate(id + 1, ("bot_" + name + "_slope").c_str());
        made.straightItem = &addItem(id + 1000, ("item_" + name).c_str());
        made.slopeItem = &addItem(id + 1001, ("item_" + name + "_slope").c_str());
        // Runs only after both templates exist, because each one names the other as its twin.
        for (BuildableObjectTemplate* tmpl : {made.straight, made.slope}) {
            const bool isSlope = tmpl == made.slope;
            tmpl->typeCode = 4;
            // A slope spans two blocks along x and two in height. Placed at x 20 and y 20 it fills
            // x 20 to 21, and the upper belt goes on at x 22, y 21.
            tmpl->size = isSlope ? Int3{2, 2, 1} : Int3{1, 1, 1};
            tmpl->typeSpecificData.conveyorData = {isSlope, 0, isSlope ? made.straight : made.slope, speed};
            tmpl->itemTemplate = isSlope ? made.slopeItem : made.straightItem;
        }
        for (ItemTemplate* item : {made.straightItem, made.slopeItem}) {
            item->stackSize = 50;
        }
        made.straightItem->relatedBuildings[0] = made.straight;
        made.straightItem->relatedBuildingCount = 1;
        made.slopeItem->relatedBuildings[0] = made.slope;
        made.slopeItem->relatedBuildings[1] = made.slope;
        made.slopeItem->relatedBuildingCount = 2;
        made.slopeItem->relatedBuildingSelection = 1;
    }

    // Returns the entity behind the id the export gives back. The cast is unchecked, so the
    // template has to be a conveyor.
    static ConveyorEntity* place(const BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientation = 0,
                                 uint32_t itemMode = 0) {
        const int32_t position[3] = {p.x, p.y, p.z};
        const uint64_t id = buildingManager_constructBuildableWrapper(position, tmpl.id, itemMode, orientation,
                                                                      BELT_UPGRADE_NO_ROTATION, 0, 0, 0, 0, 0);
        return static_cast<ConveyorEntity*>(buildingManager->getEntityById(id));
    }
    // A straight belt towards +x from x0, n pieces long.
    std::vector<ConveyorEntity*> belt(int32_t x0, int32_t n, int32_t z, const BuildableObjectTemplate* tmpl = nullptr) {
        std::vector<ConveyorEntity*> pieces;
        for (int32_t x = x0; x < x0 + n; ++x) {
            // Index i holds the piece at x0 + i, so with x0 = 0 the index and the x coordinate are
            // the same number.
            pieces.push_back(place(tmpl != nullptr ? *tmpl : *slow.straight, {x, 20, z}));
        }
        return pieces;
    }
    static void mergeAll() {
        // Static, so that tick numbers keep rising over all calls and tests in the process; the
        // first one used is 1001.
        static uint64_t tick = 1000;
        // Runs ticks until no segment waits for a merge. The cap of 1000 keeps an endless
        // re-marking from hanging the test; the later node counts show whether the merge came
        // about.
        for (int32_t i = 0; i < 1000 && !conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty(); ++i) {
            lockstepTickUpdate(++tick);
        }
    }
    static Character& player() { return *characterManager->findCharacter(BELT_UPGRADE_PLAYER); }
    static void give(ItemTemplate* item, uint32_t count) {
        player().inventory._addItemAtAnyPosition(item, count);
        player().inventory.markModified();
    }
    // Ask again after each upgrade or merge: both can put a piece into another segment, so a
    // pointer taken earlier may no longer be the right one.
    static ConveyorSegment* segmentOf(const ConveyorEntity* entity) { return entity->beltLineTemplate.relatedSegment; }
    static uint64_t held(const ItemTemplate* item) { return player().inventory.countItemsOfTemplate(item); }
    static uint64_t previewInstances() {
        uint64_t count = 0;
        for (const ManagedRenderingContainer& container : buildingManager->managedRenderingSystem.mrcs) {
            // currentBlock is an index and is itself in use, hence the inclusive bound; blocks
            // after it are not counted.
            for (int32_t b = 0; b <= container.list.currentBlock; ++b) {
                count += container.list.blocks[static_cast<size_t>(b)]->count;
            }
        }
        return count;
    }

    // What the handler wrote; -7 (or 7) where it wrote nothing.
    struct Answer {
        uint8_t hasItems = 7;
        int32_t nonFixedTotal = -7;
        int32_t fixedTotal = -7;
        int32_t nonFixedMissing = -7;
        int32_t fixedMissing = -7;
        uint8_t enough = 7;
        // Filled by ask, not by the handler. It starts at 0, so equality with a fresh Answer also
        // means that nothing was drawn.
        uint64_t drawn = 0;
        bool operator==(const Answer&) const = default;
    };
    static Answer ask(const ConveyorEntity* clicked, int32_t mode, const BuildableObjectTemplate& to) {
        // Drops the instances of the previous preview; without it, drawn would add up over several
        // calls.
        buildingManager->managedRenderingSystem.resetForNextFrame();
        Answer answer;
        buildingManager_conveyorSystemUpgradeHandler(clicked->id, mode, to.id, &answer.hasItems, &answer.nonFixedTotal,
                                                     &answer.fixedTotal, &answer.nonFixedMissing, &answer.fixedMissing,
                                                     &answer.enough);
        answer.drawn = previewInstances();
        return answer;
    }
    // Calls the run collector directly, with the item budgets as arguments, to show the order of
    // selection, which the export does not reveal. The clicked piece comes first, then the pieces
    // downstream, then those upstream.
    static std::vector<int32_t> selectedX(ConveyorEntity* start, const Tier& to, int32_t nonFixed, int32_t fixed) {
        ConveyorTierPair pair;
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(ConveyorTierPair::of(*to.straight, "test", pair));
        ConveyorUpgradeRun run;
        collectConveyorUpgradeRun(*start, pair, nonFixed, fixed, run);
        std::vector<int32_t> xs;
        for (const ConveyorEntity* conveyor : run.upgradeList) {
            xs.push_back(conveyor->aabb.x);
        }
        return xs;
    }

    Tier slow;
    Tier fast;
    static inline std::vector<int32_t> messages;
};

TEST_F(ConveyorUpgradeExports, RunSelectionAndPreview) {
    struct Case {
        const char* what;
        std::function<ConveyorEntity*(ConveyorUpgradeExports&)> build;
        uint32_t nonFixedItems;
        int32_t mode;
        Answer expected;
        // Empty means that the order is not compared, not that nothing is selected: the loop case
        // draws four pieces and leaves this empty.
        std::vector<int32_t> selected;
    };
    // Expected answers follow the field order of Answer. In the first case ten pieces are counted
    // and four items held, so 10 - 4 = 6 are missing and enough is 0. The budget covers 7, 8 and 9
    // up to the output end, and the last item goes to 6 upstream.
    const std::vector<Case> cases = {
        {"ten pieces, four items, third from the output end",
         [](ConveyorUpgradeExports& t) { return t.belt(0, 10, 4)[7]; }, 4, 0, {1, 10, 0, 6, 0, 0, 4}, {7, 8, 9, 6}},
        {"a faster belt downstream stops the walk",
         [](ConveyorUpgradeExports& t) {
             // The fast pieces at x 5 and 6 continue the slow ones at 0 to 4. The walk from 2
             // takes 3 and 4, stops there and turns back to 1 and 0, so five pieces are counted
             // and not seven.
             t.belt(5, 2, 4, t.fast.straight);
             return t.belt(0, 5, 4)[2];
         },
         10, 0, {1, 5, 0, 0, 0, 1, 5}, {2, 3, 4, 1, 0}},
        {"a loop counts once",
         [](ConveyorUpgradeExports& t) {
             // Orientation 0 runs towards +x, 1 towards -z, 2 towards -x and 3 towards +z, so
             // these four pieces feed each other in a ring. The total has to be 4 although both
             // directions of the walk could reach every piece.
             ConveyorEntity* first = place(*t.slow.straight, {0, 20, 4}, 3);
             place(*t.slow.straight, {0, 20, 5}, 0);
             place(*t.slow.straight, {1, 20, 5}, 1);
             place(*t.slow.straight, {1, 20, 4}, 2);
             return first;
         },
         10, 0, {1, 4, 0, 0, 0, 1, 4}, {}},
        {"a side loader is not followed",
         [](ConveyorUpgradeExports& t) {
             std::vector<ConveyorEntity*> main = t.belt(0, 5, 4);
             // Points towards +z into the side of the piece at x 2. The total stays 5, so this
             // sixth piece is neither counted nor drawn.
             place(*t.slow.straight, {2, 20, 3}, 3);
             return main[2];
         },
         10, 0, {1, 5, 0, 0, 0, 1, 5}, {2, 3, 4, 1, 0}},
        {"no item of the clicked kind", [](ConveyorUpgradeExports& t) { return t.belt(0, 3, 4)[1]; }, 0, 0,
         {0, -7, -7, -7, -7, 7, 0}, {}},
        {"mode 1 draws the clicked piece only", [](ConveyorUpgradeExports& t) { return t.belt(0, 3, 4)[1]; }, 5, 1,
         {1, -7, -7, -7, -7, 7, 1}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConveyorEntity* clicked = c.build(*this);
        // Merging comes before the question, so that the walk meets joined segments as in a
        // settled world.
        mergeAll();
        if (c.nonFixedItems > 0) {
            give(fast.straightItem, c.nonFixedItems);
        }
        EXPECT_EQ(ask(clicked, c.mode, *fast.straight), c.expected);
        if (!c.selected.empty()) {
            // The collector knows no mode, so the mode 1 case still lists the whole run 1, 2, 0
            // here while its preview drew one piece.
            EXPECT_EQ(selectedX(clicked, fast, static_cast<int32_t>(c.nonFixedItems), 0), c.selected);
        }
        // Clear the board for the next case.
        std::vector<BuildableEntity*> all;
        // The pointers are copied out first, because demolishing changes the map and would break
        // the iteration.
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            all.push_back(entity);
        }
        // Demolition gets a throwaway inventory instead of the player's, so the player enters the
        // next case with only the items that case gives.
        QuorInventory sink;
        sink.addSlots(64);
        for (BuildableEntity* entity : all) {
            buildingManager->demolishBuildable(entity, nullptr, &sink, false);
        }
        mergeAll();
        player().inventory.tryRemoveItem(fast.straightItem, static_cast<uint32_t>(held(fast.straightItem)));
    }
}

TEST_F(ConveyorUpgradeExports, ASlopeWithoutFixedItemsStopsThatDirection) {
    std::vector<ConveyorEntity*> low = belt(16, 4, 4);
    ConveyorEntity* slope = place(*slow.slope, {20, 20, 4}, 0, 0);
    // The expected numbers hold only for a rising slope that meets the upper belt, so the test
    // stops here if another kind was built.
    ASSERT_EQ(slope->conveyorType, ConveyorType::SLOPE_RISING);
    place(*slow.straight, {22, 21, 4});
    place(*slow.straight, {23, 21, 4});
    mergeAll();
    give(fast.straightItem, 10);
    // The totals cover the whole run, six straight pieces and one slope, even where the walk
    // stops. As the payment falls short, the missing counts are plain differences: 6 - 10 = -4
    // straight and 1 - 0 = 1 slope. Four pieces are drawn, those before the slope.
    EXPECT_EQ(ask(low[1], 0, *fast.straight), (Answer{1, 6, 1, -4, 1, 0, 4}));
    EXPECT_EQ(selectedX(low[1], fast, 10, 0), (std::vector<int32_t>{17, 18, 19, 16}));
    // With a slope item the walk goes on over the slope, paid with the fixed kind.
    give(fast.slopeItem, 1);
    // Now everything can be paid, and both missing counts read 0, not -4, despite the four spare
    // items. Seven drawn is six straight pieces plus the slope.
    EXPECT_EQ(ask(low[1], 0, *fast.straight), (Answer{1, 6, 1, 0, 0, 1, 7}));

    // The run upgrade pays both kinds and changes the slope to the new tier's slope.
    buildingManager_processUpgradeEvent(BELT_UPGRADE_PLAYER, fast.straightItem->id, 0, low[1]->id, 0);
    // The old pointer is still used on purpose: the entity stays and only its template changes.
    EXPECT_EQ(slope->buildableObjectTemplate, fast.slope);
    EXPECT_EQ(low[0]->buildableObjectTemplate, fast.straight);
    // Ten minus six leaves four, the one slope item is spent, and the six straight items and one
    // slope item of the old tier come back.
    EXPECT_EQ(held(fast.straightItem), 4u);
    EXPECT_EQ(held(fast.slopeItem), 0u);
    EXPECT_EQ(held(slow.straightItem), 6u);
    EXPECT_EQ(held(slow.slopeItem), 1u);
    // Read before any further tick, so the new speed has to be in force as soon as the upgrade
    // returns.
    EXPECT_EQ(segmentOf(low[0])->beltLine.conveyorSpeed_slotsPerTick, 16);
    mergeAll();
    EXPECT_EQ(segmentOf(low[0])->cll_beltLineTemplates.nodeCount, 7);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConveyorUpgradeExports, ASinglePieceIsCutOutKeepsItsItemsAndMergesAgain) {
    std::vector<ConveyorEntity*> pieces = belt(0, 5, 4);
    mergeAll();
    ConveyorSegment* merged = segmentOf(pieces[0]);
    ASSERT_EQ(merged->cll_beltLineTemplates.nodeCount, 5);
    ItemTemplate& ore = addItem(9901, "item_ore");
    // The ore goes onto the middle piece, and no tick runs before the upgrade, so it has to leave
    // the old segment together with that piece.
    ASSERT_TRUE(merged->loader_tryAddItem(&pieces[2]->beltLineTemplate, &ore));
    give(fast.straightItem, 1);

    buildingManager_processUpgradeEvent(BELT_UPGRADE_PLAYER, fast.straightItem->id, 0, pieces[2]->id, 1);
    EXPECT_EQ(pieces[2]->buildableObjectTemplate, fast.straight);
    EXPECT_EQ(segmentOf(pieces[2])->cll_beltLineTemplates.nodeCount, 1);
    EXPECT_EQ(segmentOf(pieces[2])->beltLine.cll_itemNodes.nodeCount, 1);
    EXPECT_TRUE(segmentOf(pieces[2])->isMarkedForMerge);
    EXPECT_EQ(pieces[1]->buildableObjectTemplate, slow.straight);
    EXPECT_EQ(held(fast.straightItem), 0u);
    EXPECT_EQ(held(slow.straightItem), 1u);

    // Nothing to pay with: 1005, and nothing changes.
    buildingManager_processUpgradeEvent(BELT_UPGRADE_PLAYER, fast.straightItem->id, 0, pieces[1]->id, 1);
    // Comparing the whole list also proves that the paid upgrade before it sent no code.
    EXPECT_EQ(messages, std::vector<int32_t>{1005});
    EXPECT_EQ(pieces[1]->buildableObjectTemplate, slow.straight);

    // The upgraded piece runs at another speed: it merges back once its neighbours match.
    mergeAll();
    // The ticks have run and the piece is still alone, because speed 16 does not join speed 10.
    EXPECT_EQ(segmentOf(pieces[2])->cll_beltLineTemplates.nodeCount, 1);
    give(fast.straightItem, 4);
    for (const size_t i : {0u, 1u, 3u, 4u}) {
        buildingManager_processUpgradeEvent(BELT_UPGRADE_PLAYER, fast.straightItem->id, 0, pieces[i]->id, 1);
    }
    mergeAll();
    EXPECT_EQ(segmentOf(pieces[0])->cll_beltLineTemplates.nodeCount, 5);
    // Still one item: the ore was neither lost nor doubled by the cuts and merges.
    EXPECT_EQ(segmentOf(pieces[0])->beltLine.cll_itemNodes.nodeCount, 1);
}

TEST_F(ConveyorUpgradeExports, BadArgumentsWriteNothing) {
    ConveyorEntity* piece = belt(0, 2, 4)[0];
    give(fast.straightItem, 3);
    // Created after the pieces are placed, so that only the calls below can fill it.
    LogCapture log;
    Answer answer;
    // Only the first output pointer is null. The other five are valid and still must stay
    // untouched, so the check has to come before the first write.
    buildingManager_conveyorSystemUpgradeHandler(piece->id, 0, fast.straight->id, nullptr, &answer.nonFixedTotal,
                                                 &answer.fixedTotal, &answer.nonFixedMissing, &answer.fixedMissing,
                                                 &answer.enough);
    EXPECT_EQ(answer, Answer{});
    EXPECT_FALSE(log.lines.empty());
    // A template without a twin cannot be upgraded to; without a local player nothing is
    // asked.
    BuildableObjectTemplate& lonely = addTemplate(8999, "bot_no_twin");
    // Gets the belt type code but no twin, so the type alone is not enough to be accepted.
    lonely.typeCode = 4;
    EXPECT_EQ(ask(piece, 0, lonely), Answer{});
    characterManager->clientCharacter = nullptr;
    EXPECT_EQ(ask(piece, 0, *fast.straight), Answer{});
    characterManager->setClientCharacter(BELT_UPGRADE_PLAYER);
    // The same question with the player back succeeds, three items for two pieces, so the blank
    // answer before came from the missing player.
    EXPECT_EQ(ask(piece, 0, *fast.straight).enough, 1);
}

}  // namespace
