// Assembly-line items, the start station and the rail piece as the host meets them: items
// with their parts and actions, the item exports, the station's belt intake, pre-charge and
// start, its exports, the collider query, demolition refunds, the item rendering and the
// savegame records.
#include <algorithm>

#include <gtest/gtest.h>

#include "belts/ConveyorSegment.h"
#include "exports/AssemblyLineExports.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "tests/belts/AssemblyLineTestSupport.h"

// Adds a placed station and its rails to the assembly-line world. Tests about a single line build
// one with segment and leave station null; tests about buildings place them first, usually through
// stationWithRail.
class AssemblyLineStationTest : public AssemblyLineWorld {
protected:
    // A start station at x 2 with a rail after it, configured for the object template.
    void stationWithRail(int32_t rails = 1) {
        // Tests that need another power type or rail speed change the station's template before
        // this call, so that the station is placed with the changed values.
        station = placeAl<AL_StartEntity>(*startStation, {2, 20, 4});
        for (int32_t i = 0; i < rails; ++i) {
            // Rail i stands at x 3 + i. With two rails the pieces cover x 2, 3 and 4 without a
            // hole, so each one ends where the next begins.
            rails_.push_back(placeAl<AL_RailEntity>(*rail, {3 + i, 20, 4}));
        }
        // Goes through the export as a host call does, so AL_PLAYER has to exist already: with an
        // unknown character the station would keep no object template.
        alStartEntity_setAlot(station->id, AL_PLAYER, alot->id);
    }
    // Gives the front item, or null on an empty line. It does not check that the item is alone: on
    // a line of several, callers get the one at the head.
    AL_Item* onlyItemOn(const AL_Segment* each) {
        return each->railLine.cll_itemNodes.head != nullptr ? each->railLine.cll_itemNodes.head->alItem : nullptr;
    }
    void giveStartItems(uint32_t count) {
        alInventory()._addItemAtAnyPosition(startItem, count);
        alInventory().markModified();
    }

    // Plain pointers into the world of the moment. After a TearDown in the middle of a test they
    // still hold the old addresses, so such tests go on from records and ids.
    AL_StartEntity* station = nullptr;
    std::vector<AL_RailEntity*> rails_;
};

// --- items ---

TEST_F(AssemblyLineStationTest, ANewItemCarriesItsInitialPartInItsFirstColour) {
    // 2250 units hold two items of 1125, so an empty line of this length has room for a new item
    // at its back.
    AL_Segment* line = segment(2250, 25);
    ASSERT_TRUE(line->railLine.addNewItemAtEnd(startItem, line));
    const AL_Item& item = *onlyItemOn(line);
    EXPECT_EQ(entityIdTag(item.id), EntityIdTag::AL_ITEM);
    EXPECT_EQ(entityIdTag(line->railLine.cll_itemNodes.head->id), EntityIdTag::AL_ITEM_DATA);
    EXPECT_EQ(item.al_objectTemplate, alot);
    ASSERT_EQ(item.vec_renderingObjects.size(), 1u);
    // Part id 2 sits at index 1 of the template's parts, the one marked initial. Of its two
    // colours the first is taken, variant 21 with mesh index 3, and not variant 22 with index 4.
    EXPECT_EQ(item.vec_renderingObjects[0].alotObjectPartId, 2u);
    EXPECT_EQ(item.vec_renderingObjects[0].colorVariantId, 21u);
    EXPECT_EQ(item.vec_renderingObjects[0].meshMaterialCombinationIdx, 3);
    EXPECT_FALSE(item.vec_renderingObjects[0].isHidden);
    EXPECT_EQ(item.parentSegment, line);
}

