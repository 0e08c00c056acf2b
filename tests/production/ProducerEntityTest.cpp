// Producers: their craft on the tick, their loaders and sleep, their recipe through the
// export, their polling record, their upgrade and their savegame record.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EntityExports.h"
#include "exports/ProductionExports.h"
#include "foundation/Callbacks.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystemManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "production/ProducerEntity.h"
#include "entities/records/SharedRecords.h"
#include "support/LogCapture.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "tests/fluids/FluidTestSupport.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

// Fpm values in these tests are fixed point with 10000 for one unit, so the demand of 50000 is 5
// kJ a tick, a crafting speed of 10000 is full speed and an output chance of 10000 is certain.
constexpr uint64_t PRODUCER_PLAYER = 0x7101;
constexpr uint64_t SMELTING = 0x5111;
constexpr uint64_t FORBIDDEN = 0x5112;
constexpr fpm CRAFT_DEMAND = 50000;
const float PRODUCER_NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Fixture that adds a player, three items, two recipes and a furnace template to the fluid world.
// Tests place producers through the exported construct call and then drive them by hand with
// tick(), so every tick number in an expectation is one the test passed in. Templates are plain
// mutable objects: a test that needs a special one changes it before placing the producer.
class Producers : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        characterManager->createCharacter(PRODUCER_PLAYER, "player");
        // Makes the created player the client's character, so that refusals meant for the player
        // on this machine can reach the errorMessage callback set below.
        characterManager->setClientCharacter(PRODUCER_PLAYER);
        // The list is a function static and outlives a test, so the codes of an earlier test have
        // to go before this one compares the whole list. Being static also lets the callback reach
        // it without a capture.
        messages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { messages().push_back(code); };
        ore = &addItem(9501, "item_ore");
        ore->stackSize = 50;
        // The running indices 3, 4 and 5 differ from each other, so that a polling record which
        // names the wrong item fails the comparison.
        ore->runningIdx = 3;
        plate = &addItem(9502, "item_plate");
        plate->stackSize = 100;
        plate->runningIdx = 4;
        coal = &addItem(9503, "item_coal");
        coal->stackSize = 50;
        coal->runningIdx = 5;
        coal->flags = ItemFlag::SOLID_FUEL;
        // One coal covers 60 ticks of a working furnace: 60 times 5 kJ is 300 kJ. The fuel counts
        // expected further down rest on this ratio.
        coal->fuelEnergy_kj_fpm = 60 * CRAFT_DEMAND;
        smelt = &addRecipe(9601, {{ore, 1}}, {{plate, 1}}, 1000);
        // Coal is a recipe input here as well as a solid fuel, which lets one item fit two slots
        // of the same producer. Its output is the same plate that smelt makes, and the upgrade
        // test depends on that.
        burnCoal = &addRecipe(9602, {{coal, 1}}, {{plate, 1}}, 1000);
        furnace = &producerTemplate(8501, "bot_furnace");
    }
    void TearDown() override {
        // The callback table is global, so the hook is taken out before the world is torn down and
        // no later test reports into this list.
        managedCallbacks.errorMessage = nullptr;
        FluidWorld::TearDown();
    }

    static std::vector<int32_t>& messages() {
        static std::vector<int32_t> seen;
        return seen;
    }

    static CraftingRecipe& addRecipe(uint64_t id, std::vector<ItemAmount> inputs, std::vector<ItemAmount> outputs,
                                     uint64_t duration_ms, uint64_t tag = SMELTING) {
        auto made = std::make_unique<CraftingRecipe>();
        made->id = id;
        made->identifier = "recipe_" + std::to_string(id);
        made->vec_itemInputs = std::move(inputs);
        made->vec_itemOutputs = std::move(outputs);
        // One chance for each output, all at 10000, so a craft made by these recipes yields its
        // full count and the roll plays no part outside its own test.
        made->vec_outputValues.assign(made->vec_itemOutputs.size(), 10000);
        made->craftingTime = duration_ms;
        made->vec_tagHashes = {tag};
        // The last two digits of the id become the running index, 9601 giving 1, so new recipe ids
        // should differ in them.
        made->runningIdx = static_cast<int32_t>(id % 100);
        // The reference is taken before the move because made is null afterwards. The recipe
        // itself stays at the same address, as only its ownership passes to the template manager.
        CraftingRecipe& stored = *made;
        templateManager->registerCraftingRecipe(std::move(made));
        return stored;
    }

    // A sleeping one-block producer of the smelting tag at speed 10000, its consumer drawing
    // nothing unless a test gives it one.
    static BuildableObjectTemplate& producerTemplate(uint64_t id, const char* identifier) {
        BuildableObjectTemplate& tmpl = machineTemplate(id, identifier);
        // Solid furnaces have no fluid boxes. The mixer and the gas furnace turn this back on
        // before they are placed.
        tmpl.hasFluidBoxManager = false;
        tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        // The producer stays in the simulated container while both bits hold. Losing work, as with
        // no recipe, a full output or no energy, takes it out, and the tests read that from
        // isInSimulationIterationList.
        tmpl.sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
        tmpl.powerType = POWER_TYPE_CONSUMER_MANAGER;
        tmpl.energyDemand_kjPerTick_fpm = CRAFT_DEMAND;
        tmpl.typeSpecificData.producerData.craftingSpeed_fpm = 10000;
        tmpl.typeSpecificData.producerData.vec_acceptedTagHashes = {SMELTING};
        return tmpl;
    }

    ProducerEntity& placeProducer(BuildableObjectTemplate& tmpl, Int3 p = {4, 20, 4}, uint64_t recipeId = 0) {
        const int32_t position[3] = {p.x, p.y, p.z};
        // Goes through the export the game calls, so the placement, the recipe and the loader
        // states are set up as in play. A recipeId of 0 places the producer without a recipe.
        const uint64_t id = buildingManager_constructBuildableWrapper(position, tmpl.id, 0, 0, PRODUCER_NO_ROTATION, 0,
                                                                      0, 1, recipeId, 0);
        auto* producer = dynamic_cast<ProducerEntity*>(buildingManager->getEntityById(id));
        EXPECT_NE(producer, nullptr);
        return *producer;
    }

    // One tick as the building manager gives it: the producer while it is simulated, then
    // its fuel step.
    static void tick(ProducerEntity& producer, uint64_t t) {
        // A sleeping producer gets no update, as in the game, so a missing wake-up shows as a
        // craft that stands still.
        if (producer.isInSimulationIterationList == 1) {
            producer.tickUpdate(t, nullptr, nullptr);
        }
        // The fuel step comes after the producer's own, so it burns for the demand registered in
        // this same tick, and the progress from that energy shows one tick later. It also runs for
        // a sleeping producer. An elemental fuel manager is not stepped here; its test does that
        // itself.
        if (FuelManagerSolid* fuel = producer.solidFuel()) {
            fuel->lockstep_tickUpdate();
        }
    }

    static Character& player() { return *characterManager->findCharacter(PRODUCER_PLAYER); }
    static uint64_t held(const ItemTemplate* item) { return player().inventory.countItemsOfTemplate(item); }

    // Raw pointers to templates that the fixture does not own and does not delete.
    ItemTemplate* ore = nullptr;
    ItemTemplate* plate = nullptr;
    ItemTemplate* coal = nullptr;
    CraftingRecipe* smelt = nullptr;
    CraftingRecipe* burnCoal = nullptr;
    BuildableObjectTemplate* furnace = nullptr;
};

