/*
 * Runs the sky platform's two flows of goods as part of the lockstep tick: items delivered towards
 * the current upgrade, and sales items turned into currency. Logistics handlers bring and fetch
 * the items through the free callback functions at the end, which book them in the maps; the tick
 * then builds the upgrade as far as its deliveries allow and sells stock at fixed intervals. A
 * finished upgrade changes power, speed and sales level, which in turn set what may be started,
 * how fast it is built and how much is requested. Those three gains are not saved but recomputed
 * from the upgrade levels on load.
 */
#include "progression/SkyPlatformManager.h"

#include <algorithm>
#include <limits>

#include "foundation/Callbacks.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/StringHash.h"
#include "logistics/GenericLogisticsHandler.h"
#include "logistics/LogisticsSystemManager.h"
#include "logistics/LogisticsTask.h"
#include "progression/ResearchManager.h"
#include "progression/StatManager.h"
#include "templates/ItemTemplate.h"
#include "templates/ProgressionTemplates.h"
#include "templates/TemplateManager.h"

// The instance the callback functions at the end forward to. While it is null they log an error
// and return the count they were given.
SkyPlatformManager* skyPlatformManager = nullptr;

namespace {

constexpr int64_t INT32_LIMIT = std::numeric_limits<int32_t>::max();

// Narrows without wrapping: 2147483647 + 5, summed in 64 bits by the caller, stays at 2147483647
// instead of turning negative.
int32_t clampedToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), INT32_LIMIT));
}

// a x b, held at the int64 range: content and savegames may name any factors.
int64_t saturatedProduct(int64_t a, int64_t b) {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        // A product that overflows has no zero factor, so the two signs alone tell which end of
        // the range it passed.
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return product;
}

int64_t saturatedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum can only overflow when both terms have the same sign, so looking at b is enough.
        return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return sum;
}

bool isSalesItem(const ItemTemplate* item) {
    return item != nullptr && item->hasFlag(ItemFlag::SALES_ITEM | ItemFlag::SALES_ITEM_2);
}

bool isCurrency(const ItemTemplate* item) {
    return item != nullptr && item->hasFlag(ItemFlag::SALES_CURRENCY);
}

// Every delivery request of the handler withdrawn.
void withdrawRequests(GenericLogisticsHandler* handler) {
    if (handler == nullptr) {
        return;
    }
    // Works on a copy of the map, so the loop stays valid even if lowering a request to nothing
    // removes its entry from the handler.
    const std::map<uint64_t, DeliveryRequest*> requests = handler->lem.map_deliveryRequestsPerItemTemplateId;
    for (const auto& [itemId, request] : requests) {
        handler->lem.decreaseItemRequest(request->itemTemplate, request->requestedAmount);
    }
}

void fireNarrativeTrigger(uint64_t triggerHash) {
    if (managedCallbacks.unlockNarrativeTrigger != nullptr) {
        managedCallbacks.unlockNarrativeTrigger(triggerHash);
    }
}

uint64_t foldMap(uint64_t hash, const std::map<uint64_t, int64_t>& entries) {
    // A std::map iterates in key order, so equal contents are folded in the same sequence however
    // they were inserted.
    for (const auto& [id, value] : entries) {
        hash = hashFold(hashFold(hash, id), signExtended(value));
    }
    return hash;
}

}  // namespace

SkyPlatformManager::SkyPlatformManager() = default;
SkyPlatformManager::~SkyPlatformManager() = default;

// --- the handlers ---

void SkyPlatformManager::ensureLogisticsHandlers() {
    // Creates just the handlers that are still missing, so it can be called every tick and again
    // from startUpgrade. Without the logistics system it does nothing, and a later call tries
    // again.
    if (logisticsSystemManager == nullptr) {
        return;
    }
    struct Binding {
        GenericLogisticsHandler** handler;
        GenericLogisticsHandler::ItemCallback pickUp;
        GenericLogisticsHandler::ItemCallback delivery;
    };
    // Each row names the member to fill and its callbacks. Only the currency handler has a pick-up
    // callback, as upgrade and sales items are taken in and not handed out. The handlers' ids go
    // into the state hash, so the order in which this table creates them should stay as it is.
    const Binding bindings[] = {
        {&logisticsHandler_upgrades, nullptr, &lem_upgrades_deliverItems_wrapper},
        {&logisticsHandler_salesItems, nullptr, &lem_salesItems_deliverItems_wrapper},
        {&logisticsHandler_salesCurrencies, &lem_currencyItems_pickUpItems_wrapper,
         &lem_currencyItems_deliverItems_wrapper},
    };
    for (const Binding& binding : bindings) {
        if (*binding.handler != nullptr) {
            continue;
        }
        GenericLogisticsHandler* handler = logisticsSystemManager->createGenericLogisticsHandler();
        handler->setInteractionPoint({0.0f, 500.0f, 0.0f}, 100.0f);
        handler->pickUpCallback = binding.pickUp;
        handler->deliveryCallback = binding.delivery;
        *binding.handler = handler;
    }
}