// A and B are top-level and the nested action hangs under A. With A and B done the stage index
// stays 0, because the nested one is still open. Finishing it moves the index to 1, past the
// template's one stage, and from then on B is refused for that reason too.
TEST_F(AssemblyLineStationTest, TheStageAdvancesOnlyOnceEveryTopLevelActionAndWhatNestsUnderItIsDone) {
    AL_Segment* line = segment(2250, 25);
    line->railLine.addNewItemAtEnd(startItem, line);
    AL_Item& item = *onlyItemOn(line);
    EXPECT_TRUE(item.acceptsAction(AL_ACTION_A));
    EXPECT_TRUE(item.acceptsAction(AL_ACTION_B));
    // A nested action waits for its parent.
    EXPECT_FALSE(item.acceptsAction(AL_ACTION_NESTED));
    item.completeAction(*actionA);
    EXPECT_TRUE(item.acceptsAction(AL_ACTION_NESTED));
    EXPECT_FALSE(item.acceptsAction(AL_ACTION_A));
    item.completeAction(*actionB);
    EXPECT_EQ(item.currentStageIdx, 0);
    item.completeAction(*actionNested);
    EXPECT_EQ(item.currentStageIdx, 1);
    EXPECT_FALSE(item.acceptsAction(AL_ACTION_B));
    // Action A names part index 2, the nested one part index 0: both added hidden.
    ASSERT_EQ(item.vec_renderingObjects.size(), 3u);
    // The part index of an action counts from 0 while the part ids count from 1: A's index 2 is
    // part id 3 and the nested action's index 0 is part id 1. B has index -1 and adds no part, so
    // three finished actions leave three parts, the initial one included.
    EXPECT_EQ(item.vec_renderingObjects[1].alotObjectPartId, 3u);
    EXPECT_EQ(item.vec_renderingObjects[1].meshMaterialCombinationIdx, 5);
    EXPECT_TRUE(item.vec_renderingObjects[1].isHidden);
    EXPECT_EQ(item.vec_renderingObjects[2].alotObjectPartId, 1u);

    // The flags byte starts at 0x80 and not at 0, so that a query which cleared it would be
    // noticed.
    AlItemDetails details{0, 0, 0, 0, 0x80};
    ASSERT_TRUE(AssemblyLineSystem_getAlItemDetails(item.id, &details));
    EXPECT_EQ(details.objectTemplateId, alot->id);
    EXPECT_EQ(details.finishedActionCount, 3u);
    EXPECT_EQ(details.currentStageIdx, 1);
    // Not painted: the flags byte is left as the caller gave it.
    EXPECT_EQ(details.flags, 0x80);
    EXPECT_FALSE(AssemblyLineSystem_getAlItemDetails(item.id + 1, &details));
    uint64_t ids[3] = {};
    EXPECT_TRUE(AssemblyLineSystem_populateFinishedAlItemActions(item.id, ids, 3));
    EXPECT_EQ((std::vector<uint64_t>(ids, ids + 3)),
              (std::vector<uint64_t>{AL_ACTION_A, AL_ACTION_B, AL_ACTION_NESTED}));
}

TEST_F(AssemblyLineStationTest, FinishedActionsThatDoNotFitAnswerFalseAndWriteNone) {
    AL_Segment* line = segment(2250, 25);
    line->railLine.addNewItemAtEnd(startItem, line);
    AL_Item& item = *onlyItemOn(line);
    uint64_t sentinel = 99;
    // Nothing is finished yet, and an array of size 0 is large enough for no ids, so this counts
    // as success.
    EXPECT_TRUE(AssemblyLineSystem_populateFinishedAlItemActions(item.id, &sentinel, 0));
    item.completeAction(*actionB);
    // One id against a size of 0 is too many. The sentinel still holding 99 shows that the size is
    // checked before the first write.
    EXPECT_FALSE(AssemblyLineSystem_populateFinishedAlItemActions(item.id, &sentinel, 0));
    EXPECT_EQ(sentinel, 99u);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"AssemblyLineSystem_populateFinishedAlItemActions: array size too small: 0"});
}

