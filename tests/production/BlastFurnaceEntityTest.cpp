// Blast furnaces: towers and hopper, hot air and temperature, conversion and waste gas,
// the enable and disable codes, the shutdown with its slag, the mode export, the polling
// record and the savegame record.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "exports/ProductionExports.h"
#include "production/BlastFurnaceEntity.h"
#include "production/ProductionRecords.h"
#include "support/LogCapture.h"
#include "support/LoadedValueCases.h"
#include "templates/CraftingRecipe.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/production/ModularProductionWorld.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

constexpr int32_t FURNACE_TYPE_CODE = 35;
// Fixed-point values hold 10000 for one unit, so the furnace works between 500 and 1000 degrees.
constexpr fpm FURNACE_MAX_TEMPERATURE = 10000000;
constexpr fpm FURNACE_MIN_TEMPERATURE = 5000000;

// Fixture for one kind of blast furnace with round template numbers, so that expected values can
// be worked out by hand. Tests place a furnace, write its state straight into the fields, tick it
// and read the result through the polling export. The smelting mode turns two ore and one coke
// into a litre of molten product; the itemless mode gives the same product from nothing and so
// needs no belt inputs.
class BlastFurnaces : public ModularProductionWorld {
protected:
    void SetUp() override {
        ModularProductionWorld::SetUp();
        hotAir = &addElement(811, "_base_hot_air", 2);
        molten = &addElement(812, "_base_molten", 3);
        gas = &addElement(813, "_base_flue_gas", 4);
        slag = &addElement(814, "_base_slag", 5);
        ore = &addItem(9621, "item_ore");
        coke = &addItem(9622, "item_coke");

        tower = &moduleTemplate(7621, "bot_bf_tower");
        hotAirIn = &moduleTemplate(7622, "bot_bf_hot_air", 1);
        output = &moduleTemplate(7623, "bot_bf_output", 2);
        drain = &moduleTemplate(7624, "bot_bf_drain", 2);
        beltIn = &beltModuleTemplate(7625, "bot_bf_belt_input", true);
        furnaceTemplate = &baseTemplate(7620, "bot_blast_furnace", FURNACE_TYPE_CODE);
        auto& data = furnaceTemplate->typeSpecificData.blastFurnaceData;
        // 36 units a minute, which is 0.6 a second or 0.01 a tick at 60 ticks a second.
        data.baseConversionSpeed_fpm = 360000;
        // The output buffer holds ten times what one unit gives: 10.0 times 1 litre is 10 litres.
        data.outputBufferFactor_fpm = 100000;
        data.maximumTemperature_fpm = FURNACE_MAX_TEMPERATURE;
        data.minimumWorkingTemperature_fpm = FURNACE_MIN_TEMPERATURE;
        data.elementTemplate_hotAir = hotAir;
        // The cooling time is the base of 10 seconds plus a share of the 20 seconds by
        // temperature: 30 seconds at the maximum, 10 at zero.
        data.shutdownBaseSeconds = 10;
        data.shutdownSecondsAtMaximumTemperature = 20;
        // 20 units for each tower. A hopper load is half the total, 10 units with one tower, and
        // the hopper has room for two loads.
        data.contentPerTower_fpm = 200000;
        data.speedBonusPerExtraTower_fpm = 50000;
        data.towerModuleBOT = tower;
        data.gasExhaustDrainModuleBOT = drain;
        // A quarter more hot air for each tower after the first, on top of the litre a tick that
        // one tower needs.
        data.hotAirIncreasePerExtraTower_fpm = 2500;
        data.hotAirPerTick_l_fpm = 10000;
        // A tick without any hot air costs 40 degrees, a tick with enough gains 100, up to the
        // maximum.
        data.temperatureLossWithoutHotAir_fpm = 400000;
        data.temperatureGainPerTick_fpm = 1000000;
        // With a minimum of 0 the speed starts at zero at the working temperature and rises evenly
        // to the base speed at the maximum.
        data.minimumConversionSpeed_fpm = 0;

        smelting = &addMode(9631, {{ore, 2}, {coke, 1}}, {{molten, 10000}});
        itemless = &addMode(9632, {}, {{molten, 10000}});
        // Messages from building the templates are dropped, so that the tests see just what their
        // own steps log.
        log.lines.clear();
    }