void SkyPlatformManager::registerCurrencyStorageSlots() {
    // Returns without setting the flag while the handler or the templates are not there, so the
    // tick calls it again until the slots are registered.
    if (logisticsHandler_salesCurrencies == nullptr || templateManager == nullptr) {
        return;
    }
    LogisticsEntityManager& lem = logisticsHandler_salesCurrencies->lem;
    for (const auto& [currencyId, currency] : templateManager->map_salesCurrencyItems) {
        // After a load the flag is back at 0 while the handler may already know its slots; this
        // check keeps a currency from being registered twice. The currency's own id serves as the
        // slot's key.
        if (!lem.map_storageSlotInfoPerEntityIdentifier.contains(currencyId)) {
            lem.registerStorageSlotInfo(currency, CURRENCY_SLOT_CAPACITY, currencyId);
        }
    }
    currencyStorageSlotsRegistered = 1;
}

// --- the tick ---

void SkyPlatformManager::lockstep_tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) {
    // Comes first because the slot registration and the sales requests below need the handlers it
    // makes.
    ensureLogisticsHandlers();
    if (currencyStorageSlotsRegistered == 0) {
        registerCurrencyStorageSlots();
    }
    // Deliveries only set this flag, so any number of them in one tick costs a single refresh in
    // the next. The flag is cleared even when the refresh returns early because sales are still
    // locked; the upgrade that unlocks sales sets it again.
    if (anySalesItemDeliveredLastTick != 0) {
        refreshSalesLogisticsRequests();
        anySalesItemDeliveredLastTick = 0;
    }
    if (currentUpgrade != nullptr) {
        advanceConstruction();
    }
    // Runs after the construction step, so a sales level gained in this tick already raises the
    // currency capacity of a sale in the same tick.
    consumeStoredItems(tick);
    // The hash is taken last, so that it covers all changes of this tick, and only when the caller
    // passes both a record and a running hash.
    if (record != nullptr && runningHash != nullptr) {
        *runningHash = foldState(*runningHash);
        (*record)[DesyncSlot::SKY_PLATFORM] = *runningHash;
    }
}

// Folds the state into the hash in a fixed order. Peers compare equal only if they fold the same
// values in the same sequence, so a field added, dropped or moved here changes the hash for
// everyone. Missing handlers and a missing upgrade count as id 0.
uint64_t SkyPlatformManager::foldState(uint64_t hash) const {
    const auto handlerId = [](const GenericLogisticsHandler* handler) { return handler != nullptr ? handler->id : 0; };
    for (const auto& [upgradeId, level] : map_upgradeLevelByUpgradeTemplateId) {
        hash = hashFold(hashFold(hash, upgradeId), signExtended(level));
    }
    hash = hashFold(hash, currentUpgrade != nullptr ? currentUpgrade->id : 0);
    hash = hashFold(hash, handlerId(logisticsHandler_upgrades));
    for (const auto& [upgradeId, items] : map_contributedItemsPerUpgradeId) {
        for (const auto& [itemId, item] : items) {
            hash = hashFold(hashFold(hash, itemId), signExtended(item.amount));
        }
    }
    hash = hashFold(hash, salesSystemIsUnlocked);
    hash = hashFold(hash, anySalesItemDeliveredLastTick);
    hash = foldMap(hash, map_storedSalesItems);
    hash = foldMap(hash, map_storedSalesCurrency);
    hash = hashFold(hash, handlerId(logisticsHandler_salesItems));
    hash = hashFold(hash, handlerId(logisticsHandler_salesCurrencies));
    hash = hashFold(hash, signExtended(availablePower));
    hash = hashFold(hash, signExtended(salesLevel));
    hash = hashFold(hash, signExtended(constructionSpeed));
    return foldMap(hash, map_constructionProgressPerUpgradeId);
}

// --- upgrades ---

bool SkyPlatformManager::areUpgradeRequirementsMet(const SkyPlatformUpgradeTemplate& upgrade) const {
    // Every required upgrade must have been completed at least once, and every required research
    // too. Without a research manager a research requirement counts as unmet; empty lists are met.
    for (const SkyPlatformUpgradeRequirement& requirement : upgrade.vec_requirements) {
        if (upgradeLevel(requirement.upgradeTemplateId) < 1) {
            return false;
        }
    }
    for (const SkyPlatformResearchRequirement& requirement : upgrade.vec_researchRequirements) {
        if (researchManager == nullptr || researchManager->getAmountCompletedResearches(requirement.researchTemplateId) == 0) {
            return false;
        }
    }
    return true;
}