// What a producer keeps of its grid's level answers as its consumer does through every
// change of the grids: each grid's level is made distinct after each step, so a link left
// on a gone or former grid shows.
TEST_F(Producers, TheLinkedSatisfactionFollowsTheGridsThroughJoinsSplitsAndDemolitions) {
    BuildableObjectTemplate& onPoles = producerTemplate(8502, "bot_pole_furnace");
    onPoles.hasPoleGridManager = true;
    ProducerEntity* a = &placeProducer(onPoles, {2, 20, 2});
    ProducerEntity* b = &placeProducer(onPoles, {4, 20, 2});
    ProducerEntity* c = &placeProducer(onPoles, {6, 20, 2});
    BuildableObjectTemplate& onFuel = producerTemplate(8503, "bot_fuel_furnace");
    onFuel.hasFuelManagerSolid = true;
    ProducerEntity* burning = &placeProducer(onFuel, {8, 20, 2});
    // Looks the grid up anew on each call, since joins, splits and merges put a producer on
    // another grid and a kept pointer would go stale.
    const auto gridOf = [](ProducerEntity* p) { return PoleGridManager::of(p->getPGM())->poleGrid.ptr; };
    PowerLine* ab = nullptr;
    // The steps run in order and build on each other. The lambdas capture a, b, c and ab by
    // reference, so a later step sees the power line made and the producer removed by an earlier
    // one.
    const struct {
        const char* step;
        std::function<void()> change;
    } steps[] = {
        {"each alone", [] {}},
        {"a and b joined", [&] { ab = new PowerLine(a, b, nullptr, true); }},
        {"c joined to b", [&] { new PowerLine(b, c, nullptr, true); }},
        {"a cut off", [&] {
             // The line is disconnected before it is deleted, so that the grid of a and b is split
             // while the line still exists.
             ab->disconnect();
             delete ab;
         }},
        {"b demolished", [&] {
             demolishAndDelete(b);
             // The comparison loop below skips null entries, so the demolished producer is not
             // touched again.
             b = nullptr;
         }},
        {"a's grid merged into c's", [&] { energySystemManager->mergePoleGrids(gridOf(c), gridOf(a)); }},
    };
    // The level starts at 1000 and rises by 7 with every write, giving 1007, 1014, 1021 and so on.
    // No value comes back in a later step, so a link that still reads an old grid cannot match by
    // chance.
    fpm level = 1000;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.change();
        for (const auto& [id, grid] : energySystemManager->map_poleGrids) {
            grid->energySatisfactionLevel = level += 7;
        }
        // The burning producer belongs to no pole grid, so its level comes from its own fuel
        // manager and is set from the same rising sequence.
        burning->solidFuel()->energySatisfactionLevel = level += 7;
        for (ProducerEntity* p : {a, b, c, burning}) {
            if (p != nullptr) {
                // Compares the shortcut a producer reads on its tick with the full answer of its
                // consumer. The two must agree after every change, or crafts would advance at the
                // rate of a former grid.
                EXPECT_EQ(linkedSatisfaction(p->satisfactionLink, p->powerConsumerManager),
                          p->powerConsumerManager.powerConsumer->getPowerSatisfactionFPM());
            }
        }
    }
    // The merge is called directly with no power line, after a was cut off and c lost its
    // neighbour b, so the two grids were separate until this last step.
    EXPECT_EQ(gridOf(a), gridOf(c));
    // A fuel consumer answers from its own state: no level is linked, the consumer itself.
    EXPECT_EQ(burning->satisfactionLink.level, nullptr);
    EXPECT_EQ(burning->satisfactionLink.consumer, burning->powerConsumerManager.powerConsumer.get());
}

// --- the craft ---

