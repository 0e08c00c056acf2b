// A building's power consumer, made from its template's flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/EntityIdTags.h"
#include "power/EnergySystemManager.h"
#include "power/PowerConsumers.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

using PowerConsumerManagers = EntityWorld;

// Pins how a PowerConsumerManager turns four template flags into one consumer, and how its typed
// accessors treat a consumer of another kind. The rows switch the flags off one by one from the
// front, so the order energy grid, pole grid, solid fuel, elemental fuel decides the result even
// when later flags are still set. One template and one building serve the whole table; the flags
// are rewritten in place before a new manager is made. The second test looks closer at the
// consumer made when no flag is set.
TEST_F(PowerConsumerManagers, TheFirstFlagSetChoosesTheConsumerAndTheAccessorsCheckItsKind) {
    struct Case {
        bool energyGrid, poleGrid, fuelSolid, fuelElemental;
        uint8_t type;
    };
    const Case cases[] = {{true, true, true, true, PowerConsumerType::ENERGY_GRID},
                          {false, true, true, true, PowerConsumerType::POLE_GRID},
                          {false, false, true, true, PowerConsumerType::FUEL_SOLID},
                          {false, false, false, true, PowerConsumerType::FUEL_ELEMENTAL},
                          {false, false, false, false, PowerConsumerType::NO_POWER_DRAIN}};
    BuildableObjectTemplate& tmpl = addTemplate(300, "bot__test_consumer");
    auto building = build(tmpl, EntityIdTag::PRODUCER, {0, 0, 0}, {1, 1, 1});
    // An energy-grid consumer on no block gets nothing.
    for (const Case& c : cases) {
        tmpl.hasEnergyGridManager = c.energyGrid;
        tmpl.hasPoleGridManager = c.poleGrid;
        tmpl.hasFuelManagerSolid = c.fuelSolid;
        tmpl.hasFuelManagerElemental = c.fuelElemental;
        PowerConsumerManager manager(building.get());
        PowerConsumerInterface* consumer = manager.createPowerConsumer();
        ASSERT_EQ(consumer, manager.powerConsumer.get());
        EXPECT_EQ(manager.powerConsumer->getPowerConsumerType(), c.type);
        LogCapture log;
        const int found = (manager.getEGM() != nullptr) + (manager.getPGM() != nullptr) +
                          (manager.getFMS() != nullptr) + (manager.getFME() != nullptr);
        EXPECT_EQ(found, c.type == PowerConsumerType::NO_POWER_DRAIN ? 0 : 1) << int(c.type);
        // An accessor that does not match logs one line: three of the four miss when a consumer
        // kind was chosen, and all four miss for NO_POWER_DRAIN.
        EXPECT_EQ(log.lines.size(), c.type == PowerConsumerType::NO_POWER_DRAIN ? 4u : 3u) << int(c.type);
        // Before any tick only a consumer that draws nothing has power.
        EXPECT_EQ(manager.hasPower(), c.type == PowerConsumerType::NO_POWER_DRAIN) << int(c.type);
    }
    // Without a call to createPowerConsumer the manager reports no power, unlike the
    // NO_POWER_DRAIN consumer, which reports power at once.
    PowerConsumerManager empty(building.get());
    LogCapture log;
    EXPECT_EQ(empty.getFME(), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"PowerConsumerManager::getFME(): cast failed! (level 1)"});
    EXPECT_FALSE(empty.hasPower());
}

TEST_F(PowerConsumerManagers, ABuildingWithoutAFeedIsAlwaysFullyPoweredAndAnotherKindIsRefused) {
    BuildableObjectTemplate& tmpl = addTemplate(301, "bot__test_no_feed");
    auto building = build(tmpl, EntityIdTag::PRODUCER, {0, 0, 0}, {1, 1, 1});
    PowerConsumerManager none(building.get());
    // This relies on a new template having none of the four flags set.
    PowerConsumerInterface& consumer = *none.createPowerConsumer();
    // Drawing changes nothing it answers.
    consumer.consumeEnergy(500000, &tmpl);
    consumer.consumeEnergy(500000);
    consumer.setPermanentPowerDemand(70000);
    // Starts as true so that the check below proves isPowered wrote false into it.
    bool notFull = true;
    EXPECT_TRUE(consumer.isPowered(&notFull));
    EXPECT_FALSE(notFull);
    EXPECT_EQ(consumer.getPowerSatisfactionFPM(), 10000);
    EXPECT_TRUE(consumer.hasPower());
    EXPECT_TRUE(none.hasPower());

    // The energy grid comes before solid fuel; asked for the solid fuel, the manager warns.
    tmpl.hasEnergyGridManager = true;
    tmpl.hasFuelManagerSolid = true;
    PowerConsumerManager grid(building.get());
    EXPECT_EQ(grid.createPowerConsumer()->getPowerConsumerType(), PowerConsumerType::ENERGY_GRID);
    // The capture starts after creation, so the one expected message comes from getFMS; the
    // matching getEGM adds none.
    LogCapture log;
    EXPECT_EQ(grid.getFMS(), nullptr);
    EXPECT_NE(grid.getEGM(), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"PowerConsumerManager::getFMS(): cast failed! (level 1)"});
}

}  // namespace
