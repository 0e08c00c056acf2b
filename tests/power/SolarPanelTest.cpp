// Solar panels: output by the sun angle, the staggered update, the shading ray, booking
// after the settlement, records and polling; batteries: their hash, switch and polling.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EnergySystemExports.h"
#include "foundation/HashFold.h"
#include "foundation/PluginManager.h"
#include "power/BatteryEntity.h"
#include "power/PoleGrid.h"
#include "power/PowerLine.h"
#include "power/PowerPoleEntity.h"
#include "power/SolarPanelEntity.h"
#include "power/PowerRecords.h"
#include "entities/records/SavegameRecord.h"
#include "support/LogCapture.h"
#include "support/LoadedValueCases.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

// Drives solar panels and batteries through hand-made ticks and compares output, grid bookings,
// hashes, records and polling bytes with fixed numbers. The fixture wires a panel to a pole, and
// its tick helper runs the grid's opening step, the panel's offer, the requests of consumers, the
// settlement and the panel's booking in that order. The sun angle is a global in pluginManager
// that the tests set directly and the fixture restores. Output changes at one tick in sixty,
// shifted by the entity id, so tests look up that tick before they expect a new value.
constexpr fpm SOLAR_MAX = 1000000;
constexpr fpm SOLAR_MIN = 200000;
constexpr int32_t SOLAR_TYPE_IDX = 15;
constexpr int32_t BATTERY_TYPE_IDX = 16;
// Angles carry four decimal places as integers, so 30 degrees is 300000. The same factor scales
// the battery capacity below: 500 becomes 5000000.
constexpr fpm DEGREE = 10000;

class SolarPanels : public EnergyGridWorld {
protected:
    void SetUp() override {
        EnergyGridWorld::SetUp();
        // The angle outlives the fixture, so it is saved before a test changes it and put back in
        // TearDown; otherwise it would leak into later tests.
        savedSunAngle = pluginManager.sunAngle_fpm;
        // Must be set before the first gridTemplate call, which copies this pointer into the
        // template it makes.
        item = &addItem(9651, "it__test_panel");
        panel = &gridTemplate(7951, "bot__test_solar", BuildableTypeCode::SOLAR_PANEL, SOLAR_TYPE_IDX);
        panel->producerPriorityIdx = 1;
        panel->typeSpecificData.solarPanelData = {SOLAR_MAX, SOLAR_MIN, false};
        pole = &gridTemplate(7952, "bot__test_solar_pole", BuildableTypeCode::POWER_POLE, 12);
        battery = &gridTemplate(7953, "bot__test_battery_cell", BuildableTypeCode::BATTERY, BATTERY_TYPE_IDX);
        battery->powerRole = POWER_ROLE_BATTERY;
        battery->typeSpecificData.batteryData.capacity_kj_fpm = 500 * DEGREE;
    }
    void TearDown() override {
        pluginManager.sunAngle_fpm = savedSunAngle;
        EnergyGridWorld::TearDown();
    }

