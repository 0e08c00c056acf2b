/*
 * Draws the moving items of one chunk by appending render instances to lists the building manager
 * holds. A pass runs one step per kind, and each step finds its objects through the chunk's own
 * maps or a per-chunk index. With recompute set, placements are worked out anew; otherwise those
 * kept from an earlier pass are added again. Freight containers, depot minecarts and assembly-line
 * items take no such flag. The steps read the global building manager without a check, so it must
 * exist while a pass runs.
 */
#include "simulation/ItemRendering.h"

#include <algorithm>
#include <span>

#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorSegment.h"
#include "buildings/AssemblyLineNetwork.h"
#include "buildings/BuildingManager.h"
#include "buildings/FakeObjectRenderingContainer.h"
#include "production/OreVeinMinerEntity.h"
#include "transport/FreightElevatorEntity.h"
#include "transport/MinecartTrackSegment.h"
#include "world/Chunk.h"

namespace {

// --- one step per kind; each reads only what no tick step after the worker's start changes ---

void conveyorSegments(const chunk_t& chunk, uint64_t tick, bool recompute) {
    std::vector<RenderInstanceBlockList>& lists = buildingManager->conveyorItemRenderLists;
    const std::span<ConveyorSegment* const> segments = chunk.conveyorSegmentsInIdOrder();
    // Each batch is walked in while the one before it is drawn.
    ItemRenderingPrefetch ahead;
    const auto batchAt = [&](size_t at) {
        // The last batch is cut to what remains: with 20 segments and a BATCH of 8, the batches
        // would hold 8, 8 and 4.
        return segments.subspan(
            at, std::min(segments.size() - at, ItemRenderingPrefetch::BATCH));
    };
    // Without this return, the start below would be given an empty batch.
    if (segments.empty()) {
        return;
    }
    // No earlier batch is drawn while the first is fetched, so it is started and finished at once.
    ahead.start(batchAt(0), tick, recompute);
    ahead.finish();
    for (size_t at = 0; at < segments.size(); at += ItemRenderingPrefetch::BATCH) {
        const std::span<ConveyorSegment* const> drawn = batchAt(at);
        // For the last batch, following equals segments.size() and nothing new is started.
        if (const size_t following = at + drawn.size(); following < segments.size()) {
            ahead.start(batchAt(following), tick, recompute);
        }
        for (ConveyorSegment* segment : drawn) {
            if (recompute) {
                // Only recomputing takes the prefetch along; the stored path leaves it to the
                // finish after the loop.
                segment->updateItemRendering(tick, lists, &ahead);
            } else {
                segment->addStoredItemRendering(tick, lists);
            }
        }
        // The next turn draws the batch fetched here and starts another on the same object, so
        // this one has to be completed first.
        ahead.finish();
    }
}

void oreVeinMiners(const chunk_t& chunk, uint64_t tick, bool recompute) {
    for (const auto& [id, resident] : chunk.map_oreVeinMiners) {
        // The map holds residents by a base type; one of another class casts to null and is
        // skipped.
        if (auto* miner = dynamic_cast<OreVeinMinerEntity*>(resident)) {
            miner->renderRailObjects(tick, recompute, buildingManager->vec_minecartRenderLists,
                                     buildingManager->minecartSharedRenderList);
        }
    }
}

// Containers are placed anew on every pass: a stored placement would miss those that left
// since the pass that recomputed it.
void freightElevators(const chunk_t& chunk, uint64_t tick) {
    for (const auto& [id, resident] : chunk.map_freightElevators) {
        if (auto* elevator = dynamic_cast<FreightElevatorEntity*>(resident)) {
            elevator->renderContainers(tick, buildingManager->freightContainerRenderList);
        }
    }
}

// The segments of depot lines with a piece in the chunk draw their minecarts, each once a tick.
void minecartTrackSegments(const chunk_t& chunk, uint64_t tick) {
    for (const auto& [id, resident] : chunk.map_minecartTracks) {
        if (auto* segment = dynamic_cast<MinecartTrackSegment*>(resident)) {
            // These are the same lists the ore-vein miners' step adds to.
            segment->updateRenderData(tick, buildingManager->vec_minecartRenderLists,
                                      buildingManager->minecartSharedRenderList);
        }
    }
}

void fakeObjects(const chunk_t& chunk, bool recompute) {
    std::vector<RenderInstanceBlockList>& lists = buildingManager->conveyorItemRenderLists;
    // Visits only the containers filed under this chunk, and each fake object in them adds its own
    // instance to the lists that the belts' items use.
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

// Assembly-line items keep no stored matrices: drawn anew on every tick.
void assemblyLineSegments(const chunk_t& chunk, uint64_t tick) {
    // Without an assembly-line network there is nothing to draw, and the step is passed over.
    if (buildingManager->assemblyLineNetwork != nullptr) {
        buildingManager->assemblyLineNetwork->updateChunkItemRendering(chunk, tick,
                                                                      buildingManager->assemblyLineItemRenderLists);
    }
}

class ChunkItemRendering final : public ItemRenderingPass {
public:
    void renderChunk(const chunk_t& chunk, uint64_t tick, bool recompute) override {
        // Conveyor segments, fake objects and output queues append to the same lists, so moving a
        // step changes the order of the instances within them.
        conveyorSegments(chunk, tick, recompute);
        assemblyLineSegments(chunk, tick);
        oreVeinMiners(chunk, tick, recompute);
        freightElevators(chunk, tick);
        minecartTrackSegments(chunk, tick);
        fakeObjects(chunk, recompute);
        outputBeltQueues(chunk, recompute);
    }
};

}  // namespace

// The caller owns the pass. It has no fields, so nothing is carried in it from one chunk or tick
// to the next.
std::unique_ptr<ItemRenderingPass> makeItemRenderingPass() {
    return std::make_unique<ChunkItemRendering>();
}