TEST_F(Producers, ACraftNeedsItsScaledProgressAndCarriesTheExcess) {
    struct Case {
        fpm satisfaction;
        std::vector<uint64_t> finishes;
    };
    // Ticks after the start: 600002 progress at 10000 a tick takes 61, the excess of 9998
    // then shortens the next crafts to 60; at half power the first takes 121.
    const Case cases[] = {{10000, {61, 121, 181}}, {5000, {121, 241}}};
    // Connects the furnace through neighbouring building parts, whose grid level the test can then
    // set.
    furnace->hasEnergyGridManager = true;
    int32_t column = 0;
    for (const Case& c : cases) {
        // Beside a building part on its connector side (+x), whose grid settled at the
        // case's level.
        const int32_t x = 4 + 2 * column++;
        // The part is removed at the end of each round: it stands at x + 1, directly beside the
        // place at x + 2 where the next round puts its furnace.
        const std::unique_ptr<BuildingPartEntity> part = placeTestPart({x + 1, 20, 4});
        ProducerEntity& producer = placeProducer(*furnace, {x, 20, 4}, smelt->id);
        // At 10000 a tick, 60 ticks give 600000 and fall short by 2, so the 61st finishes with
        // 610000 and leaves 9998. The next craft then needs 60 ticks, as 9998 and 600000 make
        // 609998. At 5000 a tick, 120 ticks again give 600000 and the 121st finishes.
        EXPECT_EQ(producer.craftProgressTotal(*smelt), 600002);
        EnergySystem* grid = part->chunkGroup->parentEnergySystem;
        grid->energySatisfactionLevel = c.satisfaction;
        grid->gridState = c.satisfaction == 10000 ? 2 : 1;
        // Ten ore are more than the crafts of either case use, so no finish time is delayed by an
        // empty input.
        producer.itemBuffer_input[0].addItems(ore, 10, false);
        std::vector<uint64_t> finishes;
        uint16_t made = 0;
        for (uint64_t t = 0; t <= c.finishes.back(); ++t) {
            tick(producer, t);
            // A finished craft is seen by the growing output count. Nothing is taken out during
            // the loop, and a stack of 100 plates leaves room for every craft.
            if (producer.itemBuffer_output[0].itemCount != made) {
                made = producer.itemBuffer_output[0].itemCount;
                finishes.push_back(t);
            }
        }
        EXPECT_EQ(finishes, c.finishes) << c.satisfaction;
        EXPECT_EQ(producer.currentState, 0);
        // The tick that finishes a craft also starts the next one, so the last start carries the
        // number of the last finish and no tick is lost between them.
        EXPECT_EQ(producer.tickIdActionStarted, c.finishes.back());
        // The energy grid's bytes of the header: a grid connection, powered in full or not;
        // the pole grid's are left as the caller had them.
        ProducerPollingData record;
        record.header[3] = 7;
        ASSERT_TRUE(producerEntity_queryPollingData(producer.id, &record, nullptr, 0, nullptr, 0));
        EXPECT_EQ(record.header[2], 1);
        EXPECT_EQ(record.header[3], 7);
        EXPECT_EQ(record.header[4], c.satisfaction == 10000 ? 2 : 1);
        EXPECT_EQ(record.header[5], 0);
        // The loaders slow down with the power: the modifier is 1.0 at full satisfaction and 0.5
        // at half, and a disabled producer answers 0 whatever its grid says.
        EXPECT_FLOAT_EQ(producer.iofb_getTransmissionSpeedModifierFPM(0), static_cast<float>(c.satisfaction) / 10000.0f);
        producer.setEnabled(false);
        EXPECT_EQ(producer.iofb_getTransmissionSpeedModifierFPM(0), 0.0f);
        // Takes the producer off its energy system before the part that carries the system is
        // removed, so it keeps no registration with a grid that is going away.
        producer.getEGM()->deRegisterFromNativeEnergySystem();
        removeTestPart(part.get());
    }
}

