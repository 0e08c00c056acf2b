// Upgrading buildings in place through the upgrade event: the exchange with the player,
// the state each kind carries to its successor, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/EntityFactory.h"
#include "exports/BuildingManagerExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/FuelManagerSolid.h"
#include "production/DroneMinerEntity.h"
#include "production/ProducerEntity.h"
#include "support/LogCapture.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "transport/FreightElevatorEntity.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

constexpr uint64_t UPGRADE_PLAYER = 0x6201;
const float UPGRADE_NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Each test runs on the world that EntityWorld sets up, with one local player and two item and
// building pairs. Placing a building, giving items and calling upgrade() go through the real
// managers, and the managed callbacks write what the player would be told into calls(). A test
// then compares that list with the building found at the block and with the inventory counts, so
// both the order of events and the final state are pinned.
class BuildingUpgradeExports : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        characterManager->createCharacter(UPGRADE_PLAYER, "player");
        // Makes this character the local one; messages about other characters' refusals are
        // expected to stay out of calls().
        characterManager->setClientCharacter(UPGRADE_PLAYER);
        // The list is a function-level static that outlives a single test, so it starts each one
        // empty.
        calls().clear();
        managedCallbacks.errorMessage = [](int32_t code) { calls().push_back("message " + std::to_string(code)); };
        managedCallbacks.buildableEntityDestroyed = [](uint64_t, uint64_t templateId) {
            calls().push_back("destroyed " + std::to_string(templateId));
        };
        managedCallbacks.buildableEntitySpawned = [](uint64_t, void* entity, uint64_t templateId, uint8_t) {
            // The paid figure is 2 minus what the player still holds when the new building
            // appears, so it only means something in tests that give exactly two upgrade items.
            // Holding 2 gives "paid 0", which shows that nothing has been taken yet; a charge of
            // one before the spawn would give "paid 1".
            calls().push_back("spawned " + std::to_string(templateId) + " paid " +
                              std::to_string(2 - held(upgradeItemSeen)));
            // Lets a test change the new entity from inside the spawn callback, before the upgrade
            // call has returned.
            if (onSpawned) {
                onSpawned(static_cast<BuildableEntity*>(entity));
            }
        };
        oldItem = &addItem(9301, "item_old");
        upgradeItem = &addItem(9302, "item_new");
        filler = &addItem(9303, "item_filler");
        for (ItemTemplate* item : {oldItem, upgradeItem}) {
            item->stackSize = 50;
        }
        // With a stack size of 1 each filler takes a slot of its own, so a test can fill a chosen
        // number of slots by adding that many.
        filler->stackSize = 1;
        upgradeItemSeen = upgradeItem;
    }
    // The callbacks and onSpawned are shared by all tests, so they are cleared here, and before
    // the base class tears the world down so that its teardown records nothing.
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        managedCallbacks.buildableEntityDestroyed = nullptr;
        managedCallbacks.buildableEntitySpawned = nullptr;
        onSpawned = nullptr;
        EntityWorld::TearDown();
    }

    // Static because the callbacks are lambdas without captures and cannot reach the fixture
    // object. The same reason puts upgradeItemSeen and onSpawned at class level.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> seen;
        return seen;
    }

    // A template of the type placed by oldItem, and its upgrade placed by upgradeItem.
    BuildableObjectTemplate& pair(uint64_t id, int32_t typeCode, const Int3& size = {1, 1, 1}) {
        BuildableObjectTemplate& from = addTemplate(id, "bot_old");
        BuildableObjectTemplate& to = addTemplate(id + 1, "bot_new");
        for (BuildableObjectTemplate* tmpl : {&from, &to}) {
            tmpl->typeCode = typeCode;
            tmpl->size = size;
        }
        from.itemTemplate = oldItem;
        to.itemTemplate = upgradeItem;
        // The item points to the building it places, and this link is what leads the upgrade from
        // upgradeItem to the new template. A second call to pair() in the same test redirects it
        // to the later pair, so upgrades of the earlier pair have to run first.
        upgradeItem->relatedBuildings[0] = &to;
        upgradeItem->relatedBuildingCount = 1;
        return from;
    }
    // Builds through the exported wrapper and looks the entity up by the returned id. For freight
    // elevators itemMode picks the part: 0 for the bottom and 1 for the top.
    static BuildableEntity* place(const BuildableObjectTemplate& tmpl, Int3 p, uint32_t itemMode = 0) {
        const int32_t position[3] = {p.x, p.y, p.z};
        const uint64_t id = buildingManager_constructBuildableWrapper(position, tmpl.id, itemMode, 0,
                                                                      UPGRADE_NO_ROTATION, 0, 0, 0, 0, 0);
        return buildingManager->getEntityById(id);
    }
    static Character& player() { return *characterManager->findCharacter(UPGRADE_PLAYER); }
    static void give(ItemTemplate* item, uint32_t count) {
        player().inventory._addItemAtAnyPosition(item, count);
        player().inventory.markModified();
    }
    static uint64_t held(const ItemTemplate* item) { return player().inventory.countItemsOfTemplate(item); }
    void upgrade(const BuildableEntity* target, int32_t variant = 0) {
        // Drops whatever placing the buildings recorded, so calls() afterwards holds the events of
        // this one upgrade.
        calls().clear();
        buildingManager_processUpgradeEvent(UPGRADE_PLAYER, upgradeItem->id, variant, target->id, 0);
    }
    // Looks up by block because a successful upgrade replaces the entity, and the pointer the test
    // placed no longer stands for the building. After a refusal the same lookup must still return
    // the old pointer.
    static BuildableEntity* at(Int3 p) { return buildingManager->quadTree_buildings.findAtBlock(p.x, p.y, p.z); }

    ItemTemplate* oldItem = nullptr;
    ItemTemplate* upgradeItem = nullptr;
    ItemTemplate* filler = nullptr;
    // A static copy of upgradeItem for the spawn callback, set in SetUp once the item exists.
    static inline const ItemTemplate* upgradeItemSeen = nullptr;
    static inline std::function<void(BuildableEntity*)> onSpawned;
};

