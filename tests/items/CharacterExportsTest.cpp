// The character and character-manager exports around crafting: requirements, item
// availability, inventory size, jetpack fuel, item-set differences and refunds.
#include <array>

#include "foundation/PluginManager.h"
#include "items/CraftingTestSupport.h"
#include "items/InventoryRegistry.h"
#include "support/TestBuildings.h"

namespace craftingtest {
namespace {

// The fixture adds no state of its own. Deriving from CraftingTest gives these tests their own
// suite name while they share its set-up, and gtest builds a fresh fixture object for each test.
class CharacterExports : public CraftingTest {};

TEST_F(CharacterExports, ItemRequirementsCountUnlockedSlotsOfAllCharacters) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER);
    createCharacter(OTHER);
    give(PLAYER, ORE, 3);
    give(OTHER, ORE, 4);
    // Starts at a value no count can have, so the checks below see only what the export wrote.
    int32_t found = -1;
    // Three ore with PLAYER and four with OTHER make 7. The reported count stops at the amount
    // asked for: asking for 6 gives 6, while asking for 9 fails and gives the full 7.
    EXPECT_TRUE(characterManager_validateItemRequirementTask(ORE, 6, &found));
    EXPECT_EQ(found, 6);
    EXPECT_FALSE(characterManager_validateItemRequirementTask(ORE, 9, &found));
    EXPECT_EQ(found, 7);
    // A locked slot does not count.
    character(OTHER).inventory.slots[0].isLocked = 1;
    EXPECT_FALSE(characterManager_validateItemRequirementTask(ORE, 6, &found));
    EXPECT_EQ(found, 3);
    // found still holds 3 from the call above, so reading 0 shows that the output is written even
    // when no item has the id.
    EXPECT_FALSE(characterManager_validateItemRequirementTask(4242, 1, &found));
    EXPECT_EQ(found, 0);
}

TEST_F(CharacterExports, AvailabilityIsHeldCraftableOrNeither) {
    std::vector<Recipe> recipes = chainRecipes();
    recipes.push_back({recipeId(3), 3, {}, {{itemId(5), 1}}});
    startGame(6, recipes);
    createCharacter(PLAYER);
    give(PLAYER, ORE, 2);
    give(PLAYER, ROD, 5);
    // The result is 2 when enough is held, 1 when it is not held but crafting can supply it, and 0
    // otherwise. The two ore and five rods suffice for one gear but not for two.
    EXPECT_EQ(character_checkIsAvailable(PLAYER, ROD, 5, 0), 2);
    EXPECT_EQ(character_checkIsAvailable(PLAYER, GEAR, 1, 0), 1);
    EXPECT_EQ(character_checkIsAvailable(PLAYER, GEAR, 2, 0), 0);
    // Held enough counts even without a recipe; a recipe without inputs makes any amount.
    EXPECT_EQ(character_checkIsAvailable(PLAYER, itemId(4), 0, 0), 2);
    EXPECT_EQ(character_checkIsAvailable(PLAYER, itemId(5), 50, 0), 1);
    // Locked rods do not count, and two ore make only four.
    character(PLAYER).inventory.slots[1].isLocked = 1;
    // The ore was given first and took slot 0, so the rods sit in slot 1, the one just locked.
    EXPECT_EQ(character_checkIsAvailable(PLAYER, ROD, 5, 0), 0);
    EXPECT_EQ(character_checkIsAvailable(PLAYER, ROD, 2, 0), 1);
    EXPECT_EQ(character_checkIsAvailable(PLAYER, 4242, 1, 0), 0);
    EXPECT_EQ(log.count("character_checkIsAvailable: invalid item template id: 4242", 2), 1u);
    // OTHER is not created in this test. An unknown character gives the same 0 as an item that
    // cannot be had, and only the log tells the two apart.
    EXPECT_EQ(character_checkIsAvailable(OTHER, ROD, 1, 0), 0);
    EXPECT_EQ(log.count("character_checkIsAvailable: invalid characterHash: " + std::to_string(OTHER), 2), 1u);
}

