#pragma once
// The sky platform: a place above the world that the logistics drones serve through three
// generic handlers. Upgrades turn delivered cost items into construction progress at the
// platform's speed; sales items delivered are sold for their currency every 4500 ticks,
// and the currency earned is offered back for the currency warehouses. Every map is
// ordered by template id, so the tick, the hash and a save walk them in one order.
#include <cstdint>
#include <map>
#include <vector>

struct ItemTemplate;
struct LockstepHashData;
struct SkyPlatformUpgradeTemplate;
class GenericLogisticsHandler;

// One delivered cost item of an upgrade as saved ("ItemAmountData").
struct ItemAmountData {
    uint64_t itemTemplateId = 0;
    uint32_t amount = 0;
};

// The delivered items of one started upgrade as saved ("UpgradeContributionData").
struct UpgradeContributionData {
    uint64_t upgradeTemplateId = 0;
    std::vector<ItemAmountData> vec_itemsData;
};

// "skyPlatformSystemData" as it is saved and read. A section without the flag reads it as
// set, so that the sales requests are refreshed after such a load.
struct SkyPlatformSystemData {
    std::map<uint64_t, int32_t> map_upgradeLevelByUpgradeTemplateId;
    uint64_t currentUpgradeId = 0;
    uint64_t logisticsHandlerId_upgrades = 0;
    std::vector<UpgradeContributionData> vec_contributedItemsPerUpgradeId;
    bool salesSystemIsUnlocked = false;
    bool anySalesItemDeliveredLastTick = true;
    std::map<uint64_t, int64_t> map_storedSalesItems;
    std::map<uint64_t, int64_t> map_storedSalesCurrency;
    uint64_t logisticsHandlerId_salesItems = 0;
    uint64_t logisticsHandlerId_salesCurrencies = 0;
    std::map<uint64_t, int64_t> map_constructionProgressPerUpgradeId;
};

// Bits of an upgrade's flags word: what finishing it gives.
namespace SkyPlatformUpgradeFlag {
constexpr int32_t UNLOCKS_SALES = 0x1;
constexpr int32_t GAINS_POWER = 0x2;
constexpr int32_t GAINS_SPEED = 0x4;
constexpr int32_t RAISES_SALES_LEVEL = 0x8;
}  // namespace SkyPlatformUpgradeFlag

class SkyPlatformManager {
public:
    // Stored sales items are sold at every multiple of this tick count.
    static constexpr uint64_t SALES_INTERVAL_TICKS = 4500;
    // The currency handler's storage slot per currency.
    static constexpr int32_t CURRENCY_SLOT_CAPACITY = 100000000;

    SkyPlatformManager();
    ~SkyPlatformManager();
    SkyPlatformManager(const SkyPlatformManager&) = delete;
    SkyPlatformManager& operator=(const SkyPlatformManager&) = delete;

    // The platform's tick after the buildings': handlers, currency slots, sales requests,
    // construction, selling; given the record, its state enters the running hash and the
    // hash its desync slot.
    void lockstep_tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record);
    // What the tick folds into the running hash: the upgrades, deliveries and stores.
    uint64_t foldState(uint64_t hash) const;
    // Creates each missing handler at its point above the world and installs its callbacks.
    void ensureLogisticsHandlers();

    // --- upgrades ---
    // Makes the upgrade current (null cancels); false when it is current already, its
    // requirements are unmet, its power cost is not available or it is complete and not
    // endless. Another current upgrade's requests are withdrawn; its items stay.
    bool startUpgrade(SkyPlatformUpgradeTemplate* upgrade);
    bool areUpgradeRequirementsMet(const SkyPlatformUpgradeTemplate& upgrade) const;
    int32_t upgradeLevel(uint64_t upgradeTemplateId) const;
    int32_t deliveredItemsForUpgrade(uint64_t upgradeTemplateId, uint64_t itemTemplateId) const;
    // The current upgrade's progress from 0 to 1; 0 without one.
    float currentUpgradeProgress() const;
    // The stored count of a sales item or currency; 0 for any other item.
    int64_t storedItemCount(const ItemTemplate* itemTemplate) const;

    // --- the handlers' callbacks (each answers how many items it took or gave) ---
    int32_t lem_upgrades_deliverItems(ItemTemplate* itemTemplate, int32_t count);
    int32_t lem_salesItems_deliverItems(ItemTemplate* itemTemplate, int32_t count);
    int32_t lem_currencyItems_pickUpItems(ItemTemplate* itemTemplate, int32_t count);
    int32_t lem_currencyItems_deliverItems(ItemTemplate* itemTemplate, int32_t count);

    // --- savegame ---
    void populateSavegame(SkyPlatformSystemData& section) const;
    // After the logistics section: rebinds the handlers by id and recomputes what the
    // completed upgrades give. A record is outside input: unknown ids are logged and left
    // out.
    void initializeFromSavegame(const SkyPlatformSystemData& section);

    // Delivered count per item of one started upgrade.
    struct ContributedItem {
        ItemTemplate* itemTemplate = nullptr;
        int32_t amount = 0;
    };

    int32_t baseConstructionSpeed = 100;
    int64_t progressPerDeliveredItem = 60000000;
    int64_t progressPerTickPerSpeedPoint = 16666;
    std::map<uint64_t, int32_t> map_upgradeLevelByUpgradeTemplateId;
    SkyPlatformUpgradeTemplate* currentUpgrade = nullptr;
    GenericLogisticsHandler* logisticsHandler_upgrades = nullptr;
    std::map<uint64_t, std::map<uint64_t, ContributedItem>> map_contributedItemsPerUpgradeId;
    // Since the library started; not saved.
    int32_t completedUpgradeCount = 0;
    uint8_t currencyStorageSlotsRegistered = 0;
    uint8_t salesSystemIsUnlocked = 0;
    uint8_t anySalesItemDeliveredLastTick = 0;
    std::map<uint64_t, int64_t> map_storedSalesItems;
    std::map<uint64_t, int64_t> map_storedSalesCurrency;
    GenericLogisticsHandler* logisticsHandler_salesItems = nullptr;
    GenericLogisticsHandler* logisticsHandler_salesCurrencies = nullptr;
    int32_t availablePower = 0;
    int32_t salesLevel = 1;
    int32_t constructionSpeed = 100;
    std::map<uint64_t, int64_t> map_constructionProgressPerUpgradeId;

private:
    void registerCurrencyStorageSlots();
    void refreshSalesLogisticsRequests();
    void refreshCurrencyProviderInfos();
    void advanceConstruction();
    void tryFinishUpgrade();
    void removePower(int32_t cost);
    void consumeStoredItems(uint64_t tick);
    // Progress the current upgrade needs and has been delivered.
    void progressInfo(int64_t& required, int64_t& delivered) const;
    // Recomputes power, speed and sales level from the completed upgrades.
    void recomputeUpgradeGains();
};

extern SkyPlatformManager* skyPlatformManager;

// The handlers' callbacks: without a manager each logs and answers the count unchanged.
int32_t lem_upgrades_deliverItems_wrapper(ItemTemplate* itemTemplate, int32_t count);
int32_t lem_salesItems_deliverItems_wrapper(ItemTemplate* itemTemplate, int32_t count);
int32_t lem_currencyItems_pickUpItems_wrapper(ItemTemplate* itemTemplate, int32_t count);
int32_t lem_currencyItems_deliverItems_wrapper(ItemTemplate* itemTemplate, int32_t count);
