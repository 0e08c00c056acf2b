/*
 * Checks that a building stands in buildingRegistry for as long as it lives and that
 * BuildableEntityPtr finds it there by id, both when it is made and when it is dereferenced. The
 * first test covers the clearing that resets registries and id counters together. The death tests
 * run their statements in a child process, so a registry they damage does not reach the checks
 * that follow.
 */
#include <gtest/gtest.h>

#include "entities/BuildingRegistry.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

TEST(BuildingRegistry, InitialisationClearsRegistriesAndCounters) {
    clearEntityRegistries();
    // Draws one id so that the counter has moved; otherwise the last check would also pass if
    // clearing left the counters alone.
    makeEntityId(0x2a);
    poleGridRegistry.emplace(1, nullptr);
    powerLineRegistry.emplace(2, nullptr);
    buildingRegistry.emplace(3, nullptr);
    clearEntityRegistries();
    EXPECT_TRUE(poleGridRegistry.empty());
    EXPECT_TRUE(powerLineRegistry.empty());
    EXPECT_TRUE(buildingRegistry.empty());
    // The tag fills the top byte and the serial starts again at 1. Without the reset this second
    // draw would end in 2.
    EXPECT_EQ(makeEntityId(0x2a), 0x2a00000000000001ULL);
    clearEntityRegistries();
}

using BuildingRegistryInWorld = EntityWorld;

TEST_F(BuildingRegistryInWorld, ABuildingIsRegisteredWhileItLives) {
    AABB box;
    box.set(1, 2, 3, 4, 5, 6);
    {
        InertBuildableEntity entity = makeTestBuilding(0x0600000000000005ULL, box);
        ASSERT_EQ(buildingRegistry.size(), 1u);
        const BuildableEntityPtr ptr(&entity);
        EXPECT_EQ(ptr.id, entity.id);
        EXPECT_EQ(ptr.operator->(), &entity);
        EXPECT_EQ(BuildableEntityPtr::lookup(entity.id), &entity);
    }
    EXPECT_TRUE(buildingRegistry.empty());
}

using BuildingRegistryDeathTest = EntityWorld;

// Each failed check logs its error first and then traps.
TEST_F(BuildingRegistryDeathTest, BuildableEntityPtrChecks) {
    const AABB box;
    EXPECT_DEATH(
        {
            logToStandardError();
            InertBuildableEntity first = makeTestBuilding(42, box);
            InertBuildableEntity second = makeTestBuilding(42, box);
        },
        "Entity with id42 already exists!");
    EXPECT_DEATH(
        {
            logToStandardError();
            BuildableEntityPtr::lookup(5);
        },
        "Entity with id=5 has already been destroyed\\.");
    // The entry under 7 points at a building whose own id is 8, and that mismatch is what the
    // lookup reports.
    EXPECT_DEATH(
        {
            logToStandardError();
            InertBuildableEntity entity = makeTestBuilding(8, box);
            buildingRegistry[7] = &entity;
            BuildableEntityPtr::lookup(7);
        },
        "Entity id=7 is corrupt\\.");
    EXPECT_DEATH(
        {
            logToStandardError();
            const BuildableEntityPtr null;
            null->aabb.x = 1;
        },
        "Attempting to dereference null BuildableEntityPtr");
    // The pointer was made from a living building, so only its id is zero. It gets the message of
    // an unregistered id, not that of a null pointer.
    EXPECT_DEATH(
        {
            logToStandardError();
            InertBuildableEntity entity = makeTestBuilding(9, box);
            BuildableEntityPtr zero(&entity);
            zero.id = 0;
            zero->aabb.x = 1;
        },
        "Entity with id=0 has already been destroyed\\.");
    EXPECT_DEATH(
        {
            logToStandardError();
            BuildableEntityPtr stale;
            {
                InertBuildableEntity entity = makeTestBuilding(10, box);
                stale = BuildableEntityPtr(&entity);
            }
            stale->aabb.x = 1;
        },
        "Entity with id=10 has already been destroyed\\.");
    // A building whose id left the registry behind its back stops the process when it
    // is destroyed.
    EXPECT_DEATH(
        {
            logToStandardError();
            InertBuildableEntity entity = makeTestBuilding(0x1700000000000004ULL, box);
            buildingRegistry.clear();
        },
        "Entity with id 1657324662872342532 does not exist!");
}

}  // namespace
