#include "buildings/RenderInstanceBlock.h"

#include <cstring>

#include "buildings/BuildingPools.h"
#include "foundation/Log.h"
#include "templates/ItemTemplate.h"

namespace {

constexpr size_t RESERVED_BLOCKS_PER_LIST = 64;

}  // namespace

RenderInstanceBlockList::RenderInstanceBlockList() {
    blocks.reserve(RESERVED_BLOCKS_PER_LIST);
    RenderInstanceBlock* first = buildingPools->renderInstanceBlocks.acquire();
    // Pooled blocks keep what they held.
    first->count = 0;
    blocks.push_back(first);
}

void RenderInstanceBlockList::releaseBlocks() {
    for (RenderInstanceBlock* block : blocks) {
        buildingPools->renderInstanceBlocks.release(block);
    }
    blocks.clear();
    currentBlock = 0;
}

uint64_t RenderInstanceBlockList::add(const Matrix4x4& matrix) {
    if (blocks[static_cast<size_t>(currentBlock)]->count >= RENDER_INSTANCE_BLOCK_CAPACITY) {
        ++currentBlock;
        if (static_cast<size_t>(currentBlock) == blocks.size()) {
            RenderInstanceBlock* next = buildingPools->renderInstanceBlocks.acquire();
            next->count = 0;
            blocks.push_back(next);
        }
    }
    RenderInstanceBlock& block = *blocks[static_cast<size_t>(currentBlock)];
    std::memcpy(block.instances[block.count], matrix.m, sizeof(matrix.m));
    return ++block.count;
}

void RenderInstanceBlockList::reset() {
    for (int32_t i = 0; i <= currentBlock; ++i) {
        blocks[static_cast<size_t>(i)]->count = 0;
    }
    currentBlock = 0;
}

void addToItemRenderList(std::vector<RenderInstanceBlockList>& lists, const ItemTemplate* itemTemplate,
                         const Matrix4x4& matrix, const char* error) {
    const uint32_t list = itemTemplate != nullptr ? itemTemplate->renderIdx : UINT32_MAX;
    if (list >= lists.size()) {
        logErrorText(error);
        return;
    }
    lists[list].add(matrix);
}