// The roll is a static function with no random state, so a reloaded game gives the same outputs.
// The comparison includes the chance itself: a roll of 12 succeeds at chance 12 and fails at 11.
// For that reason entity 1, which rolls 0, produces even at chance 0.
TEST_F(Producers, TheOutputRollDependsOnTheEntityTheStartAndTheOutputOnly) {
    struct Case {
        uint64_t id, tick, output;
        uint32_t chance;
        int32_t produced;
    };
    // Entity 5 at tick 3 rolls 12 for output 0 and 405 for output 1; entity 1 rolls 0.
    const Case cases[] = {{5, 3, 0, 12, 4},  {5, 3, 0, 11, 0},  {5, 3, 1, 405, 4},  {5, 3, 1, 404, 0},
                          {1, 3, 0, 0, 4},   {5, 3, 0, 0, 0},   {5, 3, 0, 10000, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(ProducerEntity::rollOutputCount(c.id, c.tick, c.output, 4, c.chance), c.produced)
            << c.id << " " << c.tick << " " << c.output << " " << c.chance;
    }
}

TEST_F(Producers, ACraftThatDoesNotFitSleepsUntilALoaderTakesAnItem) {
    // With a stack of one, the first plate fills the output slot and the second craft has nowhere
    // to go.
    plate->stackSize = 1;
    ProducerEntity& producer = placeProducer(*furnace, {4, 20, 4}, smelt->id);
    producer.itemBuffer_input[0].addItems(ore, 3, false);
    uint64_t t = 0;
    // The limit of 200 ends the loop if no plate ever appears, so a broken craft fails the checks
    // below instead of hanging the test.
    while (producer.itemBuffer_output[0].itemCount == 0 && t < 200) {
        tick(producer, t++);
    }
    // The second craft finishes but finds the slot full: it stays, nothing is taken twice.
    for (int i = 0; i < 70; ++i) {
        // The first craft ends at tick 61 and the second needs 60 more, so 70 ticks carry it past
        // its finish at 121 and into sleep.
        tick(producer, t++);
    }
    EXPECT_EQ(producer.currentState, 2);
    EXPECT_TRUE(producer.isInternallyProducing);
    EXPECT_EQ(producer.isInSimulationIterationList, 0);
    // Three ore less one for each started craft leave one. A finished craft that retried its start
    // while blocked would have used up the last ore too.
    EXPECT_EQ(producer.itemBuffer_input[0].itemCount, 1);
    EXPECT_EQ(producer.loaderInterface.outputLoaderState, 1);

    ASSERT_TRUE(producer.loader_canRemoveItem(plate));
    EXPECT_EQ(producer.loader_getRemovableItem(), plate);
    producer.loader_removeItem(plate);
    EXPECT_EQ(producer.isInSimulationIterationList, 1);
    // A single tick delivers the waiting plate and starts the third craft. The output is therefore
    // full again, and the input is empty.
    tick(producer, t++);
    EXPECT_EQ(producer.itemBuffer_output[0].itemCount, 1);
    // The next craft started with the last ore.
    EXPECT_EQ(producer.itemBuffer_input[0].itemCount, 0);

    // Nothing to take: logged, the states refreshed anyway.
    producer.itemBuffer_output[0].removeItems(1);
    LogCapture log;
    producer.loader_removeItem(plate);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ProducerEntity::loader_removeItem: tryRemoveItem failed."});
    EXPECT_EQ(producer.loaderInterface.outputLoaderState, 0);
}

TEST_F(Producers, CraftingSpeedZeroTakesNothingAndSleeps) {
    furnace->typeSpecificData.producerData.craftingSpeed_fpm = 0;
    ProducerEntity& producer = placeProducer(*furnace, {4, 20, 4}, smelt->id);
    producer.itemBuffer_input[0].addItems(ore, 3, false);
    LogCapture log;
    tick(producer, 0);
    EXPECT_EQ(log.count("ProducerEntity::tryStartProduction: bot_furnace has crafting speed 0", 2), 1u);
    // The speed is checked before any input is taken. Ore consumed for a craft that can make no
    // progress would be lost.
    EXPECT_EQ(producer.itemBuffer_input[0].itemCount, 3);
    EXPECT_EQ(producer.currentState, 3);
    EXPECT_EQ(producer.isInSimulationIterationList, 0);
}

// --- loaders and sleep ---

TEST_F(Producers, LoadersFillInputsUpToThreeCraftsAndFuelFirst) {
    ProducerEntity& idle = placeProducer(*furnace, {4, 20, 4});
    // Without a recipe nothing is taken and the producer is outside its container.
    EXPECT_FALSE(idle.loader_tryAddItem(ore));
    EXPECT_EQ(idle.isInSimulationIterationList, 0);
    EXPECT_EQ(idle.loaderInterface.inputLoaderState, 0);

    ProducerEntity& producer = placeProducer(*furnace, {6, 20, 4}, smelt->id);
    // The slot itself holds a whole stack of 50. The limit of three ore met below is the loaders'
    // own: three crafts of one ore each.
    EXPECT_EQ(producer.itemBuffer_input[0].maxItemCount, 50);
    EXPECT_EQ(producer.loaderInterface.inputLoaderState, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(producer.loader_tryAddItem(ore));
    }
    EXPECT_FALSE(producer.loader_tryAddItem(ore));
    EXPECT_FALSE(producer.loader_tryAddItem(plate));
    EXPECT_EQ(producer.itemBuffer_input[0].itemCount, 3);
    // The input state drops to 0 once no input has room left under the loader limit, so loaders
    // can stop offering items.
    EXPECT_EQ(producer.loaderInterface.inputLoaderState, 0);

    // A solid-fuel producer whose recipe burns its own fuel: the fuel slot first, then the
    // recipe's slot once the fuel slot is full.
    BuildableObjectTemplate& burner = producerTemplate(8502, "bot_burner");
    burner.hasFuelManagerSolid = true;
    ProducerEntity& fuelled = placeProducer(burner, {8, 20, 4}, burnCoal->id);
    FuelManagerSolid& fuel = *fuelled.solidFuel();
    EXPECT_TRUE(fuelled.loader_tryAddItem(coal));
    EXPECT_EQ(fuel.itemBuffer_fuel.itemCount, 1);
    // Added directly, past the loader: 1 and 49 make the full stack of 50, so the next coal has to
    // go to the recipe's slot.
    fuel.itemBuffer_fuel.addItems(coal, 49, false);
    EXPECT_TRUE(fuelled.loader_tryAddItem(coal));
    EXPECT_EQ(fuel.itemBuffer_fuel.itemCount, 50);
    EXPECT_EQ(fuelled.itemBuffer_input[0].itemCount, 1);
}

TEST_F(Producers, AnEmptyFuelStoreSleepsUntilFuelArrives) {
    BuildableObjectTemplate& burner = producerTemplate(8503, "bot_solid_furnace");
    burner.hasFuelManagerSolid = true;
    ProducerEntity& producer = placeProducer(burner, {4, 20, 4}, smelt->id);
    producer.itemBuffer_input[0].addItems(ore, 3, false);
    for (uint64_t t = 0; t < 3; ++t) {
        tick(producer, t);
    }
    // With no energy the craft has started but cannot advance, which is state 1. The input state
    // stays 1, since a loader bringing fuel is what can end this sleep.
    EXPECT_EQ(producer.currentState, 1);
    EXPECT_EQ(producer.isInSimulationIterationList, 0);
    EXPECT_EQ(producer.loaderInterface.inputLoaderState, 1);

    EXPECT_TRUE(producer.loader_tryAddItem(coal));
    // Accepting fuel wakes the producer. Without this it would stay out of the container and never
    // register the demand that burns the coal.
    EXPECT_EQ(producer.isInSimulationIterationList, 1);
    // The fuel step of this tick burns for the demand the craft registered.
    tick(producer, 3);
    tick(producer, 4);
    EXPECT_EQ(producer.currentState, 0);
    EXPECT_EQ(producer.solidFuel()->itemBuffer_fuel.itemCount, 0);
    // Tick 3 registers the demand and its fuel step burns the only coal. Tick 4 is the first with
    // energy and adds one full step of 10000.
    EXPECT_EQ(producer.tickProgress, 10000);
}

TEST_F(Producers, ThePlayerFillsAndEmptiesTheSlotsItMayUse) {
    BuildableObjectTemplate& burner = producerTemplate(8509, "bot_quick_furnace");
    burner.hasFuelManagerSolid = true;
    // Fuel, residue, eight inputs, eight outputs, and one kind the producer does not know.
    burner.vec_itemBufferMap = {1, 2};
    // The map then reads: index 0 fuel, 1 residue, 2 to 9 inputs, 10 to 17 outputs, and 18 the
    // unknown kind. The same indices address the records and the slots below.
    burner.vec_itemBufferMap.resize(18, 0);
    burner.vec_itemBufferMap.push_back(7);
    ProducerEntity& producer = placeProducer(burner, {4, 20, 4}, smelt->id);
    FuelManagerSolid& fuel = *producer.solidFuel();
    ItemTemplate& ash = addItem(9504, "item_ash");
    ash.stackSize = 50;
    QuorInventory& inventory = player().inventory;
    inventory._addItemAtAnyPosition(coal, 10);
    inventory._addItemAtAnyPosition(ore, 5);
    // Items put in with the low-level add are followed by this call, so that the inventory takes
    // notice of the change before the handler reads it.
    inventory.markModified();
    buildableEntity_quickInsertHandler(producer.id, PRODUCER_PLAYER);
    EXPECT_EQ(fuel.itemBuffer_fuel.itemCount, 10);
    // All five ore go in at once. The limit of three crafts binds loaders, not the player.
    EXPECT_EQ(producer.itemBuffer_input[0].itemCount, 5);
    EXPECT_EQ(held(coal), 0u);
    EXPECT_EQ(producer.isInSimulationIterationList, 1);

    producer.itemBuffer_output[0].addItems(plate, 2, false);
    fuel.itemBuffer_residual.addItems(&ash, 1, false);
    // Takes the products and the residue but leaves fuel and inputs, as the later counts of 10
    // coal and 5 ore confirm.
    buildableEntity_quickTakeHandler(producer.id, PRODUCER_PLAYER);
    EXPECT_EQ(held(plate), 2u);
    EXPECT_EQ(held(&ash), 1u);
    EXPECT_EQ(producer.loaderInterface.outputLoaderState, 0);

    std::array<ItemBufferPollingData, 19> records{};
    LogCapture log;
    buildableEntity_populateItemBufferData(producer.id, records.data(), static_cast<int32_t>(records.size()));
    // One entry of an unknown kind gives one message and does not stop the others from being
    // filled.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ProducerEntity::populateItemBufferData: MISSING IMPLEMENTATION"});
    EXPECT_EQ(records[0].itemCount, 10);
    EXPECT_EQ(records[0].lockedCategory, CategoryLockKind::SOLID_FUEL);
    EXPECT_EQ(records[2].itemCount, 5);
    EXPECT_EQ(records[10].lockedRunningIdx, plate->runningIdx);
    EXPECT_EQ(producer.getItemBufferSlotById(1), &fuel.itemBuffer_residual);
    EXPECT_EQ(producer.getItemBufferSlotById(2), &producer.itemBuffer_input[0]);
    EXPECT_EQ(producer.getItemBufferSlotById(10), &producer.itemBuffer_output[0]);
    // The unknown kind has no buffer, so callers must expect null from a valid index.
    EXPECT_EQ(producer.getItemBufferSlotById(18), nullptr);

    // Demolition refunds the buffers and the fuel; fluids are not refunded.
    ItemSet refund;
    producer.populateDemolitionItems(refund);
    EXPECT_EQ(refund.counts[static_cast<size_t>(refund.findEntry(coal->id))], 10);
    EXPECT_EQ(refund.counts[static_cast<size_t>(refund.findEntry(ore->id))], 5);
}

TEST_F(Producers, AFluidBurningProducerCraftsOnItsFuelBoxAndShowsItsBlock) {
    BuildableObjectTemplate& boiler = producerTemplate(8510, "bot_gas_furnace");
    boiler.hasFluidBoxManager = true;
    boiler.hasFuelManagerElemental = true;
    boiler.fixedFuelElement = oil;
    addIOBox(boiler, true, 10.0f, 1.0f, {}).fuelRole = IOFluidBoxFuelRole::FUEL_INPUT;
    oil->flags = 1;
    oil->litresPerBatch = 1.0f;
    // One batch is one litre and gives 150 kJ, enough for 30 ticks at 5 kJ.
    oil->energyPerLitre_kj_fpm = 30 * CRAFT_DEMAND;
    ProducerEntity& producer = placeProducer(boiler, {4, 20, 4}, smelt->id);
    FuelManagerElemental* fuel = producer.elementalFuel();
    ASSERT_NE(fuel, nullptr);
    // The fuel manager points at the producer's own box instead of holding a copy, so filling that
    // box is what fuels the producer.
    ASSERT_EQ(fuel->fuelBox, &ioBoxOf(&producer, 0));
    EXPECT_EQ(fuel->fuelBox->filter.element, oil);
    fuel->fuelBox->content_l = 3.0f;
    producer.itemBuffer_input[0].addItems(ore, 1, false);
    // The fuel box carries no recipe fluid: a fluid recipe finds no box for it.
    CraftingRecipe& wash = addRecipe(9608, {}, {}, 1000);
    wash.vec_elementInputs = {{water, 10000}};
    EXPECT_EQ(producer.setTask(&wash, nullptr), SetTaskResult::NOT_SUPPORTED);

    for (uint64_t t = 0; t < 62; ++t) {
        tick(producer, t);
        // Keeps the order that tick() has for solid fuel: the producer registers its demand first,
        // then the fuel step burns for it.
        fuel->lockstep_tickUpdate();
    }
    EXPECT_EQ(producer.itemBuffer_output[0].itemCount, 1);
    // 61 ticks of 5 kJ burn three batches of 150 kJ.
    EXPECT_FLOAT_EQ(fuel->fuelBox->content_l, 0.0f);
    ProducerPollingData record;
    ASSERT_TRUE(producerEntity_queryPollingData(producer.id, &record, nullptr, 0, nullptr, 0));
    FuelManagerElementalPollingData block;
    // The block is raw bytes whose layout depends on the kind of fuel manager, so it is copied
    // into the matching type and not read through a cast pointer.
    std::memcpy(&block, record.fuelBlock, sizeof(block));
    EXPECT_EQ(block.preGeneratedKJ_fpm, fuel->preGeneratedKJ_fpm);
    EXPECT_EQ(block.lastBurntItemKJ_fpm, 30 * CRAFT_DEMAND);
    EXPECT_EQ(block.fuelElementRunningIdx, oil->runningIdx);
    // 0xFFFF stands for no element, as this fuel leaves no residue.
    EXPECT_EQ(block.residualElementRunningIdx, 0xFFFF);
}

// --- the recipe ---

TEST_F(Producers, SetTaskAnswersItsCodesAndReturnsTheBuffersToThePlayer) {
    ProducerEntity& producer = placeProducer(*furnace, {4, 20, 4});
    EXPECT_TRUE(producerEntity_setTask(producer.id, smelt->id, PRODUCER_PLAYER));
    producer.itemBuffer_input[0].addItems(ore, 7, false);
    producer.itemBuffer_output[0].addItems(plate, 2, false);
    producer.tickProgress = 5;
    // The same recipe: done, nothing changes.
    EXPECT_TRUE(producerEntity_setTask(producer.id, smelt->id, PRODUCER_PLAYER));
    EXPECT_EQ(producer.itemBuffer_input[0].itemCount, 7);
    EXPECT_EQ(producer.tickProgress, 5);

    // A recipe of a tag the building does not take.
    CraftingRecipe& forbidden = addRecipe(9603, {{ore, 1}}, {{plate, 1}}, 1000, FORBIDDEN);
    EXPECT_EQ(producer.setTask(&forbidden, &player()), SetTaskResult::TAG_NOT_ALLOWED);
    EXPECT_EQ(producer.craftingRecipe, smelt);

    // A nearly full inventory: refused whole, message 1005.
    QuorInventory& inventory = player().inventory;
    // Fills all slots but one with stacks of 50 coal. The producer holds two kinds of item, ore
    // and plates, so one free slot cannot take both, and the change is refused before anything
    // moves.
    inventory._addItemAtAnyPosition(coal, (inventory.slotCount - 1) * 50);
    inventory.markModified();
    EXPECT_EQ(producer.setTask(burnCoal, &player()), SetTaskResult::INVENTORY_FULL);
    EXPECT_EQ(messages(), std::vector<int32_t>{PlayerMessage::PICK_UP_INVENTORY_FULL});
    EXPECT_EQ(producer.itemBuffer_input[0].itemCount, 7);
    EXPECT_EQ(producer.craftingRecipe, smelt);

    // Cleared with room: the items go to the player, the slots fall back to unused.
    inventory.tryRemoveItem(coal, (inventory.slotCount - 1) * 50);
    EXPECT_TRUE(producerEntity_setTask(producer.id, 0, PRODUCER_PLAYER));
    EXPECT_EQ(held(ore), 7u);
    EXPECT_EQ(held(plate), 2u);
    EXPECT_EQ(producer.craftingRecipe, nullptr);
    EXPECT_EQ(producer.currentState, -1);
    EXPECT_EQ(producer.tickProgress, 0);
    // All the slots return to their unused flags when the recipe goes, so that a loader or the
    // player cannot fill a slot that no recipe claims.
    EXPECT_EQ(producer.itemBuffer_input[0].flags, 0x83);
    EXPECT_EQ(producer.isInSimulationIterationList, 0);

    ProducerPollingData record;
    ASSERT_TRUE(producerEntity_queryPollingData(producer.id, &record, nullptr, 0, nullptr, 0));
    EXPECT_EQ(record.recipeId, 0u);
    EXPECT_EQ(record.currentState, -1);
    EXPECT_EQ(record.progress, 0.0f);

    // A fixed recipe refuses changes; a recipe beyond the slots is refused.
    std::vector<ItemAmount> nine(9, ItemAmount{ore, 1});
    CraftingRecipe& large = addRecipe(9604, nine, {{plate, 1}}, 1000);
    EXPECT_EQ(producer.setTask(&large, nullptr), SetTaskResult::NOT_SUPPORTED);
    // An input without an item template is refused at this point, so that no later step of a craft
    // meets a null item.
    CraftingRecipe& broken = addRecipe(9607, {{nullptr, 1}}, {{plate, 1}}, 1000);
    EXPECT_EQ(producer.setTask(&broken, nullptr), SetTaskResult::NOT_SUPPORTED);
    EXPECT_EQ(producer.craftingRecipe, nullptr);
    // The placed producer reads the fixed recipe from its shared template at each request, so the
    // change takes effect at once. It is undone at the end because the template belongs to the
    // fixture.
    furnace->typeSpecificData.producerData.fixedRecipe = smelt;
    EXPECT_EQ(producer.setTask(burnCoal, nullptr), SetTaskResult::FIXED_RECIPE);
    furnace->typeSpecificData.producerData.fixedRecipe = nullptr;
}

TEST_F(Producers, ElementRecipesSizeTheirBoxesAndNeedEnoughOfThem) {
    BuildableObjectTemplate& mixer = producerTemplate(8504, "bot_mixer");
    mixer.hasFluidBoxManager = true;
    addIOBox(mixer, true, 1.0f, 1.0f, {});
    addIOBox(mixer, false, 1.0f, 1.0f, {});
    ProducerEntity& producer = placeProducer(mixer, {4, 20, 4});
    CraftingRecipe& wash = addRecipe(9605, {{ore, 1}}, {{plate, 1}}, 1000);
    wash.vec_elementInputs = {{water, 50000}};
    wash.vec_elementOutputs = {{oil, 50000}};
    ASSERT_EQ(producer.setTask(&wash, nullptr), SetTaskResult::DONE);
    // These references stay in use while recipes are set and cleared: a task change resizes and
    // refilters the boxes in place and does not create new ones.
    const IOFluidBox& input = ioBoxOf(&producer, 0);
    const IOFluidBox& output = ioBoxOf(&producer, 1);
    EXPECT_EQ(input.filter.element, water);
    // A craft takes 5 litres (50000 fpm), so the box holds three crafts, the same reserve the
    // loaders keep for items.
    EXPECT_FLOAT_EQ(input.capacity_l, 15.0f);
    EXPECT_FLOAT_EQ(input.transferRatePerSecond_l, 10.0f);
    EXPECT_EQ(output.filter.element, oil);
    EXPECT_FLOAT_EQ(output.transferRatePerSecond_l, 50.0f);

    CraftingRecipe& twoOut = addRecipe(9606, {}, {}, 1000);
    // Two output fluids meet a single output box. The request is refused as a whole and the
    // running recipe stays.
    twoOut.vec_elementOutputs = {{oil, 10000}, {water, 10000}};
    EXPECT_EQ(producer.setTask(&twoOut, nullptr), SetTaskResult::NOT_SUPPORTED);
    EXPECT_EQ(producer.craftingRecipe, &wash);

    // Clearing drops the fluids and the filters.
    ioBoxOf(&producer, 0).content_l = 4.0f;
    EXPECT_EQ(producer.setTask(nullptr, nullptr), SetTaskResult::DONE);
    EXPECT_EQ(input.content_l, 0.0f);
    EXPECT_EQ(input.filter.element, nullptr);

    // A craft takes the fluid and gives its output fluid.
    ASSERT_EQ(producer.setTask(&wash, nullptr), SetTaskResult::DONE);
    // Enough for one craft of 5 litres, with 1 litre left over. The single ore ends the run after
    // that craft.
    ioBoxOf(&producer, 0).content_l = 6.0f;
    producer.itemBuffer_input[0].addItems(ore, 1, false);
    ProducerFluidBoxPollingData boxes[2];
    for (uint64_t t = 0; t < 62; ++t) {
        tick(producer, t);
    }
    EXPECT_FLOAT_EQ(input.content_l, 1.0f);
    EXPECT_FLOAT_EQ(output.content_l, 5.0f);
    ProducerPollingData record;
    ASSERT_TRUE(producerEntity_queryPollingData(producer.id, &record, nullptr, 0, boxes, 2));
    EXPECT_FLOAT_EQ(boxes[1].content_l, 5.0f);
    EXPECT_EQ(boxes[1].filterRunningIdx, oil->runningIdx);
    // One entry for two boxes: the other is logged.
    LogCapture log;
    // A short box array is not a failed call: the entries that fit are written and the answer
    // stays true.
    ASSERT_TRUE(producerEntity_queryPollingData(producer.id, &record, nullptr, 0, boxes, 1));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ProducerEntity::populatePollingData: iofbDataArray too small."});
}

TEST_F(Producers, BadRequestsChangeNothing) {
    ProducerEntity& producer = placeProducer(*furnace, {4, 20, 4}, smelt->id);
    BuildableEntity* pipeCell = place(*pipe, {8, 20, 4});
    ASSERT_NE(pipeCell, nullptr);
    LogCapture log;
    EXPECT_FALSE(producerEntity_setTask(producer.id + 100, 0, PRODUCER_PLAYER));
    // Recipe 0 would clear the producer if the unknown player were accepted, so the unchanged
    // recipe checked below proves the refusal.
    EXPECT_FALSE(producerEntity_setTask(producer.id, 0, PRODUCER_PLAYER + 1));
    EXPECT_FALSE(producerEntity_setTask(producer.id, 424242, PRODUCER_PLAYER));
    EXPECT_FALSE(producerEntity_setTask(pipeCell->id, 0, PRODUCER_PLAYER));
    EXPECT_EQ(log.count("producerEntity_setTask: unknown recipe id 424242", 2), 1u);
    EXPECT_EQ(log.count("producerEntity_setTask: entity " + std::to_string(pipeCell->id) + " is not a producer", 2),
              1u);
    EXPECT_EQ(producer.craftingRecipe, smelt);
    ProducerPollingData record;
    EXPECT_FALSE(producerEntity_queryPollingData(producer.id + 100, &record, nullptr, 0, nullptr, 0));

    // Eight entries where sixteen are due: logged, only eight written (ASan watches).
    producer.itemBuffer_input[0].addItems(ore, 2, false);
    auto entries = std::make_unique<ItemBufferPollingData[]>(8);
    // Drops the lines logged by the refused requests, since the next check compares the complete
    // list of messages.
    log.lines.clear();
    ASSERT_TRUE(producerEntity_queryPollingData(producer.id, &record, entries.get(), 8, nullptr, 0));
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "ProducerEntity::populatePollingData: invalid item buffer array size, needs to be 16!"});
    // The eight entries hold the input slots, which come before the eight outputs, and the record
    // itself is filled as usual.
    EXPECT_EQ(entries[0].itemCount, 2);
    EXPECT_EQ(entries[0].lockedRunningIdx, ore->runningIdx);
    EXPECT_EQ(record.recipeId, smelt->id);
}