// A new registry would free the templates the running game's characters, inventories
// and buildings point at: the game start is refused until cleanup has ended that game.
TEST_F(CharacterExports, AGameStartWhileTheGameHoldsItemsOrBuildingsIsRefused) {
    startGame(4, chainRecipes());
    // Kept to compare by address: a refused start must leave this very registry in place, because
    // held items point to its templates.
    const TemplateManager* registry = templateManager;
    {
        AABB box;
        box.set(1, 2, 3, 4, 5, 6);
        // The building counts only while this block runs. It goes out of scope at the closing
        // brace, which is why the second refusal reports 0 buildings.
        const InertBuildableEntity standing = makeTestBuilding(0x0600000000000005ULL, box);
        // Emptied first because the whole message list is compared: the refusal must be the one
        // thing logged.
        log.lines.clear();
        templateManager_initialize_gameStart();
        EXPECT_EQ(templateManager, registry);
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"templateManager_initialize_gameStart: refused while the running game has 0 "
                                           "characters, 0 inventories naming items and 1 buildings; "
                                           "cleanupNativePlugin ends it first"});
    }
    createCharacter(PLAYER);
    give(PLAYER, ORE, 3);
    log.lines.clear();
    templateManager_initialize_gameStart();
    EXPECT_EQ(templateManager, registry);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"templateManager_initialize_gameStart: refused while the running game has 1 "
                                       "characters, 1 inventories naming items and 0 buildings; "
                                       "cleanupNativePlugin ends it first"});
    EXPECT_EQ(held(PLAYER, ORE), 3u);

    // Cleanup ends the game, and the library is initialized again before the next start. That
    // start logs nothing and leaves a registry without the item templates of the ended game.
    cleanupNativePlugin();
    initializeLinkedLibrary();
    log.lines.clear();
    templateManager_initialize_gameStart();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(templateManager->umap_itemTemplates.size(), 0u);
}

TEST_F(CharacterExports, InventorySizeGrowsToTheBaseSizePlusExtraSlots) {
    startGame(4, chainRecipes());
    createCharacter(PLAYER);
    EXPECT_EQ(character(PLAYER).inventory.slotCount, 30u);
    character_ensureInventorySize(PLAYER, 0);
    EXPECT_EQ(character(PLAYER).inventory.slotCount, 30u);
    character_ensureInventorySize(PLAYER, 12);
    EXPECT_EQ(character(PLAYER).inventory.slotCount, 42u);
    // This asks for 30 + 5 = 35 slots, fewer than the 42 already there, and the inventory does not
    // shrink.
    character_ensureInventorySize(PLAYER, 5);
    EXPECT_EQ(character(PLAYER).inventory.slotCount, 42u);
    // The sum 30 + 4000000000 still fits in 32 unsigned bits, so 256 is an upper limit and not a
    // wrapped result.
    character_ensureInventorySize(PLAYER, 4000000000u);
    EXPECT_EQ(character(PLAYER).inventory.slotCount, 256u);
}

