// The producers' solid fuel over whole ticks: burnt once a tick whether the fuel step burns
// it or, from PRODUCERS_BURN_IN_VISIT_FROM awake producers, the producer's own visit does.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/ProducerBenchWorld.h"
#include "power/FuelManagerSolid.h"
#include "production/ProducerEntity.h"
#include "simulation/LockstepTick.h"

namespace {

// What a tick leaves of a producer's craft and fuel.
struct FuelState {
    int64_t tickProgress;
    fpm preGenerated;
    fpm satisfaction;
    fpm tickDemand;
    uint32_t fuelItems;
    bool operator==(const FuelState&) const = default;
};

FuelState stateOf(ProducerEntity& producer) {
    FuelManagerSolid& fuel = *producer.solidFuel();
    return {producer.tickProgress, fuel.preGeneratedKJ_fpm, fuel.energySatisfactionLevel, fuel.tickDemand,
            fuel.itemBuffer_fuel.itemCount};
}

// Ticks past a craft's end (61 ticks), so that demand drops and returns.
constexpr uint64_t TICKS = 70;

// Every producer after TICKS ticks of a world of that many.
std::vector<FuelState> statesAfterTicks(int64_t awake) {
    ProducerBenchWorld world(awake, 0, ProducerPower::SOLID_FUEL);
    for (uint64_t tick = 1; tick <= TICKS; ++tick) {
        lockstepTickUpdate(tick);
    }
    std::vector<FuelState> states;
    for (ProducerEntity* producer : world.producers) {
        states.push_back(stateOf(*producer));
    }
    return states;
}

TEST(ProducerFuelBurn, EveryProducerBurnsOnceATickOnEitherSideOfTheVisitBurn) {
    // The producers all craft alike: a world below the count is the reference for every
    // producer of one at it.
    const std::vector<FuelState> reference = statesAfterTicks(4);
    ASSERT_EQ(reference.size(), 4u);
    const FuelState& expected = reference.front();
    // One craft's demand of 50000 a tick drawn from the one coal item burnt at the start.
    EXPECT_LT(expected.preGenerated, 1000000000000);
    EXPECT_EQ(expected.fuelItems, 0u);
    EXPECT_EQ(expected.satisfaction, QZ_FPM_BASE);
    const std::vector<FuelState> states = statesAfterTicks(static_cast<int64_t>(PRODUCERS_BURN_IN_VISIT_FROM));
    for (size_t i = 0; i < states.size(); ++i) {
        ASSERT_EQ(states[i], expected) << "producer " << i;
    }
}

}  // namespace
