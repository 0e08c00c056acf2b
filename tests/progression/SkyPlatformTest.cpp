// The sky platform: upgrades from delivered items, selling stored sales items for their
// currency, the currency handed back, its hash, its savegame section and its exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/ProgressionExports.h"
#include "exports/SkyPlatformExports.h"
#include "exports/TemplateProgressionExports.h"
#include "foundation/Callbacks.h"
#include "foundation/HashFold.h"
#include "foundation/StringHash.h"
#include "logistics/GenericLogisticsHandler.h"
#include "progression/ResearchManager.h"
#include "progression/SkyPlatformManager.h"
#include "progression/StatManager.h"
#include "savegame/SavegameRoot.h"
#include "tests/logistics/LogisticsTestSupport.h"
#include "tests/progression/ResearchTestSupport.h"

namespace {

// Drives a sky platform manager through its exports, its handlers and hand-numbered ticks, and
// checks what comes out. The fixture registers five upgrades and one sales item priced in one
// currency, then takes the global manager as its subject. An upgrade is started by id, its
// requests appear on the upgrades handler, deliveries are booked against it, and ticks turn them
// into progress until it finishes. Stored sales items become currency at the selling ticks.
// Triggers land in a static vector that outlives a single test, so SetUp has to empty it.
std::vector<uint64_t>& firedTriggers() {
    static std::vector<uint64_t> fired;
    return fired;
}

// Flags are a bit mask and can be joined: DOCK below carries both the level and the speed flag.
constexpr int32_t FLAG_SALES = SkyPlatformUpgradeFlag::UNLOCKS_SALES;
constexpr int32_t FLAG_POWER = SkyPlatformUpgradeFlag::GAINS_POWER;
constexpr int32_t FLAG_SPEED = SkyPlatformUpgradeFlag::GAINS_SPEED;
constexpr int32_t FLAG_LEVEL = SkyPlatformUpgradeFlag::RAISES_SALES_LEVEL;

class SkyPlatform : public LogisticsWorld {
protected:
    // Upgrade ids are chosen apart from 4242 and 4343, which the tests use as ids that name no
    // upgrade.
    static constexpr uint64_t RESEARCH = 8851;
    static constexpr uint64_t TRADE = 8801;
    static constexpr uint64_t DOCK = 8802;
    static constexpr uint64_t ENDLESS = 8803;
    static constexpr uint64_t FREE = 8804;
    static constexpr uint64_t DRAIN = 8805;

    void SetUp() override {
        LogisticsWorld::SetUp();
        // The vector is static, so triggers fired by an earlier test in the same process would
        // otherwise still be in it.
        firedTriggers().clear();
        managedCallbacks.unlockNarrativeTrigger = [](uint64_t hash) { firedTriggers().push_back(hash); };
        credits = &addItem(5690, "it__credits");
        credits->flags = ItemFlag::SALES_CURRENCY;
        // Capacity 6 against a price of 3 lets two gears sell into an empty store; the sales test
        // builds its numbers on this.
        credits->salesCurrencyParam = 6;
        gear->flags = ItemFlag::SALES_ITEM;
        gear->currencyTemplate = credits;
        gear->salesValue = 3;
        gear->salesParam = 100;
        // The currency and the sales item are entered in the template maps by hand, because their
        // flags are set here after the items were added.
        templateManager->map_salesCurrencyItems[credits->id] = credits;
        templateManager->map_salesItems[gear->id] = gear;
        registerTestResearch(RESEARCH, {{plate->id, 1}});
        // TRADE needs five gears and fires trigger 0x5151. It is the one upgrade here tied to
        // research, so tests that start it call completeResearch first, while the others start
        // without it.
        upgrade(TRADE, FLAG_SALES, false, 0x5151, {{gear, 5}});
        templateManager_addSkyPlatformResearchTemplateRequirement(TRADE, RESEARCH);
        // The last three arguments are power cost, power gain and speed gain: DOCK gives 50 speed,
        // ENDLESS gives 7 power per level, and DRAIN costs 3 power.
        upgrade(DOCK, FLAG_LEVEL | FLAG_SPEED, false, 0, {{plate, 2}}, 0, 0, 50);
        upgrade(ENDLESS, FLAG_POWER, true, 0, {{plate, 1}}, 0, 7);
        upgrade(FREE, 0, false, 0, {});
        upgrade(DRAIN, 0, false, 0, {}, 3);
        platform = skyPlatformManager;
        // Creates the handlers before any tick has run, since the tests read and fill them
        // straight after starting an upgrade.
        platform->ensureLogisticsHandlers();
    }
    void TearDown() override {
        // The callback table is global, so the hook is taken out before the base fixture tears its
        // world down.
        managedCallbacks.unlockNarrativeTrigger = nullptr;
        LogisticsWorld::TearDown();
    }

