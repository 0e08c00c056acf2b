/*
 * Manages the blocks behind an instance list: the shared empty block gives way to a pooled one on
 * first use, further blocks follow as each fills, and a reset keeps them for refilling. The item
 * writer enters a list at its current block and carries on from that block's count.
 */
#include "buildings/RenderInstanceBlock.h"

#include "buildings/BuildingPools.h"
#include "foundation/Log.h"

namespace {

constexpr size_t RESERVED_BLOCKS_PER_LIST = 64;

}  // namespace

RenderInstanceBlock emptyRenderInstanceBlock;

RenderInstanceBlockList::RenderInstanceBlockList() {
    blocks.reserve(RESERVED_BLOCKS_PER_LIST);
    blocks.push_back(&emptyRenderInstanceBlock);
}

void RenderInstanceBlockList::releaseBlocks() {
    for (RenderInstanceBlock* block : blocks) {
        if (block != &emptyRenderInstanceBlock) {
            buildingPools->renderInstanceBlocks.release(block);
        }
    }
    blocks.clear();
    currentBlock = 0;
}

RenderInstanceBlock* RenderInstanceBlockList::takeFirstBlock() {
    RenderInstanceBlock* first = buildingPools->renderInstanceBlocks.acquire();
    // Pooled blocks keep what they held.
    first->count = 0;
    blocks[0] = first;
    return first;
}

RenderInstanceBlock* RenderInstanceBlockList::startNextBlock() {
    ++currentBlock;
    // After a reset, the list may still own later blocks. These are refilled before the pool is
    // asked for another.
    if (static_cast<size_t>(currentBlock) == blocks.size()) {
        RenderInstanceBlock* next = buildingPools->renderInstanceBlocks.acquire();
        next->count = 0;
        blocks.push_back(next);
    }
    return blocks[static_cast<size_t>(currentBlock)];
}

void RenderInstanceBlockList::reset() {
    if (blocks[0] == &emptyRenderInstanceBlock) {
        return;
    }
    // Blocks past the current one already have count 0, from being taken or from an earlier reset.
    for (int32_t i = 0; i <= currentBlock; ++i) {
        blocks[static_cast<size_t>(i)]->count = 0;
    }
    currentBlock = 0;
}

void reportItemWithoutRenderList(const char* error) {
    logErrorText(error);
}

bool ItemRenderListWriter::startList(const ItemTemplate* itemTemplate, const char* error) {
    // A missing template gets the largest index, so the one range check below covers both cases.
    const uint32_t list = itemTemplate != nullptr ? itemTemplate->renderIdx : UINT32_MAX;
    if (list >= lists_.size()) {
        reportItemWithoutRenderList(error);
        // With no block held, the next add comes back here even for the same template, so each
        // such item is logged.
        block_ = nullptr;
        return false;
    }
    itemTemplate_ = itemTemplate;
    list_ = &lists_[list];
    block_ = list_->blocks[static_cast<size_t>(list_->currentBlock)];
    if (block_ == &emptyRenderInstanceBlock) {
        block_ = list_->takeFirstBlock();
    }
    count_ = block_->count;
    return true;
}
