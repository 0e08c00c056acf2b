// Resource converters: their buffers and rates, the conversion share the buffers and the
// power allow, speed modules, the adjacency bonus of their twins, the polling record and
// the savegame record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "exports/ProductionExports.h"
#include "power/FuelManagerSolid.h"
#include "production/ResourceConverterEntity.h"
#include "production/ProductionRecords.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/production/ModularProductionWorld.h"
#include "tests/support/PoweredFloor.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// Builds a converter from a base template and modules attached by hand, sets buffers or boxes
// directly, calls tickUpdate and reads the result from the entity and from the polling export. The
// fixture's templates turn water into oil at half the amount. Quantities, shares, bonuses and
// power levels are fixed point, with 10000 standing for one litre or a full share. No lockstep
// tick runs, so a test that needs another power level writes it into the floor's grid before
// ticking the converter.
constexpr int32_t CONVERTER_TYPE_CODE = 39;
constexpr fpm CONVERTER_POWER = 20000;

class ResourceConverters : public ModularProductionWorld {
protected:
    // The templates are made before the converter template because its speed bonus entry stores
    // the speed module's id and pointer. The floor comes last, so the grid is there before a test
    // attaches a power module.
    void SetUp() override {
        ModularProductionWorld::SetUp();
        power = &moduleTemplate(7641, "bot_rc_power");
        power->powerType = POWER_TYPE_CONSUMER_MANAGER;
        power->hasEnergyGridManager = true;
        power->energyGridConnectorSide = 2;
        speed = &moduleTemplate(7642, "bot_rc_speed");
        input = &moduleTemplate(7643, "bot_rc_input", 1);
        output = &moduleTemplate(7644, "bot_rc_output", 2);
        burner = &moduleTemplate(7645, "bot_rc_burner");
        burner->powerType = POWER_TYPE_CONSUMER_MANAGER;
        burner->hasFuelManagerSolid = true;
        beltIn = &beltModuleTemplate(7646, "bot_rc_belt_input", true);
        beltOut = &beltModuleTemplate(7647, "bot_rc_belt_output", false);
        converterTemplate = &baseTemplate(7640, "bot_resource_converter", CONVERTER_TYPE_CODE);
        auto& data = converterTemplate->typeSpecificData.resourceConverterData;
        // The amounts are per 60 ticks: 600000 gives 10000 a tick for water and 300000 gives 5000
        // a tick for oil, so one litre in makes half a litre out.
        data.vec_elementInputs = {{water, 600000}};
        data.vec_elementOutputs = {{oil, 300000}};
        // One speed module is free of effect; the next one adds 5000, half of the base rate.
        data.vec_speedBonusModules = {{speed->id, speed, 5000, 1}};
        data.converterAdjacencyEnabled = true;
        // An enabled twin at an end along z takes 3000, or 30 percent, off the draw.
        data.converterAdjacencyBonus_fpm = 3000;
        data.converterAdjacencyAlongZ = 1;
        data.converterPowerPerTick_fpm = static_cast<uint64_t>(CONVERTER_POWER);
        // The power modules' grid: a floor on top of them (x 5, every z), settled in full.
        floor = std::make_unique<PoweredFloor>(Int3{5, 21, 0}, Int3{5, 21, 31});
        // Clears what the set-up itself logged, since the capture is a member and already listens
        // while SetUp runs.
        log.lines.clear();
    }
    void TearDown() override {
        // The floor goes before the world, because its parts live in the world's managers.
        floor.reset();
        ModularProductionWorld::TearDown();
    }

    // A converter at z with a power module (unless left out) and its two boxes; the
    // output box has no element, so what is made stays in the buffer.
    ResourceConverterEntity& placeConverter(int32_t z = 0, bool withPower = true) {
        // Modules take the numbers 0 for power, 1 for input and 2 for output, so a test that adds
        // more continues at 3. The box pointers of the fixture are overwritten here and therefore
        // belong to the converter placed last.
        auto& converter = placeBase<ResourceConverterEntity>(*converterTemplate, {4, 20, z});
        if (withPower) {
            // Made by the factory alone: its consumer attaches as placement would attach it.
            attach(converter, *power, 0).refreshAfterSurroundingsChanged();
        }
        inputBox = &boxOfModule(attach(converter, *input, 1));
        // The input box is bound to water, the element the template consumes. A test that wants
        // the product to leave must bind the output box to oil itself.
        inputBox->filter.element = water;
        outputBox = &boxOfModule(attach(converter, *output, 2));
        return converter;
    }

