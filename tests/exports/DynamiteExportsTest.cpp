// Dynamite through the exports: the blast box, demolition without refund, the host's
// falling visuals, the debris columns and the debris decor the finalize places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

const float DYNAMITE_NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Height of the topmost solid block; debris one block high therefore comes to rest at y 37.
constexpr int32_t DYNAMITE_GROUND = 36;

struct DynamiteVisual {
    int32_t kind;
    uint64_t templateId;
    float x, y, z;
    bool operator==(const DynamiteVisual&) const = default;
};

// Each test gets one template that dynamite destroys and that leaves debris, one with neither
// flag, and seven debris templates to pick from. The falling visuals sent to the host are
// recorded.
class DynamiteExports : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        visuals().clear();
        // Copies the three position values at once, so the record does not depend on the host
        // pointer after the call.
        managedCallbacks.queueDelayedVisualObjectSpawn = [](int32_t kind, uint64_t id, const float* position,
                                                            const float*, const float*, uint8_t, float, void*, float) {
            visuals().push_back({kind, id, position[0], position[1], position[2]});
        };
        blasted = &building(8401, "bot_blasted", {2, 1, 2}, true, true);
        sturdy = &building(8402, "bot_sturdy", {1, 1, 1}, false, false);
        // Ids run from 8410 to 8416 in list order, so index i is template 8410 + i. The expected
        // ids below depend on this order and on the count of seven.
        for (int i = 0; i < 7; ++i) {
            BuildableObjectTemplate& debris = addTemplate(8410 + static_cast<uint64_t>(i), "bot_debris");
            debris.typeCode = 13;
            debris.size = {1, 1, 1};
            templateManager->vec_debrisTemplates.push_back(&debris);
        }
    }
    void TearDown() override {
        managedCallbacks.queueDelayedVisualObjectSpawn = nullptr;
        EntityWorld::TearDown();
    }

    // A function-level static, because the callback captures nothing and has no fixture object to
    // write to.
    static std::vector<DynamiteVisual>& visuals() {
        static std::vector<DynamiteVisual> seen;
        return seen;
    }
    static BuildableObjectTemplate& building(uint64_t id, const char* identifier, const Int3& size, bool dynamite,
                                             bool debris) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = 8;
        tmpl.size = size;
        tmpl.destructibleByDynamite = dynamite;
        tmpl.leavesDebris = debris;
        return tmpl;
    }
    static uint64_t place(const BuildableObjectTemplate& tmpl, Int3 p) {
        const int32_t position[3] = {p.x, p.y, p.z};
        return buildingManager_constructBuildableWrapper(position, tmpl.id, 0, 0, DYNAMITE_NO_ROTATION, 0, 0, 0, 0, 0);
    }
    // Solid ground up to DYNAMITE_GROUND under the column.
    void ground(int32_t x, int32_t z) {
        chunks_getTerrainArray(eastChunk);
        for (int32_t y = 1; y <= DYNAMITE_GROUND; ++y) {
            // The mask turns world coordinates into the 0 to 31 range inside the chunk.
            eastChunk->setBlock(chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                   static_cast<uint32_t>(z & 31)),
                                1);
        }
    }
    static void blast(Int3 c, uint32_t radius) {
        const int32_t centre[3] = {c.x, c.y, c.z};
        uint8_t vector[12] = {};
        buildingManager_processDynamiteExplosion(centre, radius, 1, vector);
    }
    // Looks up by any covered block, not only the building's origin; null means the block is free
    // of buildings.
    static const BuildableEntity* at(Int3 p) {
        return buildingManager->quadTree_buildings.findAtBlock(p.x, p.y, p.z);
    }

    BuildableObjectTemplate* blasted = nullptr;
    BuildableObjectTemplate* sturdy = nullptr;
};

TEST_F(DynamiteExports, ABlastRefundsNothingAndLeavesDebrisOnTheGroundBelow) {
    for (const int32_t x : {23, 24}) {
        for (const int32_t z : {4, 5}) {
            ground(x, z);
        }
    }
    ASSERT_NE(place(*blasted, {23, 40, 4}), 0u);
    // One block beside the blast centre's building: outside a radius-0 blast.
    const uint64_t beside = place(*blasted, {25, 40, 4});
    characterManager->createCharacter(0x6301, "player");
    const int64_t itemsBefore = characterManager->findCharacter(0x6301)->inventory.totalItemCount;

    buildingManager_startDynamiteExplosion();
    // The centre is the far corner of the footprint, not the origin at 23, 40, 4: touching one
    // block of a building is enough to destroy it.
    blast({24, 40, 5}, 0);
    EXPECT_EQ(at({23, 40, 4}), nullptr);
    EXPECT_EQ(at({25, 40, 4})->id, beside);
    // One visual for the whole building, at the middle of its box: 23 + 2/2 = 24, 40 + 1/2 = 40.5
    // and 4 + 2/2 = 5.
    EXPECT_EQ(visuals(), (std::vector<DynamiteVisual>{{2, 8401, 24.0f, 40.5f, 5.0f}}));
    // One column for each block of the 2 by 2 footprint.
    EXPECT_EQ(buildingManager->map_dynamiteDebrisColumns.size(), 4u);
    EXPECT_EQ(characterManager->findCharacter(0x6301)->inventory.totalItemCount, itemsBefore);

    LogCapture log;
    buildingManager_finalizeDynamiteExplosion();
    EXPECT_TRUE(log.lines.empty());
    // The seed |z * 66733201 + x * 94196474| wraps in 32 bits from x = 23 on; modulo the
    // seven debris templates it picks these.
    const struct {
        // For x 23 and z 4 the sum is 2433451706, which wraps to -1861515590. Its absolute value
        // modulo 7 is 4, which gives template 8414.
        Int3 at;
        uint64_t templateId;
    } expected[] = {{{23, 37, 4}, 8414}, {{23, 37, 5}, 8411}, {{24, 37, 4}, 8413}, {{24, 37, 5}, 8410}};
    for (const auto& e : expected) {
        const BuildableEntity* debris = at(e.at);
        ASSERT_NE(debris, nullptr) << e.at.x << ' ' << e.at.z;
        EXPECT_EQ(debris->buildableObjectTemplate->id, e.templateId) << e.at.x << ' ' << e.at.z;
        EXPECT_EQ(debris->aabb.y, 37);
    }
    // Finalizing also empties the columns and ends the explosion, so the next one starts from
    // nothing.
    EXPECT_TRUE(buildingManager->map_dynamiteDebrisColumns.empty());
    EXPECT_EQ(buildingManager->isDynamiteExplosionActive, 0);
}

