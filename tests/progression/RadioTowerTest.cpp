// Radio towers: the state from the power module's satisfaction, the energy drawn every
// tick, a tower without a power module, the narrative trigger at each enabling, the polling
// record, the hash and the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/WorldFeatureExports.h"
#include "foundation/HashFold.h"
#include "foundation/StringHash.h"
#include "progression/ProgressionRecords.h"
#include "progression/RadioTowerEntity.h"
#include "tests/production/ModularProductionWorld.h"
#include "tests/support/PoweredFloor.h"

namespace {

constexpr int32_t RADIO_TOWER_TYPE = 61;
// Two ticks at this demand add 60000 to the requested energy.
constexpr fpm TOWER_DEMAND = 30000;

// The narrative callback is a lambda without captures, so it reports into this static list. The
// list outlives a single test, which is why SetUp empties it.
std::vector<uint64_t>& towerTriggers() {
    static std::vector<uint64_t> fired;
    return fired;
}

class RadioTowers : public ModularProductionWorld {
protected:
    void SetUp() override {
        // The first test calls SetUp repeatedly on the same fixture object, so modules of an
        // earlier round have to go before the base is set up again.
        modules.clear();
        ModularProductionWorld::SetUp();
        towerTriggers().clear();
        managedCallbacks.unlockNarrativeTrigger = [](uint64_t trigger) { towerTriggers().push_back(trigger); };
        power = &moduleTemplate(7761, "bot_radio_power");
        power->powerType = POWER_TYPE_CONSUMER_MANAGER;
        power->hasEnergyGridManager = true;
        power->energyGridConnectorSide = 2;
        towerTemplate = &baseTemplate(7760, "bot_radio_tower", RADIO_TOWER_TYPE);
        towerTemplate->energyDemand_kjPerTick_fpm = TOWER_DEMAND;
        floor = std::make_unique<PoweredFloor>(Int3{5, 21, 0}, Int3{5, 21, 31});
    }
    // Undone in reverse: the callback is unhooked and the floor destroyed while the world of the
    // base class still stands.
    void TearDown() override {
        managedCallbacks.unlockNarrativeTrigger = nullptr;
        floor.reset();
        ModularProductionWorld::TearDown();
    }

    // Without withPower the tower has no power module at all, which is a different case from a
    // module that gets no energy.
    RadioTowerEntity& placeTower(bool withPower) {
        auto& tower = placeBase<RadioTowerEntity>(*towerTemplate, {4, 20, 4});
        if (withPower) {
            attach(tower, *power, 0).refreshAfterSurroundingsChanged();
        }
        return tower;
    }
    // This is a running sum, so the tests take its value before the ticks and compare the
    // difference.
    fpm requested() const { return floor->system()->energyRequestedPerTick; }
    static RadioTowerPollingData poll(const RadioTowerEntity& tower) {
        RadioTowerPollingData record;
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a record.
        EXPECT_TRUE(radioTowerEntity_queryPollingData(tower.id, &record));
        return record;
    }

