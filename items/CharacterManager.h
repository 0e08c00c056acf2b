#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FixedPoint.h"
#include "items/CharacterData.h"
#include "items/HandCraftingLimits.h"

class Character;
class QuorInventoryInternal;
struct CraftingRecipe;
struct ItemSet;
struct ItemTemplate;

// Owns every character, ordered by name hash: the order in which they tick, hash and
// are saved. One per initialisation; runs on the simulation thread and takes no lock.
class CharacterManager {
public:
    CharacterManager();
    ~CharacterManager();
    CharacterManager(const CharacterManager&) = delete;
    CharacterManager& operator=(const CharacterManager&) = delete;

    // Null when no character has the hash.
    Character* findCharacter(uint64_t characterNameHash) const;
    // A new character; a hash already taken is refused with an error (null) before
    // anything is made or registered.
    Character* createCharacter(uint64_t characterNameHash, const std::string& name);
    // Marks the local player's character (false when the hash is unknown). A previous
    // local player gives up the flag and its visual queue.
    bool setClientCharacter(uint64_t characterNameHash);

    // The characters' step of the lockstep tick: every character in ascending name-hash
    // order ticks its queues and adds its share to the running hash.
    void tickUpdate(uint64_t& runningHash);

    void populateSavegame(CharacterManagerData& record) const;
    // Creates the characters of the records in array order; a repeated hash keeps the
    // later record, the earlier character is unregistered and freed first.
    void loadFromSavegame(const std::vector<CharacterData>& records);

    // Whether the characters together hold required of the item in unlocked slots;
    // found stops at required, or is the total held.
    bool validateItemRequirementTask(const ItemTemplate& item, int32_t required, int32_t& found) const;

    // out = minuend less subtrahend, entry by entry.
    static void createDifferenceItemSet(ItemSet& out, const ItemSet& minuend, const ItemSet& subtrahend);
    // Puts the recipe's item inputs into the inventory; false, changing nothing, when
    // they do not all fit.
    static bool tryGiveBackCraftingRecipeCosts(QuorInventoryInternal& inventory, const CraftingRecipe& recipe);

    std::map<uint64_t, std::unique_ptr<Character>> map_characters;
    Character* clientCharacter = nullptr;
    // Percentage by which hand-crafting durations shrink; applies to actions queued
    // afterwards.
    fpm craftingSpeedDecrementPercentage = 0;
    // The recipes hand crafting leaves out, each reported once.
    HandCraftingLimits::Reports handCraftingReports;
};

extern CharacterManager* characterManager;
