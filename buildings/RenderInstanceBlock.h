#pragma once
// Instance matrices handed to the host for instanced drawing: one block is one draw
// call. Blocks come from the render-block pool and are reused, never freed one by one.
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

struct ItemTemplate;

constexpr uint32_t RENDER_INSTANCE_BLOCK_CAPACITY = 1023;

// The content gives items no render scale of their own.
constexpr Float3 ITEM_RENDER_SCALE{1.0f, 1.0f, 1.0f};

class RenderInstanceBlock {
public:
    // A 4 x 4 float matrix per instance.
    float instances[RENDER_INSTANCE_BLOCK_CAPACITY][16];
    uint64_t count = 0;
};
static_assert(sizeof(RenderInstanceBlock) == 65480, "the host copies whole blocks");

// A list of blocks filled one after the other; it always holds at least one block.
class RenderInstanceBlockList {
public:
    // Takes its first block from the render-block pool, which must exist.
    RenderInstanceBlockList();
    // Hands the blocks back to the pool; the list is empty afterwards and must not be used.
    void releaseBlocks();
    // Appends the matrix, to the next block when the current one is full (a block from the
    // pool the first time the list gets that far); answers the current block's count.
    uint64_t add(const Matrix4x4& matrix);
    // Empties the blocks filled so far; they stay in the list and fill again.
    void reset();

    std::vector<RenderInstanceBlock*> blocks;
    // The block being filled.
    int32_t currentBlock = 0;
};

// Appends the matrix to the list of the item's render index; an item without a list (no
// template, or an index past the lists) logs the error text and is not drawn.
void addToItemRenderList(std::vector<RenderInstanceBlockList>& lists, const ItemTemplate* itemTemplate,
                         const Matrix4x4& matrix, const char* error);
