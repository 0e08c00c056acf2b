// Boilers: the share of a tick's conversion that power, input and output room allow, the
// draw that follows the share, solid fuel from loaders, and templates they cannot use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exports/FluidExports.h"
#include "fluids/BoilerEntity.h"
#include "fluids/PumpEntity.h"
#include "foundation/HashFold.h"
#include "support/LogCapture.h"
#include "templates/BuildableObjectTemplate.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

constexpr uint64_t STEAM_ID = 803;
// No element is registered under this id in these tests, so a template that names it as output
// leaves the boiler with a null output element.
constexpr uint64_t NO_ELEMENT_ID = 9999;
// 1 l of water and 1.5 l of steam per tick at full conversion, 1200 per tick drawn.
constexpr float BOILER_INPUT_RATE = 60.0f;
constexpr float BOILER_OUTPUT_RATE = 90.0f;
constexpr fpm BOILER_DEMAND = 1200;
constexpr float BOILER_OUTPUT_CAPACITY = 10.0f;

// Boiler tests share this fixture: SetUp registers steam and a working template, placeBoiler swaps
// in a meter whose satisfaction a test sets and whose draws it reads, and fill puts both boxes
// into a known state before a tick.
class Boilers : public FluidWorld {
protected:
    void SetUp() override {
        // The base world must stand first, since the element and the template are registered in
        // it.
        FluidWorld::SetUp();
        steam = &addElement(STEAM_ID, "_base_steam", 2);
        boilerTmpl = &boilerTemplate(7501, "bot_boiler", STEAM_ID);
    }

    // A one-cell boiler: its pipe box (100 l) open to -x, its output box to +x.
    static BuildableObjectTemplate& boilerTemplate(uint64_t id, const char* identifier, uint64_t outputElementId) {
        BuildableObjectTemplate& tmpl = machineTemplate(id, identifier);
        tmpl.typeCode = BuildableTypeCode::BOILER;
        // ALWAYS keeps the boiler ticking with no sleep state involved; the solid-fuel test
        // replaces it to exercise sleeping.
        tmpl.simulationType = SimulationType::ALWAYS;
        tmpl.energyDemand_kjPerTick_fpm = BOILER_DEMAND;
        tmpl.vec_fluidBoxes.push_back({100.0f, {{0, Int3{0, 0, 0}, FluidFlag::X_NEG}}});
        addIOBox(tmpl, false, BOILER_OUTPUT_CAPACITY, 600.0f, {{1, 0, 0}});
        // Placing the boiler turns the two elements into the filters of the pipe box and the
        // output box. Tests change the returned template before placing it, because the boxes are
        // checked at that point.
        tmpl.typeSpecificData.boilerData = {WATER_ID, outputElementId, BOILER_INPUT_RATE, BOILER_OUTPUT_RATE};
        return tmpl;
    }

    // The cast relies on the template's BOILER type code. meter is overwritten on each call, so it
    // belongs to the boiler placed last.
    BoilerEntity& placeBoiler(BuildableObjectTemplate& tmpl, Int3 p = {3, 20, 2}) {
        auto* boiler = static_cast<BoilerEntity*>(place(tmpl, p));
        meter = installMeter(boiler->powerConsumerManager);
        return *boiler;
    }

    static void fill(BoilerEntity& boiler, float input_l, float output_l) {
        FluidBox& input = boxOf(&boiler);
        // Emptying first makes input_l the whole content instead of an addition to what the
        // previous case left.
        input.content_l = 0.0f;
        input.contentElement = nullptr;
        input.addContent(input.filterElement, input_l);
        ioBoxOf(&boiler).content_l = output_l;
    }

    ElementTemplate* steam = nullptr;
    BuildableObjectTemplate* boilerTmpl = nullptr;
    MeteredConsumer* meter = nullptr;
};