    // Makes a one-cell building that can join a pole grid, with up to four lines and a range of
    // 10. That leaves room for the pole one cell away and for a second line from a panel to a
    // battery. The type index goes into runningIdx_all, the key by which the grid is later asked
    // for its production and its enabled and disabled counts.
    BuildableObjectTemplate& gridTemplate(uint64_t id, const char* identifier, int32_t typeCode, int32_t typeIdx) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = {1, 1, 1};
        tmpl.itemTemplate = item;
        tmpl.hasPoleGridManager = true;
        tmpl.powerLineRange = 10;
        tmpl.maxPowerLineConnections = 4;
        tmpl.runningIdx_all = typeIdx;
        return tmpl;
    }
    // A panel with a line to a pole next to it, unless asked for none.
    SolarPanelEntity* placePanel(const Int3& p, bool wired = true) {
        auto* made = dynamic_cast<SolarPanelEntity*>(place(*panel, p));
        if (made != nullptr && wired) {
            // The pole takes the cell at x + 1, so panels and parts in a test must keep clear of
            // it. The pointer is not kept here; a test that cuts the line finds it again in the
            // panel's map_powerLines.
            new PowerLine(made, place(*pole, {p.x + 1, p.y, p.z}), nullptr, true);
        }
        return made;
    }
    // Dereferences the grid pointer without a check, so the building must already belong to a
    // grid. Call it after wiring to get the grid the building ends up in.
    static PoleGrid& gridOf(BuildableEntity* b) { return *PoleGridManager::of(b->getPGM())->poleGrid.ptr; }
    // The first tick from `from` on at which the panel's output may change.
    static uint64_t updateTickOf(const SolarPanelEntity* p, uint64_t from) {
        uint64_t t = from;
        // Ends after at most 59 steps. If from plus the id leaves a remainder of 50, the result is
        // from + 10.
        while ((t + p->id) % 60 != 0) {
            ++t;
        }
        return t;
    }
    // One tick as the building manager runs it around the panel.
    static void tick(SolarPanelEntity* p, uint64_t t, const std::function<void()>& consume = [] {}) {
        uint64_t hash = 0;
        // The order matters: the panel offers energy, the callback adds requests, the settlement
        // decides how much of the offer is used, and postProcess books that share. A request added
        // after the settlement would not count for this tick. The hash is needed as an argument
        // but is not checked.
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
        p->tickUpdate_energyProducer(t, p->mayRun());
        consume();
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
        p->tickUpdate_postProcess(t, p->mayRun());
    }

    fpm savedSunAngle = 0;
    ItemTemplate* item = nullptr;
    BuildableObjectTemplate* panel = nullptr;
    BuildableObjectTemplate* pole = nullptr;
    BuildableObjectTemplate* battery = nullptr;
};