// The number of times the upgrade was completed, 0 for one that has no entry.
int32_t SkyPlatformManager::upgradeLevel(uint64_t upgradeTemplateId) const {
    const auto found = map_upgradeLevelByUpgradeTemplateId.find(upgradeTemplateId);
    return found != map_upgradeLevelByUpgradeTemplateId.end() ? found->second : 0;
}

// Makes an upgrade the current one, or cancels the current one when given null. Returns false and
// changes nothing if it is already current, its requirements are unmet, the power does not
// suffice, or it was completed before and is not repeatable. Null while nothing is being built
// also gives false, as both pointers are equal.
bool SkyPlatformManager::startUpgrade(SkyPlatformUpgradeTemplate* upgrade) {
    if (upgrade == currentUpgrade) {
        return false;
    }
    if (upgrade != nullptr) {
        if (!areUpgradeRequirementsMet(*upgrade)) {
            return false;
        }
        // The power is only checked here; tryFinishUpgrade takes it when the upgrade is done.
        if (upgrade->upgradeValue2 != 0 && availablePower < upgrade->upgradeValue2) {
            return false;
        }
        if (upgradeLevel(upgrade->id) > 0 && !upgrade->upgradeFlag) {
            return false;
        }
    }
    // One handler serves whichever upgrade is current, so the old upgrade's open requests must go
    // before the new ones are added. What was delivered to the old one stays in its map and counts
    // when it is started again.
    if (currentUpgrade != nullptr) {
        withdrawRequests(logisticsHandler_upgrades);
    }
    currentUpgrade = upgrade;
    if (upgrade == nullptr) {
        return true;
    }
    // Started before the first tick made the handlers: the requests need theirs now.
    ensureLogisticsHandlers();
    // Every cost item needs an entry, even at amount 0, because lem_upgrades_deliverItems refuses
    // items without one. try_emplace leaves amounts from an earlier start as they are.
    std::map<uint64_t, ContributedItem>& items = map_contributedItemsPerUpgradeId[upgrade->id];
    for (const ItemAmount& cost : upgrade->vec_costs) {
        if (cost.itemTemplate != nullptr) {
            items.try_emplace(cost.itemTemplate->id, ContributedItem{cost.itemTemplate, 0});
        }
    }
    for (const ItemAmount& cost : upgrade->vec_costs) {
        if (cost.itemTemplate == nullptr || logisticsHandler_upgrades == nullptr) {
            continue;
        }
        // Asks only for what is still open: with a cost of 50 and 20 delivered before a cancel, a
        // restart requests 30.
        const int64_t missing = static_cast<int64_t>(cost.count) - items[cost.itemTemplate->id].amount;
        if (missing > 0) {
            logisticsHandler_upgrades->lem.increaseItemRequest(cost.itemTemplate, static_cast<int32_t>(missing));
        }
    }
    return true;
}

// Books a delivery to the current upgrade. It returns count on each path, also where an error is
// logged and nothing is booked.
int32_t SkyPlatformManager::lem_upgrades_deliverItems(ItemTemplate* itemTemplate, int32_t count) {
    if (currentUpgrade == nullptr) {
        logError("SkyPlatformManager::lem_upgrades_deliverItems: called but currentUpgrade is nullptr!");
        return count;
    }
    const auto upgrade = map_contributedItemsPerUpgradeId.find(currentUpgrade->id);
    if (upgrade == map_contributedItemsPerUpgradeId.end()) {
        logError("SkyPlatformManager::lem_upgrades_deliverItems: couldn't find container data!");
        return count;
    }
    // A null item is mapped to end() and so ends in the same error path as an item the upgrade
    // does not cost.
    const auto item = itemTemplate != nullptr ? upgrade->second.find(itemTemplate->id) : upgrade->second.end();
    if (item == upgrade->second.end()) {
        logError("SkyPlatformManager::lem_upgrades_deliverItems: couldn't find sub container data!");
        return count;
    }
    // A negative count adds nothing, and the sum is made in 64 bits before it is held to the
    // 32-bit range.
    item->second.amount = clampedToInt32(static_cast<int64_t>(item->second.amount) + std::max(count, 0));
    return count;
}

// Gives the current upgrade's size and its delivered share in progress points, both 0 without an
// upgrade. With progressPerDeliveredItem at 100, a cost of 20 items makes required 2000, and 5
// items received make delivered 500. More delivered than required is logged, but the values are
// returned as they are.
void SkyPlatformManager::progressInfo(int64_t& required, int64_t& delivered) const {
    required = 0;
    delivered = 0;
    if (currentUpgrade == nullptr) {
        return;
    }
    for (const ItemAmount& cost : currentUpgrade->vec_costs) {
        required = saturatedSum(required, saturatedProduct(cost.count, progressPerDeliveredItem));
    }
    const auto items = map_contributedItemsPerUpgradeId.find(currentUpgrade->id);
    if (items != map_contributedItemsPerUpgradeId.end()) {
        for (const auto& [itemId, item] : items->second) {
            delivered = saturatedSum(delivered, saturatedProduct(item.amount, progressPerDeliveredItem));
        }
    }
    if (required < delivered) {
        logError("SkyPlatformManager::getProgressInfoForUpgrade: mismatch ({}/{})", required, delivered);
    }
}

