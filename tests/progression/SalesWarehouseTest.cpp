// Sales warehouses: the take-off column before logistics, configuring the item, offers and
// requests, hand-overs with drones and loaders, the polling record and the savegame record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/EntityExports.h"
#include "exports/SkyPlatformExports.h"
#include "progression/SalesCurrencyWarehouseEntity.h"
#include "progression/SalesItemWarehouseEntity.h"
#include "progression/ProgressionRecords.h"
#include "tests/logistics/DronePortTestSupport.h"

namespace {

// Adds one sales item, one sales currency and a one-block warehouse template for each of the two
// kinds to the drone port world. The tests tick a warehouse directly and so decide exactly how far
// its take-off column and its registration have come.
class SalesWarehouses : public DronePorts {
protected:
    void SetUp() override {
        DronePorts::SetUp();
        credits = &addItem(5693, "it__credits");
        // The flag decides which kind of warehouse accepts an item: credits go only into the
        // currency warehouse, gear only into the one for sales items.
        credits->flags = ItemFlag::SALES_CURRENCY;
        credits->stackSize = 50;
        gear->flags = ItemFlag::SALES_ITEM;
        itemTemplate = &warehouseTemplate(5691, "bot__test_sales_items", BuildableTypeCode::SALES_ITEM_WAREHOUSE);
        // The closing number is what the single slot holds once configured: 50 here, and 100 for
        // the currency warehouse below, which is the request the tests expect from an empty one.
        itemTemplate->typeSpecificData.salesItemWarehouseData = {{{{0, 1, 0}, 350.0f, {0, 2, 0}, 2}}, 50};
        currencyTemplate =
            &warehouseTemplate(5692, "bot__test_sales_currency", BuildableTypeCode::SALES_CURRENCY_WAREHOUSE);
        currencyTemplate->typeSpecificData.salesCurrencyWarehouseData = {{}, 100};
    }

    BuildableObjectTemplate& warehouseTemplate(uint64_t id, const char* identifier, int32_t typeCode) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = {1, 1, 1};
        tmpl.itemTemplate = plate;
        tmpl.simulationType = SimulationType::ALWAYS;
        tmpl.vec_itemBufferMap = {0};
        return tmpl;
    }
    template <typename Warehouse = SalesItemWarehouseEntity>
    Warehouse* place(const BuildableObjectTemplate& tmpl, const Int3& at) {
        // The cast gives null when the building is of another class or was not found, so callers
        // check the result before using it.
        return dynamic_cast<Warehouse*>(buildingManager->getEntityById(placeAt(tmpl, at)));
    }
    void tick(SalesWarehouseEntity& warehouse, int count = 1) {
        for (int i = 0; i < count; ++i) {
            uint64_t hash = 0;
            // Each call uses up one number of the shared tick count, so warehouses ticked in turn
            // see rising ticks. The hash is thrown away.
            warehouse.tickUpdate(tickNumber++, &hash, nullptr);
        }
    }
    static SalesWarehousePollingData poll(uint64_t id) {
        SalesWarehousePollingData record;
        // EXPECT and not ASSERT, because a fatal gtest check can't be used in a function that
        // returns a value.
        EXPECT_TRUE(salesItemWarehouseEntity_queryPollingData(id, &record));
        return record;
    }

    ItemTemplate* credits = nullptr;
    BuildableObjectTemplate* itemTemplate = nullptr;
    BuildableObjectTemplate* currencyTemplate = nullptr;
    LogCapture log;
};