// Calls the output function directly, without ticks, grid or sun path. The angle pairs 30 and 150,
// and 15 and 165, show that the curve is symmetric around 90 degrees. One unit outside the range
// from 15 to 165 degrees gives nothing, while the two edges themselves give the maximum.
TEST_F(SolarPanels, OutputFollowsTheSunAngleInRampsBetweenMinimumAndMaximum) {
    SolarPanelEntity* p = placePanel({5, 21, 5});
    ASSERT_NE(p, nullptr);
    const struct {
        fpm angle;
        fpm output;
        float fraction;
    } cases[] = {
        {30 * DEGREE, 466655, 0.466655f},
        {150 * DEGREE, 466655, 0.466655f},
        {15 * DEGREE, SOLAR_MAX, 1.0f},
        {165 * DEGREE, SOLAR_MAX, 1.0f},
        {90 * DEGREE, SOLAR_MAX, 1.0f},
        {15 * DEGREE - 1, 0, 0.0f},
        {165 * DEGREE + 1, 0, 0.0f},
        {-90 * DEGREE, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const SolarPanelEntity::SunOutput out = p->outputAtSunAngle(c.angle);
        EXPECT_EQ(out.outputPerSecond_fpm, c.output);
        // The fraction is the output divided by the maximum: 466655 / 1000000 is 0.466655.
        EXPECT_EQ(out.fraction, c.fraction);
    }
    // Constant output replaces the ramp between the edges but not the night: 30 degrees now gives
    // the maximum, and 10 degrees still gives 0.
    panel->typeSpecificData.solarPanelData.constantOutput = true;
    EXPECT_EQ(p->outputAtSunAngle(30 * DEGREE).outputPerSecond_fpm, SOLAR_MAX);
    EXPECT_EQ(p->outputAtSunAngle(30 * DEGREE).fraction, 1.0f);
    EXPECT_EQ(p->outputAtSunAngle(10 * DEGREE).outputPerSecond_fpm, 0);
}

TEST_F(SolarPanels, OutputChangesEverySixtyTicksAndTheUsedPartIsBookedAfterTheSettlement) {
    // A steep sun for the first check of the sun path: the low one's ray leaves the world.
    pluginManager.sunAngle_fpm = 90 * DEGREE;
    SolarPanelEntity* p = placePanel({5, 21, 5});
    ASSERT_TRUE(p->isPathToSunBlocked);
    const uint64_t update = updateTickOf(p, 1000);
    // The first update checks the sun path at once, then counts down.
    tick(p, update - 1);
    EXPECT_FALSE(p->isPathToSunBlocked);
    // The result of the path check is stored, so lowering the sun now does not darken the panel:
    // the next tick takes the countdown from 300 to 299 and casts no new ray, while the output
    // already uses 30 degrees.
    pluginManager.sunAngle_fpm = 30 * DEGREE;
    EXPECT_EQ(p->ticksUntilNextSunPathRefresh, 300);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, 0);
    tick(p, update);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, 466655);
    EXPECT_EQ(p->outputFraction, 0.466655f);
    EXPECT_EQ(p->ticksUntilNextSunPathRefresh, 299);

    PoleGrid& grid = gridOf(p);
    // The output per second is spread over 60 ticks: 466655 / 60 is 7777 after cutting the rest.
    // The request is for 5000, less than the offer, so 5000 is used and booked and the other 2777
    // are not.
    tick(p, update + 1, [&] { grid.addRequest(5000, 3); });
    EXPECT_EQ(p->energyOfferedThisTick, 7777);
    EXPECT_EQ(p->energyUsedThisTick, 5000);
    EXPECT_EQ(grid.producedOfType(SOLAR_TYPE_IDX), 5000);
    EXPECT_EQ(grid.energyProducedPerTick, 5000);

    // The sun moves; the panel follows only at its next update tick.
    pluginManager.sunAngle_fpm = 90 * DEGREE;
    // 59 ticks after an update is the last tick that still shows the old output; one tick later
    // the panel reads the new angle. The tick numbers between are skipped, since only the position
    // in the cycle of sixty decides.
    tick(p, update + 59);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, 466655);
    tick(p, update + 60);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, SOLAR_MAX);
    // Past 165 degrees the sun counts as down, so output and fraction both drop to 0.
    pluginManager.sunAngle_fpm = 170 * DEGREE;
    tick(p, update + 120);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, 0);
    EXPECT_EQ(p->outputFraction, 0.0f);

    // Disabled: nothing offered or booked, the output still updates.
    pluginManager.sunAngle_fpm = 90 * DEGREE;
    p->setEnabled(false);
    // The request is made as before, but with nothing offered the grid books no production. The
    // output of 1000000 shows that the update itself does not depend on the switch.
    tick(p, update + 180, [&] { grid.addRequest(5000, 3); });
    EXPECT_EQ(p->energyOfferedThisTick, 0);
    EXPECT_EQ(grid.energyProducedPerTick, 0);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, SOLAR_MAX);
}

