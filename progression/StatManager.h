#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct ItemTemplate;

// One day of a per-day series.
struct StatDayEntryData {
    // tick / STAT_TICKS_PER_DAY, kept in 32 bits.
    uint32_t dayIdx = 0;
    int64_t data01 = 0;
};

// A per-day series: the amounts of the days on which anything was added, oldest first, and
// the total of everything ever added. Kept as it is saved ("vec_perDayData").
struct StatPerDayData {
    uint64_t uniqueId = 0;
    // 0: every day is kept; else the oldest day goes when a new one would exceed it.
    uint32_t dailyDataEntriesToKeep = 0;
    std::vector<StatDayEntryData> vec_dailyData;
    int64_t dataTotal = 0;
};

// "statSystemData" as it is saved and read: the counters, the three item arrays (512 values
// written, any number read) and the series.
struct StatSystemData {
    std::map<uint64_t, int64_t> umap_stats;
    std::vector<int64_t> vec_itemsCreatedByProducers;
    std::vector<int64_t> vec_itemsDroppedByWorldDecor;
    std::vector<int64_t> vec_itemsCreatedByPlayers;
    std::vector<StatPerDayData> vec_perDayData;
};

constexpr uint64_t STAT_TICKS_PER_DAY = 108000;
constexpr size_t STAT_ITEM_COUNTERS = 512;

// The game's statistics: named counters, what producers made, world decor dropped and
// players crafted per item running index, and per-day series. The simulation only adds;
// the host reads. Maps are ordered by key, so that the save writes them in one order.
// Sums wrap as two's-complement words: no amount makes the counting undefined.
class StatManager {
public:
    StatManager();
    ~StatManager();

    // --- the named counters ---
    // The hashes of "base_station_xf", "base_station_te", "droneminer_any" and
    // "biomass_burner_insert", each registered with 0.
    const uint64_t statKey_baseStationXf;
    const uint64_t statKey_baseStationTe;
    const uint64_t statKey_droneMinerAny;
    const uint64_t statKey_biomassBurnerInsert;
    std::map<uint64_t, int64_t> umap_stats;

    // Adds to a registered counter; false, and nothing added, for another key.
    bool increaseStatCounter(uint64_t keyHash, int64_t amount);
    // 0 for a key that is not registered.
    int64_t getStatCounter(uint64_t keyHash) const;

    // --- per item running index ---
    // A template without a running index below 512 is logged with the callback's name and
    // counts nowhere.
    void producerCreatedItemCB(const ItemTemplate* itemTemplate, int64_t count);
    void worldDecorDropCB(const ItemTemplate* itemTemplate, int64_t count);
    void playerCreatedItemCB(const ItemTemplate* itemTemplate, int64_t count);
    std::array<int64_t, STAT_ITEM_COUNTERS> vec_itemsCreatedByProducers{};
    std::array<int64_t, STAT_ITEM_COUNTERS> vec_itemsDroppedByWorldDecor{};
    std::array<int64_t, STAT_ITEM_COUNTERS> vec_itemsCreatedByPlayers{};

    // --- per-day series ---
    // Adds the amount to the series' total and to its entry of the tick's day (a new entry
    // when the newest is of another day); a new series keeps every day.
    void addPerDayData(uint64_t tick, uint64_t key, int64_t amount);
    // Zeroes total and the count slots, then, for a known series, writes its total and its
    // newest amounts, the newest into the last slot; slots in front of the oldest stay 0.
    void getPerDayData(uint64_t key, int64_t* total, int64_t* amounts, int32_t count) const;
    std::map<uint64_t, StatPerDayData> umap_perDayData;

    // --- savegame ---
    void populateSavegame(StatSystemData& section) const;
    // Counters and series are inserted or overwritten; counter i of an array comes from the
    // saved list when it is that long, the others keep their values.
    void initFromSavegame(const StatSystemData& section);
};

extern StatManager* statManager;
