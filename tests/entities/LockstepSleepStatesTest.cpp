// Sleep flags decide whether a lockstep building is in its simulation container.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/EntityIdTags.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

using LockstepSleepStates = EntityWorld;

// Follows one building through its flag changes. simulationChanges holds one entry per move in or
// out of the container, so its length shows whether a call moved the building or left it where it
// was.
TEST_F(LockstepSleepStates, AllBitsOfTheMaskKeepABuildingInSimulation) {
    BuildableObjectTemplate& tmpl = addTemplate(200, "bot__test_sleep");
    tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
    tmpl.sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
    auto building = build(tmpl, EntityIdTag::LOADER, {0, 0, 0}, {1, 1, 1});
    // A new building starts with ENABLED alone. The mask also asks for HAS_WORK, so the update
    // leaves it outside and records no change.
    ASSERT_EQ(building->runtimeSleepFlags, SleepBit::ENABLED);
    building->updateSimulationState();
    EXPECT_EQ(building->isInSimulationIterationList, 0);
    EXPECT_TRUE(building->simulationChanges.empty());

    building->setEntitySimulationState(SleepBit::HAS_WORK, true);
    EXPECT_EQ(building->isInSimulationIterationList, 1);
    EXPECT_EQ(building->simulationChanges, std::vector<bool>{true});
    // Setting a bit that is already set must not register the building a second time, so the
    // history stays at one entry.
    building->setEntitySimulationState(SleepBit::HAS_WORK, true);
    EXPECT_EQ(building->simulationChanges, std::vector<bool>{true});

    // Disabling takes away ENABLED and leaves HAS_WORK, so enabling again completes the mask
    // without the work bit being reported anew.
    building->setEnabled(false);
    EXPECT_EQ(building->runtimeSleepFlags, SleepBit::HAS_WORK);
    EXPECT_EQ(building->isInSimulationIterationList, 0);
    building->setEnabled(true);
    EXPECT_EQ(building->isInSimulationIterationList, 1);
    EXPECT_EQ(building->simulationChanges, (std::vector<bool>{true, false, true}));

    // A bit outside the mask changes the flags only.
    building->setEntitySimulationState(SleepBit::FOUNDATION, true);
    EXPECT_EQ(building->runtimeSleepFlags, SleepBit::ENABLED | SleepBit::FOUNDATION | SleepBit::HAS_WORK);
    building->setEntitySimulationState(SleepBit::FOUNDATION, false);
    EXPECT_EQ(building->runtimeSleepFlags, SleepBit::ENABLED | SleepBit::HAS_WORK);
    EXPECT_EQ(building->isInSimulationIterationList, 1);
    EXPECT_EQ(building->simulationChanges.size(), 3u);

    // The building manager's registration, when installed, is what moves the building.
    static std::vector<std::pair<uint64_t, bool>> registrations;
    // The list is static because member functions of a local class cannot use the enclosing
    // function's automatic variables. It therefore outlives the test body and has to be emptied in
    // case the test runs again in the same process.
    registrations.clear();
    struct RecordingRegistrar final : ForwardingRegistrar {
        void registerForSimulation(BuildableEntityWithLockstepUpdate* entity) override {
            // The override does not call the inherited version, so it sets the membership flag
            // itself.
            entity->isInSimulationIterationList = 1;
            registrations.emplace_back(entity->id, true);
        }
        void deRegisterFromSimulation(BuildableEntityWithLockstepUpdate* entity) override {
            entity->isInSimulationIterationList = 0;
            registrations.emplace_back(entity->id, false);
        }
    };
    RecordingRegistrar registrar;
    BuildingRegistrar::active = &registrar;
    // Clearing HAS_WORK leaves one of the mask's two bits and takes the building out. Setting it
    // completes the mask again, which gives one removal followed by one registration.
    building->setEntitySimulationState(SleepBit::HAS_WORK, false);
    building->setEntitySimulationState(SleepBit::HAS_WORK, true);
    EXPECT_EQ(registrations, (std::vector<std::pair<uint64_t, bool>>{{building->id, false}, {building->id, true}}));
}

TEST_F(LockstepSleepStates, BuildingsWithoutSleepStatesOnlyWarn) {
    BuildableObjectTemplate& tmpl = addTemplate(201, "bot__test_always");
    tmpl.simulationType = SimulationType::ALWAYS;
    tmpl.sleepStateMask = SleepBit::HAS_WORK;
    auto building = build(tmpl, EntityIdTag::PRODUCER, {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(building->runtimeSleepFlags, 0);
    // Capturing starts after the building is made, so the exact comparison below sees the warning
    // alone.
    LogCapture log;
    building->setEntitySimulationState(SleepBit::HAS_WORK, true);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"setEntitySimulationState called for BOT(bot__test_always) "
                                                       "which hasn't sleep states enabled. (level 1)"});
    EXPECT_EQ(building->runtimeSleepFlags, 0);
    // Disabling clears the enabled bit but moves nothing.
    building->setEnabled(false);
    EXPECT_EQ(building->isInSimulationIterationList, 0);
    EXPECT_TRUE(building->simulationChanges.empty());

    // An empty mask is always wanted.
    tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
    tmpl.sleepStateMask = 0;
    // The building reads the template it was built from, so the new type and mask take effect at
    // this update. It is still disabled here: with mask 0 no bit is required, not even ENABLED.
    building->updateSimulationState();
    EXPECT_EQ(building->isInSimulationIterationList, 1);
}

using LockstepSleepStatesDeathTest = EntityWorld;

// EXPECT_DEATH runs its statement in a child process and matches the text against that process's
// standard error. That is why the log is sent there first and why the building is made inside the
// statement.
TEST_F(LockstepSleepStatesDeathTest, TickSlotsWithoutABodyStop) {
    BuildableObjectTemplate& tmpl = addTemplate(202, "bot__test_ticks");
    EXPECT_DEATH(
        {
            logToStandardError();
            auto building = build<PartsBuilding>(tmpl, EntityIdTag::BATTERY, {0, 0, 0}, {1, 1, 1});
            building->tickUpdate_energyProducer(1, true);
        },
        "tickUpdate_energyProducer not overridden for bot__test_ticks");
}

}  // namespace