// The built share of the current upgrade, measured against the whole cost and not against what was
// delivered so far. Without an upgrade, or with one that costs nothing, it is 0, which also avoids
// a division by zero.
float SkyPlatformManager::currentUpgradeProgress() const {
    int64_t required = 0;
    int64_t delivered = 0;
    progressInfo(required, delivered);
    if (currentUpgrade == nullptr || required <= 0) {
        return 0.0f;
    }
    const auto found = map_constructionProgressPerUpgradeId.find(currentUpgrade->id);
    const int64_t progress = found != map_constructionProgressPerUpgradeId.end() ? found->second : 0;
    return static_cast<float>(static_cast<double>(progress) / static_cast<double>(required));
}

// Moves construction on by one tick's speed, but never past what the deliveries cover. If a tick
// is worth 300 points, with 500 delivered and 400 built, the step is 100; after that construction
// waits for more items. The caller has checked that there is a current upgrade.
void SkyPlatformManager::advanceConstruction() {
    int64_t required = 0;
    int64_t delivered = 0;
    progressInfo(required, delivered);
    // The first tick of an upgrade creates its entry at 0. The reference dies when
    // tryFinishUpgrade erases the entry, so progress must not be touched after that call.
    int64_t& progress = map_constructionProgressPerUpgradeId[currentUpgrade->id];
    const int64_t step = std::min(saturatedProduct(constructionSpeed, progressPerTickPerSpeedPoint),
                                  saturatedSum(delivered, -progress));
    if (step > 0) {
        progress += step;
    }
    // An upgrade without costs has nothing to wait for: it finishes at its first tick.
    if ((step > 0 || required == 0) && progress >= required) {
        tryFinishUpgrade();
    }
}

// Applies the finished upgrade's effects, counts its level and clears its construction state. The
// gains must match recomputeUpgradeGains, which rebuilds them on load: an effect added in one
// place only would differ after loading a savegame.
void SkyPlatformManager::tryFinishUpgrade() {
    // Refers to the template itself, so it stays usable after currentUpgrade is set to null below.
    SkyPlatformUpgradeTemplate& upgrade = *currentUpgrade;
    if (upgrade.upgradeParam != 0) {
        fireNarrativeTrigger(upgrade.upgradeParam);
    }
    const int32_t flags = upgrade.upgradeValue1;
    if ((flags & SkyPlatformUpgradeFlag::UNLOCKS_SALES) != 0) {
        salesSystemIsUnlocked = 1;
        // No item was delivered here; setting the flag makes the next tick issue the sales
        // requests, as the refresh for this tick has already run.
        anySalesItemDeliveredLastTick = 1;
    }
    if ((flags & SkyPlatformUpgradeFlag::GAINS_POWER) != 0 && upgrade.upgradeValue3 != 0) {
        availablePower = clampedToInt32(static_cast<int64_t>(availablePower) + upgrade.upgradeValue3);
    }
    if ((flags & SkyPlatformUpgradeFlag::GAINS_SPEED) != 0 && upgrade.upgradeValue4 != 0) {
        constructionSpeed = clampedToInt32(static_cast<int64_t>(constructionSpeed) + upgrade.upgradeValue4);
    }
    if ((flags & SkyPlatformUpgradeFlag::RAISES_SALES_LEVEL) != 0) {
        // A higher level raises every sales item's capacity, so the requests have to be refreshed
        // here too.
        salesLevel = clampedToInt32(static_cast<int64_t>(salesLevel) + 1);
        anySalesItemDeliveredLastTick = 1;
    }
    // The gain above is booked before the cost, so an upgrade that both gives and takes power does
    // not dip below zero in between.
    removePower(upgrade.upgradeValue2);
    const auto level = map_upgradeLevelByUpgradeTemplateId.find(upgrade.id);
    if (level == map_upgradeLevelByUpgradeTemplateId.end()) {
        map_upgradeLevelByUpgradeTemplateId.emplace(upgrade.id, 1);
    } else {
        if (!upgrade.upgradeFlag) {
            logWarning("SkyPlatformManager::tryFinishUpgrade: already exists but not endless.");
        }
        level->second = clampedToInt32(static_cast<int64_t>(level->second) + 1);
    }
    // Clearing both entries lets a repeatable upgrade start its next round with no items and no
    // progress.
    map_contributedItemsPerUpgradeId.erase(upgrade.id);
    map_constructionProgressPerUpgradeId.erase(upgrade.id);
    withdrawRequests(logisticsHandler_upgrades);
    currentUpgrade = nullptr;
    ++completedUpgradeCount;
}

