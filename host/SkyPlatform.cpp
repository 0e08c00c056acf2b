/*
 * Places a pair of sales warehouses, starts the sky trade upgrade and follows the trade for a
 * fixed run of ticks, printing how it stands. playSkyPlatform chains the other two functions and
 * gives up before the first tick when either fails, in which case it answers firstTick unchanged.
 * The two can also be called without it, in the same order, by a caller that runs the ticks
 * itself.
 */
#include "host/SkyPlatform.h"

#include <cstdio>

#include "host/Placement.h"
#include "host/ProductionExportTypes.h"
#include "host/SampleContent.h"
#include "host/SkyPlatformExportTypes.h"
#include "host/TickLoop.h"

namespace host {
namespace {

constexpr uint64_t SKY_PLATFORM_TICKS = 10000;
constexpr int32_t LOADED_GEARS = 50;
// Only decides when a sale is printed. It is not handed to the library, so changing it here does
// not change when sales happen.
constexpr uint64_t SALES_INTERVAL_TICKS = 4500;

}  // namespace

// Answers ids only when both setters answered 0 and the gears reached the player's inventory.
// Otherwise both ids are 0, though nothing already placed is removed.
SalesWarehouses placeSalesWarehouses(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                                     std::array<int32_t, 3> at) {
    const uint64_t items = placeValidated(library, "_base_sales_item_warehouse", at, 0);
    // Three further along the third coordinate: for SALES_WAREHOUSES_AT that is 75 instead of 72.
    const uint64_t currency = placeValidated(library, "_base_sales_currency_warehouse", {at[0], at[1], at[2] + 3}, 0);
    const uint64_t gears = itemId("_base_xenoferrite_gears");
    const int32_t itemsSet = library.get<native::SalesWarehouseSetItemFn>("salesItemWarehouseEntity_setItemTemplate")(
        items, gears);
    const int32_t currencySet = library.get<native::SalesWarehouseSetItemFn>(
        "salesCurrencyWarehouseEntity_setItemTemplate")(currency, itemId("_base_credits"));
    // The gears have to be with the player before the quick insert below, which is told the
    // building and the character but no item or count.
    const bool filled = fillWithItems(library, playerInventory, gears, LOADED_GEARS);
    library.get<native::BuildingCharacterEventFn>("buildableEntity_quickInsertHandler")(items, player);
    // Read back for the printed count only; it has no say in the result.
    SalesWarehousePollingData record{};
    library.get<native::SalesWarehousePollingFn>("salesItemWarehouseEntity_queryPollingData")(items, &record);
    std::printf("host: sales item warehouse %016llx for gears (answer %d) and sales currency warehouse %016llx for "
                "credits (answer %d) at (%d, %d, %d); the player loads %u gears into the item warehouse\n",
                static_cast<unsigned long long>(items), itemsSet, static_cast<unsigned long long>(currency),
                currencySet, at[0], at[1], at[2], record.slot.itemCount);
    if (itemsSet != 0 || currencySet != 0 || !filled) {
        return {};
    }
    return {items, currency};
}

bool startSkyTrade(const NativeLibrary& library) {
    const bool started = library.get<native::StartUpgradeFn>("skyPlatformManager_startUpgrade")(
        templateId(TemplateKind::SkyPlatformUpgrade, "_base_sky_trade"));
    std::printf("host: sky platform upgrade Sky trade started: %s\n", started ? "yes" : "no");
    return started;
}

uint64_t playSkyPlatform(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                         bool desync, bool paced) {
    const SalesWarehouses warehouses = placeSalesWarehouses(library, player, playerInventory, SALES_WAREHOUSES_AT);
    // One id is enough to test, as placeSalesWarehouses clears both on failure. Without warehouses
    // the upgrade is not started at all.
    if (warehouses.items == 0 || !startSkyTrade(library)) {
        return firstTick;
    }
    const uint64_t trade = templateId(TemplateKind::SkyPlatformUpgrade, "_base_sky_trade");
    const uint64_t gears = itemId("_base_xenoferrite_gears");
    const uint64_t credits = itemId("_base_credits");
    const auto info = library.get<native::SkyPlatformInfoFn>("skyPlatformManager_getSkyPlatformInfoData");
    const auto delivered = library.get<native::DeliveredUpgradeItemsFn>("skyPlatformManager_getDeliveredItemsForUpgrade");
    const auto completed = library.get<native::UpgradeCompletedFn>("skyPlatformManager_isUpgradeCompleted");
    const auto stored = library.get<native::StoredSalesItemsFn>("skyPlatformManager_getStoredItemCount");
    const auto polling = library.get<native::SalesWarehousePollingFn>("salesItemWarehouseEntity_queryPollingData");
    const auto perDay = library.get<native::PerDayDataFn>("statManager_getPerDayData");
    playTicks(library, firstTick, SKY_PLATFORM_TICKS, desync, paced, [&](uint64_t tick) {
        uint64_t upgrade = 0;
        int32_t completedUpgrades = 0;
        int32_t power = 0;
        int32_t speed = 0;
        int32_t salesLevel = 0;
        float progress = 0.0f;
        info(&upgrade, &completedUpgrades, &power, &speed, &salesLevel, &progress);
        int32_t level = 0;
        // The call's own answer is not used: a level above 0 means complete below. Otherwise the
        // trade is under way if it is the platform's current upgrade.
        completed(trade, &level);
        SalesWarehousePollingData items{};
        SalesWarehousePollingData currency{};
        polling(warehouses.items, &items);
        polling(warehouses.currency, &currency);
        std::printf("host:   sky platform: Sky trade %s, progress %.3f, %d of 5 gears delivered; stored %lld gears, "
                    "%lld credits; warehouses: %u gears, %u credits\n",
                    level > 0 ? "complete" : upgrade == trade ? "under way" : "not started",
                    static_cast<double>(progress), delivered(trade, gears), static_cast<long long>(stored(gears)),
                    static_cast<long long>(stored(credits)), items.slot.itemCount, currency.slot.itemCount);
        // Goes on only when a multiple of 4500 was reached within the last 60 ticks. At tick 9030
        // the quotients are 2 and, for 8970, 1, so the sale is printed as tick 9000; at 9090 both
        // are 2 and it returns. The 60 has to match the distance between two calls, or sales would
        // be missed or printed twice.
        if (tick / SALES_INTERVAL_TICKS == (tick - 60) / SALES_INTERVAL_TICKS) {
            return;
        }
        // Only there to receive the overall figure, which both calls write and nothing prints.
        int64_t total = 0;
        int64_t soldToday = 0;
        int64_t earnedToday = 0;
        perDay(gears, &total, &soldToday, 1);
        perDay(credits, &total, &earnedToday, 1);
        std::printf("host: sale at tick %llu: today %lld gears sold for %lld credits\n",
                    static_cast<unsigned long long>(tick / SALES_INTERVAL_TICKS * SALES_INTERVAL_TICKS),
                    static_cast<long long>(soldToday), static_cast<long long>(earnedToday));
    });
    return firstTick + SKY_PLATFORM_TICKS;
}

}  // namespace host
