#include "buildings/RenderInstanceBlock.h"

#include "buildings/BuildingPools.h"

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