TEST_F(Producers, PollingShowsTheFuelBlockAndTheProgress) {
    BuildableObjectTemplate& burner = producerTemplate(8505, "bot_polled");
    burner.hasFuelManagerSolid = true;
    ProducerEntity& producer = placeProducer(burner, {4, 20, 4}, smelt->id);
    producer.solidFuel()->itemBuffer_fuel.addItems(coal, 5, false);
    producer.itemBuffer_input[0].addItems(ore, 2, false);
    // Tick 0 starts the craft and ticks 1 to 30 advance it, which gives 300000 of the 600002
    // needed.
    for (uint64_t t = 0; t < 31; ++t) {
        tick(producer, t);
    }
    ProducerPollingData record;
    std::array<ItemBufferPollingData, 16> entries{};
    ASSERT_TRUE(producerEntity_queryPollingData(producer.id, &record, entries.data(), 16, nullptr, 0));
    EXPECT_EQ(record.header[0], 1);
    EXPECT_EQ(record.currentState, 0);
    EXPECT_FLOAT_EQ(record.progress, 300000.0f / 600002.0f);
    FuelManagerSolidPollingData fuel;
    std::memcpy(&fuel, record.fuelBlock, sizeof(fuel));
    EXPECT_EQ(fuel.fuel.itemCount, 4);
    EXPECT_EQ(fuel.fuel.itemRunningIdx, coal->runningIdx);
    // The first of 31 fuel steps burnt one item.
    EXPECT_EQ(fuel.preGeneratedKJ_fpm, 60 * CRAFT_DEMAND - 31 * CRAFT_DEMAND);
    EXPECT_EQ(entries[0].itemCount, 1);
    // Entry 8 is the first output, after the eight inputs. It names its locked item while still
    // empty.
    EXPECT_EQ(entries[8].lockedRunningIdx, plate->runningIdx);
}

