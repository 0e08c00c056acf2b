/*
 * Keeps running totals of game events in three forms: named counters found by key hash, one
 * counter per item running index, and amounts grouped by day. The named counters accept only keys
 * already in their map, put there by the constructor or a load, while a per-day series comes into
 * being with its first amount. A load merges into the live state instead of replacing it, so
 * whatever the save lacks keeps its current value.
 */
#include "progression/StatManager.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/StringHash.h"
#include "templates/ItemTemplate.h"

StatManager* statManager = nullptr;

namespace {

// Two's-complement addition: the counters wrap instead of overflowing.
int64_t wrappingSum(int64_t a, int64_t b) {
    // Signed overflow is undefined in C++, so the sum is formed in unsigned words: the largest
    // int64_t plus 1 becomes the smallest one.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

void addToItemCounter(std::array<int64_t, STAT_ITEM_COUNTERS>& counters, const ItemTemplate* itemTemplate,
                      int64_t count, const char* errorText) {
    // The index is tested for being negative before the cast to size_t, which would turn -1 into a
    // huge position.
    if (itemTemplate == nullptr || itemTemplate->runningIdx < 0 ||
        itemTemplate->runningIdx >= static_cast<int32_t>(counters.size())) {
        logError("{}", errorText);
        return;
    }
    int64_t& counter = counters[static_cast<size_t>(itemTemplate->runningIdx)];
    counter = wrappingSum(counter, count);
}

void restoreItemCounters(std::array<int64_t, STAT_ITEM_COUNTERS>& counters, const std::vector<int64_t>& saved) {
    // A saved list longer than the array is cut: of 600 values the first 512 are used.
    std::copy_n(saved.begin(), std::min(saved.size(), counters.size()), counters.begin());
}

}  // namespace

StatManager::StatManager()
    : statKey_baseStationXf(caseInsensitiveStringHash("base_station_xf")),
      statKey_baseStationTe(caseInsensitiveStringHash("base_station_te")),
      statKey_droneMinerAny(caseInsensitiveStringHash("droneminer_any")),
      statKey_biomassBurnerInsert(caseInsensitiveStringHash("biomass_burner_insert")) {
    // increaseStatCounter refuses unknown keys, so without this registration these four statistics
    // would stay uncounted until a load brought them in.
    for (const uint64_t key : {statKey_baseStationXf, statKey_baseStationTe, statKey_droneMinerAny,
                               statKey_biomassBurnerInsert}) {
        umap_stats.emplace(key, 0);
    }
}

StatManager::~StatManager() = default;

bool StatManager::increaseStatCounter(uint64_t keyHash, int64_t amount) {
    const auto found = umap_stats.find(keyHash);
    if (found == umap_stats.end()) {
        return false;
    }
    found->second = wrappingSum(found->second, amount);
    return true;
}

int64_t StatManager::getStatCounter(uint64_t keyHash) const {
    const auto found = umap_stats.find(keyHash);
    return found != umap_stats.end() ? found->second : 0;
}

void StatManager::producerCreatedItemCB(const ItemTemplate* itemTemplate, int64_t count) {
    addToItemCounter(vec_itemsCreatedByProducers, itemTemplate, count, "StatManager::producerCreatedItemCB running idx error");
}

void StatManager::worldDecorDropCB(const ItemTemplate* itemTemplate, int64_t count) {
    addToItemCounter(vec_itemsDroppedByWorldDecor, itemTemplate, count, "StatManager::worldDecorDropCB running idx error");
}

void StatManager::playerCreatedItemCB(const ItemTemplate* itemTemplate, int64_t count) {
    addToItemCounter(vec_itemsCreatedByPlayers, itemTemplate, count, "StatManager::playerCreatedItemCB running idx error");
}

void StatManager::addPerDayData(uint64_t tick, uint64_t key, int64_t amount) {
    // The value passed here is used only for a new key; an existing series keeps its days, total
    // and limit.
    StatPerDayData& series = umap_perDayData.try_emplace(key, StatPerDayData{key, 0, {}, 0}).first->second;
    series.dataTotal = wrappingSum(series.dataTotal, amount);
    const auto day = static_cast<uint32_t>(tick / STAT_TICKS_PER_DAY);
    // Only the newest entry is compared, so a day stays one entry as long as ticks do not go back
    // to an earlier day. Tick 250000 gives day 250000 / 108000 = 2.
    if (!series.vec_dailyData.empty() && series.vec_dailyData.back().dayIdx == day) {
        series.vec_dailyData.back().data01 = wrappingSum(series.vec_dailyData.back().data01, amount);
        return;
    }
    series.vec_dailyData.push_back({day, amount});
    // With a limit of 7 the eighth day is appended first and then the oldest erased. dataTotal
    // still contains the erased day's amount.
    if (series.dailyDataEntriesToKeep != 0 && series.vec_dailyData.size() > series.dailyDataEntriesToKeep) {
        series.vec_dailyData.erase(series.vec_dailyData.begin());
    }
}

// The count must not be negative and amounts must have room for that many values.
void StatManager::getPerDayData(uint64_t key, int64_t* total, int64_t* amounts, int32_t count) const {
    *total = 0;
    std::fill_n(amounts, count, 0);
    const auto found = umap_perDayData.find(key);
    if (found == umap_perDayData.end()) {
        return;
    }
    *total = found->second.dataTotal;
    const std::vector<StatDayEntryData>& days = found->second.vec_dailyData;
    const size_t copied = std::min(days.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < copied; ++i) {
        // Both lists are walked from their ends: days 4, 6, 9 and a count of 5 give 0, 0, 4, 6, 9.
        // Days without an entry leave no gap, so neighbouring slots need not be neighbouring days.
        amounts[static_cast<size_t>(count) - 1 - i] = days[days.size() - 1 - i].data01;
    }
}

void StatManager::populateSavegame(StatSystemData& section) const {
    section.umap_stats = umap_stats;
    section.vec_itemsCreatedByProducers.assign(vec_itemsCreatedByProducers.begin(), vec_itemsCreatedByProducers.end());
    section.vec_itemsDroppedByWorldDecor.assign(vec_itemsDroppedByWorldDecor.begin(), vec_itemsDroppedByWorldDecor.end());
    section.vec_itemsCreatedByPlayers.assign(vec_itemsCreatedByPlayers.begin(), vec_itemsCreatedByPlayers.end());
    section.vec_perDayData.clear();
    for (const auto& [key, series] : umap_perDayData) {
        // The map key is not stored separately; the load takes it from the series' uniqueId.
        section.vec_perDayData.push_back(series);
    }
}

void StatManager::initFromSavegame(const StatSystemData& section) {
    for (const auto& [key, value] : section.umap_stats) {
        umap_stats.insert_or_assign(key, value);
    }
    restoreItemCounters(vec_itemsCreatedByProducers, section.vec_itemsCreatedByProducers);
    restoreItemCounters(vec_itemsDroppedByWorldDecor, section.vec_itemsDroppedByWorldDecor);
    restoreItemCounters(vec_itemsCreatedByPlayers, section.vec_itemsCreatedByPlayers);
    for (const StatPerDayData& series : section.vec_perDayData) {
        umap_perDayData.insert_or_assign(series.uniqueId, series);
    }
}