TEST_F(SalesWarehouses, AWarehouseUnderARoofWaitsForItsColumnAndRegistersTheTickAfter) {
    SalesItemWarehouseEntity* warehouse = place(*itemTemplate, {4, 20, 4});
    ASSERT_NE(warehouse, nullptr);
    // The warehouse stands at height 20 and is one block tall, so the column starts at 21 and runs
    // to the world's top at 256: 235 blocks.
    EXPECT_EQ(warehouse->reservedAreaHeight, 256 - 21);
    ASSERT_EQ(warehouse->logisticsEntityManager.vec_interactionPoints.size(), 1u);
    EXPECT_EQ(warehouse->logisticsEntityManager.vec_interactionPoints[0].interactionPosition,
              (Float3{4.5f, 21.0f, 4.5f}));
    EXPECT_EQ(warehouse->itemBuffer_content.flags, 0x81);
    // The item can be set and the slot filled while the column is still blocked. Only the offer to
    // the logistics has to wait.
    ASSERT_EQ(salesItemWarehouseEntity_setItemTemplate(warehouse->id, gear->id), 0);
    EXPECT_EQ(warehouse->itemBuffer_content.addItems(gear, 7, false), 7u);

    // The blocker stands in the same column, 79 blocks above the warehouse, so the whole height
    // has to be free and not just the space next to the roof.
    const uint64_t blocker = placeAt(*blockerTemplate, {4, 100, 4});
    ASSERT_NE(blocker, 0u);
    tick(*warehouse);
    // A failed probe starts a wait of 300 ticks. Removing the blocker does not shorten it, so the
    // next 300 ticks only run the timer down.
    EXPECT_EQ(warehouse->reserveTakeOffPathTimer, 300);
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(blocker, DRONE_PORT_PLAYER, 0, 0), 1);
    tick(*warehouse, 300);
    EXPECT_EQ(poll(warehouse->id).isReady, 0);
    EXPECT_TRUE(warehouse->logisticsEntityManager.map_providerInfoPerItemTemplateId.empty());
    // The probe holds the column; the next tick registers the offer.
    tick(*warehouse);
    ASSERT_NE(warehouse->reservedArea_takeOffPath, nullptr);
    // Holding the column and registering take two ticks, so for one tick the area exists while the
    // logistics know nothing of the warehouse yet.
    EXPECT_EQ(warehouse->hasRegisteredLogisticsSystemData, 0);
    tick(*warehouse);
    EXPECT_EQ(warehouse->hasRegisteredLogisticsSystemData, 1);
    // The offer includes the 7 items that were put in before the registration.
    EXPECT_EQ(warehouse->logisticsEntityManager.map_providerInfoPerItemTemplateId.at(gear->id)->availableAmount, 7);
    const SalesWarehousePollingData record = poll(warehouse->id);
    EXPECT_EQ(record.isReady, 1);
    EXPECT_EQ(record.configuredItemTemplateId, gear->id);
    EXPECT_EQ(record.slot.itemCount, 7);

    // Loaders fill it and the offer follows; the drone takes what is there.
    EXPECT_TRUE(warehouse->loader_tryAddItem(gear));
    EXPECT_FALSE(warehouse->loader_tryAddItem(plate));
    EXPECT_EQ(warehouse->logisticsEntityManager.map_providerInfoPerItemTemplateId.at(gear->id)->availableAmount, 8);
    // A pick-up gives at most what is there: 20 asked, 8 given, and the slot is empty.
    EXPECT_EQ(warehouse->lem_pickUpItems(gear, 20), 8);
    EXPECT_EQ(warehouse->itemBuffer_content.itemCount, 0);
    log.lines.clear();
    // Calls that don't fit the warehouse are logged and answered with the amount asked for, 3 and
    // 4, although the slot holds no plate and this kind takes no deliveries.
    EXPECT_EQ(warehouse->lem_pickUpItems(plate, 3), 3);
    EXPECT_EQ(warehouse->lem_deliverItems(gear, 4), 4);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{" SalesItemWarehouseEntity::lem_pickUpItems: invalid call!",
                                                        "SalesItemWarehouseEntity::lem_deliverItems: invalid call!"}));
}

