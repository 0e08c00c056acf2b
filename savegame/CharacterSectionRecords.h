/*
 * Lists, for each record type from the whole section down to a crafting helper, which members go
 * into a savegame and under which key. Packing calls of() with a const record and reading calls it
 * with a mutable one, so one list serves both directions and auto& takes on the constness. On a
 * load, vec_characters goes to the character manager before the chunks and buildings are restored.
 * Keys are matched by their text: after a rename, the value in an existing savegame sits under an
 * unknown key and is ignored.
 */
#pragma once
// The records of the savegame section "characterManagerData": every character with its
// inventory and its hand-crafting queue. The characters fill and read them; this names
// their keys.
#include "items/CharacterData.h"
#include "entities/records/SavegameRecord.h"
#include "entities/records/SharedRecords.h"

template <>
struct SavegameRecordFields<CraftingItemSourceData> {
    static auto of(auto& r) {
        return savegameKeys("takenFromCharacterInventory", r.takenFromCharacterInventory,
                            "subActionId", r.subActionId);
    }
};

template <>
struct SavegameRecordFields<CraftingInputHelperData> {
    static auto of(auto& r) {
        return savegameKeys("itemTemplateId", r.itemTemplateId, "amountMissing", r.amountMissing,
                            "firstUnfulfilledIdx", r.firstUnfulfilledIdx, "vec_sourceOfInputItems",
                            r.vec_sourceOfInputItems);
    }
};

template <>
struct SavegameRecordFields<CraftingOutputHelperData> {
    static auto of(auto& r) {
        return savegameKeys("itemTemplateId", r.itemTemplateId, "amountAvailable",
                            r.amountAvailable, "firstUnusedIdx", r.firstUnusedIdx,
                            "currentlyRegisteredInSearchList", r.currentlyRegisteredInSearchList,
                            "vec_dependenciesByOutputItem", r.vec_dependenciesByOutputItem);
    }
};

template <>
struct SavegameRecordFields<CraftingActionData> {
    // Each count travels under its own key beside its list, so a document that lacks inputCount
    // still fills vec_inputHelpers and leaves the count at the value it had.
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "recipeId", r.recipeId, "flags", r.flags, "inputCount",
                            r.inputCount, "vec_inputHelpers", r.vec_inputHelpers, "outputCount",
                            r.outputCount, "vec_outputHelpers", r.vec_outputHelpers, "ticksTotal",
                            r.ticksTotal, "ticksLeft", r.ticksLeft);
    }
};

template <>
struct SavegameRecordFields<CraftingQueueData> {
    // At 32 characters, itemSet_itemsToReturnToCharacter is one too long for msgpack's one-byte
    // string header, so this key takes 2 + 32 = 34 bytes.
    static auto of(auto& r) {
        return savegameKeys("vec_playerActions", r.vec_playerActions, "vec_subActions",
                            r.vec_subActions, "vec_subActionsWithOverhead",
                            r.vec_subActionsWithOverhead, "itemSet_itemsToReturnToCharacter",
                            r.itemSet_itemsToReturnToCharacter, "idGen", r.idGen);
    }
};

template <>
struct SavegameRecordFields<CharacterData> {
    static auto of(auto& r) {
        return savegameKeys("characterName", r.characterName, "characterNameHash",
                            r.characterNameHash, "inventory", r.inventory, "craftingQueue",
                            r.craftingQueue);
    }
};

template <>
struct SavegameRecordFields<CharacterManagerData> {
    static auto of(auto& r) { return savegameKeys("vec_characters", r.vec_characters); }
};