// A result below zero is logged and kept, not raised to 0.
void SkyPlatformManager::removePower(int32_t cost) {
    if (cost == 0) {
        return;
    }
    availablePower = clampedToInt32(static_cast<int64_t>(availablePower) - cost);
    if (availablePower < 0) {
        logError("SkyPlatformManager::removePower: final value negative");
    }
}

int32_t SkyPlatformManager::deliveredItemsForUpgrade(uint64_t upgradeTemplateId, uint64_t itemTemplateId) const {
    const auto upgrade = map_contributedItemsPerUpgradeId.find(upgradeTemplateId);
    if (upgrade == map_contributedItemsPerUpgradeId.end()) {
        return 0;
    }
    const auto item = upgrade->second.find(itemTemplateId);
    return item != upgrade->second.end() ? item->second.amount : 0;
}

// --- sales ---

int64_t SkyPlatformManager::storedItemCount(const ItemTemplate* itemTemplate) const {
    // An item flagged as both sales item and currency is looked up among the sales items only.
    // Null, other items and items never stored give 0.
    const std::map<uint64_t, int64_t>* stored = isSalesItem(itemTemplate) ? &map_storedSalesItems
                                                : isCurrency(itemTemplate) ? &map_storedSalesCurrency
                                                                           : nullptr;
    if (stored == nullptr) {
        return 0;
    }
    const auto found = stored->find(itemTemplate->id);
    return found != stored->end() ? found->second : 0;
}

// Adds sales items to the stock and leaves the request update to the next tick. A negative count
// adds nothing.
int32_t SkyPlatformManager::lem_salesItems_deliverItems(ItemTemplate* itemTemplate, int32_t count) {
    if (isSalesItem(itemTemplate)) {
        int64_t& stored = map_storedSalesItems[itemTemplate->id];
        stored = saturatedSum(stored, std::max(count, 0));
        anySalesItemDeliveredLastTick = 1;
    }
    return count;
}

// Tops up the delivery requests so that stock and open requests together reach each item's
// capacity, its salesParam times the sales level. Does nothing before sales are unlocked.
void SkyPlatformManager::refreshSalesLogisticsRequests() {
    if (salesSystemIsUnlocked == 0 || logisticsHandler_salesItems == nullptr || templateManager == nullptr) {
        return;
    }
    LogisticsEntityManager& lem = logisticsHandler_salesItems->lem;
    for (const auto& [itemId, item] : templateManager->map_salesItems) {
        // salesParam is unsigned 64-bit, so it is held to the largest signed value before the
        // multiplication; a plain cast could turn it negative.
        const int64_t capacity = saturatedProduct(salesLevel, static_cast<int64_t>(std::min<uint64_t>(
                                                                  item->salesParam, std::numeric_limits<int64_t>::max())));
        if (!lem.map_deliveryRequestsPerItemTemplateId.contains(itemId)) {
            if (capacity > 0) {
                lem.increaseItemRequest(item, static_cast<int32_t>(std::min(capacity, INT32_LIMIT)));
            }
            continue;
        }
        const auto stored = map_storedSalesItems.find(itemId);
        const int64_t requested = lem.getItemRequest(itemId);
        // At sales level 2 and a salesParam of 50 the capacity is 100; with 30 requested and 40
        // stored, 30 more are missing. Requests are only raised here: a surplus gives zero or less
        // and is passed over.
        const int64_t missing = saturatedSum(saturatedSum(capacity, -requested),
                                             stored != map_storedSalesItems.end() ? -stored->second : 0);
        if (missing <= 0) {
            continue;
        }
        // A request is a 32-bit count: what does not fit is asked for as the items arrive.
        const int64_t room = INT32_LIMIT - std::max<int64_t>(requested, 0);
        if (missing > room) {
            logError("SkyPlatformManager::refreshSalesLogisticsRequests: number truncation");
        }
        // With the request already at the 32-bit limit the room is 0, and nothing is added.
        if (std::min(missing, room) > 0) {
            lem.increaseItemRequest(item, static_cast<int32_t>(std::min(missing, room)));
        }
    }
}

int32_t SkyPlatformManager::lem_currencyItems_deliverItems(ItemTemplate* itemTemplate, int32_t count) {
    if (!isCurrency(itemTemplate)) {
        return count;
    }
    const auto stored = map_storedSalesCurrency.find(itemTemplate->id);
    if (stored != map_storedSalesCurrency.end()) {
        stored->second = saturatedSum(stored->second, std::max(count, 0));
    }
    if (logisticsHandler_salesCurrencies != nullptr) {
        logisticsHandler_salesCurrencies->lem.updateItemCountInStorageSlot(itemTemplate->id, itemTemplate, 0);
    }
    // The stock lives in map_storedSalesCurrency, so a change to it has to be passed on to the
    // logistics here.
    refreshCurrencyProviderInfos();
    return count;
}

