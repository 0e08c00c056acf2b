#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

struct ItemTemplate;

// Game statistics: counters by stat key and item counters by item running index.
class StatManager {
public:
    StatManager();
    ~StatManager();

    // Items the players made by hand.
    void playerCreatedItemCB(ItemTemplate* itemTemplate, uint32_t count);

    // Items the buildings made (an assembly line's end consumer counts its objects' start
    // items).
    void producerCreatedItemCB(ItemTemplate* itemTemplate, uint32_t count);

    // Items mined from the terrain and world decor.
    void worldDecorDropCB(ItemTemplate* itemTemplate, int32_t count);

    // A named counter ("droneminer_any": ore the drone miners delivered).
    void increaseStatCounter(const std::string& key, int64_t amount) { map_statCounters[key] += amount; }
    std::map<std::string, int64_t> map_statCounters;

    // By item running index.
    std::array<uint64_t, 512> vec_itemsCreatedByPlayers{};
    std::array<uint64_t, 512> vec_itemsCreatedByProducers{};
    std::array<int64_t, 512> vec_worldDecorDrops{};
};

extern StatManager* statManager;