// --- upgrade and savegame ---

TEST_F(Producers, AnUpgradeKeepsOnlyTheItemsOfTheNewRecipe) {
    BuildableObjectTemplate& burner = producerTemplate(8506, "bot_old_furnace");
    burner.hasFuelManagerSolid = true;
    ProducerEntity& old = placeProducer(burner, {4, 20, 4}, smelt->id);
    old.itemBuffer_input[0].addItems(ore, 5, false);
    old.itemBuffer_output[0].addItems(plate, 2, false);
    old.solidFuel()->itemBuffer_fuel.addItems(coal, 4, false);
    // A marker value that no burning would produce, to show that the stored energy moves over
    // exactly.
    old.solidFuel()->preGeneratedKJ_fpm = 77;
    old.setEnabled(false);
    // The data is a snapshot of the old producer. It can be applied more than once, and both
    // furnaces below are filled from it.
    ProducerEntity::UpgradeData data(old);

    // The new furnace smelts coal only.
    BuildableObjectTemplate& coalFurnace = producerTemplate(8507, "bot_coal_furnace");
    coalFurnace.hasFuelManagerSolid = true;
    coalFurnace.typeSpecificData.producerData.usesFixedRecipe = 1;
    // With a fixed recipe the new furnace gets its task on placement, without a recipe id in the
    // call.
    coalFurnace.typeSpecificData.producerData.fixedRecipe = burnCoal;
    ProducerEntity& made = placeProducer(coalFurnace, {6, 20, 4});
    ASSERT_EQ(made.craftingRecipe, burnCoal);
    data.applyTo(made);
    EXPECT_EQ(made.isEnabled, 0);
    EXPECT_EQ(made.craftingRecipe, burnCoal);
    // The ore has no slot in the coal recipe and is left out. The plates stay because both recipes
    // make them, and the fuel moves over whatever the recipe is.
    EXPECT_EQ(made.itemBuffer_input[0].itemCount, 0);
    EXPECT_EQ(made.itemBuffer_output[0].itemCount, 2);
    EXPECT_EQ(made.solidFuel()->itemBuffer_fuel.itemCount, 4);
    EXPECT_EQ(made.solidFuel()->preGeneratedKJ_fpm, 77);
    EXPECT_EQ(made.loaderInterface.outputLoaderState, 1);

    // A furnace of the same recipe takes everything back.
    ProducerEntity& same = placeProducer(burner, {8, 20, 4});
    data.applyTo(same);
    // This furnace was placed without a recipe, so it takes over the old one first, and the ore
    // then finds its slot.
    EXPECT_EQ(same.craftingRecipe, smelt);
    EXPECT_EQ(same.itemBuffer_input[0].itemCount, 5);
    EXPECT_EQ(same.itemBuffer_output[0].itemCount, 2);
}