// Hands out at most what is stored and returns the amount really taken. With 70 stored and 100
// asked for it takes 70, leaves 0 and logs a warning. A negative count takes nothing.
int32_t SkyPlatformManager::lem_currencyItems_pickUpItems(ItemTemplate* itemTemplate, int32_t count) {
    if (!isCurrency(itemTemplate)) {
        return count;
    }
    const auto stored = map_storedSalesCurrency.find(itemTemplate->id);
    const int64_t available = stored != map_storedSalesCurrency.end() ? std::max<int64_t>(stored->second, 0) : 0;
    const int32_t taken = static_cast<int32_t>(std::clamp<int64_t>(available, 0, std::max(count, 0)));
    if (stored != map_storedSalesCurrency.end()) {
        stored->second -= taken;
    }
    if (taken < count) {
        logWarning("SkyPlatformManager::lem_currencyItems_pickUpItems: not enough items available!");
    }
    return taken;
}

// Tells the logistics how much of each currency can be fetched, 0 for one without an entry. The
// count passed on is 32-bit, so a stock of 3000000000 is offered as 2147483647 while the map keeps
// the full amount.
void SkyPlatformManager::refreshCurrencyProviderInfos() {
    if (logisticsHandler_salesCurrencies == nullptr || templateManager == nullptr) {
        return;
    }
    for (const auto& [currencyId, currency] : templateManager->map_salesCurrencyItems) {
        const auto stored = map_storedSalesCurrency.find(currencyId);
        const int64_t amount = stored != map_storedSalesCurrency.end() ? stored->second : 0;
        logisticsHandler_salesCurrencies->lem.updateProviderInfo(currency,
                                                                 static_cast<int32_t>(std::min(amount, INT32_LIMIT)));
    }
}

// Sells the stored items every SALES_INTERVAL_TICKS ticks, as far as there is room for the
// currency they bring. Unsold items stay in stock for the next round.
void SkyPlatformManager::consumeStoredItems(uint64_t tick) {
    if (tick % SALES_INTERVAL_TICKS != 0 || templateManager == nullptr) {
        return;
    }
    // Seeded with 0 for every currency, as sold is for every item, so that the day's statistics
    // also receive the rounds without a sale.
    std::map<uint64_t, int64_t> earned;
    for (const auto& [currencyId, currency] : templateManager->map_salesCurrencyItems) {
        earned.emplace(currencyId, 0);
    }
    std::map<uint64_t, int64_t> sold;
    bool anySold = false;
    for (const auto& [itemId, item] : templateManager->map_salesItems) {
        sold.emplace(itemId, 0);
        const auto stored = map_storedSalesItems.find(itemId);
        if (stored == map_storedSalesItems.end() || stored->second <= 0) {
            continue;
        }
        int64_t selling = stored->second;
        const ItemTemplate* currency = item->currencyTemplate;
        // The price is read as unsigned, so it cannot be negative, and the check below keeps a
        // zero out of the division.
        const int64_t price = static_cast<uint32_t>(item->salesValue);
        if (currency != nullptr && price != 0) {
            // Up to the currency's capacity, counting what is stored and not yet picked up.
            const int64_t capacity = saturatedProduct(
                salesLevel, static_cast<int64_t>(std::min<uint64_t>(currency->salesCurrencyParam,
                                                                    std::numeric_limits<int64_t>::max())));
            const auto held = map_storedSalesCurrency.find(currency->id);
            const int64_t room =
                saturatedSum(capacity, held != map_storedSalesCurrency.end() ? -held->second : 0) / price;
            // Whole items only: with a capacity of 100, 88 held and a price of 5, the room is 12 /
            // 5 = 2, so two items are sold and the currency rises to 98. Since selling is at most
            // room, the product cannot take the currency past its capacity.
            selling = std::min(selling, room);
            if (selling <= 0) {
                continue;
            }
            // Booked at once, so the next item paid in the same currency finds less room in this
            // round.
            map_storedSalesCurrency[currency->id] += selling * price;
            earned[currency->id] += selling * price;
            anySold = true;
        }
        // Items without a currency or a price skip the block above: their whole stock leaves here
        // and earns nothing.
        stored->second -= selling;
        sold[itemId] += selling;
    }
    if (statManager != nullptr) {
        for (const auto& [currencyId, amount] : earned) {
            statManager->addPerDayData(tick, currencyId, amount);
        }
        for (const auto& [itemId, amount] : sold) {
            statManager->addPerDayData(tick, itemId, amount);
        }
    }
    if (anySold) {
        // The sale changed both sides: there is more currency to fetch and space for new sales
        // items, so offers and requests are renewed in the same tick.
        refreshCurrencyProviderInfos();
        refreshSalesLogisticsRequests();
        // Goes out after every round with a paid sale; nothing here remembers an earlier one.
        fireNarrativeTrigger(caseInsensitiveStringHash("_NT_FIRST_ROBOT_SOLD"));
    }
}

