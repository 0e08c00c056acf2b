#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "items/CraftingQueueData.h"
#include "items/QuorInventoryData.h"

// The savegame records of the characters. The savegame code packs them as maps keyed by
// these member names, in declaration order; the characters fill and read them. Nothing
// else of a character is saved: the local-player flag, the position, the max-craftable
// state and the last hashes start fresh after loading.

struct CharacterData {
    std::string characterName;
    uint64_t characterNameHash = 0;
    QuorInventoryData inventory;
    CraftingQueueData craftingQueue;
};

// The section "characterManagerData".
struct CharacterManagerData {
    // In ascending characterNameHash order.
    std::vector<CharacterData> vec_characters;
};