TEST_F(AssemblyLineStationTest, APickUpGivesTheStartItemAndTheActionsItemsMergedOrNothing) {
    AL_Segment* line = segment(3375, 25);
    // Two items of 1125 and a gap of 1125 behind the second make up the 3375 units. The item
    // picked up below is the front one.
    fillRail(*line, {0, {0, 1125}});
    AL_Item& item = *onlyItemOn(line);
    item.completeAction(*actionA);
    item.completeAction(*actionB);
    // The id is copied because the reference to the item must not be used once the pick-up has
    // removed it; the later calls need only the id.
    const uint64_t itemId = item.id;

    // Full: nothing moves.
    QuorInventory& inventory = alInventory();
    // A full stack of 50 in each slot leaves no place for the start item, the bolts or the plate.
    inventory._addItemAtAnyPosition(sellItem, inventory.slotCount * 50);
    inventory.markModified();
    AssemblyLineItemPickUp_processEvent(AL_PLAYER, itemId);
    EXPECT_EQ(playerMessages(), std::vector<int32_t>{1005});
    EXPECT_NE(assemblyLineSystem->getAssemblyLineItemById(itemId), nullptr);
    // No bolt has arrived either: a pick-up that does not fit as a whole hands over no part of it.
    EXPECT_EQ(inventory.countItemsOfTemplate(bolt), 0);

    inventory.tryRemoveItem(sellItem, static_cast<uint32_t>(inventory.countItemsOfTemplate(sellItem)));
    AssemblyLineItemPickUp_processEvent(AL_PLAYER, itemId);
    EXPECT_EQ(inventory.countItemsOfTemplate(startItem), 1);
    // Action A used two bolts and action B one, so they come back as 3; the single plate is from
    // B.
    EXPECT_EQ(inventory.countItemsOfTemplate(bolt), 3);
    EXPECT_EQ(inventory.countItemsOfTemplate(plate), 1);
    EXPECT_EQ(assemblyLineSystem->getAssemblyLineItemById(itemId), nullptr);
    // The picked item stood in front with no gap behind it, so its 1125 + 0 units become front
    // space. The second item keeps its place and its 1125 units behind it.
    EXPECT_EQ(railLayoutOf(line->railLine), (RailLayout{1125, {1125}}));
    // Unknown characters are warned about; unknown items do nothing.
    AssemblyLineItemPickUp_processEvent(AL_PLAYER + 1, itemId);
    AssemblyLineItemPickUp_processEvent(AL_PLAYER, itemId);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{fmt::format(
                                  "AssemblyLineItemPickUp_processEvent: missing character hash \"{}\" (level 1)", AL_PLAYER + 1)}));
}

// --- the start station ---

TEST_F(AssemblyLineStationTest, WithoutObjectTemplateTheStationIsClosedAndStartsNothing) {
    station = placeAl<AL_StartEntity>(*startStation, {2, 20, 4});
    EXPECT_EQ(station->itemBufferSlot.flags, 0x83);
    // The slot is filled by hand, past the station's own intake, so that the ticks below find
    // items they could start if the missing object template did not prevent it.
    station->itemBufferSlot.lockedTemplate = startItem;
    station->itemBufferSlot.addItems(startItem, 2, false);
    for (int tick = 0; tick < 100; ++tick) {
        runBeltTick();
    }
    EXPECT_EQ(station->itemBufferSlot.itemCount, 2);
    EXPECT_EQ(station->preChargedPower_kj, 0);
    EXPECT_EQ(station->railLineTemplate.relatedSegment->railLine.cll_itemNodes.nodeCount, 0);
}

TEST_F(AssemblyLineStationTest, ThePreChargeRequestsUpToTwiceTheItemEnergyAtTheRailsPace) {
    stationWithRail();
    // Speed 25, E = 100 kJ: 1,000,000 / (1125 / 25) * 2 = 44,444 a tick, at full power.
    std::vector<fpm> stored;
    // 1125 / 25 is 45, the ticks an item needs to clear its own length. 1000000 / 45 rounds down
    // to 22222, doubled to 44444, so the energy of one item is there after 23 ticks.
    for (int tick = 0; tick < 3; ++tick) {
        runBeltTick();
        stored.push_back(station->preChargedPower_kj);
    }
    EXPECT_EQ(stored, (std::vector<fpm>{44444, 88888, 133332}));
    // A full step would give 1980000 + 44444 = 2024444. The charge stops at twice the item energy,
    // 2 x 1000000, and the tick after that adds nothing.
    station->preChargedPower_kj = 1980000;
    runBeltTick();
    EXPECT_EQ(station->preChargedPower_kj, 2000000);
    runBeltTick();
    EXPECT_EQ(station->preChargedPower_kj, 2000000);
}