TEST_F(DynamiteExports, ColumnsStopAtBuildingsBelowAndTheLaterIdDecides) {
    ground(10, 4);
    ground(14, 4);
    // A building the blast leaves stands below the first one's column.
    place(*sturdy, {10, 38, 4});
    BuildableObjectTemplate& small = building(8403, "bot_small", {1, 1, 1}, true, true);
    place(small, {10, 40, 4});
    // Over one column: the higher building first, the lower one later; between them a
    // building the blast leaves, which only the higher one's column would meet.
    place(small, {14, 45, 4});
    place(*sturdy, {14, 42, 4});
    place(small, {14, 40, 4});

    buildingManager_startDynamiteExplosion();
    // The box reaches from 8 to 16 in x, 38 to 46 in y and 0 to 8 in z. Both sturdy buildings lie
    // inside it, so they survive through their flag and not by distance.
    blast({12, 42, 4}, 4);
    // The key holds x in the upper 32 bits and z in the lower. Both small buildings over this
    // column write the same key, and the one placed later, at y 40, replaces the 45 of the first.
    EXPECT_EQ(buildingManager->map_dynamiteDebrisColumns.at((uint64_t{14} << 32) | 4).y, 40);
    EXPECT_NE(at({10, 38, 4}), nullptr);
    EXPECT_NE(at({14, 42, 4}), nullptr);
    buildingManager_finalizeDynamiteExplosion();
    // The column from y 40 meets the sturdy building at 38 and ends, so the ground below it gets
    // no debris.
    EXPECT_EQ(at({10, 37, 4}), nullptr);
    // Starting at 40, the column is already below the building at 42 and reaches the ground. Had
    // 45 been kept, it would have stopped at 42 and left nothing here.
    ASSERT_NE(at({14, 37, 4}), nullptr);
    EXPECT_EQ(at({14, 37, 4})->aabb.y, 37);
}

TEST_F(DynamiteExports, CallsOutOfOrderAreLoggedAndStillDone) {
    const uint64_t id = place(*sturdy, {4, 20, 4});
    LogCapture log;
    // No explosion is active yet, which gives the first message. The start after it is silent, and
    // the second start gives the other.
    buildingManager_finalizeDynamiteExplosion();
    buildingManager_startDynamiteExplosion();
    buildingManager_startDynamiteExplosion();
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"buildingManager_processDynamiteExplosion: not active!",
                                                        "buildingManager_startDynamiteExplosion: already active!"}));
    // The single demolition does not ask the dynamite flag.
    EXPECT_EQ(buildingManager_demolishBuildingEntityForDynamite(id), 1);
    EXPECT_EQ(at({4, 20, 4}), nullptr);
    log.lines.clear();
    // The entity is already gone, so the same id now returns 0 and is logged.
    EXPECT_EQ(buildingManager_demolishBuildingEntityForDynamite(id), 0);
    EXPECT_EQ(log.count("buildingManager_demolishBuildingEntityForDynamite could not find entity with id " +
                            std::to_string(id),
                        1),
              1u);

    // A box that leaves 32 bits, and null pointers, are refused.
    log.lines.clear();
    const int32_t edge[3] = {INT32_MAX - 2, 20, 4};
    uint8_t vector[12] = {};
    // INT32_MAX - 2 + 5 passes the limit by three.
    buildingManager_processDynamiteExplosion(edge, 5, 1, vector);
    buildingManager_processDynamiteExplosion(nullptr, 0, 1, vector);
    // With radius 0 the box fits, so only the null vector can be the reason for the refusal.
    buildingManager_processDynamiteExplosion(edge, 0, 1, nullptr);
    const int32_t origin[3] = {0, 20, 0};
    // From x 0 this radius reaches 2147483648, one more than a signed 32-bit value can hold.
    buildingManager_processDynamiteExplosion(origin, 0x80000000u, 1, vector);
    // One line for each of the four refused calls.
    EXPECT_EQ(log.lines.size(), 4u);
    // Ends the explosion that the starts above left active; the refused calls did not end it.
    buildingManager_finalizeDynamiteExplosion();
    EXPECT_EQ(buildingManager->isDynamiteExplosionActive, 0);
}

}  // namespace
