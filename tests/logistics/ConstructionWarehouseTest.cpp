// Construction warehouses: deliveries by kind of item (a refused item stays with its
// carrier), recycling rubble with power, the emptying mode, the player's deposits and
// takes with their refusals, the polling record and the exports with bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/Character.h"
#include "items/CharacterManager.h"
#include "tests/logistics/ConstructionDroneTestSupport.h"

namespace {

// Runs each test against one freshly placed construction warehouse, driven directly instead of
// through the whole building tick. A test writes stock straight into the entries through countOf,
// advances the warehouse with tickWarehouse and then compares three views that have to agree: the
// entry counts, the slots and provider amounts in the logistics manager, and what the exports
// report. Slots and providers exist only after a first tick, so tests that look at them tick once
// beforehand. Player actions go through the exports, with refusals read back from
// dronePortMessages.
class Warehouses : public ConstructionDrones {
protected:
    void SetUp() override {
        ConstructionDrones::SetUp();
        warehouse = placeWarehouse();
        ASSERT_NE(warehouse, nullptr);
        ASSERT_EQ(warehouse->reservedAreaHeight, 0);
    }
    // Only the warehouse's own tickUpdate runs here, not the logistics assignment, so no drone is
    // sent and stock changes come from the warehouse itself. The hash is thrown away after each
    // tick.
    void tickWarehouse(int count = 1) {
        for (int i = 0; i < count; ++i) {
            uint64_t hash = 0;
            warehouse->tickUpdate(tickNumber++, &hash, nullptr);
        }
    }
    // Hands out a reference, so tests can set stock without a delivery; the logistics manager is
    // not told about such a write. The item must have an entry: entryOf answers null for sand, and
    // this dereferences it unchecked.
    int32_t& countOf(const ItemTemplate* item) { return warehouse->entryOf(item)->count; }
    QuorInventory& playerInventory() { return characterManager->findCharacter(DRONE_PORT_PLAYER)->inventory; }