// The share is the smallest of satisfaction, input over 1 l and room over 1.5 l. The draw is
// demand times share over satisfaction: half power running a share of 0.5 still draws 1200, while
// full power running a third draws 400.
TEST_F(Boilers, TheTickConvertsWhatPowerInputAndRoomAllowAndDrawsForTheShareAlone) {
    struct Case {
        const char* name;
        float input_l;
        float output_l;
        fpm satisfaction;
        float taken;
        float given;
        // -1 stands for no draw at all, which the test tells apart from a draw of 0 by expecting
        // an empty list.
        fpm drawn;
    };
    // 0.5 l of room over 1.5 l per full tick. At this share the tick takes a third of a litre and
    // gives 0.5 l, ending exactly at the 10 l capacity.
    const float third = 0.5f / 1.5f;
    const Case cases[] = {
        {"half satisfaction, ample input and room: full demand", 50.0f, 0.0f, 5000, 0.5f, 0.75f, BOILER_DEMAND},
        {"room for a third", 50.0f, 9.5f, 10000, third, 1.5f * third, 400},
        {"input for a quarter", 0.25f, 0.0f, 10000, 0.25f, 0.375f, 300},
        {"output full", 50.0f, BOILER_OUTPUT_CAPACITY, 10000, 0.0f, 0.0f, -1},
        {"no input", 0.0f, 0.0f, 10000, 0.0f, 0.0f, -1},
        {"no power", 50.0f, 0.0f, 0, 0.0f, 0.0f, -1},
    };
    BoilerEntity& boiler = placeBoiler(*boilerTmpl);
    EXPECT_EQ(boxOf(&boiler).filterElement, water);
    EXPECT_EQ(ioBoxOf(&boiler).filter.element, steam);
    for (const Case& c : cases) {
        fill(boiler, c.input_l, c.output_l);
        meter->satisfaction = c.satisfaction;
        // drawn grows with each draw, so it is emptied per case; comparing the whole list then
        // checks both the amount and that the boiler drew once.
        meter->drawn.clear();
        boiler.tickUpdate(0, nullptr, nullptr);
        EXPECT_FLOAT_EQ(boxOf(&boiler).content_l, c.input_l - c.taken) << c.name;
        EXPECT_FLOAT_EQ(ioBoxOf(&boiler).content_l, c.output_l + c.given) << c.name;
        EXPECT_EQ(meter->drawn, c.drawn < 0 ? std::vector<fpm>{} : std::vector<fpm>{c.drawn}) << c.name;
        EXPECT_EQ(boiler.workedThisTick, c.drawn < 0 ? 0 : 1) << c.name;
        // This hash reflects workedThisTick: 1 folded into 0 after a working tick, plain 0 after
        // an idle one.
        EXPECT_EQ(boiler.calculateHash_entitySpecific(), c.drawn < 0 ? 0u : hashFold(0, 1)) << c.name;
    }

    // Disabled, it boils nothing whatever its consumer says.
    meter->satisfaction = QZ_FPM_BASE;
    meter->drawn.clear();
    fill(boiler, 40.0f, 2.0f);
    // Power, input and room are ample here, so the flag is what stops the conversion.
    boiler.isEnabled = 0;
    boiler.tickUpdate(0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(ioBoxOf(&boiler).content_l, 2.0f);
    EXPECT_TRUE(meter->drawn.empty());
    boiler.isEnabled = 1;

    // Enabled again at full power, one tick turns 40 l of water and 2 l of steam into 39 l and 3.5
    // l, the amounts the polling record must show.
    boiler.tickUpdate(0, nullptr, nullptr);
    BoilerPollingData record;
    ASSERT_TRUE(boilerEntity_queryPollingData(boiler.id, &record));
    EXPECT_EQ(record.header[0], 1);
    EXPECT_FLOAT_EQ(record.output_l, 3.5f);
    EXPECT_EQ(record.outputFilterRunningIdx, 2);
    EXPECT_FLOAT_EQ(record.input_l, 39.0f);
    EXPECT_FLOAT_EQ(record.inputCapacity_l, 100.0f);
    EXPECT_EQ(record.inputContentRunningIdx, 0);
    EXPECT_EQ(record.inputFilterRunningIdx, 0);
    EXPECT_EQ(record.workedThisTick, 1);
}

// A null output element does not lower the share: 1 l of water and the full 1200 are taken as
// usual, and the add to the output box fails with one logged error.
TEST_F(Boilers, AnOutputElementThatNamesNothingAddsNothingYetTakesInputAndPower) {
    BoilerEntity& boiler = placeBoiler(boilerTemplate(7502, "bot_boiler_to_nothing", NO_ELEMENT_ID));
    fill(boiler, 50.0f, 0.0f);
    LogCapture log;
    boiler.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"IOFluidBox::addContent: element template is nullptr"});
    EXPECT_FLOAT_EQ(ioBoxOf(&boiler).content_l, 0.0f);
    EXPECT_FLOAT_EQ(boxOf(&boiler).content_l, 49.0f);
    EXPECT_EQ(meter->drawn, std::vector<fpm>{BOILER_DEMAND});
    BoilerPollingData record;
    ASSERT_TRUE(boilerEntity_queryPollingData(boiler.id, &record));
    // 0xFFFF is the running index reported when the output filter has no element.
    EXPECT_EQ(record.outputFilterRunningIdx, 0xFFFF);
}