    // The template manager's map takes ownership of the mode, and the returned reference points at
    // the stored object. Both modes share the same waste gas and the same slag element.
    BlastFurnaceMode& addMode(uint64_t id, std::vector<ItemAmount> inputs, std::vector<ElementAmount> outputs) {
        auto mode = std::make_unique<BlastFurnaceMode>();
        mode->id = id;
        mode->identifier = "mode_" + std::to_string(id);
        mode->vec_itemInputs = std::move(inputs);
        mode->vec_elementOutputs = std::move(outputs);
        mode->wasteGasData = {gas, 20000};
        mode->slagTemplateForShutdown = slag;
        return *templateManager->umap_blastFurnaceModes.insertOrAssign(std::move(mode));
    }

    BlastFurnaceEntity& placeFurnace(int32_t towers = 1) {
        BlastFurnaceEntity& furnace = placeBase<BlastFurnaceEntity>(*furnaceTemplate);
        for (int32_t i = 0; i < towers; ++i) {
            // Towers take the numbers from 0 up. The tests give their other modules numbers from
            // 4, so the two do not meet.
            attach(furnace, *tower, i);
        }
        return furnace;
    }

    // A furnace of one tower in the smelting mode with a hot-air inlet holding the litres,
    // its molten output box filtered, switched on at the temperature.
    BlastFurnaceEntity& runningFurnace(fpm temperature, float hotAirLitres) {
        BlastFurnaceEntity& furnace = placeFurnace();
        // hotAirBox and moltenBox point into the modules of the furnace made last; another call
        // replaces them, and they are of no use once that furnace is demolished.
        hotAirBox = &boxOfModule(attach(furnace, *hotAirIn, 4));
        hotAirBox->filter.element = hotAir;
        hotAirBox->content_l = hotAirLitres;
        moltenBox = &boxOfModule(attach(furnace, *output, 5));
        moltenBox->filter.element = molten;
        // The mode comes before the switching on, because the export leaves the mode of an enabled
        // furnace as it is.
        EXPECT_TRUE(blastFurnaceEntity_setModeTemplate(furnace.id, smelting->id, MODULAR_PRODUCTION_PLAYER));
        // This call switches directly and skips the checks behind setState. With them the furnace
        // would be refused, since it has none of the two belt inputs that the smelting mode asks
        // for.
        furnace.setEnabled(true);
        // Written straight into the field: heating from zero to the maximum at 100 degrees a tick
        // would take ten ticks and ten litres of air.
        furnace.temperature = temperature;
        return furnace;
    }

    static BlastFurnacePollingData poll(const BlastFurnaceEntity& furnace) {
        BlastFurnacePollingData record;
        // A failed query marks the test as failed but does not stop it; the caller then gets the
        // default record.
        EXPECT_TRUE(blastFurnaceEntity_queryPollingData(furnace.id, &record));
        return record;
    }

    LogCapture log;
    ElementTemplate* hotAir = nullptr;
    ElementTemplate* molten = nullptr;
    ElementTemplate* gas = nullptr;
    ElementTemplate* slag = nullptr;
    ItemTemplate* ore = nullptr;
    ItemTemplate* coke = nullptr;
    BuildableObjectTemplate* tower = nullptr;
    BuildableObjectTemplate* hotAirIn = nullptr;
    BuildableObjectTemplate* output = nullptr;
    BuildableObjectTemplate* drain = nullptr;
    BuildableObjectTemplate* beltIn = nullptr;
    BuildableObjectTemplate* furnaceTemplate = nullptr;
    BlastFurnaceMode* smelting = nullptr;
    BlastFurnaceMode* itemless = nullptr;
    IOFluidBox* hotAirBox = nullptr;
    IOFluidBox* moltenBox = nullptr;
};