    // Reads through the exported function by id, so a failed lookup shows up as a test failure
    // here and the caller gets a default record.
    static ResourceConverterPollingData poll(const ResourceConverterEntity& converter) {
        ResourceConverterPollingData record;
        EXPECT_TRUE(resourceConverterEntity_queryPollingData(converter.id, &record));
        return record;
    }

    std::unique_ptr<PoweredFloor> floor;
    LogCapture log;
    BuildableObjectTemplate* power = nullptr;
    BuildableObjectTemplate* speed = nullptr;
    BuildableObjectTemplate* input = nullptr;
    BuildableObjectTemplate* output = nullptr;
    BuildableObjectTemplate* burner = nullptr;
    BuildableObjectTemplate* beltIn = nullptr;
    BuildableObjectTemplate* beltOut = nullptr;
    BuildableObjectTemplate* converterTemplate = nullptr;
    IOFluidBox* inputBox = nullptr;
    IOFluidBox* outputBox = nullptr;
};

TEST_F(ResourceConverters, ANewConverterHasTheRatesOfNoSpeedBonus) {
    ResourceConverterEntity& converter = placeConverter();
    // The buffers hold two ticks' worth: 2 x 10000 for the input and 2 x 5000 for the output.
    EXPECT_EQ(converter.inputBuffer_conversionPerTick[0], 10000);
    EXPECT_EQ(converter.inputBuffer_contentMax[0], 20000);
    EXPECT_EQ(converter.outputBuffer_conversionPerTick[0], 5000);
    EXPECT_EQ(converter.outputBuffer_contentMax[0], 10000);

    // The first speed module is free; the second adds its bonus to rates and draw.
    attach(converter, *speed, 3);
    EXPECT_EQ(converter.speedBonus_modules, 0);
    attach(converter, *speed, 4);
    EXPECT_EQ(converter.speedBonus_modules, 5000);
    // The bonus scales rate and capacity alike: 10000 x 1.5 = 15000 a tick in, and 7500 a tick
    // out, doubled to a capacity of 15000.
    EXPECT_EQ(converter.inputBuffer_conversionPerTick[0], 15000);
    EXPECT_EQ(converter.outputBuffer_contentMax[0], 15000);
    // At a full share the draw grows with the bonus too: 20000 x 1.5 = 30000.
    EXPECT_EQ(converter.powerDraw(10000), CONVERTER_POWER * 3 / 2);
}

TEST_F(ResourceConverters, TheBuffersAndThePowerDecideTheShareConverted) {
    // The first three numbers are set before the tick, the last three are expected after it.
    struct Case {
        const char* name;
        fpm inputContent;
        fpm outputContent;
        fpm satisfaction;
        fpm rate;
        fpm inputAfter;
        fpm outputAfter;
    };
    // The smallest of three shares wins: input content over input per tick, free output room over
    // output per tick, and grid satisfaction. In "half room" the room is 10000 - 7500 = 2500
    // against 5000 a tick, so the rate is 5000; the input falls by 5000 and the output rises by
    // 2500 to its limit.
    const Case cases[] = {
        {"full tick", 10000, 0, 10000, 10000, 0, 5000},
        // Room for half a tick's output: half of everything.
        {"half room", 10000, 7500, 10000, 5000, 5000, 10000},
        {"half power", 10000, 0, 5000, 5000, 5000, 2500},
        {"half input", 5000, 0, 10000, 5000, 0, 2500},
        {"no power", 10000, 0, 0, 0, 10000, 0},
    };
    int32_t z = 0;
    for (const Case& c : cases) {
        ResourceConverterEntity& converter = placeConverter(z);
        z += 8;
        // The floor covers z 0 to 31, which gives four places eight cells apart. The fifth case
        // returns to z 0, which is free because each converter is demolished at the end of its
        // round.
        if (z >= 32) {
            z = 0;
        }
        converter.setEnabled(true);
        // As the grid settled: no lockstep tick runs here.
        floor->system()->energySatisfactionLevel = c.satisfaction;
        // The state has to agree with the level: 2 for fully satisfied, 1 for partly, 0 for no
        // power.
        floor->system()->gridState = c.satisfaction == 10000 ? 2 : c.satisfaction > 0 ? 1 : 0;
        converter.inputBuffer_content[0] = c.inputContent;
        converter.outputBuffer_content[0] = c.outputContent;
        converter.tickUpdate(0, nullptr, nullptr);
        EXPECT_EQ(poll(converter).conversionRate, c.rate) << c.name;
        EXPECT_EQ(converter.inputBuffer_content[0], c.inputAfter) << c.name;
        EXPECT_EQ(converter.outputBuffer_content[0], c.outputAfter) << c.name;
        // Switched off and removed before the next round, so that no earlier converter remains as
        // a neighbour or occupies the place when z wraps.
        converter.setEnabled(false);
        demolishAndDelete(&converter);
    }
    // Half room draws half the power.
    EXPECT_EQ(placeConverter().powerDraw(5000), CONVERTER_POWER / 2);
}