// Power lags one tick behind the fuel: tick 0 puts the empty boiler to sleep, a loader's item
// wakes it, tick 1 starts the burn after the boiler has already looked for power, and tick 2
// converts.
TEST_F(Boilers, ASolidFuelBoilerSleepsUntilALoaderBringsFuelAndRunsAfterTheNextFuelStep) {
    ItemTemplate& biomass = addItem(7511, "it_boiler_biomass");
    biomass.stackSize = 50;
    biomass.flags = ItemFlag::SOLID_FUEL;
    // One item holds 100 ticks of full demand, so it outlasts the few ticks run here.
    biomass.fuelEnergy_kj_fpm = 100 * BOILER_DEMAND;
    ItemTemplate& ash = addItem(7512, "it_boiler_ash");
    ash.stackSize = 10;
    biomass.linkedItem = &ash;
    biomass.fuelResidualCount = 1;
    ItemTemplate& stone = addItem(7513, "it_boiler_stone");
    stone.stackSize = 50;
    BuildableObjectTemplate& burning = boilerTemplate(7503, "bot_boiler_biomass", STEAM_ID);
    burning.powerType = POWER_TYPE_CONSUMER_MANAGER;
    burning.hasFuelManagerSolid = true;
    burning.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
    burning.sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
    burning.vec_itemBufferMap = {1, 2, 0};
    // Placed without the meter, since satisfaction must come from the boiler's own fuel manager.
    auto& boiler = *static_cast<BoilerEntity*>(place(burning, {3, 20, 2}));
    FuelManagerSolid* fuel = boiler.solidFuel();
    ASSERT_NE(fuel, nullptr);
    fill(boiler, 50.0f, 0.0f);
    EXPECT_EQ(boiler.loaderInterface.inputLoaderState, 1);
    EXPECT_EQ(boiler.loaderInterface.outputLoaderState, 0);

    uint64_t tick = 0;
    lockstepTickUpdate(tick++);
    EXPECT_EQ(boiler.isInSimulationIterationList, 0);
    EXPECT_EQ(fuel->getPowerSatisfactionFPM(), 0);
    EXPECT_FALSE(boiler.loader_tryAddItem(&stone));
    EXPECT_TRUE(boiler.loader_tryAddItem(&biomass));
    // Accepting fuel sets the work bit and puts the boiler back on the iteration list at once,
    // before another tick runs.
    EXPECT_EQ(boiler.runtimeSleepFlags & SleepBit::HAS_WORK, SleepBit::HAS_WORK);
    EXPECT_EQ(boiler.isInSimulationIterationList, 1);

    // The boiler still reads no power; the fuel step after it finds fuel.
    lockstepTickUpdate(tick++);
    EXPECT_EQ(boiler.workedThisTick, 0);
    EXPECT_EQ(fuel->getPowerSatisfactionFPM(), QZ_FPM_BASE);
    lockstepTickUpdate(tick++);
    EXPECT_EQ(boiler.workedThisTick, 1);
    EXPECT_FLOAT_EQ(ioBoxOf(&boiler).content_l, 1.5f);
    EXPECT_FLOAT_EQ(boxOf(&boiler).content_l, 49.0f);

    // The burnt item's ash waits for an output loader.
    EXPECT_EQ(fuel->itemBuffer_fuel.itemCount, 0u);
    EXPECT_EQ(boiler.loaderInterface.outputLoaderState, 1);
    EXPECT_EQ(boiler.loader_getRemovableItem(), &ash);
    EXPECT_FALSE(boiler.loader_canRemoveItem(&biomass));
    boiler.loader_removeItem(&ash);
    EXPECT_EQ(fuel->itemBuffer_residual.itemCount, 0u);
    // Taking the last ash clears the state that tells output loaders there is something to fetch.
    EXPECT_EQ(boiler.loaderInterface.outputLoaderState, 0);
    EXPECT_EQ(boiler.loader_getRemovableItem(), nullptr);

    EXPECT_EQ(boiler.getItemBufferSlotById(0), &fuel->itemBuffer_fuel);
    EXPECT_EQ(boiler.getItemBufferSlotById(1), &fuel->itemBuffer_residual);
    LogCapture log;
    EXPECT_EQ(boiler.getItemBufferSlotById(2), nullptr);
    ItemBufferPollingData entries[3] = {};
    boiler.populateItemBufferData(entries, 3);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"BoilerEntity::getItemBufferSlotById: MISSING IMPLEMENTATION",
                                                        "BoilerEntity::populateItemBufferData: MISSING IMPLEMENTATION"}));
}

