/*
 * Times one export call that previews the upgrade of a long conveyor. The world object sets
 * everything up once, outside the timing: templates, visible chunks, the belt, the merging of its
 * segments, and then a client character holding items. Each timed iteration repeats the same
 * preview for the same clicked piece and keeps the piece count it reports. After the loop that
 * count is compared with the number of pieces placed, so a belt that fell into several systems
 * fails the run instead of giving a fast figure.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "exports/BuildingManagerExports.h"
#include "exports/TemplateExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "simulation/LockstepTick.h"
#include "templates/TemplateManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestChunks.h"
#include "world/ChunkManager.h"

// The preview of a conveyor upgrade over one belt system of 10,000 pieces: a serpentine of
// rows of 32 over ten visible chunks, clicked in the middle, with items for half of it (the
// walk counts the whole system and draws the 5,000 pieces selected). Unit: pieces walked
// per second; the iteration time is one call of the export (target: at most 2 ms).
namespace {

constexpr int32_t UPGRADE_BENCH_PIECES = 10000;
constexpr int32_t UPGRADE_BENCH_ROW = 32;
// 10,000 pieces fill 312 rows of 32 and 16 places of one more, so z runs from 0 to 312 and ten
// chunks of 32 blocks (z up to 319) hold them.
constexpr int32_t UPGRADE_BENCH_CHUNKS = 10;
constexpr uint64_t UPGRADE_BENCH_PLAYER = 0x7001;

class BenchConveyorUpgrade {
public:
    BenchConveyorUpgrade() {
        initializeLinkedLibrary({.workerThreads = 1, .logLimit = 1});
        templateManager_initialize_gameStart();
        for (int32_t cz = 0; cz < UPGRADE_BENCH_CHUNKS; ++cz) {
            chunk_t* chunk = insertTestChunk(0, cz);
            chunk->isVisible = 1;
        }
        BuildableObjectTemplate* slow = tier(9400, 4);
        newTemplate_ = tier(9410, 8);
        for (int32_t i = 0; i < UPGRADE_BENCH_PIECES; ++i) {
            const int32_t row = i / UPGRADE_BENCH_ROW;
            const int32_t along = i % UPGRADE_BENCH_ROW;
            const bool east = row % 2 == 0;
            // Odd rows count x backwards so that each row starts where the last one turned: piece
            // 31 ends row 0 at x = 31, and piece 32 (row 1, along 0) lies at x = 31 too, one block
            // further in z.
            const int32_t x = east ? along : UPGRADE_BENCH_ROW - 1 - along;
            // The last piece of a row turns to the next row (+z); rows alternate east and west.
            const uint8_t orientation = along == UPGRADE_BENCH_ROW - 1 ? 3 : (east ? 0 : 2);
            BuildableEntity* piece = buildingManager->constructBuildable(Int3{x, 20, row}, *slow, 0, orientation,
                                                                         Quaternion{}, 0, 0);
            // Piece 5000 is place 8 of row 156, with 5,000 pieces before it and 4,999 after it.
            if (i == UPGRADE_BENCH_PIECES / 2) {
                clicked_ = piece->id;
            }
        }
        // The limit of 1,048,576 is far above the 10,000 pieces, so it does not hold the merging
        // back. The loop ticks until no segment is marked for merging, or gives up after tick 999.
        conveyorSegmentGraph->numberOfSegmentsToMergePerTick = 1 << 20;
        for (uint64_t tick = 1; tick < 1000 && !conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty();
             ++tick) {
            lockstepTickUpdate(tick);
        }
        characterManager->createCharacter(UPGRADE_BENCH_PLAYER, "bench_player");
        characterManager->setClientCharacter(UPGRADE_BENCH_PLAYER);
        Character* player = characterManager->findCharacter(UPGRADE_BENCH_PLAYER);
        // Only the straight piece's item is handed out, since the belt has no slopes; 5,000 of
        // them stay well below its stack size of 100,000.
        player->inventory._addItemAtAnyPosition(newTemplate_->itemTemplate, UPGRADE_BENCH_PIECES / 2);
        player->inventory.markModified();
    }
    ~BenchConveyorUpgrade() { cleanupNativePlugin(); }

    int32_t preview() {
        // Runs before every call, so that what one iteration drew does not pile up in the next;
        // its cost is part of the measured time.
        buildingManager->managedRenderingSystem.resetForNextFrame();
        uint8_t hasItems = 0;
        uint8_t enough = 0;
        int32_t total = 0;
        int32_t fixedTotal = 0;
        int32_t missing = 0;
        int32_t fixedMissing = 0;
        buildingManager_conveyorSystemUpgradeHandler(clicked_, 0, newTemplate_->id, &hasItems, &total, &fixedTotal,
                                                     &missing, &fixedMissing, &enough);
        return total;
    }

private:
    // A straight conveyor and its slope twin of the speed, each with its item.
    static BuildableObjectTemplate* tier(uint64_t id, uint32_t speed) {
        // A tier takes the ids from id to id + 3, here 9400 to 9403 and 9410 to 9413, so the two
        // do not overlap.
        BuildableObjectTemplate* straight = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, id,
                                                               "bench_conveyor");
        BuildableObjectTemplate* slope = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, id + 1,
                                                            "bench_conveyor_slope");
        ItemTemplate* straightItem = &addTemplateRecord(templateManager->umap_itemTemplates, id + 2, "bench_belt");
        ItemTemplate* slopeItem = &addTemplateRecord(templateManager->umap_itemTemplates, id + 3, "bench_slope");
        for (BuildableObjectTemplate* tmpl : {straight, slope}) {
            const bool isSlope = tmpl == slope;
            tmpl->typeCode = 4;
            tmpl->size = isSlope ? Int3{2, 2, 1} : Int3{1, 1, 1};
            // Each of the two points at the other, so both records must exist before this loop.
            // The caller gets the straight one and can reach the slope through it.
            tmpl->typeSpecificData.conveyorData = {isSlope, 0, isSlope ? straight : slope, speed};
            tmpl->itemTemplate = isSlope ? slopeItem : straightItem;
        }
        straightItem->stackSize = 100000;
        slopeItem->stackSize = 100000;
        slopeItem->relatedBuildings[0] = slope;
        slopeItem->relatedBuildings[1] = slope;
        slopeItem->relatedBuildingCount = 2;
        return straight;
    }

    BuildableObjectTemplate* newTemplate_ = nullptr;
    uint64_t clicked_ = 0;
};

void ConveyorSystemUpgradePreview(benchmark::State& state) {
    BenchConveyorUpgrade world;
    int32_t walked = 0;
    for (auto _ : state) {
        walked = world.preview();
    }
    if (walked != UPGRADE_BENCH_PIECES) {
        state.SkipWithError("the walk did not meet the whole belt");
    }
    state.SetItemsProcessed(state.iterations() * UPGRADE_BENCH_PIECES);
}
BENCHMARK(ConveyorSystemUpgradePreview)->Unit(benchmark::kMicrosecond);

}  // namespace