TEST_F(SalesWarehouses, AWarehouseAtTheWorldsTopIsReadyAtOnce) {
    SalesItemWarehouseEntity* warehouse = place(*itemTemplate, {4, 255, 4});
    ASSERT_NE(warehouse, nullptr);
    // The block at 255 ends at 256, so no height is left to reserve. The other tests place their
    // warehouses here to skip the wait for the column.
    EXPECT_EQ(warehouse->reservedAreaHeight, 0);
    tick(*warehouse);
    EXPECT_EQ(warehouse->hasRegisteredLogisticsSystemData, 1);
    EXPECT_EQ(warehouse->reservedArea_takeOffPath, nullptr);
}

// The answers are 0 for accepted, 1 for an item of the wrong kind, 2 for a slot that still holds
// items and -1 for an unknown item or warehouse.
TEST_F(SalesWarehouses, ConfigurationChangesOnlyWhileTheSlotIsEmptyAndToTheRightKind) {
    SalesItemWarehouseEntity* items = place(*itemTemplate, {4, 255, 4});
    auto* currency = place<SalesCurrencyWarehouseEntity>(*currencyTemplate, {6, 255, 4});
    ASSERT_NE(items, nullptr);
    ASSERT_NE(currency, nullptr);
    struct Case {
        uint64_t warehouseId;
        uint64_t itemId;
        int32_t expected;
    };
    // The rows run in order on the same two warehouses and leave them configured, one for gear and
    // one for credits, which the checks after the loop rely on. Setting gear a second time is
    // accepted again.
    const Case cases[] = {
        {items->id, credits->id, 1},    {items->id, gear->id, 0},      {items->id, gear->id, 0},
        {currency->id, gear->id, 1},    {currency->id, 999, -1},       {items->id + 77, gear->id, -1},
        {currency->id, credits->id, 0},
    };
    for (const Case& c : cases) {
        // The export follows the tag in the id, so an id without the currency tag goes to the
        // sales item export.
        const auto set = entityIdTag(c.warehouseId) == EntityIdTag::SALES_CURRENCY_WAREHOUSE
                             ? &salesCurrencyWarehouseEntity_setItemTemplate
                             : &salesItemWarehouseEntity_setItemTemplate;
        EXPECT_EQ(set(c.warehouseId, c.itemId), c.expected) << c.warehouseId << " " << c.itemId;
    }
    // Configuring is strict about the kind: the currency export does not find a sales item
    // warehouse, even for an item that export would accept.
    EXPECT_EQ(salesCurrencyWarehouseEntity_setItemTemplate(items->id, credits->id), -1);
    EXPECT_EQ(items->configuredItemTemplate, gear);
    EXPECT_EQ(items->itemBuffer_content.lockedTemplate, gear);
    EXPECT_EQ(items->itemBuffer_content.maxItemCount, 50);
    // With items held the old item stays.
    items->itemBuffer_content.addItems(gear, 2, false);
    // Item 0 asks to clear the configuration. With 2 gear in the slot that is refused as well, so
    // items never lie in a slot locked to nothing.
    EXPECT_EQ(salesItemWarehouseEntity_setItemTemplate(items->id, 0), 2);
    EXPECT_EQ(items->configuredItemTemplate, gear);
    // A currency warehouse asked for a sales item is left unconfigured.
    EXPECT_EQ(salesCurrencyWarehouseEntity_setItemTemplate(currency->id, gear->id), 1);
    // Answer 1 is not without effect: the last row of the table had set credits, and the refused
    // gear has cleared them.
    EXPECT_EQ(currency->configuredItemTemplate, nullptr);
    EXPECT_EQ(currency->itemBuffer_content.flags, 0x81);

    // Toggling is refused with its error.
    log.lines.clear();
    toggleBuildableEntity_processEvent(items->id);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"SalesItemWarehouseEntity::onStateChange: this isn't allowed!"});
    EXPECT_EQ(items->configuredItemTemplate, gear);
    EXPECT_EQ(items->itemBuffer_content.itemCount, 2);
}

