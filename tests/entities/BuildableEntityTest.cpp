#include <gtest/gtest.h>

#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "support/LogCapture.h"

namespace {

TEST(BuildableEntity, RegistersWhileItLives) {
    clearEntityRegistries();
    AABB box;
    box.set(1, 2, 3, 4, 5, 6);
    {
        BuildableEntity conveyor(makeEntityId(EntityIdTag::CONVEYOR), box);
        EXPECT_EQ(conveyor.id, 0x0600000000000001ULL);
        EXPECT_EQ(conveyor.aabb.x2, 5);
        ASSERT_EQ(buildingRegistry.size(), 1u);
        EXPECT_EQ(buildingRegistry.at(conveyor.id), &conveyor);
        // Restored from a savegame: its own id, the counters untouched.
        BuildableEntity restored(0x2400000000000300ULL, box);
        EXPECT_EQ(buildingRegistry.size(), 2u);
        EXPECT_EQ(entityIdCounters[EntityIdTag::BUILDING_PART], 0u);
    }
    EXPECT_TRUE(buildingRegistry.empty());
}

TEST(BuildableEntity, DestroyingAnUnregisteredEntityLogsAndGoesOn) {
    clearEntityRegistries();
    LogCapture log;
    {
        BuildableEntity entity(0x1700000000000004ULL, AABB{});
        buildingRegistry.clear();
        buildingRegistry.emplace(0x1700000000000005ULL, nullptr);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "Entity with id 1657324662872342532 does not exist!");
    EXPECT_EQ(log.lines[0].level, 2);
    // Nothing else was erased.
    EXPECT_EQ(buildingRegistry.size(), 1u);
    clearEntityRegistries();
}

}  // namespace