TEST_F(SolarPanels, ABlockOnTheRayOrAMissingChunkDarkensThePanel) {
    pluginManager.sunAngle_fpm = 90 * DEGREE;
    SolarPanelEntity* open = placePanel({5, 21, 5});
    // Called directly so that the test need not wait for the countdown. The result is stored in
    // the panel, which is why it must be called again after a block is placed.
    open->refreshSunPath();
    EXPECT_FALSE(open->isPathToSunBlocked);
    // Stands in the panel's own column, 19 layers up, so the ray has to be followed well beyond
    // the neighbouring cells.
    placePart({5, 40, 5});
    open->refreshSunPath();
    EXPECT_TRUE(open->isPathToSunBlocked);
    // West and north of the origin the ray stays in the panel's own column.
    SolarPanelEntity* west = placePanel({-3, 21, -3});
    west->refreshSunPath();
    EXPECT_FALSE(west->isPathToSunBlocked);
    placePart({-3, 30, -3});
    west->refreshSunPath();
    EXPECT_TRUE(west->isPathToSunBlocked);

    // At 90 degrees the ray leans a little to +z: from z 30 it reaches the missing chunk.
    SolarPanelEntity* border = placePanel({10, 21, 30});
    border->refreshSunPath();
    EXPECT_TRUE(border->isPathToSunBlocked);

    // From layer 255 no step is taken: only that layer is tested, and the top layer
    // sees the sky.
    pluginManager.sunAngle_fpm = 150 * DEGREE;
    // The three panels share z 28 and the angle, so height is what separates their results. Their
    // x values are four apart, which leaves room for the pole beside each.
    SolarPanelEntity* low = placePanel({20, 200, 28});
    low->refreshSunPath();
    EXPECT_TRUE(low->isPathToSunBlocked);
    SolarPanelEntity* high = placePanel({24, 254, 28});
    high->refreshSunPath();
    EXPECT_FALSE(high->isPathToSunBlocked);
    SolarPanelEntity* top = placePanel({28, 255, 28});
    top->refreshSunPath();
    EXPECT_FALSE(top->isPathToSunBlocked);

    // A blocked panel gives nothing at its update.
    pluginManager.sunAngle_fpm = 90 * DEGREE;
    // A countdown of 0 makes the next tick check the path again, now under a sun at 90 degrees
    // that has the part at layer 40 in its way. The output of 5 and the fraction of 1 are planted
    // so that both zeros below must have been written by the update.
    open->ticksUntilNextSunPathRefresh = 0;
    open->totalOutputPerSecond_fpm = 5;
    open->outputFraction = 1.0f;
    tick(open, updateTickOf(open, 2000));
    EXPECT_TRUE(open->isPathToSunBlocked);
    EXPECT_EQ(open->totalOutputPerSecond_fpm, 0);
    EXPECT_EQ(open->outputFraction, 0.0f);
}

TEST_F(SolarPanels, WithoutALineThePanelGivesNothingAndItsCountdownStands) {
    pluginManager.sunAngle_fpm = 90 * DEGREE;
    SolarPanelEntity* p = placePanel({5, 21, 5}, false);
    // The planted values show what an unwired panel touches at its update tick: the output goes to
    // 0, but the fraction keeps 0.5 and the countdown keeps 17. The path check therefore does not
    // run down while there is no line.
    p->ticksUntilNextSunPathRefresh = 17;
    p->totalOutputPerSecond_fpm = 1234;
    p->outputFraction = 0.5f;
    tick(p, updateTickOf(p, 10));
    EXPECT_EQ(p->totalOutputPerSecond_fpm, 0);
    EXPECT_EQ(p->outputFraction, 0.5f);
    EXPECT_EQ(p->ticksUntilNextSunPathRefresh, 17);

    // Leaving the simulation drops the output and the tick's figures.
    p->totalOutputPerSecond_fpm = 1234;
    p->energyOfferedThisTick = 20;
    p->energyUsedThisTick = 10;
    p->onSimulationStateChanged(false);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, 0);
    EXPECT_EQ(p->energyOfferedThisTick, 0);
    EXPECT_EQ(p->energyUsedThisTick, 0);
}

TEST_F(SolarPanels, ThePanelsLineFlagFollowsItsLinesAndSharesTheTickLineWithItsGrid) {
    pluginManager.sunAngle_fpm = 90 * DEGREE;
    SolarPanelEntity* p = placePanel({5, 21, 5});
    // Dividing an address by 64 gives the number of its 64-byte block, so equal results mean that
    // two fields share one cache line. Addresses 128 and 191 both give 2, while 192 gives 3.
    // Moving or adding fields in the panel or its base classes can break these two checks without
    // changing any behaviour.
    const auto lineOf = [](const void* at) { return reinterpret_cast<uintptr_t>(at) / 64; };
    EXPECT_EQ(lineOf(&p->ticksUntilNextSunPathRefresh), lineOf(&p->poleGridManager.poleGrid.ptr));
    EXPECT_EQ(lineOf(&p->energyOfferedThisTick), lineOf(&p->tickId));
    ASSERT_TRUE(p->hasPowerLine);

    // Cut: the countdown stands and the output drops, as for a panel never wired.
    PowerLine* line = p->poleGridManager.map_powerLines.begin()->second;
    line->disconnect();
    delete line;
    EXPECT_FALSE(p->hasPowerLine);
    p->ticksUntilNextSunPathRefresh = 17;
    p->totalOutputPerSecond_fpm = 1234;
    tick(p, updateTickOf(p, 10));
    EXPECT_EQ(p->ticksUntilNextSunPathRefresh, 17);
    EXPECT_EQ(p->totalOutputPerSecond_fpm, 0);
}