TEST_F(Producers, ASavedProducerGoesOnWithTheSameHashes) {
    BuildableObjectTemplate& burner = producerTemplate(8508, "bot_saved_furnace");
    burner.hasFuelManagerSolid = true;
    ProducerEntity* producer = &placeProducer(burner, {4, 20, 4}, smelt->id);
    producer->solidFuel()->itemBuffer_fuel.addItems(coal, 3, false);
    producer->itemBuffer_input[0].addItems(ore, 3, false);
    uint64_t t = 0;
    // Stops in the middle of the second craft: the first ended at tick 61 with an excess of 9998,
    // and ticks 62 to 89 bring the progress to 289998. The record must carry a partial craft, its
    // excess and a partly used coal.
    for (; t < 90; ++t) {
        tick(*producer, t);
    }
    ProducerEntityData record;
    producer->fillSavegameRecord(record);
    ASSERT_EQ(record.vec_lfb.size(), 1u);
    // The class's own records through msgpack.
    for (ItemBufferData* buffer : {&record.itemBuffer_input, &record.itemBuffer_output}) {
        // The bytes are read back into the same record, so the producer below is restored from
        // what serialization kept and not from the original values.
        const std::vector<uint8_t> bytes = packSavegameRecord(*buffer);
        ItemBufferData read;
        std::string error;
        ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
        *buffer = read;
    }
    const std::vector<uint8_t> states = packSavegameRecord(record.vec_lfb.front());
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(states.data(), states.size(), record.vec_lfb.front(), error)) << error;

    std::vector<uint64_t> before;
    for (uint64_t u = t; u < t + 200; ++u) {
        tick(*producer, u);
        // A hash for each tick, not one at the end, so a difference points to the tick where the
        // two runs part.
        before.push_back(producer->calculateHash(nullptr));
    }
    // The original has to go first, since the restored producer takes its place in the world.
    demolishAndDelete(producer);
    producer = dynamic_cast<ProducerEntity*>(EntityFactory::createEntityFromSavegame(record, BuildableTypeCode::PRODUCER));
    ASSERT_NE(producer, nullptr);
    EXPECT_EQ(producer->craftingRecipe, smelt);
    std::vector<uint64_t> after;
    // Replays the same tick numbers as before. The output roll depends on the tick a craft
    // started, so other numbers could give other results.
    for (uint64_t u = t; u < t + 200; ++u) {
        tick(*producer, u);
        after.push_back(producer->calculateHash(nullptr));
    }
    EXPECT_EQ(after, before);

    // A record naming no recipe restores none; one without loader states is logged.
    record.craftingReceiptId = 31337;
    record.vec_lfb.clear();
    demolishAndDelete(producer);
    LogCapture log;
    producer = dynamic_cast<ProducerEntity*>(EntityFactory::createEntityFromSavegame(record, BuildableTypeCode::PRODUCER));
    ASSERT_NE(producer, nullptr);
    EXPECT_EQ(producer->craftingRecipe, nullptr);
    EXPECT_EQ(log.count("ProducerEntity::initFromSavegame: bot_saved_furnace has no loader states", 2), 1u);
    EXPECT_EQ(producer->loaderInterface.inputLoaderState, 0);
    demolishAndDelete(producer);
}

}  // namespace