// The pre-charge divides by 1125 / speed: a rail speed outside 1 to 1125 charges nothing
// (one error per station), and the station still starts items whose energy is 0.
TEST_F(AssemblyLineStationTest, ARailSpeedThePreChargeCannotDivideByChargesNothing) {
    // In whole numbers 1125 / 2000 is 0, which would then be the divisor. The three ticks below
    // must leave one message between them, not one each.
    startStation->typeSpecificData.alStartData.alValue2 = 2000;
    stationWithRail();
    for (int tick = 0; tick < 3; ++tick) {
        runBeltTick();
    }
    EXPECT_EQ(station->preChargedPower_kj, 0);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"AL_StartEntity: rail speed 2000 of bot_al_start outside 1 to 1125, no energy "
                                       "is charged"});
}

TEST_F(AssemblyLineStationTest, AStartedItemTakesOneFromTheSlotAndTheItemEnergyOnlyWithRoomAtTheBack) {
    stationWithRail();
    giveStartItems(5);
    ASSERT_TRUE(station->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER)));
    EXPECT_EQ(station->itemBufferSlot.itemCount, 5);
    AL_Segment* own = station->railLineTemplate.relatedSegment;
    // Fills the charge by hand, so that the test need not wait the ticks it takes to build up and
    // can tell the energy of one item exactly.
    station->preChargedPower_kj = 2000000;
    runBeltTick();
    EXPECT_EQ(station->itemBufferSlot.itemCount, 4);
    // The round 1000000 also fixes the order within a tick: the charge, already at its limit, is
    // handled before the start takes its share. Charging after the start would leave 1044444.
    EXPECT_EQ(station->preChargedPower_kj, 1000000);
    ASSERT_EQ(own->railLine.cll_itemNodes.nodeCount, 1);
    // The new item has moved 25 units on: no room behind it.
    station->preChargedPower_kj = 2000000;
    runBeltTick();
    EXPECT_EQ(station->itemBufferSlot.itemCount, 4);
    EXPECT_EQ(station->preChargedPower_kj, 2000000);
    // Once the item left 1125 units behind it, the next one starts.
    for (int tick = 0; tick < 60 && station->itemBufferSlot.itemCount == 4; ++tick) {
        runBeltTick();
    }
    EXPECT_EQ(station->itemBufferSlot.itemCount, 3);
    expectEveryLineWhole();
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(AssemblyLineStationTest, TheBeltIntakeTakesOnlyTheStartItem) {
    // Without power consumer the station charges nothing: the slot keeps what it takes.
    startStation->powerType = 0;
    // The belt piece stands at x 1, directly behind the station at x 2, where the template's one
    // conveyor connection expects it.
    ConveyorEntity* feeder = place({1, 20, 4}, 0);
    stationWithRail();
    // Fails here if belt and station were not joined; otherwise the counts below would be wrong
    // without showing why.
    ASSERT_NE(station->ccm->vec_connectionData[0]->relatedBeltLI, nullptr);
    BeltLine& belt = segmentOf(feeder)->beltLine;
    for (int i = 0; i < 2; ++i) {
        // One item goes on at a time and gets 15 ticks to reach the station. The second arrives
        // while the slot holds one, which the intake still accepts.
        belt.addItemAtBack(startItem);
        for (int tick = 0; tick < 15; ++tick) {
            runBeltTick();
        }
    }
    EXPECT_EQ(station->itemBufferSlot.itemCount, 2);
    belt.addItemAtBack(item);
    for (int tick = 0; tick < 20; ++tick) {
        runBeltTick();
    }
    // A wrong item stays at the end of its belt and blocks it.
    EXPECT_EQ(belt.cll_itemNodes.nodeCount, 1);
    EXPECT_EQ(belt.cll_itemNodes.head->itemTemplate, item);
    EXPECT_EQ(station->itemBufferSlot.itemCount, 2);
}

TEST_F(AssemblyLineStationTest, HoldingThreeTheStationLeavesTheBeltsAlone) {
    startStation->powerType = 0;
    ConveyorEntity* feeder = place({1, 20, 4}, 0);
    stationWithRail();
    // Puts the three items in directly, so that the count is reached before the belt has anything
    // to deliver.
    station->itemBufferSlot.addItems(startItem, 3, false);
    BeltLine& belt = segmentOf(feeder)->beltLine;
    belt.addItemAtBack(startItem);
    for (int tick = 0; tick < 20; ++tick) {
        runBeltTick();
    }
    EXPECT_EQ(station->itemBufferSlot.itemCount, 3);
    EXPECT_EQ(belt.cll_itemNodes.nodeCount, 1);
    // The player can still fill it.
    giveStartItems(4);
    EXPECT_TRUE(station->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER)));
    // 3 + 4 = 7: the count at which the station stops taking from belts is no limit on the slot,
    // which takes the player's items beyond it.
    EXPECT_EQ(station->itemBufferSlot.itemCount, 7);
}