TEST_F(BlastFurnaces, TowersSizeTheHopperAndAReleaseTakesALoadOfEachInput) {
    BlastFurnaceEntity& furnace = runningFurnace(FURNACE_MAX_TEMPERATURE, 10.0f);
    BlastFurnacePollingData record = poll(furnace);
    EXPECT_FLOAT_EQ(record.amountContentMax, 20.0f);
    // Half of the 20 units of content. Two loads of 10 units at 2 ore and 1 coke each make the
    // limits of 40 ore and 20 coke below.
    EXPECT_EQ(furnace.hopper.amountToAddToBlastFurnacePerHopperLoad, 10);
    EXPECT_EQ(record.maxItemCounts[0], 40);
    EXPECT_EQ(record.maxItemCounts[1], 20);
    EXPECT_EQ(record.modeId, smelting->id);

    furnace.hopper.itemCounts = {40, 20, 0, 0};
    // Items written straight into the counts do not update the flags, and it is the total flag
    // that lets the load go, so the flags are set by hand.
    furnace.hopper.sufficientItemsStates = {true, true, false, false};
    furnace.hopper.sufficientItemsTotal = true;
    furnace.tickUpdate(0, nullptr, nullptr);
    record = poll(furnace);
    // One load has left the hopper: 10 units take 20 ore and 10 coke.
    EXPECT_EQ(record.itemCounts[0], 20);
    EXPECT_EQ(record.itemCounts[1], 10);
    // The first tick already converts a hundredth of a unit at full temperature.
    EXPECT_FLOAT_EQ(record.amountContent, 10.0f - 0.01f);
    EXPECT_EQ(record.tickStatusBits, BlastFurnaceStatus::CONVERTED);

    // Two more towers: 1.5 times the hot air, a speed bonus, and a hopper started afresh.
    attach(furnace, *tower, 1);
    attach(furnace, *tower, 2);
    record = poll(furnace);
    EXPECT_EQ(record.speedBonusFromTowers, 100000);
    EXPECT_EQ(record.hotAirConsumptionIncreaseFromTowers, 5000);
    EXPECT_FLOAT_EQ(record.amountContentMax, 60.0f);
    EXPECT_EQ(record.maxItemCounts[0], 120);
    // The 20 ore still in the hopper are gone, because attaching a tower sets the hopper up again
    // for the new size.
    EXPECT_EQ(record.itemCounts[0], 0);
    hotAirBox->content_l = 10.0f;
    furnace.tickUpdate(1, nullptr, nullptr);
    // Two extra towers add 0.25 each: 10000 times 1.5 is 15000.
    EXPECT_EQ(poll(furnace).hotAirTaken, 15000);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BlastFurnaces, EachBeltGivesAtMostOneWantedItemATick) {
    // At temperature 0 and without air the hopper keeps its items even when a load is ready, so
    // its counts show exactly what the belts gave.
    BlastFurnaceEntity& furnace = runningFurnace(0, 0.0f);
    ItemTemplate* plate = &addItem(9623, "item_plate");
    HandingBelt oreBelt;
    HandingBelt mixedBelt;
    oreBelt.items.assign(25, ore);
    // The plate stands in front of the last coke and no slot takes it, so this belt gives two coke
    // and then stops.
    mixedBelt.items = {coke, coke, plate, coke};
    connectionOfModule(attach(furnace, *beltIn, 6)).relatedBeltLI = &oreBelt;
    connectionOfModule(attach(furnace, *beltIn, 7)).relatedBeltLI = &mixedBelt;
    // Three ticks bring three ore, one a tick, though the slot has room for 40.
    for (uint64_t t = 0; t < 3; ++t) {
        furnace.tickUpdate(t, nullptr, nullptr);
    }
    EXPECT_EQ(furnace.hopper.itemCounts[0], 3);
    // What no slot wants stays at the front of its belt.
    EXPECT_EQ(furnace.hopper.itemCounts[1], 2);
    EXPECT_EQ(mixedBelt.items.size(), 2u);
    for (uint64_t t = 3; t < 30; ++t) {
        furnace.tickUpdate(t, nullptr, nullptr);
    }
    EXPECT_EQ(furnace.hopper.itemCounts[0], 25);
    // 25 ore are enough for a load, but 2 coke are short of the 10 it needs.
    EXPECT_FALSE(furnace.hopper.sufficientItemsTotal);
    // A full slot leaves the items on the belt; the last coke makes the hopper ready.
    oreBelt.items.assign(30, ore);
    mixedBelt.items = {coke};
    // One short of a load, so that the single coke on the belt completes it.
    furnace.hopper.itemCounts[1] = 9;
    for (uint64_t t = 30; t < 50; ++t) {
        furnace.tickUpdate(t, nullptr, nullptr);
    }
    EXPECT_EQ(furnace.hopper.itemCounts[0], 40);
    // 25 ore were in the slot and 15 fit, so 15 of the 30 stay on the belt.
    EXPECT_EQ(oreBelt.items.size(), 15u);
    EXPECT_TRUE(furnace.hopper.sufficientItemsTotal);
    // Two belt inputs serve the mode's two item inputs.
    furnace.setEnabled(false);
    // Unlike setEnabled, setState checks the modules, and it passes here with two belt inputs for
    // two item inputs.
    EXPECT_EQ(setState(furnace, true).changed, 1);
}