TEST_F(SolarPanels, ARecordRestoresThePanelWithItsHash) {
    SolarPanelEntity* p = placePanel({5, 21, 5});
    p->totalOutputPerSecond_fpm = 466655;
    p->isPathToSunBlocked = false;
    p->ticksUntilNextSunPathRefresh = -3;
    // The fold order is part of the expected value: first the blocked flag as 0, then the
    // countdown, then the output. The countdown is widened with its sign, so -3 goes in as a
    // 64-bit value with the upper bits set, not as 4294967293.
    const uint64_t expected = hashFold(hashFold(hashFold(0, 0), static_cast<uint64_t>(-3LL)), 466655);
    EXPECT_EQ(p->calculateHash_entitySpecific(), expected);
    SolarPanelEntityData saved;
    p->fillSavegameRecord(saved);
    // The record goes through its packed bytes and back, so a field left out of the packing would
    // show up as a wrong value in the second panel.
    const std::vector<uint8_t> bytes = packSavegameRecord(saved);
    SolarPanelEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    // A second panel with its own fresh state receives the record, so matching values can only
    // come from the load.
    SolarPanelEntity* other = placePanel({5, 21, 8});
    other->initFromSavegame(read);
    EXPECT_EQ(other->totalOutputPerSecond_fpm, 466655);
    EXPECT_FALSE(other->isPathToSunBlocked);
    EXPECT_EQ(other->ticksUntilNextSunPathRefresh, -3);
    EXPECT_EQ(other->calculateHash_entitySpecific(), expected);

    // A common record alone changes nothing.
    BuildableEntityData common;
    other->initFromSavegame(common);
    EXPECT_EQ(other->totalOutputPerSecond_fpm, 466655);
    EXPECT_EQ(other->ticksUntilNextSunPathRefresh, -3);
}

TEST_F(SolarPanels, PollingRecordsShowThePanelAndTheBatterysGrid) {
    SolarPanelEntity* p = placePanel({5, 21, 5});
    p->totalOutputPerSecond_fpm = 466655;
    p->energyUsedThisTick = 77;
    p->outputFraction = 0.25f;
    p->isPathToSunBlocked = true;
    SolarPanelPollingData record;
    ASSERT_TRUE(solarPanelEntity_queryPollingData(p->id, &record));
    // Reading raw offsets pins the layout that callers of the export see: 64-bit values at 8 and
    // 16, a float at 24 and the blocked flag at 28. Reordering the fields would fail here even
    // where access by name still works.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(*reinterpret_cast<const int64_t*>(bytes + 8), 466655);
    EXPECT_EQ(*reinterpret_cast<const int64_t*>(bytes + 16), 77);
    EXPECT_EQ(*reinterpret_cast<const float*>(bytes + 24), 0.25f);
    EXPECT_EQ(bytes[28], 1);

    BuildableEntity* cell = place(*battery, {8, 21, 5});
    // Joins the battery to the panel's grid, three cells away and within the range of 10. The grid
    // is looked up afterwards, so the charge is planted in the grid the battery then belongs to.
    new PowerLine(p, cell, nullptr, true);
    PoleGrid& grid = gridOf(cell);
    grid.battery_storedCharge_kj = 1234;
    grid.battery_delta_kj = -56;
    BatteryPollingData charge;
    ASSERT_TRUE(batteryEntity_queryPollingData(cell->id, &charge));
    const auto* chargeBytes = reinterpret_cast<const uint8_t*>(&charge);
    EXPECT_EQ(*reinterpret_cast<const int64_t*>(chargeBytes + 8), 1234);
    // Charge and change are read from the grid rather than from the single battery. With one
    // battery in the grid, the capacity is that of its template, 5000000.
    EXPECT_EQ(*reinterpret_cast<const int64_t*>(chargeBytes + 16), 500 * DEGREE);
    EXPECT_EQ(*reinterpret_cast<const int64_t*>(chargeBytes + 24), -56);

    // An unknown id answers false quietly; another class or a null record is logged.
    SolarPanelPollingData untouched;
    // A marker value: a query that fails must leave the caller's record as it was.
    untouched.energyUsedThisTick = 99;
    {
        LogCapture quiet;
        EXPECT_FALSE(solarPanelEntity_queryPollingData(0x1800000000000999ULL, &untouched));
        EXPECT_TRUE(quiet.lines.empty());
    }
    LogCapture log;
    EXPECT_FALSE(solarPanelEntity_queryPollingData(cell->id, &untouched));
    EXPECT_FALSE(batteryEntity_queryPollingData(p->id, &charge));
    EXPECT_FALSE(batteryEntity_queryPollingData(cell->id, nullptr));
    // One line for each of the three refused calls: the battery's id given to the panel query, the
    // panel's id given to the battery query, and the null record.
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(untouched.energyUsedThisTick, 99);
}