    struct Cost {
        ItemTemplate* item;
        int32_t count;
    };
    // The template is registered first and its costs are then added under the same id. An empty
    // cost list is allowed and gives an upgrade that needs no deliveries.
    static void upgrade(uint64_t id, int32_t flags, bool endless, uint64_t trigger, const std::vector<Cost>& costs,
                        int32_t powerCost = 0, int32_t powerGain = 0, int32_t speedGain = 0) {
        templateManager_registerSkyPlatformUpgradeTemplate(id, "upgrade", 0, "Upgrade", flags, endless ? 1 : 0,
                                                           trigger, powerCost, powerGain, speedGain);
        for (const Cost& cost : costs) {
            templateManager_addSkyPlatformUpgradeTemplateCost(id, cost.item->id, cost.count);
        }
    }
    static void completeResearch() { researchManager->ensureResearchedRTExistsInNative(RESEARCH, 1); }

    // Runs one lockstep tick with a throwaway running hash and no desync record, for tests that
    // look at state and not at the hash.
    void tick(uint64_t t) {
        uint64_t hash = 0;
        platform->lockstep_tickUpdate(t, &hash, nullptr);
    }
    // Ticks numbered so that none is a selling tick.
    void ticks(int count) {
        // The counter starts at 1 and is raised before use, so the first tick is number 2. The
        // longest test runs 310 ticks and ends at 311, well below the first selling tick, 4500.
        for (int i = 0; i < count; ++i) {
            tick(++tickNumber);
        }
    }
    int32_t requested(const ItemTemplate* item) const {
        return platform->logisticsHandler_upgrades->lem.getItemRequest(item->id);
    }
    // An upgrade without an entry reads as 0, so tests that need to know the entry is gone ask the
    // map itself with contains.
    int64_t progressOf(uint64_t upgradeId) const {
        const auto found = platform->map_constructionProgressPerUpgradeId.find(upgradeId);
        return found != platform->map_constructionProgressPerUpgradeId.end() ? found->second : 0;
    }
    // Goes through the logistics handler as a drone would. The result equals the count for a
    // booked delivery and also for one the manager turns away, so tests check the booking
    // separately.
    void deliver(ItemTemplate* item, int32_t count) {
        EXPECT_EQ(platform->logisticsHandler_upgrades->lem_deliverItems(item, count), count);
    }