// --- savegame ---

void SkyPlatformManager::populateSavegame(SkyPlatformSystemData& section) const {
    // Handlers and the current upgrade are saved by id, with 0 for none. Power, construction speed
    // and sales level are left out, because loading derives them from the upgrade levels.
    const auto handlerId = [](const GenericLogisticsHandler* handler) { return handler != nullptr ? handler->id : 0; };
    section.map_upgradeLevelByUpgradeTemplateId = map_upgradeLevelByUpgradeTemplateId;
    section.currentUpgradeId = currentUpgrade != nullptr ? currentUpgrade->id : 0;
    section.logisticsHandlerId_upgrades = handlerId(logisticsHandler_upgrades);
    section.vec_contributedItemsPerUpgradeId.clear();
    for (const auto& [upgradeId, items] : map_contributedItemsPerUpgradeId) {
        UpgradeContributionData& contribution = section.vec_contributedItemsPerUpgradeId.emplace_back();
        contribution.upgradeTemplateId = upgradeId;
        for (const auto& [itemId, item] : items) {
            // The record's amount is unsigned, so a negative one is written as 0 instead of
            // wrapping to a huge count.
            contribution.vec_itemsData.push_back({itemId, static_cast<uint32_t>(std::max(item.amount, 0))});
        }
    }
    section.salesSystemIsUnlocked = salesSystemIsUnlocked != 0;
    section.anySalesItemDeliveredLastTick = anySalesItemDeliveredLastTick != 0;
    section.map_storedSalesItems = map_storedSalesItems;
    section.map_storedSalesCurrency = map_storedSalesCurrency;
    section.logisticsHandlerId_salesItems = handlerId(logisticsHandler_salesItems);
    section.logisticsHandlerId_salesCurrencies = handlerId(logisticsHandler_salesCurrencies);
    section.map_constructionProgressPerUpgradeId = map_constructionProgressPerUpgradeId;
}

// Rebuilds the state from a savegame section, turning ids back into pointers. Templates and
// logistics handlers must be loaded before this runs, or their ids are not found. An unknown id is
// logged and skipped, and loading goes on.
void SkyPlatformManager::initializeFromSavegame(const SkyPlatformSystemData& section) {
    map_upgradeLevelByUpgradeTemplateId = section.map_upgradeLevelByUpgradeTemplateId;
    currentUpgrade = nullptr;
    if (section.currentUpgradeId != 0) {
        currentUpgrade = templateManager_getSkyPlatformUpgradeTemplate(section.currentUpgradeId);
        if (currentUpgrade == nullptr) {
            logError("SkyPlatformManager::initializeFromSavegame: invalid upgrade template.");
        }
    }
    // A handler the section names and logistics does not know is made anew at the next
    // tick, as one never made.
    const auto rebind = [](uint64_t handlerId, const char* invalidText) -> GenericLogisticsHandler* {
        // Id 0 means that no handler existed at the time of saving, so it is not reported as an
        // error.
        if (handlerId == 0 || logisticsSystemManager == nullptr) {
            return nullptr;
        }
        GenericLogisticsHandler* handler = logisticsSystemManager->getGenericLogisticsHandlerById(handlerId);
        if (handler == nullptr) {
            logError("{}", invalidText);
        }
        return handler;
    };
    logisticsHandler_upgrades = rebind(section.logisticsHandlerId_upgrades,
                                       "SkyPlatformManager::initializeFromSavegame: invalid logisticsHandlerId_upgrades id.");
    logisticsHandler_salesItems = rebind(section.logisticsHandlerId_salesItems,
                                         "SkyPlatformManager::initializeFromSavegame: invalid logisticsHandler_salesItems id.");
    logisticsHandler_salesCurrencies =
        rebind(section.logisticsHandlerId_salesCurrencies,
               "SkyPlatformManager::initializeFromSavegame: invalid logisticsHandler_salesCurrencies id.");
    // The section holds only handler ids, so the callbacks are attached again here. They must
    // match the table in ensureLogisticsHandlers, which skips handlers that already exist.
    if (logisticsHandler_upgrades != nullptr) {
        logisticsHandler_upgrades->deliveryCallback = &lem_upgrades_deliverItems_wrapper;
    }
    if (logisticsHandler_salesItems != nullptr) {
        logisticsHandler_salesItems->deliveryCallback = &lem_salesItems_deliverItems_wrapper;
    }
    if (logisticsHandler_salesCurrencies != nullptr) {
        logisticsHandler_salesCurrencies->pickUpCallback = &lem_currencyItems_pickUpItems_wrapper;
        logisticsHandler_salesCurrencies->deliveryCallback = &lem_currencyItems_deliverItems_wrapper;
    }
    map_contributedItemsPerUpgradeId.clear();
    for (const UpgradeContributionData& contribution : section.vec_contributedItemsPerUpgradeId) {
        std::map<uint64_t, ContributedItem>& items = map_contributedItemsPerUpgradeId[contribution.upgradeTemplateId];
        for (const ItemAmountData& saved : contribution.vec_itemsData) {
            ItemTemplate* item = templateManager != nullptr ? templateManager->umap_itemTemplates.find(saved.itemTemplateId)
                                                            : nullptr;
            if (item == nullptr) {
                logError("SkyPlatformManager::initializeFromSavegame: invalid item template {}", saved.itemTemplateId);
                continue;
            }
            items[saved.itemTemplateId] = {item, clampedToInt32(saved.amount)};
        }
    }
    salesSystemIsUnlocked = section.salesSystemIsUnlocked ? 1 : 0;
    anySalesItemDeliveredLastTick = section.anySalesItemDeliveredLastTick ? 1 : 0;
    map_storedSalesItems = section.map_storedSalesItems;
    map_storedSalesCurrency = section.map_storedSalesCurrency;
    map_constructionProgressPerUpgradeId = section.map_constructionProgressPerUpgradeId;
    // Needs the upgrade levels copied above.
    recomputeUpgradeGains();
    // The count starts again with each load and is not part of the section.
    completedUpgradeCount = 0;
    // Makes the next tick register the currency slots that the loaded or newly made handler lacks.
    currencyStorageSlotsRegistered = 0;
}