TEST_F(SolarPanels, ABatteryHasAConstantHashAndRefusesBeingSwitched) {
    BuildableEntity* cell = place(*battery, {8, 21, 5});
    ASSERT_NE(dynamic_cast<BatteryEntity*>(cell), nullptr);
    EXPECT_EQ(cell->calculateHash_entitySpecific(), 22804u);
    PoleGrid& grid = gridOf(cell);
    // An unwired battery has a grid of its own, so the grid's capacity equals that of this one
    // cell.
    EXPECT_EQ(grid.battery_capacity_kj, 500 * DEGREE);
    LogCapture log;
    cell->setEnabled(false);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"NOT SUPPORTED FOR BATTERIES!"});
    // The message does not keep the grid's counts from changing: the battery moves from enabled to
    // disabled.
    EXPECT_EQ(grid.disabledOfType(BATTERY_TYPE_IDX), 1);
    EXPECT_EQ(grid.enabledOfType(BATTERY_TYPE_IDX), 0);
}

// The grid sums the offers of all panels: a loaded output past what a panel gives is
// refused and the panel keeps its own.
TEST_F(SolarPanels, ALoadedOutputPastWhatAPanelGivesIsRefused) {
    SolarPanelEntity* p = placePanel({5, 21, 5});
    // A valid value to start from, so that a refused load can be told from one that resets the
    // output to 0.
    p->totalOutputPerSecond_fpm = 466655;
    using Case = LoadedValueCase<SolarPanelEntityData>;
    // The accepted range is that of a non-negative 32-bit integer, which keeps a 64-bit sum over
    // many panels far from overflow. The two refused values lie at the far end and just below 0.
    // The valid case comes last, and its value is the one checked afterwards.
    expectLoadedValues<SolarPanelEntityData>(
        *p, {Case{"totalOutputPerSecond_fpm", [](auto& r) { r.totalOutputPerSecond_fpm = INT64_MAX; },
                  "9223372036854775807 lies outside [0, 2147483647]"},
             Case{"totalOutputPerSecond_fpm", [](auto& r) { r.totalOutputPerSecond_fpm = -1; },
                  "-1 lies outside [0, 2147483647]"},
             Case{"totalOutputPerSecond_fpm", [](auto& r) { r.totalOutputPerSecond_fpm = SOLAR_MAX; }, ""}});
    EXPECT_EQ(p->totalOutputPerSecond_fpm, SOLAR_MAX);
}

}  // namespace