    SkyPlatformManager* platform = nullptr;
    ItemTemplate* credits = nullptr;
    uint64_t tickNumber = 1;
    LogCapture log;
};

TEST_F(SkyPlatform, UpgradesStartOnlyWhenAllowedAndKeepTheirItemsWhenReplaced) {
    // Research never completed: refused, nothing requested.
    EXPECT_FALSE(skyPlatformManager_areUpgradeRequirementsMet(TRADE));
    EXPECT_FALSE(skyPlatformManager_startUpgrade(TRADE));
    EXPECT_TRUE(platform->logisticsHandler_upgrades->lem.map_deliveryRequestsPerItemTemplateId.empty());

    completeResearch();
    EXPECT_TRUE(skyPlatformManager_startUpgrade(TRADE));
    // An upgrade that is already running cannot be started a second time.
    EXPECT_FALSE(skyPlatformManager_startUpgrade(TRADE));
    EXPECT_EQ(requested(gear), 5);
    deliver(gear, 3);
    // Delivered items are kept per upgrade id, which is what lets them survive the switch to DOCK
    // below.
    EXPECT_EQ(skyPlatformManager_getDeliveredItemsForUpgrade(TRADE, gear->id), 3);

    // Switching withdraws the first one's requests and keeps its items.
    EXPECT_TRUE(skyPlatformManager_startUpgrade(DOCK));
    EXPECT_FALSE(platform->logisticsHandler_upgrades->lem.map_deliveryRequestsPerItemTemplateId.contains(gear->id));
    EXPECT_EQ(requested(plate), 2);
    EXPECT_EQ(skyPlatformManager_getDeliveredItemsForUpgrade(TRADE, gear->id), 3);
    // Back again: only the missing two are requested.
    EXPECT_TRUE(skyPlatformManager_startUpgrade(TRADE));
    EXPECT_FALSE(platform->logisticsHandler_upgrades->lem.map_deliveryRequestsPerItemTemplateId.contains(plate->id));
    // The request is the cost less what was kept: 5 - 3 = 2.
    EXPECT_EQ(requested(gear), 2);

    // 0 cancels; an id that names no upgrade is refused.
    EXPECT_TRUE(skyPlatformManager_startUpgrade(0));
    EXPECT_TRUE(platform->logisticsHandler_upgrades->lem.map_deliveryRequestsPerItemTemplateId.empty());
    // Cancelling with nothing under way returns false, unlike the cancel just before it, which had
    // TRADE to stop.
    EXPECT_FALSE(skyPlatformManager_startUpgrade(0));
    EXPECT_FALSE(skyPlatformManager_startUpgrade(4242));
}

TEST_F(SkyPlatform, DeliveredItemsBecomeProgressAtTheConstructionSpeedUntilTheUpgradeFinishes) {
    completeResearch();
    ASSERT_TRUE(skyPlatformManager_startUpgrade(TRADE));
    deliver(gear, 1);
    // 100 speed points of 16666: one item's worth of 60000000 takes 37 ticks.
    ticks(1);
    // One tick adds 100 * 16666 = 1666600.
    EXPECT_EQ(progressOf(TRADE), 1666600);
    // After 36 ticks progress is 59997600, which is 2400 short of one item's worth.
    ticks(35);
    EXPECT_LT(progressOf(TRADE), 60000000);
    ticks(1);
    // The 37th tick would reach 61664200, but progress is held at the worth of the items delivered
    // so far.
    EXPECT_EQ(progressOf(TRADE), 60000000);
    // Three of five stop at three items' worth and wait.
    deliver(gear, 2);
    // Two more items need 73 ticks, so 200 leave plenty of idle ones in which progress must stay
    // put.
    ticks(200);
    EXPECT_EQ(progressOf(TRADE), 180000000);
    // Starting values differ from the expected answers, so a field the export failed to write
    // would show.
    uint64_t upgradeId = 1;
    int32_t completed = -1;
    int32_t power = -1;
    int32_t speed = -1;
    int32_t salesLevel = -1;
    float progress = -1.0f;
    skyPlatformManager_getSkyPlatformInfoData(&upgradeId, &completed, &power, &speed, &salesLevel, &progress);
    EXPECT_EQ(upgradeId, TRADE);
    EXPECT_EQ(completed, 0);
    // 180000000 of the 5 * 60000000 = 300000000 the whole upgrade needs.
    EXPECT_FLOAT_EQ(progress, 0.6f);

    deliver(gear, 2);
    // The remaining 120000000 take exactly 73 ticks, as 72 end 4800 short. The upgrade therefore
    // finishes on the last tick run, and the refresh flag checked below is read before a later
    // tick with sales unlocked could clear it.
    ticks(73);
    EXPECT_EQ(platform->currentUpgrade, nullptr);
    int32_t level = 0;
    EXPECT_TRUE(skyPlatformManager_isUpgradeCompleted(TRADE, &level));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(firedTriggers(), std::vector<uint64_t>{0x5151});
    EXPECT_EQ(platform->salesSystemIsUnlocked, 1);
    EXPECT_EQ(platform->anySalesItemDeliveredLastTick, 1);
    // Finishing erases the booked items and the progress, so a repeatable upgrade has to collect
    // its cost afresh.
    EXPECT_FALSE(platform->map_contributedItemsPerUpgradeId.contains(TRADE));
    EXPECT_FALSE(platform->map_constructionProgressPerUpgradeId.contains(TRADE));
    EXPECT_TRUE(platform->logisticsHandler_upgrades->lem.map_deliveryRequestsPerItemTemplateId.empty());
    skyPlatformManager_getSkyPlatformInfoData(&upgradeId, &completed, &power, &speed, &salesLevel, &progress);
    // Id 0 stands for no upgrade under way, the same value that cancels in startUpgrade.
    EXPECT_EQ(upgradeId, 0u);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(progress, 0.0f);
    // Not endless: it cannot start again.
    EXPECT_FALSE(skyPlatformManager_startUpgrade(TRADE));
}

TEST_F(SkyPlatform, FinishedUpgradesGiveWhatTheirFlagsSay) {
    // ASSERT needs a function returning void and leaves just this lambda, so a failed start does
    // not end the test by itself.
    const auto finish = [this](uint64_t id, ItemTemplate* item, int32_t count) {
        ASSERT_TRUE(skyPlatformManager_startUpgrade(id));
        if (item != nullptr) {
            deliver(item, count);
        }
        // Enough for the largest cost used here: DOCK's two plates are 120000000, or 73 ticks at
        // speed 100.
        ticks(80);
        ASSERT_EQ(platform->currentUpgrade, nullptr);
    };
    // An endless upgrade rises a level each time; bit 1 adds its power gain.
    finish(ENDLESS, plate, 1);
    // The second round needs its own delivery, because the first plate was used up when level 1
    // finished.
    finish(ENDLESS, plate, 1);
    int32_t level = 0;
    EXPECT_TRUE(skyPlatformManager_isUpgradeCompleted(ENDLESS, &level));
    EXPECT_EQ(level, 2);
    // Two levels at 7 power each.
    EXPECT_EQ(platform->availablePower, 14);
    // Bit 3 raises the sales level, bit 2 the speed.
    finish(DOCK, plate, 2);
    // One finished level on top of the starting sales level of 1.
    EXPECT_EQ(platform->salesLevel, 2);
    // The starting speed of 100 plus DOCK's gain of 50.
    EXPECT_EQ(platform->constructionSpeed, 150);
    // An upgrade without costs finishes at its first tick.
    ASSERT_TRUE(skyPlatformManager_startUpgrade(FREE));
    ticks(1);
    EXPECT_EQ(platform->currentUpgrade, nullptr);
    EXPECT_TRUE(skyPlatformManager_isUpgradeCompleted(FREE, &level));
    // Its power cost is taken; below 0 it is logged and stays.
    platform->availablePower = 2;
    // Starting needs the power to be there already: 2 is refused for a cost of 3, and exactly 3 is
    // enough.
    EXPECT_FALSE(skyPlatformManager_startUpgrade(DRAIN));
    platform->availablePower = 3;
    ASSERT_TRUE(skyPlatformManager_startUpgrade(DRAIN));
    // Power is lowered after the start to show that the cost is taken when the upgrade finishes: 1
    // - 3 = -2.
    platform->availablePower = 1;
    log.lines.clear();
    ticks(1);
    EXPECT_EQ(platform->availablePower, -2);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"SkyPlatformManager::removePower: final value negative"});
}