TEST_F(SalesWarehouses, TheCurrencyWarehouseRequestsWhatItsSlotLacks) {
    auto* currency = place<SalesCurrencyWarehouseEntity>(*currencyTemplate, {6, 255, 4});
    ASSERT_NE(currency, nullptr);
    EXPECT_FALSE(currency->loader_isInputByDefault());
    // One tick at the world's top registers the logistics, so setting the item below places the
    // request for 100 immediately.
    tick(*currency);
    ASSERT_EQ(salesCurrencyWarehouseEntity_setItemTemplate(currency->id, credits->id), 0);
    LogisticsEntityManager& lem = currency->logisticsEntityManager;
    EXPECT_EQ(lem.getItemRequest(credits->id), 100);
    // Capacity 100, 30 held, 50 requested: 20 more.
    lem.decreaseItemRequest(credits, 50);
    currency->itemBuffer_content.addItems(credits, 30, false);
    // Items put straight into the slot go past the warehouse, so it has to be told to work out its
    // request anew. It asks only for the missing 20, which raises the open 50 to 70.
    currency->itemBufferManualModificationCallback();
    EXPECT_EQ(lem.getItemRequest(credits->id), 70);

    // Drones bring it up to the slot's room; another item stays with them.
    log.lines.clear();
    EXPECT_EQ(currency->lem_deliverItems(plate, 5), 0);
    // The slot holds 30 of 100, so 70 of the 80 offered go in and the rest is logged as not enough
    // space.
    EXPECT_EQ(currency->lem_deliverItems(credits, 80), 70);
    EXPECT_EQ(currency->lem_pickUpItems(credits, 3), 3);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "SalesCurrencyWarehouseEntity::lem_deliverItems: item template mismatch",
                                  "SalesCurrencyWarehouseEntity::lem_deliverItems: not enough space",
                                  "SalesCurrencyWarehouseEntity::lem_deliverItems: invalid call!"}));
    // 30 and 70 make 100; the pick-up answered with 3 took nothing out.
    EXPECT_EQ(currency->itemBuffer_content.itemCount, 100);
    // A request that is fully met leaves the map instead of staying in it with an amount of 0.
    EXPECT_FALSE(lem.map_deliveryRequestsPerItemTemplateId.contains(credits->id));
    // Its loaders take the currency out and it asks for more; none goes in.
    EXPECT_FALSE(currency->loader_tryAddItem(credits));
    EXPECT_EQ(currency->loader_getRemovableItem(), credits);
    currency->loader_removeItem(credits);
    EXPECT_EQ(currency->itemBuffer_content.itemCount, 99);
    // Taking out through the loader updates the request without the callback: 99 held of 100, so 1
    // is asked for.
    EXPECT_EQ(lem.getItemRequest(credits->id), 1);
}

