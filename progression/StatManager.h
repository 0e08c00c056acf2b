#pragma once
#include <array>
#include <cstdint>

struct ItemTemplate;

// Game statistics: counters by stat key and item counters by item running index.
class StatManager {
public:
    StatManager();
    ~StatManager();

    // Items the players made by hand.
    void playerCreatedItemCB(ItemTemplate* itemTemplate, uint32_t count);

    // By item running index.
    std::array<uint64_t, 512> vec_itemsCreatedByPlayers{};
};

extern StatManager* statManager;