TEST_F(SkyPlatform, SalesSellUpToTheCurrencysCapacityAtTheSellingTicksAndRecordEveryDay) {
    // Unlocks sales directly, without building TRADE first.
    platform->salesSystemIsUnlocked = 1;
    EXPECT_EQ(platform->lem_salesItems_deliverItems(gear, 10), 10);
    // Plate is no sales item. Its delivery is still answered with the full count, yet none of it
    // is stored, as the 0 below shows.
    EXPECT_EQ(platform->lem_salesItems_deliverItems(plate, 4), 4);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(gear->id), 10);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(plate->id), 0);
    // One tick before the selling tick nothing may have changed.
    tick(4499);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(gear->id), 10);
    // Capacity 6 at price 3: two sell.
    tick(4500);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(gear->id), 8);
    // The same export reads sales items and currencies: two gears at price 3 give 6 credits.
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(credits->id), 6);
    EXPECT_EQ(firedTriggers(), std::vector<uint64_t>{caseInsensitiveStringHash("_NT_FIRST_ROBOT_SOLD")});
    // What was earned is also offered on the currency handler, which is where drones find it.
    EXPECT_EQ(platform->logisticsHandler_salesCurrencies->lem.map_providerInfoPerItemTemplateId.at(credits->id)
                  ->availableAmount,
              6);
    EXPECT_EQ(statManager->umap_perDayData.at(gear->id).dataTotal, 2);
    EXPECT_EQ(statManager->umap_perDayData.at(credits->id).dataTotal, 6);
    // Stored currency counts against the capacity: nothing more sells, and the step still
    // records its zeros.
    tick(9000);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(gear->id), 8);
    // Nothing sold at this tick, so the first-sale trigger has no reason to fire here.
    EXPECT_EQ(firedTriggers().size(), 1u);
    // Ticks 4500 and 9000 fall on the same day, so the zeros join that day's entry and it keeps
    // its 2.
    EXPECT_EQ(statManager->umap_perDayData.at(gear->id).vec_dailyData.back().data01, 2);
    EXPECT_EQ(statManager->umap_perDayData.at(gear->id).dataTotal, 2);

    // Drones take the currency down; what they bring back enters its slot at 0.
    GenericLogisticsHandler& currency = *platform->logisticsHandler_salesCurrencies;
    // Leaves 2 of the 6 credits, so the next pickup of 4 gets 2 and is logged.
    EXPECT_EQ(currency.lem_pickUpItems(credits, 4), 4);
    log.lines.clear();
    EXPECT_EQ(currency.lem_pickUpItems(credits, 4), 2);
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "SkyPlatformManager::lem_currencyItems_pickUpItems: not enough items available! "
                                  "(level 1)"});
    EXPECT_EQ(currency.lem_deliverItems(credits, 3), 3);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(credits->id), 3);
    // Plate is not a currency, so the request is answered with its full count and the stored
    // credits stay at 3.
    EXPECT_EQ(currency.lem_pickUpItems(plate, 7), 7);
    // Three credits in store leave room for three more, which is one gear at price 3.
    tick(13500);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(credits->id), 6);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(gear->id), 7);
}