TEST_F(ResourceConverters, WithoutAPowerModuleNothingConverts) {
    // The boxes are attached as usual and the input holds a full tick's worth, so the absent power
    // module is the one thing that keeps the rate at zero. The content must stay untouched, and
    // the polling record reports the module id as 0.
    ResourceConverterEntity& converter = placeConverter(0, false);
    converter.setEnabled(true);
    converter.inputBuffer_content[0] = 10000;
    converter.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(converter.conversionRate, 0);
    EXPECT_EQ(converter.inputBuffer_content[0], 10000);
    EXPECT_EQ(poll(converter).powerModuleId, 0u);
}

TEST_F(ResourceConverters, FluidComesFromTheInputBoxesAndLeavesIntoTheOutputBoxes) {
    ResourceConverterEntity& converter = placeConverter();
    converter.setEnabled(true);
    // With an element set, the output box accepts the oil within the same tick.
    outputBox->filter.element = oil;
    inputBox->content_l = 1.5f;
    converter.tickUpdate(0, nullptr, nullptr);
    // 1.5 litres in, one of them converted into half a litre, which leaves at once.
    EXPECT_FLOAT_EQ(inputBox->content_l, 0.0f);
    // The tick first pulls the box empty, 15000 into a buffer that can hold 20000, then converts
    // 10000 and leaves 5000. The 5000 of oil made goes on to the output box as 0.5 litres, so the
    // output buffer ends at 0.
    EXPECT_EQ(converter.inputBuffer_content[0], 5000);
    EXPECT_EQ(converter.outputBuffer_content[0], 0);
    EXPECT_FLOAT_EQ(outputBox->content_l, 0.5f);
    EXPECT_FLOAT_EQ(converter.iofb_getTransmissionSpeedModifierFPM(0), 1.0f);
    // Disabling clears the rate of the last tick, and the transmission modifier, which was 1.0 at
    // the full rate, drops to 0 with it.
    converter.disableModularEntity();
    EXPECT_EQ(converter.conversionRate, 0);
    EXPECT_FLOAT_EQ(converter.iofb_getTransmissionSpeedModifierFPM(0), 0.0f);
}

TEST_F(ResourceConverters, EnabledTwinsInTheRowLowerTheDraw) {
    // Four in a row along z; the second has two twins at its ends, a third cannot count.
    ResourceConverterEntity* row[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        row[i] = &placeBase<ResourceConverterEntity>(*converterTemplate, {4, 20, 8 * i});
    }
    // All four are enabled before any bonus is refreshed, because a twin counts only while it is
    // enabled; refreshing in the first loop could miss the neighbour still to come.
    for (ResourceConverterEntity* converter : row) {
        converter->enableModularEntity();
    }
    for (ResourceConverterEntity* converter : row) {
        converter->refreshAdjacencyBonus();
    }
    EXPECT_EQ(row[0]->powerReductionBonus_adjacency, 3000);
    EXPECT_EQ(row[1]->powerReductionBonus_adjacency, 6000);
    EXPECT_EQ(poll(*row[1]).powerReductionBonus_adjacency, 6000);
    // Two twins take 6000 of 10000 off, which leaves 20000 x 4 / 10 = 8000.
    EXPECT_EQ(row[1]->powerDraw(10000), CONVERTER_POWER * 4 / 10);
    // A twin switched off counts no more.
    row[0]->disableModularEntity();
    // No refresh is called here: disabling row[0] updates its neighbour. Its own bonus stays at
    // 3000, since that depends on row[1], which is still enabled.
    EXPECT_EQ(row[1]->powerReductionBonus_adjacency, 3000);
    EXPECT_EQ(row[0]->powerReductionBonus_adjacency, 3000);
}

