// The lists of instance matrices the host draws: blocks of 1023 filled one after the
// other, a new block from the pool only when the list grows past its blocks (the first
// with the first matrix: a list that never fills takes none).
#include <gtest/gtest.h>

#include "buildings/BuildingPools.h"
#include "buildings/RenderInstanceBlock.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

using RenderInstanceBlocks = EntityWorld;

// Blocks the pool has handed out (it makes its blocks a chunk at a time, on demand).
uint32_t blocksTaken() {
    const ObjectPool<RenderInstanceBlock>& pool = buildingPools->renderInstanceBlocks;
    return pool.chunkCount() * pool.chunkSize() - pool.freeCount();
}

Matrix4x4 numbered(int32_t n) {
    Matrix4x4 matrix;
    matrix.m[0] = static_cast<float>(n);
    matrix.m[15] = 1.0f;
    return matrix;
}

TEST_F(RenderInstanceBlocks, AListThatNeverFillsTakesNoBlock) {
    const uint32_t takenBefore = blocksTaken();
    RenderInstanceBlockList list;
    // Reset and read as any list: one block in use, holding nothing.
    list.reset();
    EXPECT_EQ(list.currentBlock, 0);
    ASSERT_EQ(list.blocks.size(), 1u);
    EXPECT_EQ(list.blocks[0]->count, 0u);
    EXPECT_EQ(list.instanceCount(), 0u);
    list.releaseBlocks();
    EXPECT_EQ(blocksTaken(), takenBefore);

    // Two lists filled through a writer each take their own first block.
    std::vector<RenderInstanceBlockList> lists(2);
    ItemTemplate first;
    first.renderIdx = 0;
    ItemTemplate second;
    second.renderIdx = 1;
    ItemRenderListWriter writer(lists);
    writer.add(&first, numbered(1), "no list");
    writer.add(&second, numbered(2), "no list");
    writer.add(&first, numbered(3), "no list");
    EXPECT_EQ(blocksTaken(), takenBefore + 2);
    ASSERT_NE(lists[0].blocks[0], lists[1].blocks[0]);
    EXPECT_EQ(lists[0].instanceCount(), 2u);
    EXPECT_EQ(lists[0].blocks[0]->instances[1][0], 3.0f);
    EXPECT_EQ(lists[1].instanceCount(), 1u);
    EXPECT_EQ(lists[1].blocks[0]->instances[0][0], 2.0f);
    for (RenderInstanceBlockList& filled : lists) {
        filled.releaseBlocks();
    }
    EXPECT_EQ(blocksTaken(), takenBefore);
}

TEST_F(RenderInstanceBlocks, TheMatrixPastAFullBlockStartsTheNextAndAResetReusesTheBlocks) {
    RenderInstanceBlockList list;
    const uint32_t takenBefore = blocksTaken();
    for (int32_t n = 0; n < 1023; ++n) {
        EXPECT_EQ(list.add(numbered(n)), static_cast<uint64_t>(n) + 1);
    }
    EXPECT_EQ(list.blocks.size(), 1u);
    EXPECT_EQ(blocksTaken(), takenBefore + 1);
    EXPECT_EQ(list.add(numbered(1023)), 1u);
    ASSERT_EQ(list.blocks.size(), 2u);
    EXPECT_EQ(list.currentBlock, 1);
    EXPECT_EQ(blocksTaken(), takenBefore + 2);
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
    EXPECT_EQ(blocksTaken(), takenBefore + 2);
    list.releaseBlocks();
}

}  // namespace