TEST_F(SkyPlatform, SalesRequestsFollowTheSalesLevelAndTheHashFoldsTheState) {
    // While sales are locked a tick makes no requests. The tick numbers in this test stay small,
    // so no sale disturbs the amounts.
    tick(2);
    EXPECT_TRUE(platform->logisticsHandler_salesItems->lem.map_deliveryRequestsPerItemTemplateId.empty());
    platform->salesSystemIsUnlocked = 1;
    // The flag asks for a refresh of the sales requests and the tick clears it, so the test sets
    // it again before each refresh it wants.
    platform->anySalesItemDeliveredLastTick = 1;
    tick(3);
    LogisticsEntityManager& sales = platform->logisticsHandler_salesItems->lem;
    EXPECT_EQ(sales.getItemRequest(gear->id), 100);
    EXPECT_EQ(platform->anySalesItemDeliveredLastTick, 0);
    // A second level doubles the capacity at the next refresh.
    platform->salesLevel = 2;
    platform->anySalesItemDeliveredLastTick = 1;
    tick(4);
    EXPECT_EQ(sales.getItemRequest(gear->id), 200);
    // A request beyond 32 bits is logged and clamped.
    gear->salesParam = 4000000000;
    platform->anySalesItemDeliveredLastTick = 1;
    log.lines.clear();
    tick(5);
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "SkyPlatformManager::refreshSalesLogisticsRequests: number truncation"});
    gear->salesParam = 100;

    // Slot 61 is the running hash after the platform's fold, by hand.
    platform->map_storedSalesItems = {{gear->id, 4}};
    LockstepHashData record;
    uint64_t hash = 77;
    platform->lockstep_tickUpdate(7, &hash, &record);
    // Each fold takes the previous result, so the values must be listed in exactly the order the
    // platform folds them. A field added or moved there has to be added or moved here too.
    uint64_t expected = 77;
    expected = hashFold(expected, 0);
    expected = hashFold(expected, platform->logisticsHandler_upgrades->id);
    // The closing 2 and 100 match the sales level set above and the starting construction speed.
    for (uint64_t value : {uint64_t{1}, uint64_t{0}, gear->id, uint64_t{4}, platform->logisticsHandler_salesItems->id,
                           platform->logisticsHandler_salesCurrencies->id, uint64_t{0}, uint64_t{2}, uint64_t{100}}) {
        expected = hashFold(expected, value);
    }
    EXPECT_EQ(hash, expected);
    EXPECT_EQ(record[DesyncSlot::SKY_PLATFORM], expected);
}

// --- savegame ---