TEST_F(CharacterExports, JetpackFuelBurnsWhereItsResidueFits) {
    startGame(4, chainRecipes());
    constexpr uint64_t FUEL = 700;
    constexpr uint64_t CLEAN_FUEL = 701;
    constexpr uint64_t ASH = 702;
    const uint32_t offset[3] = {0, 0, 0};
    templateManager_registerItemTemplate(ASH, "_ash", 0, "ash", "ash", "", 1, 0, 0, 10, 0, 0, 0, offset, 0, 0, 0, 0);
    templateManager_registerItemTemplate(FUEL, "_fuel", 0, "fuel", "fuel", "", 10, 0, 0, 11, 0, ASH, 0, offset, 0, 0,
                                         0, 0);
    templateManager_registerItemTemplate(CLEAN_FUEL, "_clean", 0, "clean", "clean", "", 10, 0, 0, 12, 0, 0, 0, offset,
                                         0, 0, 0, 0);
    templateManager_postProcess();
    // The two fuels differ in energy and in residue: with the count set below, FUEL leaves one ash
    // for each item burnt, while CLEAN_FUEL names no residue.
    for (uint64_t id : {FUEL, CLEAN_FUEL}) {
        ItemTemplate* item = templateManager_getItemTemplate(id);
        item->flags = ItemFlag::SOLID_FUEL | ItemFlag::JETPACK_FUEL;
        item->fuelEnergy_kj_fpm = id == FUEL ? 5000 : 3000;
    }
    templateManager_getItemTemplate(FUEL)->fuelResidualCount = 1;

    const uint64_t inventoryId = createCharacter(PLAYER);
    character_ensureInventorySize(PLAYER, 0);
    give(PLAYER, FUEL, 2);
    give(PLAYER, CLEAN_FUEL, 1);
    EXPECT_EQ(character_getTotalFuelValueFromInventory(inventoryId, 0), 2u * 5000 + 3000);
    EXPECT_TRUE(character_checkHasAvailableFuelForJetpack(PLAYER, inventoryId));
    uint64_t value = 0;
    // One call burns a single item: value receives that item's 5000, not the total of 13000, and
    // one ash enters the inventory.
    ASSERT_TRUE(character_consumeFuelForJetpack(PLAYER, inventoryId, &value));
    EXPECT_EQ(value, 5000u);
    EXPECT_EQ(held(PLAYER, FUEL), 1u);
    EXPECT_EQ(held(PLAYER, ASH), 1u);

    // Ash stacks by one: with no slot left for more, the fuel with residue is passed over.
    QuorInventory& inventory = character(PLAYER).inventory;
    // Fuel, clean fuel and ash take three of the 30 slots, so 27 are empty and each gets a stack
    // of 100 ore.
    for (uint32_t i = 0; i < inventory.slotCount; ++i) {
        if (inventory.slots[i].itemTemplate == nullptr) {
            inventory._addItemAtAnyPosition(templateManager_getItemTemplate(ORE), 100);
        }
    }
    // The last FUEL item is alone in its slot, yet it is not burnt: the slot it would free does
    // not count as room for its ash. The clean fuel needs no such room.
    ASSERT_TRUE(character_consumeFuelForJetpack(PLAYER, inventoryId, &value));
    EXPECT_EQ(value, 3000u);
    EXPECT_EQ(held(PLAYER, FUEL), 1u);
    // The burnt fuel's slot takes the ash again; once it is filled, nothing can burn.
    EXPECT_TRUE(character_checkHasAvailableFuelForJetpack(PLAYER, inventoryId));
    inventory._addItemAtAnyPosition(templateManager_getItemTemplate(ORE), 100);
    EXPECT_FALSE(character_checkHasAvailableFuelForJetpack(PLAYER, inventoryId));
    // One FUEL item is still held here, so the refusal comes from the missing room for ash and not
    // from a lack of fuel.
    EXPECT_FALSE(character_consumeFuelForJetpack(PLAYER, inventoryId, &value));
    EXPECT_FALSE(character_checkHasAvailableFuelForJetpack(PLAYER, 4242));
    EXPECT_EQ(log.count("character_checkHasAvailableFuelForJetpack: target inventory: 4242", 2), 1u);
}