// Derives power, construction speed and sales level from scratch, multiplying each upgrade's
// effect by the times it was completed. An upgrade that costs 10 power and gains 25, completed 3
// times, gives -30 + 75 = 45, the same as three single finishes. Levels whose template no longer
// exists add nothing.
void SkyPlatformManager::recomputeUpgradeGains() {
    int64_t power = 0;
    int64_t speed = baseConstructionSpeed;
    int64_t level = 1;
    for (const auto& [upgradeId, completed] : map_upgradeLevelByUpgradeTemplateId) {
        const SkyPlatformUpgradeTemplate* upgrade = templateManager_getSkyPlatformUpgradeTemplate(upgradeId);
        if (upgrade == nullptr) {
            continue;
        }
        const int32_t flags = upgrade->upgradeValue1;
        power = clampedToInt32(power - static_cast<int64_t>(upgrade->upgradeValue2) * completed);
        if ((flags & SkyPlatformUpgradeFlag::GAINS_POWER) != 0) {
            power = clampedToInt32(power + static_cast<int64_t>(upgrade->upgradeValue3) * completed);
        }
        if ((flags & SkyPlatformUpgradeFlag::GAINS_SPEED) != 0) {
            speed = clampedToInt32(speed + static_cast<int64_t>(upgrade->upgradeValue4) * completed);
        }
        if ((flags & SkyPlatformUpgradeFlag::RAISES_SALES_LEVEL) != 0) {
            // Each completion is worth one level on top of the starting 1, as in tryFinishUpgrade.
            level = clampedToInt32(level + completed);
        }
    }
    availablePower = static_cast<int32_t>(power);
    constructionSpeed = static_cast<int32_t>(speed);
    salesLevel = static_cast<int32_t>(level);
}

// --- the callbacks ---

int32_t lem_upgrades_deliverItems_wrapper(ItemTemplate* itemTemplate, int32_t count) {
    // The callbacks carry no object, so each of them finds the manager through the global pointer
    // and forwards to its member of the same name.
    if (skyPlatformManager == nullptr) {
        logError("lem_upgrades_deliverItems_wrapper: manager is nullptr!");
        return count;
    }
    return skyPlatformManager->lem_upgrades_deliverItems(itemTemplate, count);
}

int32_t lem_salesItems_deliverItems_wrapper(ItemTemplate* itemTemplate, int32_t count) {
    if (skyPlatformManager == nullptr) {
        logError("lem_salesItems_deliverItems_wrapper: manager is nullptr!");
        return count;
    }
    return skyPlatformManager->lem_salesItems_deliverItems(itemTemplate, count);
}

int32_t lem_currencyItems_pickUpItems_wrapper(ItemTemplate* itemTemplate, int32_t count) {
    if (skyPlatformManager == nullptr) {
        logError("lem_currencyItems_pickUpItems_wrapper: manager is nullptr!");
        return count;
    }
    return skyPlatformManager->lem_currencyItems_pickUpItems(itemTemplate, count);
}

int32_t lem_currencyItems_deliverItems_wrapper(ItemTemplate* itemTemplate, int32_t count) {
    if (skyPlatformManager == nullptr) {
        logError("lem_currencyItems_deliverItems_wrapper: manager is nullptr!");
        return count;
    }
    return skyPlatformManager->lem_currencyItems_deliverItems(itemTemplate, count);
}