SkyPlatformSystemData readSection(const std::vector<uint8_t>& bytes) {
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    SkyPlatformSystemData section;
    handle.get().convert(section);
    return section;
}

// A one-entry map of the key to a map of integer pairs.
std::vector<uint8_t> sectionWithMap(const std::string& key, std::vector<std::pair<int64_t, int64_t>> entries) {
    SavegameBuffer buffer;
    msgpack::packer<SavegameBuffer> packer(buffer);
    packer.pack_map(1);
    packer.pack(key);
    packer.pack_map(static_cast<uint32_t>(entries.size()));
    for (const auto& [k, v] : entries) {
        packer.pack(k);
        packer.pack(v);
    }
    return {reinterpret_cast<const uint8_t*>(buffer.data()),
            reinterpret_cast<const uint8_t*>(buffer.data()) + buffer.size()};
}

TEST_F(SkyPlatform, TheSectionReadsItsMapsByTheMapRule) {
    // 0x80 is an empty msgpack map, so the fields checked here show their defaults.
    const SkyPlatformSystemData missing = readSection({0x80});
    EXPECT_TRUE(missing.anySalesItemDeliveredLastTick);
    EXPECT_FALSE(missing.salesSystemIsUnlocked);
    // For a repeated key the last value wins, so 9 replaces 5.
    EXPECT_EQ(readSection(sectionWithMap("map_storedSalesItems", {{12, 5}, {12, 9}})).map_storedSalesItems.at(12), 9);
    // Amounts are signed and a negative one is read as it stands, while a negative key is refused
    // by the line after it.
    EXPECT_EQ(readSection(sectionWithMap("map_storedSalesItems", {{12, -5}})).map_storedSalesItems.at(12), -5);
    EXPECT_THROW(readSection(sectionWithMap("map_storedSalesItems", {{-12, 5}})), msgpack::type_error);
    // 2147483648 is one more than an int32_t can hold, and the level is refused, not cut down.
    EXPECT_THROW(readSection(sectionWithMap("map_upgradeLevelByUpgradeTemplateId", {{4, 2147483648}})),
                 msgpack::type_error);

    // Without an upgrade under way the id is the single byte 0.
    SkyPlatformSystemData written;
    platform->populateSavegame(written);
    SavegameBuffer buffer;
    msgpack::pack(buffer, written);
    const std::string bytes(buffer.data(), buffer.size());
    // 0xb0 opens a 16-character string and 0xbb the key that follows. The literal is split after
    // \xb0 because the c of the name is a hex digit and would be read into the escape. The length
    // 19 is given because the text contains a zero byte.
    EXPECT_NE(bytes.find(std::string("\xb0" "currentUpgradeId\x00\xbb", 19)), std::string::npos);
}