TEST_F(BlastFurnaces, TheTemperatureSetsTheSpeedAndTheAirKeepsItUp) {
    struct Case {
        const char* name;
        fpm temperature;
        uint64_t baseSpeed;
        float hotAir;
        fpm speed;
        fpm temperatureAfter;
        uint8_t bits;
    };
    // The speed is the base speed times the share of the way from the minimum to the maximum
    // temperature, taken after the air has changed it. Halfway: 6500000 heats to 7500000, which is
    // half the way, so 180000. No air: 9600000 is 0.92 of the way, so 331200. Half air: the share
    // taken is 0.5001, the loss 400000 times 0.4999 is 199960, and 0.96 of the way gives 345600.
    const Case cases[] = {
        // Air first, then the conversion at the new temperature. Heated to halfway with a
        // minimum speed of 0: half the speed.
        {"halfway", 6500000, 360000, 1.0f, 180000, 7500000, BlastFurnaceStatus::CONVERTED},
        // Half the air: half the loss (the litre taken rounds the share up by one), and the
        // furnace is short of air.
        {"half air", FURNACE_MAX_TEMPERATURE, 360000, 0.5f, 345600, FURNACE_MAX_TEMPERATURE - 199960,
         BlastFurnaceStatus::CONVERTED | BlastFurnaceStatus::SHORT_OF_HOT_AIR},
        {"no air", FURNACE_MAX_TEMPERATURE, 360000, 0.0f, 331200, FURNACE_MAX_TEMPERATURE - 400000,
         BlastFurnaceStatus::CONVERTED | BlastFurnaceStatus::SHORT_OF_HOT_AIR},
        // Below the working temperature nothing converts.
        {"cold", FURNACE_MIN_TEMPERATURE - 1, 360000, 0.0f, 0, FURNACE_MIN_TEMPERATURE - 400001,
         BlastFurnaceStatus::SHORT_OF_HOT_AIR},
    };
    for (const Case& c : cases) {
        furnaceTemplate->typeSpecificData.blastFurnaceData.baseConversionSpeed_fpm = c.baseSpeed;
        BlastFurnaceEntity& furnace = runningFurnace(c.temperature, c.hotAir);
        // The hopper is empty, so this content is all there is to convert.
        furnace.amountContent = 5.0f;
        furnace.tickUpdate(0, nullptr, nullptr);
        const BlastFurnacePollingData record = poll(furnace);
        EXPECT_EQ(record.conversionSpeed, c.speed) << c.name;
        EXPECT_EQ(record.temperature, c.temperatureAfter) << c.name;
        EXPECT_EQ(record.tickStatusBits, c.bits) << c.name;
        // A tick wants one litre. The cases hold at most that much, so their boxes end empty.
        EXPECT_FLOAT_EQ(hotAirBox->content_l, c.hotAir > 1.0f ? c.hotAir - 1.0f : 0.0f) << c.name;
        // The next case places its furnace anew through the same helper, so this one has to go
        // first.
        demolishAndDelete(&furnace);
    }
}

