#include <gtest/gtest.h>

#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistry.h"
#include "support/LogCapture.h"

namespace {

class BuildingRegistry : public testing::Test {
protected:
    void SetUp() override { clearEntityRegistries(); }
    void TearDown() override { clearEntityRegistries(); }
};

TEST_F(BuildingRegistry, InitialisationClearsRegistriesAndCounters) {
    makeEntityId(0x2a);
    poleGridRegistry.emplace(1, nullptr);
    powerLineRegistry.emplace(2, nullptr);
    buildingRegistry.emplace(3, nullptr);
    clearEntityRegistries();
    EXPECT_TRUE(poleGridRegistry.empty());
    EXPECT_TRUE(powerLineRegistry.empty());
    EXPECT_TRUE(buildingRegistry.empty());
    EXPECT_EQ(makeEntityId(0x2a), 0x2a00000000000001ULL);
}

TEST_F(BuildingRegistry, ValidatedPointersPassForRegisteredObjects) {
    BuildableEntity entity(0x0600000000000005ULL, AABB{});
    const BuildableEntityPtr ptr(&entity);
    EXPECT_EQ(ptr.id, entity.id);
    EXPECT_EQ(ptr.operator->(), &entity);
    EXPECT_EQ(BuildableEntityPtr::lookup(entity.id), &entity);
}

using BuildingRegistryDeathTest = BuildingRegistry;

// Each failed check logs its error first and then traps.
TEST_F(BuildingRegistryDeathTest, BuildableEntityPtrChecks) {
    EXPECT_DEATH(
        {
            logToStandardError();
            BuildableEntity first(42, AABB{});
            BuildableEntity second(42, AABB{});
        },
        "Entity with id42 already exists!");
    EXPECT_DEATH(
        {
            logToStandardError();
            BuildableEntityPtr::lookup(5);
        },
        "Entity with id=5 has already been destroyed\\.");
    EXPECT_DEATH(
        {
            logToStandardError();
            BuildableEntity entity(8, AABB{});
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
    EXPECT_DEATH(
        {
            logToStandardError();
            BuildableEntity entity(9, AABB{});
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
                BuildableEntity entity(10, AABB{});
                stale = BuildableEntityPtr(&entity);
            }
            stale->aabb.x = 1;
        },
        "Entity with id=10 has already been destroyed\\.");
}

}  // namespace