TEST_F(AssemblyLineStationTest, TheStationExportsAnswerOnlyForAStartStation) {
    stationWithRail();
    giveStartItems(2);
    station->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
    // Set by hand with no tick afterwards, so the polled value has to be exactly this one.
    station->preChargedPower_kj = 5;
    AL_StartEntityPollingData data;
    ASSERT_TRUE(alStartEntity_queryPollingData(station->id, &data));
    EXPECT_EQ(data.header[0], 1);
    EXPECT_EQ(data.configuredAlotId, alot->id);
    EXPECT_EQ(data.preChargedPower_kj, 5);
    EXPECT_EQ(data.slot.itemRunningIdx, startItem->runningIdx);
    EXPECT_EQ(data.slot.itemCount, 2);
    EXPECT_EQ(data.slot.lockedRunningIdx, startItem->runningIdx);
    // The rail is an existing building of another kind, so finding the id is not enough for an
    // answer; the query also has to check what it found.
    EXPECT_FALSE(alStartEntity_queryPollingData(rails_[0]->id, &data));
    EXPECT_FALSE(alStartEntity_queryPollingData(station->id + 1, &data));
    EXPECT_FALSE(alStartEntity_queryPollingData(station->id, nullptr));

    // Unknown object templates and characters change nothing; a new choice returns the slot.
    alStartEntity_setAlot(station->id, AL_PLAYER, 999);
    alStartEntity_setAlot(station->id, AL_PLAYER + 1, 0);
    alStartEntity_setAlot(rails_[0]->id, AL_PLAYER, 0);
    EXPECT_EQ(station->configuredAlot, alot);
    EXPECT_EQ(station->itemBufferSlot.itemCount, 2);
    // Id 0 clears the choice, unlike the unknown id 999 above, which leaves it alone. The two
    // items go back to the player and the slot has the same flags as on a station that was never
    // configured.
    alStartEntity_setAlot(station->id, AL_PLAYER, 0);
    EXPECT_EQ(station->configuredAlot, nullptr);
    EXPECT_EQ(station->itemBufferSlot.itemCount, 0);
    EXPECT_EQ(station->itemBufferSlot.flags, 0x83);
    EXPECT_EQ(alInventory().countItemsOfTemplate(startItem), 2);
    // Six calls above are refused but only three lines are logged, so some of the refusals are
    // silent.
    EXPECT_EQ(log.messages().size(), 3u);
}

// --- colliders, demolition, rendering ---

TEST_F(AssemblyLineStationTest, TheColliderQueryListsTheItemsOnThePiecesNearTheBlock) {
    buildingManager->rebuildContentTables(*templateManager);
    // The answer is an index into the collider containers, or -1 when no assembly-line piece is
    // near, as here where none has been placed.
    EXPECT_EQ(buildingManager->queryAssemblyLineObjectColliders({2, 20, 4}), -1);
    stationWithRail();
    AL_Segment* railSegment = rails_[0]->railLineTemplate.relatedSegment;
    fillRail(*railSegment, {0, {0, 0}});
    EXPECT_EQ(buildingManager->queryAssemblyLineObjectColliders({40, 20, 4}), -1);
    ASSERT_EQ(buildingManager->queryAssemblyLineObjectColliders({3, 20, 4}), 0);
    const AssemblyLineObjectColliderContainer& container = buildingManager->vec_assemblyLineObjectColliderContainers[0];
    // The station's own piece is empty, so the two entries are the two items of the rail, the
    // front one first.
    ASSERT_EQ(container.entryCount, 2u);
    EXPECT_EQ(container.entries[0].itemId, railSegment->railLine.cll_itemNodes.head->alItem->id);

    // The count is raised by hand to make the container look full without placing that many items.
    // Each of the rail's two items is then refused, and each refusal is logged.
    buildingManager->vec_assemblyLineObjectColliderContainers[0].entryCount = ASSEMBLY_LINE_COLLIDER_CAPACITY;
    assemblyLineSystem->addColliderEntries(*rails_[0], buildingManager->vec_assemblyLineObjectColliderContainers);
    EXPECT_EQ(log.messages(), (std::vector<std::string>(
                                  2, "AssemblyLineObjectColliderContainer::addEntry, no more space in data container. (level 1)")));
}