TEST_F(CharacterExports, ItemSetDifferencesAndRecipeRefunds) {
    std::vector<Recipe> recipes = chainRecipes();
    // ORE stands twice among the inputs, so a refund has to add both entries: 2 + 3 = 5 ore,
    // besides 1 plate.
    recipes.push_back({recipeId(3), 3, {{ORE, 2}, {PLATE, 1}, {ORE, 3}}, {{GEAR, 1}}});
    startGame(4, recipes);
    ItemTemplate* ore = templateManager_getItemTemplate(ORE);
    ItemTemplate* plate = templateManager_getItemTemplate(PLATE);

    ItemSet minuend;
    ItemSets::addItem(minuend, ore, 5);
    ItemSets::addItem(minuend, plate, 2);
    ItemSet subtrahend;
    ItemSet difference;
    // With nothing to subtract, the result equals the minuend. Its count is the number of
    // different items, and counts holds the amount of each.
    _characterManager_createDifferenceItemSet(&difference, &minuend, &subtrahend);
    EXPECT_EQ(difference.count, 2);
    EXPECT_EQ(difference.counts[0], 5);
    ItemSets::addItem(subtrahend, ore, 2);
    ItemSets::addItem(subtrahend, plate, 9);
    // The result set is used again and its two earlier entries are replaced. Ore leaves 5 - 2 = 3;
    // plates would leave 2 - 9, below zero, so their entry is dropped.
    _characterManager_createDifferenceItemSet(&difference, &minuend, &subtrahend);
    ASSERT_EQ(difference.count, 1);
    EXPECT_EQ(difference.templates[0], ore);
    EXPECT_EQ(difference.counts[0], 3);
    // A pointer the library never handed out is refused.
    ItemSet forged;
    forged.count = 1;
    forged.templates[0] = reinterpret_cast<ItemTemplate*>(&forged);
    forged.counts[0] = 1;
    _characterManager_createDifferenceItemSet(&difference, &forged, &subtrahend);
    EXPECT_EQ(difference.count, 1);

    createCharacter(PLAYER);
    // The refund export takes the inventory's pointer as a number, not its entity id, so the
    // pointer is looked up first.
    const uint64_t pointer = inventoryManager_getInventoryPtr(character(PLAYER).inventory.entityId);
    EXPECT_TRUE(_characterManager_tryGiveBackCraftingRecipeCosts(pointer, recipeId(3)));
    EXPECT_EQ(held(PLAYER, ORE), 5u);
    EXPECT_EQ(held(PLAYER, PLATE), 1u);
    EXPECT_FALSE(_characterManager_tryGiveBackCraftingRecipeCosts(pointer, 4242));
    // What does not fit changes nothing.
    ASSERT_TRUE(inventoryManager_tryRemoveItem(character(PLAYER).inventory.entityId, ORE, 5, 0));
    ASSERT_TRUE(inventoryManager_tryRemoveItem(character(PLAYER).inventory.entityId, PLATE, 1, 0));
    // At 100 to a slot, 3000 gears fill all 30 slots. The ore and plates had to go first, since a
    // partly filled ore stack would still have room for refunded ore.
    give(PLAYER, GEAR, 100 * 30);
    EXPECT_FALSE(_characterManager_tryGiveBackCraftingRecipeCosts(pointer, recipeId(3)));
    EXPECT_EQ(held(PLAYER, ORE), 0u);
}

TEST_F(CharacterExports, UnknownCharactersAreLoggedAndLeaveOutputsAlone) {
    startGame(4, chainRecipes());
    uint64_t inventoryHash = 11;
    uint64_t queueHash = 12;
    // PLAYER is created only further down, so the calls up to there meet an unknown character. The
    // preset 11 would reveal a write to the output.
    character_getLastHashData(PLAYER, &inventoryHash, &queueHash);
    EXPECT_EQ(inventoryHash, 11u);
    EXPECT_EQ(character_getMaxCraftableAmount(PLAYER, GEAR_RECIPE, 0, 1), 0);
    characterManager_setClientCharacter(PLAYER);
    EXPECT_EQ(log.count("characterManager_setClientCharacter: couldn't get client character!", 2), 1u);
    // Without a character this call only has to return. It is repeated after the creation below,
    // where the stored position is checked.
    characterManager_setLastCharacterPosition(PLAYER, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(characterManager_getMovementSoundPackForBlock(5, 5, 5), 0);

    createCharacter(PLAYER);
    characterManager_setLastCharacterPosition(PLAYER, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(character(PLAYER).lastPosition, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(character(PLAYER).lastInventoryHash, 42004200420042u);
    // The setting names no character and is in place before the push. The duration is then read
    // from the queued action itself, with no tick run in between.
    characterManager_setCharacterCraftingSpeedDecrementPercentage(500000);
    give(PLAYER, ORE, 1);
    ASSERT_EQ(push(PLAYER, PLATE_RECIPE, 1), 1u);
    EXPECT_EQ(queue(PLAYER).list_playerActions.front()->ticksTotal, 30u);
}

}  // namespace
}  // namespace craftingtest