TEST_F(SkyPlatform, ALoadRebindsTheHandlersAndRecomputesWhatCompletedUpgradesGive) {
    completeResearch();
    ASSERT_TRUE(skyPlatformManager_startUpgrade(TRADE));
    deliver(gear, 2);
    ticks(10);
    // Put in by hand so that the section also carries a stored sales item.
    platform->map_storedSalesItems[gear->id] = 3;
    SkyPlatformSystemData section;
    platform->populateSavegame(section);
    // Levels are set in the section alone, so the power, speed and sales level checked below can
    // come from nowhere but the load.
    section.map_upgradeLevelByUpgradeTemplateId = {{ENDLESS, 3}, {DOCK, 1}, {4242, 9}};

    SkyPlatformManager loaded;
    loaded.initializeFromSavegame(section);
    EXPECT_EQ(loaded.currentUpgrade, platform->currentUpgrade);
    // Handlers are found again by their saved ids, so both managers point at the same objects.
    EXPECT_EQ(loaded.logisticsHandler_upgrades, platform->logisticsHandler_upgrades);
    EXPECT_EQ(loaded.logisticsHandler_salesCurrencies, platform->logisticsHandler_salesCurrencies);
    EXPECT_EQ(loaded.deliveredItemsForUpgrade(TRADE, gear->id), 2);
    EXPECT_EQ(loaded.map_constructionProgressPerUpgradeId, platform->map_constructionProgressPerUpgradeId);
    // Gains are worked out from the levels: 3 * 7 = 21 power, 100 + 50 speed and 1 + 1 sales
    // level.
    EXPECT_EQ(loaded.availablePower, 21);
    EXPECT_EQ(loaded.constructionSpeed, 150);
    EXPECT_EQ(loaded.salesLevel, 2);
    SkyPlatformSystemData again;
    loaded.populateSavegame(again);
    // Levels are copied across so that they take no part in the byte comparison; all other fields
    // must come back as they were saved.
    again.map_upgradeLevelByUpgradeTemplateId = section.map_upgradeLevelByUpgradeTemplateId;
    SavegameBuffer first;
    SavegameBuffer second;
    msgpack::pack(first, section);
    msgpack::pack(second, again);
    EXPECT_EQ(std::string(first.data(), first.size()), std::string(second.data(), second.size()));

    // Unknown ids are logged and left out; a missing handler is made anew at the next tick.
    section.currentUpgradeId = 4343;
    section.logisticsHandlerId_salesItems = 999999;
    // The first entry exists because two gears were delivered to TRADE, so the unknown item 777
    // sits beside a valid one.
    section.vec_contributedItemsPerUpgradeId.front().vec_itemsData.push_back({777, 1});
    log.lines.clear();
    SkyPlatformManager damaged;
    damaged.initializeFromSavegame(section);
    // Messages come in load order: upgrade, handler, items. The unknown level id 4242 draws no
    // message.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "SkyPlatformManager::initializeFromSavegame: invalid upgrade template.",
                  "SkyPlatformManager::initializeFromSavegame: invalid logisticsHandler_salesItems id.",
                  "SkyPlatformManager::initializeFromSavegame: invalid item template 777"}));
    EXPECT_EQ(damaged.currentUpgrade, nullptr);
    EXPECT_EQ(damaged.logisticsHandler_salesItems, nullptr);
    uint64_t hash = 0;
    damaged.lockstep_tickUpdate(11, &hash, nullptr);
    ASSERT_NE(damaged.logisticsHandler_salesItems, nullptr);
    // The new handler belongs to the loaded manager and does not take over the one the running
    // platform uses.
    EXPECT_NE(damaged.logisticsHandler_salesItems, platform->logisticsHandler_salesItems);
}

TEST_F(SkyPlatform, BadInputAnswersNeutrallyAndWritesNothing) {
    log.lines.clear();
    EXPECT_FALSE(skyPlatformManager_isUpgradeCompleted(TRADE, nullptr));
    uint64_t id = 5;
    int32_t value = 5;
    float progress = 5.0f;
    // One null pointer is enough for the call to write none of its outputs, so the fives stay.
    skyPlatformManager_getSkyPlatformInfoData(&id, &value, &value, nullptr, &value, &progress);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(skyPlatformManager_areUpgradeRequirementsMet(4242));
    EXPECT_EQ(skyPlatformManager_getDeliveredItemsForUpgrade(4242, gear->id), 0);
    EXPECT_EQ(skyPlatformManager_getStoredItemCount(4242), 0);
    // Five calls leave three messages, so some of these neutral answers are given without logging.
    EXPECT_EQ(log.messages().size(), 3u);

    // Without a manager the callbacks log and give the count back.
    SkyPlatformManager* running = skyPlatformManager;
    skyPlatformManager = nullptr;
    log.lines.clear();
    EXPECT_EQ(lem_upgrades_deliverItems_wrapper(gear, 3), 3);
    EXPECT_EQ(lem_currencyItems_pickUpItems_wrapper(credits, 4), 4);
    EXPECT_FALSE(skyPlatformManager_startUpgrade(TRADE));
    // EXPECT lets the test run on after a failure, so this restore is reached. An ASSERT above it
    // would return and leave the global null.
    skyPlatformManager = running;
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "lem_upgrades_deliverItems_wrapper: manager is nullptr!",
                  "lem_currencyItems_pickUpItems_wrapper: manager is nullptr!",
                  "skyPlatformManager_startUpgrade: no sky platform (initializeNativePlugin was not called)"}));
    // Deliveries the manager cannot book are logged and given back.
    log.lines.clear();
    // No upgrade has been started in this test, so there is nothing to book the gears against.
    EXPECT_EQ(platform->lem_upgrades_deliverItems(gear, 2), 2);
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "SkyPlatformManager::lem_upgrades_deliverItems: called but currentUpgrade is "
                                  "nullptr!"});
}

}  // namespace