TEST_F(SalesWarehouses, TheRecordKeepsConfigurationSlotColumnAndLoaderStates) {
    auto* currency = place<SalesCurrencyWarehouseEntity>(*currencyTemplate, {6, 255, 4});
    ASSERT_NE(currency, nullptr);
    tick(*currency);
    ASSERT_EQ(salesCurrencyWarehouseEntity_setItemTemplate(currency->id, credits->id), 0);
    currency->itemBuffer_content.addItems(credits, 12, false);
    // Input off and output on, so a record that swapped or forgot the two states would show up
    // after loading.
    currency->loaderInterface.inputLoaderState = 0;
    // Its request goes with the logistics section, which this test leaves out.
    currency->logisticsEntityManager.decreaseItemRequest(credits, 100);
    SalesWarehouseEntityData written;
    currency->fillSavegameRecord(written);
    SavegameBuffer buffer;
    // The record goes through its packed bytes and not just from one object to another, so the
    // field order and types of the savegame are tested too.
    msgpack::pack(buffer, written);
    // The handle owns the memory behind the unpacked object and must live until the conversion is
    // done.
    const msgpack::object_handle handle =
        unpackSavegameValue(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
    SalesWarehouseEntityData record;
    handle.get().convert(record);
    // Taken before the demolition, after which the entity may no longer be used.
    const uint64_t hash = currency->calculateHash_entitySpecific();
    // The original has to go before the restore, which brings back a warehouse with the same
    // record in the same place.
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(currency->id, DRONE_PORT_PLAYER, 0, 0), 1);

    const auto restore = [](const SalesWarehouseEntityData& saved) {
        return static_cast<SalesWarehouseEntity*>(
            EntityFactory::createEntityFromSavegame(saved, BuildableTypeCode::SALES_CURRENCY_WAREHOUSE));
    };
    SalesWarehouseEntity* loaded = restore(record);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->configuredItemTemplate, credits);
    EXPECT_EQ(loaded->itemBuffer_content.itemCount, 12);
    // The registration comes from the record; the loaded warehouse has not been ticked.
    EXPECT_EQ(loaded->hasRegisteredLogisticsSystemData, 1);
    EXPECT_EQ(loaded->loaderInterface.inputLoaderState, 0);
    EXPECT_EQ(loaded->loaderInterface.outputLoaderState, 1);
    EXPECT_EQ(loaded->calculateHash_entitySpecific(), hash);
    SalesWarehouseEntityData again;
    loaded->fillSavegameRecord(again);
    SavegameBuffer second;
    msgpack::pack(second, again);
    // Saving the loaded warehouse must give the same bytes, so nothing in the record is lost or
    // changed on the way in and out.
    EXPECT_EQ(std::string(second.data(), second.size()), std::string(buffer.data(), buffer.size()));
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(loaded->id, DRONE_PORT_PLAYER, 0, 0), 1);

    // Without its loader pair both states are off; an unknown item leaves it unconfigured.
    record.vec_loaderStates.clear();
    // No item has the id 4711. The load reports it and still creates the warehouse, so one unknown
    // item does not cost the player the building.
    record.configuredItemTemplateId = 4711;
    log.lines.clear();
    loaded = restore(record);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->configuredItemTemplate, nullptr);
    EXPECT_EQ(loaded->loaderInterface.inputLoaderState, 0);
    EXPECT_EQ(loaded->loaderInterface.outputLoaderState, 0);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"SalesItemWarehouseEntity::initFromSavegame: missing item template 4711!",
                                        "SalesCurrencyWarehouseEntity::initFromSavegame: loader states missing"}));
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(loaded->id, DRONE_PORT_PLAYER, 0, 0), 1);
}

TEST_F(SalesWarehouses, TheExportsRefuseWhatNamesNoWarehouse) {
    SalesItemWarehouseEntity* items = place(*itemTemplate, {4, 255, 4});
    ASSERT_NE(items, nullptr);
    SalesWarehousePollingData record;
    // A value the export would not write, so the check below shows that the refused calls left the
    // record alone.
    record.isReady = 7;
    log.lines.clear();
    EXPECT_FALSE(salesCurrencyWarehouseEntity_queryPollingData(items->id, nullptr));
    EXPECT_FALSE(salesItemWarehouseEntity_queryPollingData(0x7000000000000999, &record));
    const uint64_t blocker = placeAt(*blockerTemplate, {8, 20, 8});
    EXPECT_FALSE(salesItemWarehouseEntity_queryPollingData(blocker, &record));
    EXPECT_EQ(record.isReady, 7);
    // The missing record and the building of another kind; an unknown id answers quietly.
    EXPECT_EQ(log.messages().size(), 2u);
    // Polling is looser than configuring: the currency export answers for a sales item warehouse
    // too. It is ready although the test never ticked it, as there is no column to wait for at the
    // world's top.
    EXPECT_TRUE(salesCurrencyWarehouseEntity_queryPollingData(items->id, &record));
    EXPECT_EQ(record.isReady, 1);
}

}  // namespace