TEST_F(BuildingUpgradeExports, TheOldBuildingGoesAndTheNewComesBeforeTheItemsChange) {
    BuildableObjectTemplate& miner = pair(8301, 0);
    DroneMinerEntity* old = static_cast<DroneMinerEntity*>(place(miner, {4, 20, 4}));
    ASSERT_NE(old, nullptr);
    ItemTemplate& ore = addItem(9310, "item_ore");
    ore.stackSize = 50;
    old->itemBuffer.maxItemCount = 40;
    ASSERT_EQ(old->itemBuffer.addItems(&ore, 30, false), 30u);
    // Switched off so that the check on isEnabled below proves the state was carried over.
    old->setEnabled(false);
    give(upgradeItem, 2);
    // The new miner's output slot holds 20.
    onSpawned = [](BuildableEntity* entity) { static_cast<DroneMinerEntity*>(entity)->itemBuffer.maxItemCount = 20; };

    upgrade(old);
    auto* made = static_cast<DroneMinerEntity*>(at({4, 20, 4}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->buildableObjectTemplate->id, 8302u);
    // Removal comes first, then the new building, and at that moment both upgrade items are still
    // held: 2 - 2 = 0.
    EXPECT_EQ(calls(), (std::vector<std::string>{"destroyed 8301", "spawned 8302 paid 0"}));
    EXPECT_EQ(made->isEnabled, 0);
    EXPECT_EQ(made->itemBuffer.itemTemplate, &ore);
    // The old miner held 30 ore and the new slot takes 20, so 20 arrive. The cap set in the spawn
    // callback applies, which means the buffer is filled after that callback. The other 10 are not
    // handed to the player, as the ore count below shows.
    EXPECT_EQ(made->itemBuffer.itemCount, 20);
    EXPECT_EQ(held(upgradeItem), 1u);
    EXPECT_EQ(held(oldItem), 1u);
    EXPECT_EQ(held(&ore), 0u);
}

TEST_F(BuildingUpgradeExports, ARefundThatDoesNotFitAfterPayingChangesNothing) {
    BuildableObjectTemplate& miner = pair(8311, 0);
    BuildableEntity* old = place(miner, {4, 20, 4});
    // Paying one of two upgrade items frees no slot for the old building's item.
    give(upgradeItem, 2);
    QuorInventory& inventory = player().inventory;
    // The two upgrade items share one slot and fillers take the remaining slotCount - 1. After
    // paying one item the stack still holds one, so its slot stays occupied and the old item has
    // nowhere to go.
    inventory._addItemAtAnyPosition(filler, inventory.slotCount - 1);
    inventory.markModified();
    const size_t buildings = buildingManager->map_buildableEntities.size();

    upgrade(old);
    EXPECT_EQ(calls(), std::vector<std::string>{"message 1005"});
    EXPECT_EQ(at({4, 20, 4}), old);
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
    // Still 2: the payment does not stick when the refund fails.
    EXPECT_EQ(held(upgradeItem), 2u);

    // Another character's refusal is not shown to the local player.
    characterManager->createCharacter(0x6202, "other");
    calls().clear();
    buildingManager_processUpgradeEvent(0x6202, upgradeItem->id, 0, old->id, 0);
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_EQ(at({4, 20, 4}), old);
}

TEST_F(BuildingUpgradeExports, AProducerLosingItsSolidFuelReturnsFuelAndResidue) {
    BuildableObjectTemplate& producer = pair(8321, 1);
    producer.powerType = POWER_TYPE_CONSUMER_MANAGER;
    // Set on the old template only. pair() copies just the type and size to the successor, so the
    // new producer has no solid fuel manager to take the contents.
    producer.hasFuelManagerSolid = true;
    BuildableEntity* old = place(producer, {4, 20, 4});
    ASSERT_NE(old, nullptr);
    FuelManagerSolid* fuel = FuelManagerSolid::of(old->getFMS());
    ASSERT_NE(fuel, nullptr);
    ItemTemplate& coal = addItem(9320, "item_coal");
    ItemTemplate& ash = addItem(9321, "item_ash");
    for (ItemTemplate* item : {&coal, &ash}) {
        item->stackSize = 50;
    }
    // The buffers are written directly instead of through addItems, so residue can be present
    // without burning any fuel.
    fuel->itemBuffer_fuel.itemTemplate = &coal;
    fuel->itemBuffer_fuel.itemCount = 5;
    fuel->itemBuffer_residual.itemTemplate = &ash;
    fuel->itemBuffer_residual.itemCount = 2;
    give(upgradeItem, 1);

    upgrade(old);
    ASSERT_NE(at({4, 20, 4}), nullptr);
    EXPECT_EQ(at({4, 20, 4})->buildableObjectTemplate->id, 8322u);
    EXPECT_EQ(held(oldItem), 1u);
    EXPECT_EQ(held(&coal), 5u);
    EXPECT_EQ(held(&ash), 2u);
    EXPECT_EQ(held(upgradeItem), 0u);
}

TEST_F(BuildingUpgradeExports, AProducerKeepsItsRecipeItemsAndFuelThroughAnUpgrade) {
    BuildableObjectTemplate& producer = pair(8351, 1);
    BuildableObjectTemplate& faster = *templateManager->umap_buildableObjectTemplates.find(8352);
    ItemTemplate& ore = addItem(9350, "item_upgrade_ore");
    ItemTemplate& coal = addItem(9351, "item_upgrade_coal");
    coal.flags = ItemFlag::SOLID_FUEL;
    for (ItemTemplate* item : {&ore, &coal}) {
        item->stackSize = 50;
    }
    auto recipe = std::make_unique<CraftingRecipe>();
    recipe->id = 9352;
    recipe->identifier = "recipe_upgrade";
    recipe->vec_itemInputs = {{&ore, 2}};
    recipe->vec_itemOutputs = {{&ore, 1}};
    recipe->vec_outputValues = {10000};
    recipe->craftingTime = 1000;
    recipe->vec_tagHashes = {77};
    // The raw pointer is taken before ownership moves to the template manager; it stays the handle
    // for setTask and for the comparison after the upgrade.
    CraftingRecipe* smelting = recipe.get();
    templateManager->registerCraftingRecipe(std::move(recipe));
    for (BuildableObjectTemplate* tmpl : {&producer, &faster}) {
        tmpl->powerType = POWER_TYPE_CONSUMER_MANAGER;
        tmpl->hasFuelManagerSolid = true;
        tmpl->typeSpecificData.producerData.craftingSpeed_fpm = 10000;
        // Tag 77 matches the recipe's tag on both templates, so the recipe is still one the
        // successor accepts.
        tmpl->typeSpecificData.producerData.vec_acceptedTagHashes = {77};
    }
    auto* old = static_cast<ProducerEntity*>(place(producer, {4, 20, 4}));
    ASSERT_EQ(old->setTask(smelting, nullptr), SetTaskResult::DONE);
    old->itemBuffer_input[0].addItems(&ore, 6, false);
    old->solidFuel()->itemBuffer_fuel.addItems(&coal, 3, false);
    give(upgradeItem, 1);

    upgrade(old);
    // A dynamic cast, so the assertion below fails both when the block is empty and when another
    // kind of building stands there.
    auto* made = dynamic_cast<ProducerEntity*>(at({4, 20, 4}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->buildableObjectTemplate, &faster);
    EXPECT_EQ(made->craftingRecipe, smelting);
    EXPECT_EQ(made->itemBuffer_input[0].itemCount, 6);
    EXPECT_EQ(made->solidFuel()->itemBuffer_fuel.itemCount, 3);
    // The carried items are not refunded as well.
    EXPECT_EQ(held(&ore), 0u);
    EXPECT_EQ(held(&coal), 0u);
    EXPECT_EQ(held(oldItem), 1u);
}

TEST_F(BuildingUpgradeExports, UnsupportedKindsAndFreightElevatorsShortOfItemsChangeNothing) {
    BuildableObjectTemplate& storage = pair(8331, 3);
    BuildableEntity* chest = place(storage, {4, 20, 4});
    give(upgradeItem, 1);
    LogCapture log;
    upgrade(chest);
    EXPECT_EQ(log.count("BuildingManager.convertTo: No support for type: 3", 1), 1u);
    EXPECT_EQ(at({4, 20, 4}), chest);
    EXPECT_EQ(held(upgradeItem), 1u);

    // Comes after the chest's upgrade because this call points upgradeItem at the elevator's
    // successor.
    BuildableObjectTemplate& elevator = pair(8341, 30);
    BuildableEntity* bottom = place(elevator, {8, 20, 4}, 0);
    upgrade(bottom);
    // An elevator upgrade costs one item for each of its two parts, and the player holds only one.
    // This part has no partner either, so the shortage is reported ahead of the missing link.
    EXPECT_EQ(calls(), std::vector<std::string>{"message 2005"});
    EXPECT_EQ(at({8, 20, 4}), bottom);
    EXPECT_EQ(held(upgradeItem), 1u);
}

// A freight elevator part that may refuse its demolition.
class UpgradeRefusingElevator : public FreightElevatorEntity {
public:
    using FreightElevatorEntity::FreightElevatorEntity;
    // Ignores its arguments and the base class's conditions; the flag alone decides, and it
    // permits demolition until a test sets it.
    bool validateCustomDemolitionConditions(Character*, QuorInventory*, bool) override { return !refuses; }
    bool refuses = false;
};

TEST_F(BuildingUpgradeExports, AFreightElevatorPairCarriesItsGoodsAndAnyRefusalChangesNothing) {
    // Must come before the parts are placed, since the casts below rely on the factory creating
    // this class for type 30.
    EntityFactory::registerBuildingClass(30, buildingClassOf<UpgradeRefusingElevator>());
    BuildableObjectTemplate& elevator = pair(8351, 30);
    BuildableObjectTemplate& newTop = addTemplate(8353, "bot_new_top");
    newTop.typeCode = 30;
    newTop.size = {1, 1, 1};
    // The first related building, 8352, replaces the bottom part and this second one, 8353, the
    // top.
    upgradeItem->relatedBuildings[1] = &newTop;
    upgradeItem->relatedBuildingCount = 2;
    // A building-part block in the shaft keeps the parts from linking by themselves.
    chunks_getTerrainArray(eastChunk)[chunks_getBlockIdx(8, 25, 4)] = 200;
    auto* bottom = static_cast<UpgradeRefusingElevator*>(place(elevator, {8, 20, 4}, 0));
    auto* top = static_cast<UpgradeRefusingElevator*>(place(elevator, {8, 30, 4}, 1));
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(top, nullptr);
    give(upgradeItem, 2);

    // Not linked: refused with an error.
    LogCapture log;
    upgrade(top);
    EXPECT_EQ(at({8, 30, 4}), top);
    EXPECT_FALSE(log.lines.empty());

    // The pair is joined by hand, with the link set in both directions.
    bottom->isBottomPart = true;
    bottom->linkedFreightElevatorEntity = top;
    top->linkedFreightElevatorEntity = bottom;
    // Full sets and moving containers.
    for (int32_t i = 0; i < ITEM_SET_MAX_ENTRIES; ++i) {
        bottom->itemSet_input.templates[static_cast<size_t>(i)] = i % 2 == 0 ? oldItem : filler;
        bottom->itemSet_input.counts[static_cast<size_t>(i)] = i + 1;
        top->itemSet_output.templates[static_cast<size_t>(i)] = filler;
        top->itemSet_output.counts[static_cast<size_t>(i)] = 1000 - i;
    }
    bottom->itemSet_input.count = ITEM_SET_MAX_ENTRIES;
    top->itemSet_output.count = ITEM_SET_MAX_ENTRIES;
    bottom->itemSet_input_count = 17;
    top->itemSet_output_count = 23;
    bottom->emptySlotsInFront_upwards = 45;
    bottom->emptySlotsInFront_downwards = 12;
    bottom->list_containerUpwards.push_back({3, oldItem, 16, 1, {1.0f, 2.0f, 3.0f}, {}, {}});
    bottom->list_containerUpwards.push_back({7, filler, 4, 1, {}, {}, {}});
    bottom->list_containerDownwards.push_back({0, upgradeItem, 9, 0, {}, {}, {}});
    // Snapshots taken now, because the old parts are gone once the upgrade succeeds.
    const FreightElevatorEntity::UpgradeData bottomData(*bottom);
    const FreightElevatorEntity::UpgradeData topData(*top);

    // The second part refusing its demolition stops the pair before the first goes.
    const size_t buildings = buildingManager->map_buildableEntities.size();
    bottom->refuses = true;
    log.lines.clear();
    upgrade(bottom);
    EXPECT_EQ(at({8, 30, 4}), top);
    EXPECT_EQ(at({8, 20, 4}), bottom);
    // No "destroyed" entry for the top part either: both parts are asked before one is removed.
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_EQ(log.count("BuildingManager.convertTo: bot_old refuses its demolition.", 2), 1u);
    EXPECT_EQ(held(upgradeItem), 2u);
    bottom->refuses = false;

    upgrade(bottom);
    auto* newTopPart = static_cast<FreightElevatorEntity*>(at({8, 30, 4}));
    auto* newBottomPart = static_cast<FreightElevatorEntity*>(at({8, 20, 4}));
    ASSERT_NE(newTopPart, nullptr);
    ASSERT_NE(newBottomPart, nullptr);
    // Two parts left and two came, so the total is unchanged.
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
    EXPECT_EQ(newTopPart->buildableObjectTemplate, &newTop);
    EXPECT_EQ(newTopPart->itemMode, 1);
    EXPECT_EQ(newBottomPart->buildableObjectTemplate->id, 8352u);
    EXPECT_EQ(newBottomPart->itemMode, 0);
    // Both old parts go before a new one appears, then the top comes before the bottom. "paid 0"
    // on the second spawn shows that payment waits until the whole pair stands.
    EXPECT_EQ(calls(), (std::vector<std::string>{"destroyed 8351", "destroyed 8351", "spawned 8353 paid 0",
                                                 "spawned 8352 paid 0"}));
    EXPECT_EQ(held(upgradeItem), 0u);
    // Exactly the two refunds. The sets and a container also held oldItem, and another container
    // held 9 of upgradeItem, so larger counts here would mean that carried goods were paid out as
    // well.
    EXPECT_EQ(held(oldItem), 2u);
    const FreightElevatorEntity::UpgradeData bottomAfter(*newBottomPart);
    const FreightElevatorEntity::UpgradeData topAfter(*newTopPart);
    // Compares each part's snapshot before and after, and within it both item sets. For the
    // container lists only the lengths are compared here; the bottom part's contents are checked
    // below.
    for (const auto& [before, after] : {std::pair{&bottomData, &bottomAfter}, std::pair{&topData, &topAfter}}) {
        for (const auto& [from, to] : {std::pair{&before->itemSet_input, &after->itemSet_input},
                                       std::pair{&before->itemSet_output, &after->itemSet_output}}) {
            EXPECT_EQ(from->count, to->count);
            EXPECT_EQ(from->templates, to->templates);
            EXPECT_EQ(from->counts, to->counts);
        }
        EXPECT_EQ(before->itemSet_input_count, after->itemSet_input_count);
        EXPECT_EQ(before->itemSet_output_count, after->itemSet_output_count);
        EXPECT_EQ(before->emptySlotsInFront_upwards, after->emptySlotsInFront_upwards);
        EXPECT_EQ(before->emptySlotsInFront_downwards, after->emptySlotsInFront_downwards);
        ASSERT_EQ(before->list_containerUpwards.size(), after->list_containerUpwards.size());
        ASSERT_EQ(before->list_containerDownwards.size(), after->list_containerDownwards.size());
    }
    ASSERT_EQ(newBottomPart->list_containerUpwards.size(), 2u);
    const FreightContainer& first = newBottomPart->list_containerUpwards.front();
    EXPECT_EQ(first.emptySlotsAtBack, 3);
    EXPECT_EQ(first.itemTemplate, oldItem);
    EXPECT_EQ(first.itemCount, 16);
    EXPECT_EQ(first.headingUpwards, 1);
    // The container went in at position (1, 2, 3) and comes out at the origin with an identity
    // rotation: its load, gap and heading are carried, its placement is not.
    EXPECT_EQ(first.position, (Float3{}));
    EXPECT_EQ(first.rotation.w, 1.0f);
    EXPECT_EQ(newBottomPart->list_containerUpwards.back().itemTemplate, filler);
    EXPECT_EQ(newBottomPart->list_containerDownwards.front().itemCount, 9);
    // The factory's registration outlives this test, so the ordinary class is put back for later
    // ones.
    EntityFactory::registerBuildingClass(30, buildingClassOf<FreightElevatorEntity>());
}

}  // namespace
