// Template cells turned into the world, and the foundation test under a building.
#include <gtest/gtest.h>

#include <array>

#include "entities/BuildingPartEntity.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

using BuildingPlacement = EntityWorld;

// The size passed stays 3 x 1 x 2 for every turn, so the footprint is always x 10 to 12 and z 20
// to 21. Local (0, 0, 0) moves round its corners: the far z is 20 + 2 - 1 = 21 and the far x is 10
// + 3 - 1 = 12.
TEST_F(BuildingPlacement, TheTemplateOriginLandsOnTheCornerEachQuarterTurnBringsIt) {
    BuildableObjectTemplate& tmpl = addTemplate(200, "bot__test_turns");
    // A 3 x 1 x 2 building at (10, 5, 20).
    const std::array<Int3, 4> expected = {Int3{10, 5, 20}, Int3{10, 5, 21}, Int3{12, 5, 21}, Int3{12, 5, 20}};
    for (uint8_t orientation = 0; orientation < 4; ++orientation) {
        auto building = build(tmpl, EntityIdTag::GENERIC, {10, 5, 20}, {3, 1, 2}, orientation);
        EXPECT_EQ(building->transformLocalToWorldPos({0, 0, 0}), expected[orientation]) << int(orientation);
    }
}

// Adds building parts to the loaded chunks. The fixture owns the parts and a chunk's map holds
// only raw pointers to them, so the maps must be emptied before the parts are destroyed.
class Foundation : public BuildingPlacement {
protected:
    // A building part of the block type at the world block, entered in its chunk.
    void placePart(chunk_t* chunk, const Int3& block, uint8_t blockType) {
        parts.push_back(std::make_unique<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), block, 0,
                                                             Quaternion{}, Int3{1, 1, 1}, &testBuildingTemplate(), 0,
                                                             0));
        parts.back()->byteIdx = blockType;
        // The mask turns world x and z into chunk-local ones, 32 becoming 0, and drops the chunk's
        // own position, so the caller must pass the chunk that contains the block. Placing on an
        // occupied block replaces the map entry; the earlier part stays in parts.
        chunk->map_buildingParts[chunks_getBlockIdx(block.x & 31, block.y, block.z & 31)] = parts.back().get();
    }

    // Clears the two standing chunks only. A test that adds a chunk of its own has to clear that
    // map itself.
    void TearDown() override {
        for (chunk_t* chunk : {westChunk, eastChunk}) {
            chunk->map_buildingParts.clear();
        }
        parts.clear();
        EntityWorld::TearDown();
    }

    // Held through unique_ptr so that a part keeps its address when the vector grows and the
    // pointers in the chunk maps stay valid.
    std::vector<std::unique_ptr<BuildingPartEntity>> parts;
};

// Tries all sixteen pairs of building turn and slab position. With one quarter turn, for example,
// only the slab at (4, 20, 3) may count.
TEST_F(Foundation, TheTemplateSideTurnsWithTheBuilding) {
    BuildableObjectTemplate& tmpl = addTemplate(201, "bot__test_foundation_side");
    tmpl.foundationSide = 0;
    // The template's +x side faces +x, -z, -x and +z after zero to three quarter turns.
    const std::array<Int3, 4> slab = {Int3{5, 20, 4}, Int3{4, 20, 3}, Int3{3, 20, 4}, Int3{4, 20, 5}};
    for (uint8_t orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(int(orientation));
        auto building = build(tmpl, EntityIdTag::GENERIC, {4, 20, 4}, {1, 1, 1}, orientation);
        for (uint8_t other = 0; other < 4; ++other) {
            // Leaves a single slab in place per check; one from an earlier round would otherwise
            // satisfy the test from the wrong side.
            eastChunk->map_buildingParts.clear();
            placePart(eastChunk, slab[other], 130);
            EXPECT_EQ(checkForExistingFoundation(*building), other == orientation) << int(other);
        }
    }
}

// With side 3 the slab is looked for directly below, at y 19 for a building at y 20. The types
// tried include both ends of the range, 128 and 255.
TEST_F(Foundation, AnyBuildingPartBlockCountsAndAnUnloadedChunkDoesNot) {
    BuildableObjectTemplate& tmpl = addTemplate(202, "bot__test_foundation");
    tmpl.foundationSide = 3;
    auto building = build(tmpl, EntityIdTag::GENERIC, {4, 20, 4}, {1, 1, 1});
    for (const uint8_t blockType : {128, 200, 255}) {
        placePart(eastChunk, {4, 19, 4}, blockType);
        EXPECT_TRUE(checkForExistingFoundation(*building)) << int(blockType);
    }
    // The map entry is still there but its block type is 0, so an entry alone is not enough.
    placePart(eastChunk, {4, 19, 4}, 0);
    EXPECT_FALSE(checkForExistingFoundation(*building));

    // A slab that reaches into chunk (1, 0), which is not loaded.
    auto wide = build(tmpl, EntityIdTag::GENERIC, {31, 20, 4}, {2, 1, 1});
    // The building covers x 31 and 32. Only the half at 31 gets a slab here, and the block at 32
    // lies in the chunk that is not loaded.
    placePart(eastChunk, {31, 19, 4}, 130);
    EXPECT_FALSE(checkForExistingFoundation(*wide));
    chunk_t* farChunk = insertTestChunk(1, 0);
    placePart(farChunk, {32, 19, 4}, 130);
    EXPECT_TRUE(checkForExistingFoundation(*wide));
    // TearDown does not know this chunk, and its map would keep a pointer to a part that is about
    // to be destroyed.
    farChunk->map_buildingParts.clear();
}

// Same side and slab as in the test before, where the answer was true; only the tilting flag
// differs.
TEST_F(Foundation, ATiltingBuildingHasNoFoundationSide) {
    BuildableObjectTemplate& tmpl = addTemplate(203, "bot__test_tilting");
    tmpl.canBeRotatedAroundXAxis = true;
    tmpl.foundationSide = 3;
    auto building = build(tmpl, EntityIdTag::GENERIC, {4, 20, 4}, {1, 1, 1});
    placePart(eastChunk, {4, 19, 4}, 130);
    // Starts after the setup, so the comparison below sees just what the check logs: exactly one
    // failed assertion, after which the call still returns false.
    LogCapture log;
    EXPECT_FALSE(checkForExistingFoundation(*building));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"quor_assert failed: buildableObjectTemplate->canBeRotatedAroundXAxis == false"});
}

}  // namespace
