/*
 * Creates the player's character, gives it ore, queues one assembler and runs the simulation tick
 * by tick until the queue is idle with the assembler in the inventory, or until 600 ticks have
 * run. The library is reached through exports looked up by name, and the inventory id that
 * character creation writes feeds the adds and counts that follow. Progress is read by polling the
 * crafting queue before each tick. The summary hands the ids, the tick count, the last hash and
 * the assembler count to the caller.
 */
#include "host/HandCrafting.h"

#include <cstdio>
#include <map>
#include <string>

#include "host/ContentHash.h"
#include "host/ItemExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "items/CraftingQueuePollingData.h"

namespace host {
namespace {


// Passed to the library by address, so the order and width of the two fields are part of the
// call's contract.
struct InteractionResult {
    uint64_t count;
    uint64_t lastCancelledId;
};

using CharacterHashFn = void (*)(uint64_t hash);
using CraftingQueueInteractionFn = void (*)(uint64_t hash, int32_t type, uint64_t id, int32_t count,
                                            uint64_t validate, uint64_t visual, InteractionResult* result);
using MaxCraftableFn = int32_t (*)(uint64_t hash, uint64_t recipeId, uint32_t useVisual, int32_t max);

// Pairs the content identifier, which is hashed into a template id, with the text the host prints
// for it.
struct Named {
    const char* identifier;
    const char* name;
};

// Row order is print order, and an item without a row here is left out of the printed inventory.
const Named CRAFTING_ITEMS[] = {
    {"_base_ore_xenoferrite", "xenoferrite ore"}, {"_base_ore_technum", "technum ore"},
    {"_base_xenoferrite_plates", "plates"},       {"_base_xenoferrite_gears", "gears"},
    {"_base_technum_rods", "rods"},               {"_base_assembler_i", "assemblers"},
};

// Recipe identifiers can differ from those of the items they make: the gears are "_base_xf_gears"
// here but "_base_xenoferrite_gears" as an item.
const Named CRAFTING_RECIPES[] = {
    {"_base_xf_plates_t1", "xenoferrite plates"}, {"_base_xf_gears", "xenoferrite gears"},
    {"_base_technum_rods_t1", "technum rods"},    {"_base_assembler_i", "assembler"},
    {"_base_conveyor_i", "conveyor"},             {"_base_biomass_burner", "biomass burner"},
};

uint64_t recipeId(const char* identifier) {
    return templateId(TemplateKind::CraftingRecipe, identifier);
}

// Looks an id up by hashing each table identifier and comparing; an id without a row is printed as
// its decimal number.
std::string recipeName(uint64_t id) {
    for (const Named& recipe : CRAFTING_RECIPES) {
        if (recipeId(recipe.identifier) == id) {
            return recipe.name;
        }
    }
    return std::to_string(id);
}

}  // namespace

HandCraftingSummary playHandCrafting(const NativeLibrary& library) {
    const auto createCharacter = library.get<native::CreateCharacterFn>("characterManager_createNew");
    const auto setClient = library.get<CharacterHashFn>("characterManager_setClientCharacter");
    const auto addItem = library.get<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
    const auto countItem = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    const auto interact = library.get<CraftingQueueInteractionFn>("character_craftingQueueInteraction");
    const auto polling = library.get<native::CraftingQueuePollingFn>("nativeCraftingQueue_populatePollingData");
    const auto tick = library.get<TickFn>("lockstep_tickUpdate");
    const auto maxCraftable = library.get<MaxCraftableFn>("character_getMaxCraftableAmount");

    const uint64_t player = PLAYER;
    uint64_t inventory = 0;
    createCharacter(player, "player", &inventory);
    setClient(player);
    addItem(inventory, itemId("_base_ore_xenoferrite"), 12, 0);
    addItem(inventory, itemId("_base_ore_technum"), 6, 0);
    // Items with a count of 0 are skipped, and the separator goes in only once text exists: counts
    // of 12 and 6 give "12 xenoferrite ore, 6 technum ore".
    auto printInventory = [&](const char* prefix) {
        std::string text;
        for (const Named& item : CRAFTING_ITEMS) {
            const uint32_t count = countItem(inventory, itemId(item.identifier), 0);
            if (count > 0) {
                text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + item.name;
            }
        }
        std::printf("host: %s: %s\n", prefix, text.c_str());
    };
    printInventory("character created with");
    // Asked before anything is queued, while the character still has its full ore; 100 is the max
    // passed with each question.
    std::printf("host: can craft: %d assembler, %d conveyor, %d biomass burner\n",
                maxCraftable(player, recipeId("_base_assembler_i"), 0, 100),
                maxCraftable(player, recipeId("_base_conveyor_i"), 0, 100),
                maxCraftable(player, recipeId("_base_biomass_burner"), 0, 100));

    InteractionResult result{};
    interact(player, 0, recipeId("_base_assembler_i"), 1, 0, 0, &result);
    printInventory("assembler queued, its ore taken at once; left");

    HandCraftingSummary summary;
    summary.player = player;
    summary.inventoryEntityId = inventory;
    // A start value meant to equal no recipe id, so that the first recipe polled counts as a
    // change and is printed.
    uint64_t shown = ~0ULL;
    CraftingQueuePollingData record{};
    // The limit ends the loop if the assembler never arrives. Polling comes before the tick, so
    // the first look shows the queue as it was before tick 0.
    while (summary.ticks < 600) {
        const bool crafting = polling(player, &record);
        if (crafting) {
            // A sub-recipe under way takes precedence; an id of 0 means there is none, and the
            // first queued recipe is shown instead.
            const uint64_t current =
                record.currentSubActionRecipeId != 0 ? record.currentSubActionRecipeId : record.recipeIds[0];
            // Prints on a change of recipe only, so a step lasting many ticks gives one line.
            if (current != shown) {
                std::printf("host: tick %llu: crafting %s (%d sub-crafts owed to this step)\n",
                            static_cast<unsigned long long>(summary.ticks), recipeName(current).c_str(),
                            record.pendingSubActionCount);
                shown = current;
            }
        } else if (countItem(inventory, itemId("_base_assembler_i"), 0) > 0) {
            // An idle queue alone does not end the loop; the assembler must also be in the
            // inventory.
            break;
        }
        // The tick gets the old value and the counter then moves on, so after ticks 0 to 4 it
        // reads 5, the number of ticks run and the next one to run.
        tick(summary.ticks++, &summary.lastHash);
    }
    // Counted afresh because the loop can also end at its limit, in which case this may be 0.
    summary.crafted = countItem(inventory, itemId("_base_assembler_i"), 0);
    std::printf("host: assembler crafted by tick %llu (tick hash %016llx)\n",
                static_cast<unsigned long long>(summary.ticks), static_cast<unsigned long long>(summary.lastHash));
    printInventory("character holds");
    return summary;
}

}  // namespace host
