// Taking items off one belt piece: the window a loader takes from (trimmed inside a belt,
// reaching slot 0 at a free output end) and a player's pick-up through the exports, whole
// or in belt order as far as the inventory has room, from conveyors and balancer sides,
// and the refusals that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "belts/ConveyorBalancerEntity.h"
#include "exports/BeltExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

constexpr uint64_t PLAYER = 0x5001;
constexpr uint64_t OTHER = 0x5002;

std::vector<int32_t>& playerMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

// An item's centre on the belt (slots from the output end) and its item.
struct Placed {
    int32_t centre;
    ItemTemplate* item;
    bool operator==(const Placed&) const = default;
};

void PrintTo(const Placed& placed, std::ostream* os) {
    *os << '{' << placed.centre << ' ' << (placed.item != nullptr ? placed.item->identifier : "none") << '}';
}

// Replaces the belt's items by these, front first; overlaps as a loader leaves them.
void lay(BeltLine& belt, const std::vector<Placed>& items) {
    while (belt.cll_itemNodes.nodeCount > 0) {
        belt.removeItemByIdx(0);
    }
    belt.emptySlotsInFront = items.front().centre - BeltSlots::FRONT_TO_CENTRE;
    for (size_t i = 0; i < items.size(); ++i) {
        ConveyorItemNode* node = ConveyorItemNode::create(items[i].item);
        belt.cll_itemNodes.addLast(node);
        node->emptySlotsAfterItem = i + 1 < items.size()
                                        ? items[i + 1].centre - items[i].centre - BeltSlots::ITEM_LENGTH
                                        : belt.widthInSlots - items[i].centre - BeltSlots::CENTRE_TO_BEHIND;
    }
    belt.refreshFirstItemWithGap(nullptr);
    belt.refreshFirstItemWithOverlap(nullptr);
}

std::vector<Placed> itemsOf(const BeltLine& belt) {
    std::vector<Placed> items;
    int32_t centre = belt.emptySlotsInFront + BeltSlots::FRONT_TO_CENTRE;
    for (const ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        items.push_back({centre, node->itemTemplate});
        centre += node->emptySlotsAfterItem + BeltSlots::ITEM_LENGTH;
    }
    return items;
}

}  // namespace

class ConveyorItemPickUpTest : public BeltWorld {
protected:
    void SetUp() override {
        BeltWorld::SetUp();
        playerMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { playerMessages().push_back(code); };
        iron = &addItem(7101, "item_iron");
        copper = &addItem(7102, "item_copper");
        filler = &addItem(7103, "item_filler");
        // One item a slot: the free slots are the items that fit.
        for (ItemTemplate* one : {iron, copper, filler}) {
            one->stackSize = 1;
        }
        characterManager->createCharacter(PLAYER, "player");
        characterManager->createCharacter(OTHER, "other");
        characterManager->setClientCharacter(PLAYER);
    }
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        BeltWorld::TearDown();
    }

    // Three conveyors along +x, merged into one belt whose head (the last) ends freely.
    std::vector<ConveyorEntity*> mergedLine(int32_t count = 3) {
        std::vector<ConveyorEntity*> placed;
        for (int32_t i = 0; i < count; ++i) {
            placed.push_back(place({i, 20, 4}, 0));
        }
        mergeAll();
        return placed;
    }

    static QuorInventory& inventoryOf(uint64_t hash) { return characterManager->findCharacter(hash)->inventory; }

    // Empty but for a filler item in every slot but the given number.
    void leaveFreeSlots(uint64_t hash, uint32_t free) {
        QuorInventory& inventory = inventoryOf(hash);
        for (ItemTemplate* held : {iron, copper, filler}) {
            inventory.tryRemoveItem(held, static_cast<uint32_t>(inventory.countItemsOfTemplate(held)));
        }
        inventory._addItemAtAnyPosition(filler, inventory.slotCount - free);
        inventory.markModified();
    }

    ItemTemplate* iron = nullptr;
    ItemTemplate* copper = nullptr;
    ItemTemplate* filler = nullptr;
};