    ConstructionWarehouseEntity* warehouse = nullptr;
};

TEST_F(Warehouses, ANewWarehouseKeepsAnEntryPerItemAndLandsDronesOnItsRoof) {
    // Two materials and one rubble make the three entries that later appear as three storage
    // slots.
    EXPECT_EQ(warehouse->map_itemData_constructionMaterials.size(), 2u);
    EXPECT_EQ(warehouse->map_itemData_constructionRubble.size(), 1u);
    EXPECT_EQ(warehouse->entryOf(plate)->capacity, 20);
    EXPECT_EQ(warehouse->entryOf(rubble)->capacity, 10);
    EXPECT_EQ(warehouse->entryOf(sand), nullptr);
    EXPECT_EQ(warehouse->loaderInterface.inputLoaderState, 1);
    EXPECT_EQ(warehouse->loaderInterface.outputLoaderState, 1);
    ASSERT_EQ(warehouse->logisticsEntityManager.vec_interactionPoints.size(), 1u);
    const LogisticsInteractionPoint& point = warehouse->logisticsEntityManager.vec_interactionPoints[0];
    EXPECT_EQ(point.interactionPosition, (Float3{8.5f, 256.0f, 8.5f}));
    EXPECT_EQ(point.targetRotationY, 350.0f);
    EXPECT_EQ(point.postInteractionIdleTicks, 240);
    EXPECT_EQ(point.landingPermissionTimerTicks, 600);

    // The first tick registers the storage slots: rubble at its capacity, material at half.
    countOf(plate) = 6;
    // Stock is set before the first tick, so registration has to pick up what is already there: 2
    // rubble as the slot's item count, 6 plates as a provider amount.
    countOf(rubble) = 2;
    tickWarehouse();
    EXPECT_EQ(warehouse->hasRegisteredLogisticsSystemData, 1);
    auto& lem = warehouse->logisticsEntityManager;
    ASSERT_EQ(lem.map_storageSlotInfoPerEntityIdentifier.size(), 3u);
    EXPECT_EQ(lem.map_storageSlotInfoPerEntityIdentifier.at(rubble->id)->capacity, 10);
    EXPECT_EQ(lem.map_storageSlotInfoPerEntityIdentifier.at(rubble->id)->itemCount, 2);
    EXPECT_EQ(lem.map_storageSlotInfoPerEntityIdentifier.at(plate->id)->capacity, 10);
    // One provider for three entries: the gear has no stock, and the 2 rubble are not offered to
    // drones outside the emptying mode.
    ASSERT_EQ(lem.map_providerInfoPerItemTemplateId.size(), 1u);
    EXPECT_EQ(lem.map_providerInfoPerItemTemplateId.at(plate->id)->availableAmount, 6);
}

TEST_F(Warehouses, RubbleIsCutToItsRoomMaterialNeverAndOtherItemsStayWithTheirCarrier) {
    tickWarehouse();
    // Written after registration, so the room has to come from the entry's count: 10 - 7 leaves 3
    // of the 8 delivered. The return value is the amount accepted.
    countOf(rubble) = 7;
    EXPECT_EQ(warehouse->lem_deliverItems(rubble, 8), 3);
    EXPECT_EQ(countOf(rubble), 10);
    // Material may exceed its entry: 50 go into a capacity of 20, because items already flown in
    // are taken whole.
    EXPECT_EQ(warehouse->lem_deliverItems(plate, 50), 50);
    EXPECT_EQ(countOf(plate), 50);
    // Delivered plates show up as provider stock, not as the slot's item count, so the two must be
    // read separately.
    EXPECT_EQ(warehouse->logisticsEntityManager.map_storageSlotInfoPerEntityIdentifier.at(plate->id)->itemCount, 0);
    EXPECT_EQ(warehouse->logisticsEntityManager.map_providerInfoPerItemTemplateId.at(plate->id)->availableAmount, 50);
    // A pick-up is cut to the stock, 50 of the 60 asked for, and leaves the entry at 0. An item
    // without an entry gives 0 instead of failing.
    EXPECT_EQ(warehouse->lem_pickUpItems(plate, 60), 50);
    EXPECT_EQ(warehouse->lem_pickUpItems(sand, 1), 0);

    // A carrier landing with sand at the plate slot keeps its load.
    TestCarrier& bringer = carrier(8, 8, 10, false);
    // The carrier is put by hand into the state just before its hand-over. Its load and its
    // drop-off slot disagree on purpose, so the sand reaches lem_deliverItems of a warehouse that
    // has no entry for it.
    bringer.itemTemplateToMove = sand;
    bringer.carryingItems = 4;
    bringer.setReservedItems(4);
    bringer.pickUpCompleted = true;
    bringer.hasTaskAssigned = true;
    bringer.dropOffTask.storageSlotInfo =
        warehouse->logisticsEntityManager.map_storageSlotInfoPerEntityIdentifier.at(plate->id);
    LogCapture log;
    bringer.completeDropOff();
    EXPECT_EQ(bringer.carryingItems, 4);
    EXPECT_EQ(bringer.itemTemplateToMove, sand);
    EXPECT_EQ(log.count("ConstructionWarehouseEntity::lem_deliverItems: invalid item!", 2), 1u);
    EXPECT_EQ(countOf(plate), 0);
}

TEST_F(Warehouses, RubbleIsRecycledAStepASecondAtFullPowerAndOnlyWhileThereIsRubble) {
    // Without rubble the progress stays at 0, so the 59 ticks below start from a known point.
    tickWarehouse(5);
    EXPECT_EQ(warehouse->recyclingProgress_fpm, 0);
    countOf(rubble) = 3;
    tickWarehouse(59);
    // Each tick adds 10000, and a step is complete at 600000. After 59 ticks the progress is
    // 590000, which the polling record reports as 590000 / 600000 = 59/60, and no rubble has been
    // used yet.
    EXPECT_EQ(warehouse->recyclingProgress_fpm, 590000);
    EXPECT_EQ(countOf(rubble), 3);
    ConstructionWarehousePollingData record;
    ASSERT_TRUE(constructionWarehouseEntity_queryPollingData(warehouse->id, &record));
    EXPECT_FLOAT_EQ(record.recyclingProgress, 59.0f / 60.0f);
    EXPECT_EQ(record.hasTakeOffClearance, 1);
    EXPECT_EQ(record.isInEmptyingMode, 0);
    // The 60th tick completes the step: all 3 rubble become 3 plates, the progress returns to 0
    // and the provider amount follows in the same tick.
    tickWarehouse();
    EXPECT_EQ(countOf(rubble), 0);
    EXPECT_EQ(countOf(plate), 3);
    EXPECT_EQ(warehouse->recyclingProgress_fpm, 0);
    EXPECT_EQ(warehouse->logisticsEntityManager.map_providerInfoPerItemTemplateId.at(plate->id)->availableAmount, 3);
    // A result the warehouse keeps no entry for is lost, with the message.
    rubble->rubble_recyclingResultTemplate = sand;
    // A step uses at most 5 rubble, so 9 leave 4. The rubble is consumed even though its result,
    // now sand, has nowhere to go.
    countOf(rubble) = 9;
    LogCapture log;
    tickWarehouse(60);
    EXPECT_EQ(countOf(rubble), 4);
    EXPECT_EQ(log.count("ConstructionWarehouseEntity::tickUpdate: warehouse can't hold rubble recycling result!", 2),
              1u);
}

TEST_F(Warehouses, EmptyingPushesEverythingOutAndLeavingRegistersTheSlotsAgain) {
    countOf(plate) = 6;
    countOf(rubble) = 2;
    tickWarehouse();
    auto& lem = warehouse->logisticsEntityManager;
    // Switching to emptying withdraws the slots and providers and turns the whole stock into
    // active provider tasks, rubble included: 6 plates and 2 rubble. Gear has no stock and so gets
    // an amount of 0.
    constructionWarehouseEntity_processToggleEmptyEvent(warehouse->id, DRONE_PORT_PLAYER);
    EXPECT_EQ(warehouse->isInEmptyingMode, 1);
    EXPECT_TRUE(lem.map_providerInfoPerItemTemplateId.empty());
    EXPECT_TRUE(lem.map_storageSlotInfoPerEntityIdentifier.empty());
    EXPECT_EQ(lem.getActiveItemProviderTask(plate->id), 6);
    EXPECT_EQ(lem.getActiveItemProviderTask(rubble->id), 2);
    EXPECT_EQ(lem.getActiveItemProviderTask(gear->id), 0);
    // Emptying: no recycling, and the stock follows what drones take.
    tickWarehouse(70);
    EXPECT_EQ(countOf(rubble), 2);
    // Refused because of the mode, not for lack of room: the entry holds 6 of 20 plates.
    EXPECT_FALSE(warehouse->loaderInterface.loader_tryAddItem(plate));

    // Leaving the mode only clears the provider tasks and the registration flag. The slots and
    // providers come back with the next tick, so that tick is needed before the maps are read.
    constructionWarehouseEntity_processToggleEmptyEvent(warehouse->id, DRONE_PORT_PLAYER);
    EXPECT_EQ(warehouse->isInEmptyingMode, 0);
    EXPECT_TRUE(lem.map_activeProviderTasksPerItemTemplateId.empty());
    EXPECT_EQ(warehouse->hasRegisteredLogisticsSystemData, 0);
    tickWarehouse();
    EXPECT_EQ(lem.map_storageSlotInfoPerEntityIdentifier.size(), 3u);
    EXPECT_EQ(lem.map_providerInfoPerItemTemplateId.at(plate->id)->availableAmount, 6);

    constructionWarehouseEntity_processDestroyContentEvent(warehouse->id, DRONE_PORT_PLAYER);
    EXPECT_EQ(countOf(plate), 0);
    EXPECT_EQ(countOf(rubble), 0);
    // Destroying the content removes the provider entry itself instead of leaving it at an amount
    // of 0.
    EXPECT_TRUE(lem.map_providerInfoPerItemTemplateId.empty());
}

TEST_F(Warehouses, PlayersDepositAndTakeWhatFitsAndHearWhyNot) {
    struct Case {
        const char* what;
        bool deposit;
        int32_t amount;
        uint32_t inInventory;
        int32_t inWarehouse;
        bool emptying;
        // Signed from the warehouse's side: positive for a deposit, negative for a take, so one
        // formula checks both stocks.
        int32_t movedIntoWarehouse;
        std::vector<int32_t> messages;
    };
    // In the first case 60 plates are carried and 50 offered, but 20 fit: the warehouse ends at 20
    // and the player keeps 40. Amounts of 0 and 10000 are dropped without a message, even though
    // the latter finds 20 plates to take.
    const Case cases[] = {
        {"50 deposited where 20 fit", true, 50, 60, 0, false, 20, {}},
        {"into a full entry", true, 5, 60, 20, false, 0, {1032}},
        {"nothing to deposit", true, 5, 0, 0, false, 0, {1031}},
        {"while emptying", true, 5, 60, 0, true, 0, {2108}},
        {"an amount of 0", true, 0, 60, 0, false, 0, {}},
        {"an amount of 10000", false, 10000, 0, 20, false, 0, {}},
        {"taken when it holds none", false, 5, 0, 0, false, 0, {1030}},
        {"7 taken of 20", false, 7, 0, 20, false, -7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuorInventory& inventory = playerInventory();
        // The cases share one character, so plates left over from the case before have to go
        // first.
        inventory.tryRemoveItem(plate, static_cast<uint32_t>(inventory.countItemsOfTemplate(plate)));
        if (c.inInventory > 0) {
            ASSERT_TRUE(inventory._addItemAtAnyPosition(plate, c.inInventory));
        }
        countOf(plate) = c.inWarehouse;
        // The flag is set directly, because going through the toggle export would also rebuild the
        // logistics data.
        warehouse->isInEmptyingMode = c.emptying ? 1 : 0;
        // The message list is static and keeps growing, so it is emptied before each call to hold
        // that case's codes alone.
        dronePortMessages().clear();
        constructionWarehouseEntity_processInventoryInteractionEvent(warehouse->id, DRONE_PORT_PLAYER, plate->id,
                                                                     c.amount, c.deposit ? 1 : 0);
        EXPECT_EQ(countOf(plate), c.inWarehouse + c.movedIntoWarehouse);
        // Compared as signed numbers, since a take subtracts a negative amount: 0 - (-7) = 7
        // plates in the inventory.
        EXPECT_EQ(static_cast<int64_t>(inventory.countItemsOfTemplate(plate)),
                  static_cast<int64_t>(c.inInventory) - c.movedIntoWarehouse);
        EXPECT_EQ(dronePortMessages(), c.messages);
    }
    // A full inventory takes nothing: 1005.
    warehouse->isInEmptyingMode = 0;
    QuorInventory& inventory = playerInventory();
    // Plates are removed before the gear fills the inventory, because a part-filled plate stack
    // could still accept some.
    inventory.tryRemoveItem(plate, static_cast<uint32_t>(inventory.countItemsOfTemplate(plate)));
    while (inventory.getFreeCapacityForItem(gear) > 0) {
        ASSERT_TRUE(inventory._addItemAtAnyPosition(gear, std::min<uint32_t>(50, inventory.getFreeCapacityForItem(gear))));
    }
    countOf(plate) = 5;
    dronePortMessages().clear();
    // The amount is valid and the stock covers it, so the full inventory is the one reason left
    // for refusing.
    constructionWarehouseEntity_processInventoryInteractionEvent(warehouse->id, DRONE_PORT_PLAYER, plate->id, 5, 0);
    EXPECT_EQ(countOf(plate), 5);
    EXPECT_EQ(dronePortMessages(), (std::vector<int32_t>{1005}));
}

TEST_F(Warehouses, ExportsGivenOtherIdsMissingCharactersOrNullOutputsChangeNothing) {
    // The port supplies an id that exists but belongs to another type of building, a different
    // failure from an unknown id.
    ConstructionDronePortEntity* port = placeConstructionPort();
    ASSERT_NE(port, nullptr);
    countOf(plate) = 4;
    ASSERT_TRUE(playerInventory()._addItemAtAnyPosition(plate, 10));
    int32_t count = -1;
    uint32_t capacity = 0;
    // The third argument picks the map to search: 1 for materials, 0 for rubble. The plate query
    // with 0 further down therefore finds nothing.
    constructionWarehouseEntity_queryItemData(warehouse->id, plate->id, 1, &count, &capacity);
    EXPECT_EQ(std::pair(count, capacity), std::pair(4, 20u));
    constructionWarehouseEntity_queryItemData(warehouse->id, rubble->id, 0, &count, &capacity);
    EXPECT_EQ(std::pair(count, capacity), std::pair(0, 10u));

    LogCapture log;
    // -1 is no possible stock, so finding it unchanged after the three failing queries shows that
    // none of them wrote to the output.
    count = -1;
    constructionWarehouseEntity_queryItemData(warehouse->id, plate->id, 0, &count, &capacity);
    constructionWarehouseEntity_queryItemData(port->id, plate->id, 1, &count, &capacity);
    constructionWarehouseEntity_queryItemData(warehouse->id, plate->id, 1, nullptr, &capacity);
    EXPECT_EQ(count, -1);
    // The calls fail one condition at a time: wrong building type, unknown character, item without
    // an entry, unknown item id. The player holds 10 plates and the entry has room, so a missed
    // check would move 5.
    constructionWarehouseEntity_processInventoryInteractionEvent(port->id, DRONE_PORT_PLAYER, plate->id, 5, 1);
    constructionWarehouseEntity_processInventoryInteractionEvent(warehouse->id, 0x1234, plate->id, 5, 1);
    constructionWarehouseEntity_processInventoryInteractionEvent(warehouse->id, DRONE_PORT_PLAYER, sand->id, 5, 1);
    constructionWarehouseEntity_processInventoryInteractionEvent(warehouse->id, DRONE_PORT_PLAYER, 0x999, 5, 1);
    constructionWarehouseEntity_processDestroyContentEvent(port->id, DRONE_PORT_PLAYER);
    constructionWarehouseEntity_processToggleEmptyEvent(warehouse->id, 0x1234);
    EXPECT_EQ(countOf(plate), 4);
    EXPECT_EQ(warehouse->isInEmptyingMode, 0);
    EXPECT_EQ(playerInventory().countItemsOfTemplate(plate), 10u);
    ConstructionWarehousePollingData record;
    EXPECT_FALSE(constructionWarehouseEntity_queryPollingData(port->id, &record));
    EXPECT_FALSE(constructionWarehouseEntity_queryPollingData(warehouse->id, nullptr));
    EXPECT_FALSE(log.lines.empty());
    // A warehouse is not switched on or off.
    log.lines.clear();
    warehouse->onStateChange(false);
    EXPECT_EQ(log.count("ConstructionWarehouseEntity::onStateChange: this isn't allowed!", 2), 1u);
}

TEST_F(Warehouses, LoadersBringAndTakeByEntryAndDemolitionRefundsTheStock) {
    ILoaderInterface_Building& loaders = warehouse->loaderInterface;
    EXPECT_FALSE(loaders.loader_tryAddItem(sand));
    EXPECT_TRUE(loaders.loader_tryAddItem(rubble));
    EXPECT_TRUE(loaders.loader_tryAddItem(gear));
    // The rubble was loaded first, yet the gear is offered first: materials go out before rubble.
    EXPECT_EQ(loaders.loader_getRemovableItem(), gear);
    loaders.loader_removeItem(gear);
    EXPECT_EQ(loaders.loader_getRemovableItem(), rubble);
    EXPECT_TRUE(loaders.loader_canRemoveItem(rubble));
    // The gear entry still exists but is empty, and that is enough to refuse.
    EXPECT_FALSE(loaders.loader_canRemoveItem(gear));
    countOf(plate) = 12;
    QuorInventory& inventory = playerInventory();
    // After this call the warehouse is demolished, so the checks read the inventory alone: the 12
    // plates set above and the 1 rubble left from the loader.
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(warehouse->id, DRONE_PORT_PLAYER, 0, 1), 1);
    EXPECT_EQ(inventory.countItemsOfTemplate(plate), 12u);
    EXPECT_EQ(inventory.countItemsOfTemplate(rubble), 1u);
}

}  // namespace
