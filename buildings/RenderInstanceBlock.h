#pragma once
// Instance matrices handed to the host for instanced drawing: one block is one draw
// call. Blocks come from the render-block pool and are reused, never freed one by one.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "foundation/Geometry.h"
#include "templates/ItemTemplate.h"

constexpr uint32_t RENDER_INSTANCE_BLOCK_CAPACITY = 1023;

// The content gives items no render scale of their own.
constexpr Float3 ITEM_RENDER_SCALE{1.0f, 1.0f, 1.0f};

class RenderInstanceBlock {
public:
    // A 4 x 4 float matrix per instance.
    float instances[RENDER_INSTANCE_BLOCK_CAPACITY][16];
    // Set whenever a list takes the block. Left unwritten when the pool makes its blocks:
    // a new chunk then commits no page until a block is used (a page a block otherwise).
    uint64_t count;
};
static_assert(std::is_trivially_default_constructible_v<RenderInstanceBlock>,
              "the render-block pool leaves new blocks unwritten");
static_assert(sizeof(RenderInstanceBlock) == 65480, "the host copies whole blocks");

// Stands in as the first block of a list that has held nothing yet: it holds no instances
// and is never written. Most lists (an item type no belt carries, say) never fill, and a
// block of their own would cost a page each.
extern RenderInstanceBlock emptyRenderInstanceBlock;

// A list of blocks filled one after the other; it always holds at least one block, the
// empty stand-in until the first matrix.
class RenderInstanceBlockList {
public:
    // Its first block is the empty stand-in; the first matrix takes a block from the
    // render-block pool, which must exist then.
    RenderInstanceBlockList();
    // Hands the blocks back to the pool; the list is empty afterwards and must not be used.
    void releaseBlocks();
    // Appends the matrix, to the next block when the current one is full (a block from the
    // pool the first time the list gets that far); answers the current block's count.
    // Inline: the item-rendering pass adds some 100,000 matrices a tick.
    uint64_t add(const Matrix4x4& matrix) {
        RenderInstanceBlock* block = blocks[static_cast<size_t>(currentBlock)];
        if (block == &emptyRenderInstanceBlock) [[unlikely]] {
            block = takeFirstBlock();
        } else if (block->count >= RENDER_INSTANCE_BLOCK_CAPACITY) [[unlikely]] {
            block = startNextBlock();
        }
        std::memcpy(block->instances[block->count], matrix.m, sizeof(matrix.m));
        return ++block->count;
    }
    // Empties the blocks filled so far; they stay in the list and fill again.
    void reset();
    // The matrices added since the last reset.
    uint64_t instanceCount() const {
        return static_cast<uint64_t>(currentBlock) * RENDER_INSTANCE_BLOCK_CAPACITY +
               blocks[static_cast<size_t>(currentBlock)]->count;
    }

    std::vector<RenderInstanceBlock*> blocks;
    // The block being filled.
    int32_t currentBlock = 0;

private:
    friend class ItemRenderListWriter;
    // Makes the block after the current one current (from the pool when the list has none).
    RenderInstanceBlock* startNextBlock();
    // Puts a block from the pool in place of the empty stand-in.
    RenderInstanceBlock* takeFirstBlock();
};

// Logs the text of an item that has no render list (out of line: it is the rare case).
void reportItemWithoutRenderList(const char* error);

// Appends the matrix to the list of the item's render index; an item without a list (no
// template, or an index past the lists) logs the error text and is not drawn.
inline void addToItemRenderList(std::vector<RenderInstanceBlockList>& lists, const ItemTemplate* itemTemplate,
                                const Matrix4x4& matrix, const char* error) {
    const uint32_t list = itemTemplate != nullptr ? itemTemplate->renderIdx : UINT32_MAX;
    if (list >= lists.size()) [[unlikely]] {
        reportItemWithoutRenderList(error);
        return;
    }
    lists[list].add(matrix);
}

// Adds the matrices of a run of items (a belt's, say) as addToItemRenderList does, keeping
// the block being filled and its count at hand while the items share one list, as the items
// of a belt mostly do. Nothing else may add to the lists while a writer lives.
class ItemRenderListWriter {
public:
    explicit ItemRenderListWriter(std::vector<RenderInstanceBlockList>& lists) : lists_(lists) {}

    void add(const ItemTemplate* itemTemplate, const Matrix4x4& matrix, const char* error) {
        if (itemTemplate != itemTemplate_ || block_ == nullptr) [[unlikely]] {
            if (!startList(itemTemplate, error)) {
                return;
            }
        }
        if (count_ >= RENDER_INSTANCE_BLOCK_CAPACITY) [[unlikely]] {
            block_ = list_->startNextBlock();
            count_ = block_->count;
        }
        std::memcpy(block_->instances[count_], matrix.m, sizeof(matrix.m));
        block_->count = ++count_;
    }

    // The same as add for each matrix in turn, copied a block's share at a time.
    void addAll(const ItemTemplate* itemTemplate, std::span<const Matrix4x4> matrices, const char* error) {
        static_assert(sizeof(Matrix4x4) == sizeof(RenderInstanceBlock::instances[0]), "matrices lie end to end");
        for (size_t at = 0; at < matrices.size();) {
            if (itemTemplate != itemTemplate_ || block_ == nullptr) [[unlikely]] {
                if (!startList(itemTemplate, error)) {
                    ++at;
                    continue;
                }
            }
            if (count_ >= RENDER_INSTANCE_BLOCK_CAPACITY) [[unlikely]] {
                block_ = list_->startNextBlock();
                count_ = block_->count;
            }
            const size_t copied = std::min(matrices.size() - at, RENDER_INSTANCE_BLOCK_CAPACITY - count_);
            std::memcpy(block_->instances[count_], matrices[at].m, copied * sizeof(Matrix4x4));
            count_ += copied;
            block_->count = count_;
            at += copied;
        }
    }

private:
    // False, with the error logged, for an item without a list.
    bool startList(const ItemTemplate* itemTemplate, const char* error);

    std::vector<RenderInstanceBlockList>& lists_;
    const ItemTemplate* itemTemplate_ = nullptr;
    RenderInstanceBlockList* list_ = nullptr;
    // Null until the first item with a list, and after an item without one.
    RenderInstanceBlock* block_ = nullptr;
    uint64_t count_ = 0;
};