    std::unique_ptr<PoweredFloor> floor;
    BuildableObjectTemplate* power = nullptr;
    BuildableObjectTemplate* towerTemplate = nullptr;
};

TEST_F(RadioTowers, ItsStateFollowsThePowerModuleAndItDrawsEveryTick) {
    struct Case {
        fpm satisfaction;
        uint8_t state;
        uint8_t percent;
    };
    // The pair 5001 and 5000 marks the border: state 1 needs more than half satisfaction, though
    // both show 50 percent. The percentage is cut off, not rounded, so a satisfaction of 1 shows 0
    // percent while the state is still 2, not 0.
    for (const Case c : {Case{10000, 1, 100}, Case{5001, 1, 50}, Case{5000, 2, 50}, Case{1, 2, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.satisfaction);
        // Each case gets a fresh world. Tearing down first keeps the calls paired, since the test
        // framework has already run SetUp once and runs TearDown once more at the end.
        TearDown();
        SetUp();
        RadioTowerEntity& tower = placeTower(true);
        floor->settle(c.satisfaction);
        const fpm before = requested();
        tower.tickUpdate(0, nullptr, nullptr);
        tower.tickUpdate(1, nullptr, nullptr);
        EXPECT_EQ(tower.state, c.state);
        // Drawn whatever the satisfaction.
        EXPECT_EQ(requested() - before, 2 * TOWER_DEMAND);
        const RadioTowerPollingData record = poll(tower);
        EXPECT_EQ(std::tuple(record.state, record.powerPercent, record.powerModuleId),
                  std::tuple(c.state, c.percent, tower.pcmModule->id));
        // Beyond the modular base only the state enters the hash; the percentage shown to the UI
        // does not.
        EXPECT_EQ(tower.calculateHash_entitySpecific(), hashFold(tower.calculateModularBaseHash(), c.state));
    }
}

TEST_F(RadioTowers, WithoutAPowerModuleItIsOffAndDrawsNothing) {
    RadioTowerEntity& tower = placeTower(false);
    // The floor is fully supplied and the state is set to operational by hand, so only the absent
    // module can explain that the tick turns the tower off.
    floor->settle(10000);
    tower.state = RadioTowerState::OPERATIONAL;
    const fpm before = requested();
    tower.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(requested(), before);
    const RadioTowerPollingData record = poll(tower);
    EXPECT_EQ(std::tuple(record.state, record.powerPercent, record.powerModuleId, record.header[4], record.header[5]),
              std::tuple(uint8_t{0}, uint8_t{0}, uint64_t{0}, uint8_t{0}, uint8_t{0}));
    // For an id that names no tower the query returns false and leaves the caller's record as it
    // was.
    RadioTowerPollingData untouched;
    untouched.state = 9;
    EXPECT_FALSE(radioTowerEntity_queryPollingData(0x6600000000999999ULL, &untouched));
    EXPECT_EQ(untouched.state, 9);
}

TEST_F(RadioTowers, EveryEnablingFiresTheNarrativeTrigger) {
    RadioTowerEntity& tower = placeTower(true);
    for (int i = 0; i < 2; ++i) {
        // The setState call in the message runs only if the assertion fails, so a passing round
        // enables the tower once.
        ASSERT_EQ(setState(tower, true).changed, 1) << setState(tower, true).code;
        ASSERT_EQ(setState(tower, false).changed, 1);
    }
    // Two rounds give exactly two entries: a repeated enabling fires again, and disabling fires
    // nothing.
    EXPECT_EQ(towerTriggers(), std::vector<uint64_t>(2, caseInsensitiveStringHash("_NT_ENABLED_RADIO_TOWER")));
}

TEST_F(RadioTowers, ItsRecordKeepsTheStateBesideTheModularBase) {
    RadioTowerEntity& tower = placeTower(true);
    // 4000 lies below the border of 5000, which gives the low-power state that is expected after
    // reading.
    floor->settle(4000);
    tower.tickUpdate(0, nullptr, nullptr);
    RadioTowerEntityData record;
    tower.fillSavegameRecord(record);
    const std::vector<uint8_t> bytes = packSavegameRecord(record);
    RadioTowerEntityData read;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(packSavegameRecord(read), bytes);
    EXPECT_EQ(read.state, RadioTowerState::LOW_POWER);

    // Only "state": the modular defaults and the state; a state past a byte is refused.
    for (const int64_t state : {3, 256}) {
        SavegameBuffer buffer;
        msgpack::packer<SavegameBuffer> packer(buffer);
        packer.pack_map(1);
        packer.pack(std::string("state"));
        packer.pack(state);
        RadioTowerEntityData onlyState;
        const bool ok = unpackSavegameRecord(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(),
                                             onlyState, error);
        EXPECT_EQ(ok, state == 3);
        if (ok) {
            EXPECT_EQ(onlyState.state, 3);
            // The cast packs only the modular part, which must equal a default record when the
            // document held nothing but the state.
            EXPECT_EQ(packSavegameRecord(static_cast<ModularEntityBaseData&>(onlyState)),
                      packSavegameRecord(ModularEntityBaseData{}));
        }
    }
}

}  // namespace