TEST_F(ResourceConverters, ABurnerModuleKeepsThreeFuelItemsAndSendsItsResidueOut) {
    ItemTemplate& coal = addItem(9641, "item_coal");
    coal.stackSize = 50;
    coal.flags = ItemFlag::SOLID_FUEL;
    ItemTemplate& ash = addItem(9642, "item_ash");
    ash.stackSize = 50;
    auto& converter = placeBase<ResourceConverterEntity>(*converterTemplate);
    attach(converter, *burner, 0);
    HandingBelt fuelBelt;
    // Five pieces of coal against a limit of three: two must still be on the belt after the five
    // ticks.
    fuelBelt.items = {&coal, &coal, &coal, &coal, &coal};
    connectionOfModule(attach(converter, *beltIn, 1)).relatedBeltLI = &fuelBelt;
    ConveyorConnectionData& out = connectionOfModule(attach(converter, *beltOut, 2));
    // The fuel manager belongs to the burner module, which the converter reaches through
    // pcmModule. The residue is put in by hand, so no fuel has to burn down first.
    auto* fuel = static_cast<FuelManagerSolid*>(converter.pcmModule->getFMS());
    ASSERT_NE(fuel, nullptr);
    fuel->itemBuffer_residual.addItems(&ash, 2, false);
    converter.setEnabled(true);
    // The converter's own tickUpdate moves both fuel and residue; the fuel manager's
    // lockstep_tickUpdate is not called here.
    for (uint64_t t = 0; t < 5; ++t) {
        converter.tickUpdate(t, nullptr, nullptr);
    }
    EXPECT_EQ(fuel->itemBuffer_fuel.itemCount, 3);
    EXPECT_EQ(fuelBelt.items.size(), 2u);
    // The output queue takes the first ash at once; the second waits for room behind it.
    EXPECT_EQ(fuel->itemBuffer_residual.itemCount, 1);
    EXPECT_EQ(out.outputBeltQueueData.cll_itemNodes.nodeCount, 1);
    ResourceConverterPollingData record = poll(converter);
    FuelManagerSolidPollingData block;
    // The fuel block is copied into its own record type before its fields are read.
    std::memcpy(&block, &record.fuelBlock, sizeof(block));
    EXPECT_EQ(block.fuel.itemCount, 3);
}

TEST_F(ResourceConverters, TheRecordRestoresTheStateAndTheHash) {
    ResourceConverterEntity& converter = placeConverter();
    attach(converter, *speed, 3);
    attach(converter, *speed, 4);
    converter.setEnabled(true);
    // 12000 is less than the 15000 a tick that the second speed module allows, so the tick
    // converts a partial share and the saved rate is neither zero nor full.
    converter.inputBuffer_content[0] = 12000;
    converter.tickUpdate(0, nullptr, nullptr);
    const uint64_t hash = converter.calculateHash_entitySpecific();
    ResourceConverterEntityData written;
    converter.fillSavegameRecord(written);
    const std::vector<uint8_t> bytes = packedSavegameBytes(written);
    ResourceConverterEntityData record;
    readSavegameBytes(bytes, record);
    // Packing the record that was read back must give the same bytes, which shows that no field is
    // lost or changed on the way.
    EXPECT_EQ(packedSavegameBytes(record), bytes);
    // The live state is spoilt on purpose, so the matching hash below can come only from what
    // initFromSavegame restores.
    converter.inputBuffer_content.fill(1);
    converter.outputBuffer_conversionPerTick.fill(2);
    converter.speedBonus_modules = 0;
    converter.initFromSavegame(record);
    EXPECT_EQ(converter.calculateHash_entitySpecific(), hash);
    EXPECT_EQ(converter.speedBonus_modules, 5000);
    EXPECT_EQ(converter.conversionRate, record.conversionRate);
}

TEST_F(ResourceConverters, ThePollingExportRefusesOtherBuildings) {
    ResourceConverterEntity& converter = placeConverter();
    ResourceConverterPollingData record;
    // The power module is a real building with a valid id, but not a converter, so the export must
    // check the type and not just that the id exists.
    EXPECT_FALSE(resourceConverterEntity_queryPollingData(converter.pcmModule->id, &record));
    EXPECT_FALSE(resourceConverterEntity_queryPollingData(converter.id, nullptr));
    const ResourceConverterPollingData polled = poll(converter);
    EXPECT_EQ(polled.powerModuleId, converter.pcmModule->id);
    EXPECT_EQ(polled.header[0], 0);
}

}  // namespace