// The box checks run on placement and log without refusing the building, so each boiler exists and
// has to get through a tick without usable boxes.
TEST_F(Boilers, TemplatesWithoutOneOutputBoxAndOnePipeBoxAreLoggedAndConvertNothing) {
    BuildableObjectTemplate& inputFirst = boilerTemplate(7504, "bot_boiler_input_first", STEAM_ID);
    inputFirst.vec_ioFluidBoxes[0].isInput = true;
    BuildableObjectTemplate& fuelFirst = boilerTemplate(7505, "bot_boiler_fuel_first", STEAM_ID);
    fuelFirst.vec_ioFluidBoxes[0].fuelRole = IOFluidBoxFuelRole::FUEL_INPUT;
    BuildableObjectTemplate& twoBoxes = boilerTemplate(7506, "bot_boiler_two_boxes", STEAM_ID);
    twoBoxes.vec_fluidBoxes.push_back(twoBoxes.vec_fluidBoxes[0]);
    // With no boxes of either kind both checks fail, so this one logs twice, first for the IO box.
    BuildableObjectTemplate& bare = machineTemplate(7507, "bot_boiler_bare");
    bare.typeCode = BuildableTypeCode::BOILER;
    bare.simulationType = SimulationType::ALWAYS;
    // Opened before placing, when the errors are written; the order of the templates in the loop
    // fixes the order of the messages.
    LogCapture log;
    std::vector<BuildableEntity*> placed;
    int32_t x = 2;
    for (BuildableObjectTemplate* tmpl : {&inputFirst, &fuelFirst, &twoBoxes, &bare}) {
        placed.push_back(place(*tmpl, {x, 20, 6}));
        x += 2;
    }
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "BoilerEntity bot_boiler_input_first has wrongly configured iofb!",
                  "BoilerEntity bot_boiler_fuel_first has wrongly configured iofb!",
                  "BoilerEntity bot_boiler_two_boxes has wrongly configured fb, should only have a single fb!",
                  "BoilerEntity bot_boiler_bare has wrongly configured iofb!",
                  "BoilerEntity bot_boiler_bare has wrongly configured fb, should only have a single fb!"}));
    for (BuildableEntity* boiler : placed) {
        ASSERT_NE(boiler, nullptr);
        static_cast<BoilerEntity*>(boiler)->tickUpdate(0, nullptr, nullptr);
    }
}

TEST_F(Boilers, ThePollingExportRefusesAnotherClassAndAMissingRecord) {
    BoilerEntity& boiler = placeBoiler(*boilerTmpl);
    BuildableEntity* tank = place(*pipe, {2, 20, 2});
    BoilerPollingData record;
    PumpPollingData pumpRecord;
    LogCapture log;
    EXPECT_FALSE(boilerEntity_queryPollingData(tank->id, &record));
    EXPECT_FALSE(pumpEntity_queryPollingData(boiler.id, &pumpRecord));
    // A valid boiler is used for the null record, so the missing buffer is the one reason left to
    // refuse.
    EXPECT_FALSE(boilerEntity_queryPollingData(boiler.id, nullptr));
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "boilerEntity_queryPollingData: entity " + std::to_string(tank->id) + " is of another class",
                  "pumpEntity_queryPollingData: entity " + std::to_string(boiler.id) + " is of another class",
                  "boilerEntity_queryPollingData: missing output buffer"}));
}

}  // namespace
