#include "buildings/RenderInstanceBlock.h"

#include "foundation/PoolManager.h"

namespace {

constexpr size_t RESERVED_BLOCKS_PER_LIST = 64;

}  // namespace

RenderInstanceBlockList::RenderInstanceBlockList() {
    blocks.reserve(RESERVED_BLOCKS_PER_LIST);
    RenderInstanceBlock* first = poolManager->renderInstanceBlocks.acquire();
    // Pooled blocks keep what they held.
    first->count = 0;
    blocks.push_back(first);
}

void RenderInstanceBlockList::releaseBlocks() {
    for (RenderInstanceBlock* block : blocks) {
        poolManager->renderInstanceBlocks.release(block);
    }
    blocks.clear();
    currentBlock = 0;
}
