/*
 * Keeps all characters in a map sorted by name hash and does what concerns them together:
 * creating, finding, ticking, saving, loading and choosing the local player. The map owns the
 * characters, while clientCharacter merely points at one of them and has to be cleared before that
 * one is erased. Because the map is sorted, ticking and saving follow the same order however the
 * characters were created. The two static helpers at the end work on item sets and an inventory
 * passed in and use no manager state.
 */
#include "items/CharacterManager.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"

CharacterManager* characterManager = nullptr;

CharacterManager::CharacterManager() = default;
// Defined here because destroying the map's unique_ptrs needs the complete Character type, which
// the header only declares.
CharacterManager::~CharacterManager() = default;

Character* CharacterManager::findCharacter(uint64_t characterNameHash) const {
    const auto it = map_characters.find(characterNameHash);
    return it == map_characters.end() ? nullptr : it->second.get();
}

Character* CharacterManager::createCharacter(uint64_t characterNameHash, const std::string& name) {
    if (map_characters.count(characterNameHash) != 0) {
        logError(
            "quor_assert failed: characterManager->map_characters.find(characterNameHash) == "
            "characterManager->map_characters.end()");
        return nullptr;
    }
    auto character = std::make_unique<Character>(
        characterNameHash, name, characterInventorySlots(pluginManager.largeInventoryAndUnlimitedMining));
    // Taken before the move below, which leaves the unique_ptr empty.
    Character* created = character.get();
    map_characters.emplace(characterNameHash, std::move(character));
    return created;
}

bool CharacterManager::setClientCharacter(uint64_t characterNameHash) {
    Character* character = findCharacter(characterNameHash);
    if (character == nullptr) {
        return false;
    }
    // Choosing the same character again skips this, so its visual queue survives and is merely
    // copied afresh from the real one.
    if (clientCharacter != nullptr && clientCharacter != character) {
        clientCharacter->stopBeingClientCharacter();
    }
    clientCharacter = character;
    character->becomeClientCharacter(pluginManager.visualInventoriesEnabled);
    return true;
}

void CharacterManager::tickUpdate(uint64_t& runningHash) {
    for (auto& [hash, character] : map_characters) {
        character->tickUpdate(runningHash);
    }
}

void CharacterManager::populateSavegame(CharacterManagerData& record) const {
    for (const auto& [hash, character] : map_characters) {
        character->toSavegame(record.vec_characters.emplace_back());
    }
}

void CharacterManager::loadFromSavegame(const std::vector<CharacterData>& records) {
    for (const CharacterData& record : records) {
        const auto earlier = map_characters.find(record.characterNameHash);
        if (earlier != map_characters.end()) {
            logWarning("CharacterManager::loadFromSavegame: character {} given twice, the later record is kept",
                       record.characterNameHash);
            // The erase below frees this character, so the pointer would otherwise dangle.
            if (clientCharacter == earlier->second.get()) {
                clientCharacter = nullptr;
            }
            // emplace leaves an existing key alone, so without the erase the earlier record would
            // win.
            map_characters.erase(earlier);
        }
        map_characters.emplace(record.characterNameHash, std::make_unique<Character>(record));
    }
}

bool CharacterManager::validateItemRequirementTask(const ItemTemplate& item, int32_t required,
                                                   int32_t& found) const {
    int64_t total = 0;
    found = 0;
    for (const auto& [hash, character] : map_characters) {
        total += static_cast<int64_t>(character->inventory.countItemsOfTemplate(&item));
        // Stops at the first character that completes the amount: with 10 required and holdings of
        // 4 and 7, the total reaches 11, found is set to 10 and later characters are not counted.
        if (total >= required) {
            found = required;
            return true;
        }
    }
    found = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return false;
}

void CharacterManager::createDifferenceItemSet(ItemSet& out, const ItemSet& minuend, const ItemSet& subtrahend) {
    // out may be the minuend itself but not the subtrahend, which this assignment would overwrite
    // before it is read.
    out = minuend;
    for (int32_t i = 0; i < subtrahend.count; ++i) {
        if (subtrahend.templates[i] != nullptr) {
            ItemSets::removeItem(out, subtrahend.templates[i], static_cast<uint32_t>(subtrahend.counts[i]));
        }
    }
}

bool CharacterManager::tryGiveBackCraftingRecipeCosts(QuorInventoryInternal& inventory, const CraftingRecipe& recipe) {
    ItemSet costs;
    for (const ItemAmount& input : recipe.vec_itemInputs) {
        if (input.itemTemplate != nullptr && input.count > 0 && !ItemSets::addItem(costs, input.itemTemplate, input.count)) {
            return false;
        }
    }
    // The costs are tested as one set because the inputs compete for the same free slots: with a
    // single empty slot, two different items could each pass a test of their own and still not fit
    // together.
    if (!inventory.validateAddItemSet(costs)) {
        return false;
    }
    for (int32_t i = 0; i < costs.count; ++i) {
        if (inventory.getFreeCapacityForItem(costs.templates[i]) < static_cast<uint32_t>(costs.counts[i])) {
            return false;
        }
        inventory._addItemAtAnyPosition(costs.templates[i], static_cast<uint32_t>(costs.counts[i]));
        inventory.markModified();
    }
    return true;
}