TEST_F(BlastFurnaces, WasteGasNeedsAWholeUnitASecondAndADrainModule) {
    struct Case {
        const char* name;
        uint64_t baseSpeed;
        bool drainModule;
        fpm drained;
        fpm lost;
    };
    // 36 units an hour make 0.6 a second: no waste gas; 60 an hour make one: 2 litres.
    const Case cases[] = {{"slow", 360000, true, 0, 0},
                          {"drained", 600000, true, 20000, 0},
                          {"no drain module", 600000, false, 0, 20000}};
    for (const Case& c : cases) {
        // At the maximum temperature and with one tower the speed equals the base speed. 600000 is
        // 60 units a minute, exactly one a second; 360000 is 0.6 a second and gives no gas.
        furnaceTemplate->typeSpecificData.blastFurnaceData.baseConversionSpeed_fpm = c.baseSpeed;
        // One litre covers the single tick of this test, which keeps the furnace at its maximum
        // and the speed at the base value.
        BlastFurnaceEntity& furnace = runningFurnace(FURNACE_MAX_TEMPERATURE, 1.0f);
        IOFluidBox* drainBox = nullptr;
        if (c.drainModule) {
            drainBox = &boxOfModule(attach(furnace, *drain, 6));
            // The mode set before the module came: the module's box follows it.
            EXPECT_EQ(drainBox->filter.element, gas) << c.name;
        }
        furnace.amountContent = 5.0f;
        furnace.tickUpdate(0, nullptr, nullptr);
        const BlastFurnacePollingData record = poll(furnace);
        EXPECT_EQ(record.wasteGasDrained, c.drained) << c.name;
        // The conversion does not wait for a drain: without the module the same 2 litres are
        // counted as lost.
        EXPECT_EQ(record.wasteGasLost, c.lost) << c.name;
        if (drainBox != nullptr) {
            EXPECT_FLOAT_EQ(drainBox->content_l, static_cast<float>(c.drained) / 10000.0f) << c.name;
        }
        // The molten product went on into its box.
        EXPECT_GT(moltenBox->content_l, 0.0f) << c.name;
        furnace.setEnabled(false);
        demolishAndDelete(&furnace);
    }
}

TEST_F(BlastFurnaces, NoRoomForATicksProductsConvertsNothing) {
    BlastFurnaceEntity& furnace = runningFurnace(FURNACE_MAX_TEMPERATURE, 1.0f);
    // Without a filter the box takes no molten product, so the buffer cannot empty itself and make
    // room during the tick.
    moltenBox->filter.element = nullptr;
    furnace.amountContent = 5.0f;
    // A tick makes 0.01 litre, but just 0.005 fit below the limit of 10.
    furnace.outputBuffer_content[0] = 10.0f - 0.005f;
    furnace.tickUpdate(0, nullptr, nullptr);
    // The tick does not convert the part that would fit: content and buffer stay as they were.
    EXPECT_FLOAT_EQ(furnace.amountContent, 5.0f);
    EXPECT_FLOAT_EQ(furnace.outputBuffer_content[0], 10.0f - 0.005f);
    // No shortage of air is reported either, because the litre in the box covers this tick.
    EXPECT_EQ(furnace.tickStatusBits, 0);
}

