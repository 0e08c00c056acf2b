#pragma once
// What the item-rendering worker draws of one chunk. The kinds that draw (belts, fake
// objects, the buildings' belt queues, and so on) sit above the building manager: the life
// cycle hands it the pass, which calls one small step per kind in the pass's order.
#include <cstdint>

struct chunk_t;

class ItemRenderingPass {
public:
    virtual ~ItemRenderingPass() = default;

    // With recompute, every object of the chunk computes its matrices and adds them;
    // without, it adds those it stored last time. Either way an object that spans chunks
    // (it keeps the tick it was drawn for) is drawn once per tick.
    virtual void renderChunk(const chunk_t& chunk, uint64_t tick, bool recompute) = 0;
};