TEST_F(AssemblyLineStationTest, DemolishingARailRefundsItAndItsItemsPartsAndUnlinksBothNeighbours) {
    stationWithRail(2);
    // Makes the rail itself cost a plate, so that the refund of the building can be counted along
    // with that of its items.
    rail->itemTemplate = plate;
    AL_Segment* middle = rails_[0]->railLineTemplate.relatedSegment;
    // Kept because the segment goes with its building; afterwards it can be asked for only by id.
    // The neighbours' segments stay, so before and after remain usable.
    const uint64_t middleId = middle->id;
    fillRail(*middle, {0, {0, 0}});
    onlyItemOn(middle)->completeAction(*actionB);
    const AL_Segment* before = station->railLineTemplate.relatedSegment;
    const AL_Segment* after = rails_[1]->railLineTemplate.relatedSegment;
    ASSERT_TRUE(buildingManager->demolishBuildable(rails_[0], characterManager->findCharacter(AL_PLAYER), nullptr,
                                                   true));
    EXPECT_EQ(alInventory().countItemsOfTemplate(startItem), 2);
    // One plate is the rail's own and one comes from action B on the front item, which also gives
    // the single bolt. The two start items are the two items on the rail.
    EXPECT_EQ(alInventory().countItemsOfTemplate(plate), 2);
    EXPECT_EQ(alInventory().countItemsOfTemplate(bolt), 1);
    EXPECT_EQ(before->outputConnection.connectionType, AL_SegmentConnection::NONE);
    EXPECT_EQ(after->incomingConnection.connectionType, AL_SegmentConnection::NONE);
    EXPECT_TRUE(assemblyLineSystem->map_assemblyLineItems.empty());
    EXPECT_EQ(assemblyLineSystem->getAssemblyLineSegmentById(middleId), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(AssemblyLineStationTest, ItemsAreDrawnAtTheirSplinePointInTheirPartsLists) {
    std::vector<RenderInstanceBlockList>& lists = buildingManager->assemblyLineItemRenderLists;
    AL_Segment* line = segment(2250, 25);
    // The front edge lies 562 units past the end, half an item of 1125 rounded down, which puts
    // the item's middle on unit 0. The widths still add up: -562 + 1125 + 1687 = 2250.
    fillRail(*line, {-562, {1687}});
    line->updateItemRendering(7, lists);
    const AL_Item::RenderComponentHelper& part = onlyItemOn(line)->vec_renderingObjects[0];
    // Reference point on spline index 0: the piece's bottom centre plus that point.
    EXPECT_EQ(part.position, (Float3{0.5f, 0.5f, 0.0f}));
    // List 3 is the mesh index of the initial part in its first colour.
    EXPECT_EQ(lists[3].blocks[0]->count, 1u);
    // Once per tick.
    line->updateItemRendering(7, lists);
    EXPECT_EQ(lists[3].blocks[0]->count, 1u);
    // A list index outside the 512 is not drawn; a piece without spline draws nothing, once
    // logged.
    onlyItemOn(line)->vec_renderingObjects[0].meshMaterialCombinationIdx = 512;
    line->updateItemRendering(8, lists);
    EXPECT_EQ(lists[3].blocks[0]->count, 1u);
    line->railLineTemplate()->splineDataContainer = nullptr;
    line->updateItemRendering(9, lists);
    // A second tick without a spline must not add a second message.
    line->updateItemRendering(10, lists);
    EXPECT_EQ(log.messages().size(), 1u);
}

// --- records ---

namespace {

// Every segment with its line and links, every item, and every station's hash.
uint64_t alDigest() {
    // Links go in by id and never by address, with 0 for a missing one, so that a world and its
    // reloaded copy can give the same digest although their objects lie elsewhere in memory.
    uint64_t hash = 0;
    for (const auto& [id, each] : assemblyLineSystem->map_assemblyLineSegments) {
        const AL_RailLine& line = each->railLine;
        for (const uint64_t value :
             {id, static_cast<uint64_t>(line.emptySlotsInFront),
              static_cast<uint64_t>(each->outputConnection.connectionType),
              each->outputConnection.linkedSegment != nullptr ? each->outputConnection.linkedSegment->id : 0,
              each->incomingConnection.linkedSegment != nullptr ? each->incomingConnection.linkedSegment->id : 0,
              line.firstItemWithGapBehindIt != nullptr ? line.firstItemWithGapBehindIt->id : 0}) {
            hash = hashFold(hash, value);
        }
        for (const AL_ItemData* node = line.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            // Items are reached through the nodes of the lines. Their order on the rail, their
            // gaps and the segment each believes it is on all count, so an item handed over a tick
            // too late changes the digest.
            hash = hashFold(hashFold(hash, node->id), static_cast<uint64_t>(node->emptySlotsAfterItem));
            hash = hashFold(hashFold(hash, node->alItem->id), node->alItem->parentSegment->id);
        }
    }
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        hash = hashFold(hash, entity->calculateHash_entitySpecific());
    }
    return hash;
}

}  // namespace

TEST_F(AssemblyLineStationTest, SegmentsItemsAndStationsRoundTripAndGoOnTheSame) {
    stationWithRail(3);
    giveStartItems(8);
    station->eventHandler_quickInsert(characterManager->findCharacter(AL_PLAYER));
    // The first item starts after about 23 ticks of charging and needs some 90 more to cross the
    // station's 2250 units at 25 a tick, so by now items stand on the rails as well.
    for (int tick = 0; tick < 250; ++tick) {
        runBeltTick();
    }
    ASSERT_GT(assemblyLineSystem->map_assemblyLineItems.size(), 2u);
    AL_Item* travelled = onlyItemOn(rails_[0]->railLineTemplate.relatedSegment);
    ASSERT_NE(travelled, nullptr);
    // A finished action gives this item a state that a new item lacks, so its record has more to
    // bring back than the initial part.
    travelled->completeAction(*actionA);

    const std::vector<AL_ItemSaveData> items = alItemRecords();
    const std::vector<AL_SegmentData> segments = alSegmentRecords();
    AL_StartEntityData startRecord;
    station->fillSavegameRecord(startRecord);
    std::vector<AL_RailEntityData> railRecords(3);
    for (size_t i = 0; i < 3; ++i) {
        rails_[i]->fillSavegameRecord(railRecords[i]);
    }
    // The id counters are part of what must match: items started after the load get new ids, and
    // alDigest hashes those ids.
    const std::vector<uint64_t> counters(std::begin(entityIdCounters), std::end(entityIdCounters));
    std::vector<uint64_t> before;
    // The records are taken before these ticks, so both runs set out from the same moment. This
    // one, in the original world, supplies the expected digests.
    for (int tick = 0; tick < 200; ++tick) {
        runBeltTick();
        before.push_back(alDigest());
    }

    // From here the first world exists only in the records. SetUp makes the templates again under
    // the same ids, by which the records find them.
    TearDown();
    SetUp();
    // Comes after SetUp, so that ids handed out while the new world was built do not shift those
    // of later items.
    std::copy(counters.begin(), counters.end(), std::begin(entityIdCounters));
    // The order follows what each step looks up: segments take their items by id, and the items'
    // parents are segments, so items come first, then segments, then parents. Links between
    // segments come once the segments exist.
    assemblyLineSystem->restoreItems(items);
    assemblyLineSystem->restoreSegments(segments);
    assemblyLineSystem->restoreItemParents(items);
    // 43 and 44 are the type codes that SetUp gives the station and the rail template.
    ASSERT_NE(EntityFactory::createEntityFromSavegame(startRecord, 43), nullptr);
    for (const AL_RailEntityData& record : railRecords) {
        ASSERT_NE(EntityFactory::createEntityFromSavegame(record, 44), nullptr);
    }
    assemblyLineSystem->restoreSegmentLinks(segments);
    std::vector<uint64_t> after;
    for (int tick = 0; tick < 200; ++tick) {
        runBeltTick();
        after.push_back(alDigest());
    }
    // The digests are compared tick by tick, so the first index that differs tells in which tick
    // the two runs parted.
    EXPECT_EQ(after, before);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// A record may name a segment's chunks in any order and more than once: the segment
// enters each chunk once, saves them in id order and leaves every one when it goes.
TEST_F(AssemblyLineStationTest, ASegmentLoadedWithRepeatedChunksKeepsEachOnceInIdOrder) {
    stationWithRail(1);
    // No items were given to the station, so the rail's line is empty and its record can be
    // restored without item records.
    AL_SegmentData record = rails_[0]->railLineTemplate.relatedSegment->toSavegame();
    TearDown();
    SetUp();
    // The new world has its own chunks, so the ids in the record are replaced. Sorting them here
    // keeps the test independent of which chunk got the lower id.
    const uint64_t low = std::min(westChunk->id, eastChunk->id);
    const uint64_t high = std::max(westChunk->id, eastChunk->id);
    record.vec_relatedChunkIds = {high, low, high};
    // Unlinked, so that it may go on its own.
    record.incomingConnectionData = {};
    record.outputConnectionData = {};
    assemblyLineSystem->restoreSegments({record});
    AL_Segment* restored = assemblyLineSystem->getAssemblyLineSegmentById(record.id);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->toSavegame().vec_relatedChunkIds, (std::vector<uint64_t>{low, high}));
    for (const uint64_t chunkId : {low, high}) {
        EXPECT_EQ(assemblyLineSystem->map_segmentsInChunk.at(chunkId).count(record.id), 1u);
    }
    delete restored;
    // The restored segment was the only one in the new world, so after its deletion no chunk may
    // be left with an entry, not even an empty one.
    EXPECT_TRUE(assemblyLineSystem->map_segmentsInChunk.empty());
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(AssemblyLineStationTest, RecordsNamingWhatDoesNotExistAreLoggedAndLeftOut) {
    stationWithRail(1);
    AL_Segment* railSegment = rails_[0]->railLineTemplate.relatedSegment;
    fillRail(*railSegment, {0, {0, 0}});
    std::vector<AL_ItemSaveData> items = alItemRecords();
    AL_SegmentData record = railSegment->toSavegame();
    AL_SegmentData startSegment = station->railLineTemplate.relatedSegment->toSavegame();
    TearDown();
    SetUp();
    // The front item's record is lost; the start's link points at a segment the load lacks.
    items.erase(items.begin());
    items.front().al_objectTemplateId = 4242;
    startSegment.outputConnectionData.linkedSegmentId = 777;
    assemblyLineSystem->restoreItems(items);
    // The rail's record comes first although it names the start segment as its incoming neighbour.
    // That works because links are resolved in a separate pass, when both segments exist.
    assemblyLineSystem->restoreSegments({record, startSegment});
    assemblyLineSystem->restoreSegmentLinks({record, startSegment});
    const AL_Segment* restored = assemblyLineSystem->getAssemblyLineSegmentById(record.id);
    ASSERT_NE(restored, nullptr);
    // The lost item's length and gap went to the space in front of the other one, which
    // names an unknown object template and is not kept either.
    EXPECT_EQ(railLayoutOf(restored->railLine), (RailLayout{2250, {}}));
    const AL_Segment* start = assemblyLineSystem->getAssemblyLineSegmentById(startSegment.id);
    // Each side of a link is restored by itself: the rail still finds the start segment behind it,
    // although the start's own output link is dropped.
    EXPECT_EQ(restored->incomingConnection.linkedSegment, start);
    // The advance would follow a link to nowhere: it is dropped.
    EXPECT_EQ(start->outputConnection.connectionType, AL_SegmentConnection::NONE);
    EXPECT_EQ(start->outputConnection.linkedSegment, nullptr);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "AL_Item::initializeFromSavegame: alot ptr is null",
                  "AL_Item::RenderComponentHelper::initializeFromSavegame: missing op",
                  "AL_ItemData::reinitialize: al item ptr is null",
                  "AL_ItemData::reinitialize: al item ptr is null",
                  fmt::format("restoreAssemblyLineSegments: segment {} has its output linked to missing segment 777",
                              startSegment.id),
              }));
}