TEST_F(BlastFurnaces, EnablingAndDisablingAnswerTheirCodes) {
    BlastFurnaceEntity& furnace = placeFurnace();
    // The steps from here to the successful enabling remove one obstacle at a time and so fix the
    // order of the checks: state, mode, belt inputs, fluid outputs, hot-air inlet.
    EXPECT_EQ(setState(furnace, false).code, ModularCode::ALREADY_IN_STATE);
    EXPECT_EQ(setState(furnace, true).code, BlastFurnaceCode::NO_MODE);

    ASSERT_TRUE(blastFurnaceEntity_setModeTemplate(furnace.id, smelting->id, MODULAR_PRODUCTION_PLAYER));
    StateAnswer answer = setState(furnace, true);
    EXPECT_EQ(answer.code, BlastFurnaceCode::TOO_FEW_BELT_INPUTS);
    // The first number is what the mode needs, the second what the furnace has: 2 item inputs
    // against 0 belt modules.
    EXPECT_EQ(answer.numbers[0], 2);
    EXPECT_EQ(answer.numbers[1], 0);

    // This mode has no item inputs, so the belt check passes and the next one answers.
    ASSERT_TRUE(blastFurnaceEntity_setModeTemplate(furnace.id, itemless->id, MODULAR_PRODUCTION_PLAYER));
    answer = setState(furnace, true);
    EXPECT_EQ(answer.code, BlastFurnaceCode::TOO_FEW_FLUID_OUTPUTS);
    EXPECT_EQ(answer.numbers[0], 1);
    EXPECT_EQ(answer.numbers[1], 0);
    IOFluidBox& slagBox = boxOfModule(attach(furnace, *output, 5));
    EXPECT_EQ(setState(furnace, true).code, BlastFurnaceCode::NO_HOT_AIR_INPUT);
    attach(furnace, *hotAirIn, 4);
    EXPECT_EQ(setState(furnace, true).changed, 1);
    EXPECT_EQ(furnace.isEnabled, 1);

    // On an enabled furnace the export answers true and keeps the mode.
    EXPECT_TRUE(blastFurnaceEntity_setModeTemplate(furnace.id, smelting->id, MODULAR_PRODUCTION_PLAYER));
    // The answer true does not mean that the mode was taken, so the field itself is compared.
    EXPECT_EQ(furnace.craftingMode, itemless);

    // Disabled at the maximum temperature: 30 seconds of cooling, the content drains as
    // slag into the slag box, then it switches off cold.
    furnace.temperature = FURNACE_MAX_TEMPERATURE;
    // Each unit of content becomes a litre of slag in the shutdown, so 2 units give a buffer of
    // 20000.
    furnace.amountContent = 2.0f;
    slagBox.filter.element = slag;
    // Disabling starts the shutdown and counts as a change, but the furnace stays enabled until it
    // has cooled; a second request meanwhile gets its own code.
    EXPECT_EQ(setState(furnace, false).changed, 1);
    EXPECT_EQ(setState(furnace, false).code, BlastFurnaceCode::SHUTDOWN_RUNNING);
    BlastFurnacePollingData record = poll(furnace);
    // 10 seconds plus the full 20 make 30 seconds, 1800 ticks.
    EXPECT_EQ(record.shutdownTimer_ticksTotal, 1800);
    EXPECT_EQ(record.shutdown_slagBufferTotal, 20000);
    EXPECT_EQ(record.shutdownProcedureActive, 1);
    // The content moves into the slag buffer at once when the shutdown starts, not bit by bit.
    EXPECT_FLOAT_EQ(record.amountContent, 0.0f);
    for (uint64_t t = 0; t < 1800; ++t) {
        furnace.tickUpdate(t, nullptr, nullptr);
    }
    // The 1800 ticks run the timer down and drain the slag; switching off takes one more tick.
    EXPECT_EQ(furnace.isEnabled, 1);
    EXPECT_EQ(furnace.shutdown_slagBuffer, 0);
    EXPECT_FLOAT_EQ(slagBox.content_l, 2.0f);
    furnace.tickUpdate(1800, nullptr, nullptr);
    record = poll(furnace);
    EXPECT_EQ(record.isEnabled, 0);
    EXPECT_EQ(record.temperature, 0);
    EXPECT_EQ(record.shutdownProcedureActive, 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BlastFurnaces, ShutdownWaitsForTheSlagToDrain) {
    BlastFurnaceEntity& furnace = runningFurnace(0, 0.0f);
    furnace.hopper.itemCounts = {4, 2, 0, 0};
    // With no filter on the box the slag has nowhere to go.
    moltenBox->filter.element = nullptr;
    furnace.startShutdown();
    // 4 ore and 2 coke are two units of the mode's three items: 2 litres of slag.
    EXPECT_EQ(furnace.shutdown_slagBuffer, 20000);
    // At temperature 0 just the base time of 10 seconds is left.
    EXPECT_EQ(furnace.shutdownTimer_ticksLeft, 600);
    for (uint64_t t = 0; t < 700; ++t) {
        furnace.tickUpdate(t, nullptr, nullptr);
    }
    // The timer ran out after 600 ticks, but slag still in the buffer keeps the furnace enabled.
    EXPECT_EQ(furnace.isEnabled, 1);
    moltenBox->filter.element = slag;
    // The slag drains into the box first, and the furnace switches off once the buffer is empty,
    // so two ticks are run.
    furnace.tickUpdate(700, nullptr, nullptr);
    furnace.tickUpdate(701, nullptr, nullptr);
    EXPECT_EQ(furnace.isEnabled, 0);
}

TEST_F(BlastFurnaces, AShutdownThatWouldDivideByZeroCountsThatPartAsZero) {
    // The cooling time divides the temperature by this maximum. With 0 that share is left out and
    // the base time of 600 ticks remains.
    furnaceTemplate->typeSpecificData.blastFurnaceData.maximumTemperature_fpm = 0;
    BlastFurnaceEntity& furnace = runningFurnace(5000000, 0.0f);
    ASSERT_TRUE(furnace.craftingMode != nullptr);
    // Written into the field because the export would keep the mode of an enabled furnace. This
    // mode has no items to a unit, so the hopper's share of the slag would divide by zero.
    furnace.craftingMode = itemless;
    furnace.hopper.itemCounts = {4, 0, 0, 0};
    furnace.amountContent = 1.0f;
    furnace.startShutdown();
    EXPECT_EQ(furnace.shutdownTimer_ticksLeft, 600);
    // The 4 ore count for nothing, and the one unit of content still gives its litre of slag.
    EXPECT_EQ(furnace.shutdown_slagBuffer, 10000);
    // One message for each of the two divisions left out.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(BlastFurnaces, AModeSetsTheDrainBoxesAndClearingItEmptiesThem) {
    BlastFurnaceEntity& furnace = placeFurnace();
    IOFluidBox& drainBox = boxOfModule(attach(furnace, *drain, 6));
    // A drain box attached before a mode is set has no filter; setting the mode gives it the waste
    // gas.
    EXPECT_EQ(drainBox.filter.element, nullptr);
    ASSERT_TRUE(blastFurnaceEntity_setModeTemplate(furnace.id, smelting->id, MODULAR_PRODUCTION_PLAYER));
    EXPECT_EQ(drainBox.filter.element, gas);
    EXPECT_EQ(furnace.exhaustDrainModuleCount, 1);
    EXPECT_FLOAT_EQ(furnace.outputBuffer_contentMax[0], 10.0f);
    drainBox.content_l = 3.0f;
    // The id 0 clears the mode. The 3 litres in the drain box are discarded with its filter, and
    // the slots of buffer and hopper go too.
    ASSERT_TRUE(blastFurnaceEntity_setModeTemplate(furnace.id, 0, MODULAR_PRODUCTION_PLAYER));
    EXPECT_EQ(drainBox.filter.element, nullptr);
    EXPECT_EQ(drainBox.content_l, 0.0f);
    EXPECT_EQ(furnace.outputBuffer_slotCount, 0);
    EXPECT_EQ(furnace.hopper.slotCount, 0);
}

TEST_F(BlastFurnaces, TheExportsRefuseWhatNamesNoFurnaceModeOrCharacter) {
    BlastFurnaceEntity& furnace = placeFurnace();
    // The module is an entity with a valid id but no furnace, so its id tests the check of the
    // type and not just the lookup.
    ModularEntityModule& module = attach(furnace, *output, 5);
    BlastFurnacePollingData record;
    EXPECT_FALSE(blastFurnaceEntity_setModeTemplate(furnace.id + 1000, smelting->id, MODULAR_PRODUCTION_PLAYER));
    EXPECT_FALSE(blastFurnaceEntity_setModeTemplate(module.id, smelting->id, MODULAR_PRODUCTION_PLAYER));
    EXPECT_FALSE(blastFurnaceEntity_setModeTemplate(furnace.id, smelting->id, 0x9999));
    EXPECT_FALSE(blastFurnaceEntity_setModeTemplate(furnace.id, 0x4242, MODULAR_PRODUCTION_PLAYER));
    EXPECT_FALSE(blastFurnaceEntity_queryPollingData(module.id, &record));
    EXPECT_FALSE(blastFurnaceEntity_queryPollingData(furnace.id, nullptr));
    // None of the four refused calls above has left a mode behind.
    EXPECT_EQ(furnace.craftingMode, nullptr);
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(BlastFurnaces, TheRecordRestoresTheStateAndTheHash) {
    BlastFurnaceEntity& furnace = runningFurnace(FURNACE_MAX_TEMPERATURE, 1.0f);
    furnace.hopper.itemCounts = {40, 20, 0, 0};
    furnace.hopper.sufficientItemsStates = {true, true, false, false};
    furnace.hopper.sufficientItemsTotal = true;
    for (uint64_t t = 0; t < 3; ++t) {
        furnace.tickUpdate(t, nullptr, nullptr);
    }
    // The record is taken in the middle of a shutdown, so that timer, slag buffer and the active
    // flag hold something to restore.
    furnace.startShutdown();
    const uint64_t hash = furnace.calculateHash_entitySpecific();
    BlastFurnaceEntityData written;
    furnace.fillSavegameRecord(written);
    // Through the file's bytes: what is read packs to the same bytes.
    const std::vector<uint8_t> bytes = packedSavegameBytes(written);
    BlastFurnaceEntityData record;
    readSavegameBytes(bytes, record);
    EXPECT_EQ(packedSavegameBytes(record), bytes);

    // Everything of its own scrambled, then the record read back into the furnace.
    furnace.temperature = 1;
    furnace.amountContent = 0.0f;
    furnace.hopper = {};
    // 7 differs from the 0 of an unused slot, so a slot that the record does not restore keeps a
    // wrong value.
    furnace.outputBuffer_content.fill(7.0f);
    furnace.shutdown_slagBuffer = 0;
    furnace.craftingMode = itemless;
    furnace.initFromSavegame(record);
    // The hash was taken before the state was scrambled, so equality shows that the values it
    // covers are back.
    EXPECT_EQ(furnace.calculateHash_entitySpecific(), hash);
    EXPECT_EQ(furnace.craftingMode, smelting);
    // The hopper was wiped above, so its item templates have been set up again while loading.
    EXPECT_EQ(furnace.hopper.itemTemplates[1], coke);
    EXPECT_EQ(furnace.outputBuffer_elements[0], molten);
    EXPECT_EQ(furnace.shutdownTimer_ticksLeft, record.shutdownTimer_ticksLeft);
    EXPECT_TRUE(furnace.shutdownProcedureActive);
}

// The tick turns the content into fixed point and multiplies the temperature: a loaded
// content, temperature or shutdown value past what a furnace reaches is refused and the
// furnace keeps its own.
TEST_F(BlastFurnaces, ALoadedContentTemperatureOrShutdownPastWhatAFurnaceReachesIsRefused) {
    BlastFurnaceEntity& furnace = runningFurnace(FURNACE_MAX_TEMPERATURE, 1.0f);
    furnace.tickUpdate(0, nullptr, nullptr);
    furnace.startShutdown();
    // Comparisons with NaN are false, so testing for below the minimum or above the maximum would
    // let it pass. The case expects it to be refused as lying outside the range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Case = LoadedValueCase<BlastFurnaceEntityData>;
    // Each case changes one field of a record and names the message expected for it; an empty text
    // means that the value is accepted. The slag buffer may go below zero, down to -2147483648, so
    // its -1 is accepted, while the total must not be negative.
    expectLoadedValues<BlastFurnaceEntityData>(
        furnace,
        {Case{"amountContent", [&](auto& r) { r.amountContent = nan; }, "nan lies outside [0, 2147483648]"},
         Case{"amountContent", [](auto& r) { r.amountContent = 3.0e9f; }, "3000000000 lies outside [0, 2147483648]"},
         Case{"amountContent", [](auto& r) { r.amountContent = 1.5f; }, ""},
         Case{"amountContentMax", [&](auto& r) { r.amountContentMax = -inf; }, "-inf lies outside [0, 2147483648]"},
         Case{"amountContentMax", [](auto& r) { r.amountContentMax = -1.0f; }, "-1 lies outside [0, 2147483648]"},
         Case{"temperature", [](auto& r) { r.temperature = INT64_MAX / 1000; },
              "9223372036854775 lies outside [0, 2147483647]"},
         Case{"temperature", [](auto& r) { r.temperature = -1; }, "-1 lies outside [0, 2147483647]"},
         Case{"temperature", [](auto& r) { r.temperature = FURNACE_MIN_TEMPERATURE; }, ""},
         Case{"shutdownTimer_ticksLeft", [](auto& r) { r.shutdownTimer_ticksLeft = -5; },
              "-5 lies outside [0, 2147483647]"},
         Case{"shutdownTimer_ticksTotal", [](auto& r) { r.shutdownTimer_ticksTotal = INT32_MIN; },
              "-2147483648 lies outside [0, 2147483647]"},
         Case{"shutdown_slagBuffer", [](auto& r) { r.shutdown_slagBuffer = INT64_MIN; },
              "-9223372036854775808 lies outside [-2147483648, 9223372036854775807]"},
         Case{"shutdown_slagBuffer", [](auto& r) { r.shutdown_slagBuffer = -1; }, ""},
         Case{"shutdown_slagBufferTotal", [](auto& r) { r.shutdown_slagBufferTotal = INT64_MIN; },
              "-9223372036854775808 lies outside [0, 9223372036854775807]"},
         Case{"shutdown_slagBuffer", [](auto& r) { r.shutdown_slagBuffer = 70000; }, ""}});
    // The furnace ends with the value accepted last for each field: 1.5 for the content, and 70000
    // for the slag after the -1 before it. The refused values have left no trace.
    EXPECT_FLOAT_EQ(furnace.amountContent, 1.5f);
    EXPECT_EQ(furnace.temperature, FURNACE_MIN_TEMPERATURE);
    EXPECT_EQ(furnace.shutdown_slagBuffer, 70000);
}

}  // namespace
