#include "simulation/ItemRendering.h"

#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "buildings/FakeObjectRenderingContainer.h"
#include "world/Chunk.h"

namespace {

// --- one step per kind; each reads only what no tick step after the worker's start changes ---

void conveyorSegments(const chunk_t& chunk, uint64_t tick, bool recompute) {
    std::vector<RenderInstanceBlockList>& lists = buildingManager->conveyorItemRenderLists;
    const auto& segments = chunk.map_conveyorSegments_chunk;
    // The segments and their first items lie scattered: ask for the segment after next,
    // and for the next one's first item and piece, while this one is drawn.
    auto afterNext = segments.begin();
    for (int i = 0; i < 2 && afterNext != segments.end(); ++i) {
        ++afterNext;
    }
    for (auto at = segments.begin(); at != segments.end(); ++at) {
        if (afterNext != segments.end()) {
            __builtin_prefetch(afterNext->second);
            ++afterNext;
        }
        if (const auto next = std::next(at); next != segments.end()) {
            next->second->prefetchItemRendering();
        }
        ConveyorSegment* segment = at->second;
        if (recompute) {
            segment->updateItemRendering(tick, lists);
        } else {
            segment->addStoredItemRendering(tick, lists);
        }
    }
}

void fakeObjects(const chunk_t& chunk, bool recompute) {
    std::vector<RenderInstanceBlockList>& lists = buildingManager->conveyorItemRenderLists;
    fakeObjectRenderingContainersByChunk.forEachIn(chunk, [&](FakeObjectRenderingContainer* container) {
        for (FakeObject& fakeObject : container->fakeObjects) {
            if (recompute) {
                fakeObject.addRenderInstance(lists);
            } else {
                fakeObject.addStoredRenderInstance(lists);
            }
        }
    });
}

void outputBeltQueues(const chunk_t& chunk, bool recompute) {
    std::vector<RenderInstanceBlockList>& lists = buildingManager->conveyorItemRenderLists;
    modularConveyorConnectionsByChunk.forEachIn(chunk, [&](ConveyorConnectionData* connection) {
        if (recompute) {
            connection->updateItemRendering(lists);
        } else {
            connection->addStoredItemRendering(lists);
        }
    });
}

class ChunkItemRendering final : public ItemRenderingPass {
public:
    void renderChunk(const chunk_t& chunk, uint64_t tick, bool recompute) override {
        conveyorSegments(chunk, tick, recompute);
        fakeObjects(chunk, recompute);
        outputBeltQueues(chunk, recompute);
    }
};

}  // namespace

std::unique_ptr<ItemRenderingPass> makeItemRenderingPass() {
    return std::make_unique<ChunkItemRendering>();
}
