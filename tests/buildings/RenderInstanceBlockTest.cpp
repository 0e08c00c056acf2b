// The lists of instance matrices the host draws: blocks of 1023 filled one after the
// other, a new block from the pool only when the list grows past its blocks.
#include <gtest/gtest.h>

#include "buildings/BuildingPools.h"
#include "buildings/RenderInstanceBlock.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

using RenderInstanceBlocks = EntityWorld;

Matrix4x4 numbered(int32_t n) {
    Matrix4x4 matrix;
    matrix.m[0] = static_cast<float>(n);
    matrix.m[15] = 1.0f;
    return matrix;
}

TEST_F(RenderInstanceBlocks, TheMatrixPastAFullBlockStartsTheNextAndAResetReusesTheBlocks) {
    RenderInstanceBlockList list;
    const uint32_t freeBlocks = buildingPools->renderInstanceBlocks.freeCount();
    for (int32_t n = 0; n < 1023; ++n) {
        EXPECT_EQ(list.add(numbered(n)), static_cast<uint64_t>(n) + 1);
    }
    EXPECT_EQ(list.blocks.size(), 1u);
    EXPECT_EQ(list.add(numbered(1023)), 1u);
    ASSERT_EQ(list.blocks.size(), 2u);
    EXPECT_EQ(list.currentBlock, 1);
    EXPECT_EQ(buildingPools->renderInstanceBlocks.freeCount(), freeBlocks - 1);
    EXPECT_EQ(list.blocks[0]->instances[1022][0], 1022.0f);
    EXPECT_EQ(list.blocks[1]->instances[0][0], 1023.0f);
    EXPECT_EQ(list.blocks[1]->instances[0][15], 1.0f);

    list.reset();
    EXPECT_EQ(list.currentBlock, 0);
    EXPECT_EQ(list.blocks[0]->count, 0u);
    EXPECT_EQ(list.blocks[1]->count, 0u);
    for (int32_t n = 0; n < 1024; ++n) {
        list.add(numbered(n));
    }
    EXPECT_EQ(list.blocks.size(), 2u);
    EXPECT_EQ(list.blocks[1]->count, 1u);
    EXPECT_EQ(buildingPools->renderInstanceBlocks.freeCount(), freeBlocks - 1);
    list.releaseBlocks();
}

}  // namespace