// A loader beside a piece takes only items centred at least 22 slots inside it, so that an
// item half on the next piece is left to that piece's loader; at the output end of a belt
// that delivers nowhere the window reaches slot 0.
TEST_F(ConveyorItemPickUpTest, ALoaderTakesFromTheTrimmedWindowWhichReachesSlotZeroOnlyAtAFreeOutputEnd) {
    BuildableObjectTemplate& fast = conveyorTemplate(8002, "bot_conveyor_fast", 20, false);
    std::vector<ConveyorEntity*> slow;
    for (int32_t x = 0; x < 3; ++x) {
        slow.push_back(place({x, 20, 4}, 0));
    }
    ConveyorEntity* end = place({3, 20, 4}, 0, &fast);
    mergeAll();
    // The slow belt of three delivers into the fast one, which delivers nowhere.
    ConveyorSegment* inner = segmentOf(slow[0]);
    ASSERT_EQ(inner->cll_beltLineTemplates.nodeCount, 3);
    ASSERT_EQ(inner->outputConnection.linkedSegment, segmentOf(end));
    ASSERT_EQ(segmentOf(end)->outputConnection.connectionType, SegmentConnection::ConnectionType::NONE);

    struct Case {
        const char* label;
        ConveyorEntity* conveyor;
        bool trimmed;
        std::vector<int32_t> centres;
        int32_t expectedCentre;  // -1 for none
        int32_t expectedBefore;
    };
    ConveyorEntity* middle = slow[1];
    ConveyorEntity* innerHead = slow[2];
    const Case cases[] = {
        {"middle, 21 inside", middle, true, {30, 111}, -1, 0},
        {"middle, 22 inside", middle, true, {30, 112}, 112, 1},
        {"middle, 22 before its back end", middle, true, {30, 157}, 157, 1},
        {"middle, 21 before its back end", middle, true, {158}, -1, 0},
        {"middle untrimmed, first slot", middle, false, {30, 90}, 90, 1},
        {"middle untrimmed, last slot", middle, false, {179}, 179, 0},
        {"middle untrimmed, centred on the next piece", middle, false, {89, 180}, -1, 0},
        {"head delivering on, 21 inside", innerHead, true, {21}, -1, 0},
        {"head delivering on, 22 inside", innerHead, true, {22, 80}, 22, 0},
        {"free output end, slot 0", end, true, {0}, 0, 0},
        {"free output end, 22 before its back end", end, true, {67}, 67, 0},
        {"free output end, 21 before its back end", end, true, {68}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ConveyorSegment* segment = segmentOf(c.conveyor);
        std::vector<Placed> items;
        for (const int32_t centre : c.centres) {
            items.push_back({centre, item});
        }
        lay(segment->beltLine, items);
        int32_t before = -1;
        ConveyorItemNode* found =
            segment->loader_getConveyorItemNodeForPickUp(&c.conveyor->beltLineTemplate, c.trimmed, before);
        if (c.expectedCentre < 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(before, c.expectedBefore);
        const std::vector<Placed> onBelt = itemsOf(segment->beltLine);
        EXPECT_EQ(onBelt[static_cast<size_t>(before)].centre, c.expectedCentre);
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// The middle piece of a merged belt holds iron, copper, iron; the items centred on the
// pieces in front and behind overlap it and stay whatever the room.
TEST_F(ConveyorItemPickUpTest, APlayerTakesThePiecesItemsWholeOrFrontFirstAsFarAsTheInventoryHasRoom) {
    struct Case {
        uint64_t character;
        uint32_t freeSlots;
        bool result;
        std::vector<int32_t> remainingCentres;
        uint64_t ironGained;
        uint64_t copperGained;
        std::vector<int32_t> messages;
    };
    const Case cases[] = {
        {PLAYER, 3, true, {70, 195}, 2, 1, {}},
        {PLAYER, 2, true, {70, 170, 195}, 1, 1, {}},
        {PLAYER, 1, true, {70, 135, 170, 195}, 1, 0, {}},
        {PLAYER, 0, false, {70, 100, 135, 170, 195}, 0, 0, {1005}},
        // Another player's refusal is that player's to show.
        {OTHER, 0, false, {70, 100, 135, 170, 195}, 0, 0, {}},
    };
    const std::vector<ConveyorEntity*> line = mergedLine();
    ConveyorEntity* middle = line[1];
    ConveyorSegment* segment = segmentOf(middle);
    ASSERT_EQ(segment->cll_beltLineTemplates.nodeCount, 3);
    const std::vector<Placed> laid = {{70, iron}, {100, iron}, {135, copper}, {170, iron}, {195, copper}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << c.character << ", free slots " << c.freeSlots);
        QuorInventory& inventory = inventoryOf(c.character);
        leaveFreeSlots(c.character, c.freeSlots);
        playerMessages().clear();
        lay(segment->beltLine, laid);
        EXPECT_TRUE(ConveyorItemPickUp_validatePickUpTarget(middle->id, 0));

        EXPECT_EQ(ConveyorItemPickUp_processEvent(c.character, middle->id, 0), c.result);
        std::vector<Placed> expected;
        for (const Placed& placed : laid) {
            if (std::find(c.remainingCentres.begin(), c.remainingCentres.end(), placed.centre) !=
                c.remainingCentres.end()) {
                expected.push_back(placed);
            }
        }
        // The items left keep their places; those behind the taken ones move up in index.
        EXPECT_EQ(itemsOf(segment->beltLine), expected);
        EXPECT_EQ(segment->beltLine.occupiedWidth(), segment->beltLine.widthInSlots);
        EXPECT_EQ(inventory.countItemsOfTemplate(iron), c.ironGained);
        EXPECT_EQ(inventory.countItemsOfTemplate(copper), c.copperGained);
        EXPECT_EQ(inventory.totalItemCount, static_cast<int32_t>(inventory.slotCount - c.freeSlots +
                                                                 c.ironGained + c.copperGained));
        EXPECT_EQ(playerMessages(), c.messages);
        // Only overlapping items are left on the piece once all of its own are taken.
        EXPECT_EQ(ConveyorItemPickUp_validatePickUpTarget(middle->id, 0), c.remainingCentres.size() != 2);
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// A balancer's sides are numbered in-left, in-right, out-left, out-right; the check reads
// the side's low byte.
TEST_F(ConveyorItemPickUpTest, ABalancerSideIsPickedFromItsOwnBelt) {
    BuildableObjectTemplate& balancerTemplate = addTemplate(8101, "bot_balancer");
    balancerTemplate.typeCode = 21;
    auto* balancer = static_cast<ConveyorBalancerEntity*>(createNew(balancerTemplate, {8, 20, 8}, {2, 1, 2}));
    ConveyorSegment* segment = balancer->beltLineTemplate_outLeft.relatedSegment;
    lay(segment->beltLine, {{45, iron}});

    EXPECT_TRUE(ConveyorItemPickUp_validatePickUpTarget(balancer->id, 2));
    EXPECT_TRUE(ConveyorItemPickUp_validatePickUpTarget(balancer->id, 0x102));
    for (const uint32_t side : {0u, 1u, 3u, 4u, 0x100u}) {
        SCOPED_TRACE(side);
        EXPECT_FALSE(ConveyorItemPickUp_validatePickUpTarget(balancer->id, side));
        EXPECT_FALSE(ConveyorItemPickUp_processEvent(PLAYER, balancer->id, side));
    }
    EXPECT_EQ(segment->beltLine.cll_itemNodes.nodeCount, 1);
    EXPECT_TRUE(ConveyorItemPickUp_processEvent(PLAYER, balancer->id, 2));
    EXPECT_EQ(segment->beltLine.cll_itemNodes.nodeCount, 0);
    EXPECT_EQ(inventoryOf(PLAYER).countItemsOfTemplate(iron), 1u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ConveyorItemPickUpTest, AnUnknownCharacterOrBuildingIsLoggedAndOtherBuildingsHaveNothingToPick) {
    const std::vector<ConveyorEntity*> line = mergedLine(1);
    ConveyorSegment* segment = segmentOf(line[0]);
    const std::vector<Placed> laid = {{45, iron}};
    lay(segment->beltLine, laid);
    BuildableObjectTemplate& genericTemplate = addTemplate(8102, "bot_generic");
    genericTemplate.typeCode = 8;
    BuildableEntity* generic = createNew(genericTemplate, {8, 20, 8});
    constexpr uint64_t unknownId = 0x0600000000000777ULL;

    EXPECT_FALSE(ConveyorItemPickUp_processEvent(0x5999, line[0]->id, 0));
    EXPECT_FALSE(ConveyorItemPickUp_processEvent(PLAYER, unknownId, 0));
    EXPECT_FALSE(ConveyorItemPickUp_processEvent(PLAYER, generic->id, 0));
    EXPECT_FALSE(ConveyorItemPickUp_validatePickUpTarget(unknownId, 0));
    EXPECT_FALSE(ConveyorItemPickUp_validatePickUpTarget(generic->id, 0));
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "ConveyorItemPickUp_processEvent: missing character hash \"22937\" (level 1)",
                  "ConveyorItemPickUp_processEvent: missing entity \"432345564227569527\" (level 1)"}));
    EXPECT_EQ(itemsOf(segment->beltLine), laid);
    EXPECT_EQ(inventoryOf(PLAYER).totalItemCount, 0);
    EXPECT_TRUE(playerMessages().empty());
    // A conveyor has one piece, whatever side is named.
    EXPECT_TRUE(ConveyorItemPickUp_validatePickUpTarget(line[0]->id, 3));
    EXPECT_TRUE(ConveyorItemPickUp_processEvent(PLAYER, line[0]->id, 3));
    EXPECT_EQ(segment->beltLine.cll_itemNodes.nodeCount, 0);
}
