/*
 * Times whole ticks over a field of pumpjacks that is built once per benchmark run. PumpjackField
 * starts the library, registers the templates and the reservoir type, inserts the chunks, places
 * the pumpjacks and joins each row into one pole grid, in that order, because each step uses what
 * the one before created. BM_Pumpjacks then hands the field to runWholeTicks with betweenTicks as
 * the reset step, and afterwards rejects the run if a pumpjack was not pumping. The destructor
 * shuts the library down, so each run starts it anew.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/simulation/WholeTickBench.h"
#include "buildings/BuildingManager.h"
#include "entities/EntityFactory.h"
#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "fluids/IOFluidBox.h"
#include "fluids/PumpjackEntity.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TestChunks.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/WorldGenTables.h"

// BM_Pumpjacks: whole lockstep ticks over pumpjacks in rows of 100, each row on a pole
// grid of its own at full satisfaction, drilling 5 blocks down to the reservoir of its
// chunk and pumping 1 litre a tick into its output box. Between ticks, outside the timing,
// the output boxes are emptied and the grids set back to full satisfaction (no generator
// feeds them). Unit: time per building and tick ("per_building", and "floor_ratio"); the
// goal is at most 150 ns.
namespace {

constexpr int32_t PUMPJACK_ROW = 100;
// Pumpjacks are one block wide, so a spacing of 2 leaves a free block between neighbours, and a
// full row spans 200 blocks.
constexpr int32_t PUMPJACK_SPACING = 2;
constexpr int32_t PUMPJACK_Y = 20;
constexpr int32_t PUMPJACK_RESERVOIR_Y = 15;
constexpr uint8_t PUMPJACK_RESERVOIR_BLOCK = 60;
constexpr uint64_t PUMPJACK_RESERVOIR_KIND = 9501;

// Answers 2 for whatever research id is asked, so no research has to be set up for the field.
class PumpjackResearch final : public CompletedResearchCounts {
public:
    int64_t getAmountCompletedResearches(uint64_t) const override { return 2; }
};

class PumpjackField {
public:
    explicit PumpjackField(int32_t count) {
        LibrarySettings settings;
        settings.workerThreads = 1;
        settings.logLimit = 1;
        initializeLinkedLibrary(settings);
        templateManager_initialize_gameStart();
        // The template manager gets the address of a member of this field, so the field must
        // outlive the running library. The destructor body ends with cleanupNativePlugin, and
        // members are destroyed only after that body.
        reservoirType.blockIdx = PUMPJACK_RESERVOIR_BLOCK;
        reservoirType.flags = TerrainBlockFlag::PUMPJACK_TARGET;
        templateManager->terrainBlockTypesByIdx[PUMPJACK_RESERVOIR_BLOCK] = &reservoirType;
        auto element = std::make_unique<ElementTemplate>();
        element->id = 9502;
        element->identifier = "bench_pumpjack_oil";
        // The unique_ptr is moved into the map, so the code goes on with the returned pointer.
        ElementTemplate* oil = templateManager->umap_elementTemplates.insertOrAssign(std::move(element));
        auto kind = std::make_unique<ReservoirType>();
        kind->reservoirTemplateId = PUMPJACK_RESERVOIR_KIND;
        kind->elementId = oil->id;
        chunkManager->registerReservoirType(std::move(kind));
        const int32_t sideX = PUMPJACK_ROW * PUMPJACK_SPACING;
        // Rounds the row count up, so a partly filled last row still gets ground: 250 pumpjacks
        // make (250 + 99) / 100 = 3 rows and a depth of 6 blocks. The width stays 200 blocks
        // whatever the count, which takes 7 chunks of 32.
        const int32_t sideZ = (count + PUMPJACK_ROW - 1) / PUMPJACK_ROW * PUMPJACK_SPACING;
        for (int32_t cz = 0; cz * 32 < sideZ; ++cz) {
            for (int32_t cx = 0; cx * 32 < sideX; ++cx) {
                chunk_t* chunk = insertTestChunk(cx, cz);
                auto* reservoir = new Reservoir();
                reservoir->id = chunk->id;
                reservoir->reservoirTypeId = PUMPJACK_RESERVOIR_KIND;
                // Large enough that the run does not drain it. The operand is 64 bits wide before
                // the shift, since shifting a plain int by 60 would be undefined.
                reservoir->amount_fpm = int64_t{1} << 60;
                chunk->vec_reservoirs.push_back(reservoir);
            }
        }
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = 9503;
        made->identifier = "bench_pumpjack";
        made->typeCode = 23;
        made->size = {1, 1, 1};
        made->simulationType = SimulationType::ALWAYS;
        made->hasFluidBoxManager = true;
        made->hasPoleGridManager = true;
        made->energyDemand_kjPerTick_fpm = 10000;
        made->typeSpecificData.pumpjackData = {600000, {0, 0, 0}, 10};
        IOFluidBoxTemplate output;
        output.capacity_l = 100.0f;
        output.transferRate = 600.0f;
        made->vec_ioFluidBoxes.push_back(output);
        BuildableObjectTemplate* pumpjack = templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = (i % PUMPJACK_ROW) * PUMPJACK_SPACING;
            const int32_t z = (i / PUMPJACK_ROW) * PUMPJACK_SPACING;
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            chunks_getTerrainArray(chunk);
            // Chunk arrays are addressed by local coordinates, which the mask yields: x = 70 lies
            // in chunk 2 at local x = 6.
            const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), PUMPJACK_RESERVOIR_Y,
                                                         static_cast<uint32_t>(z & 31));
            chunk->setBlock(blockIdx, PUMPJACK_RESERVOIR_BLOCK);
            // The reservoir was given its chunk's id above, so passing chunk->id here links the
            // block to that reservoir.
            chunk->addAdditionalBlockData(blockIdx, AdditionalBlockKind::RESERVOIR, chunk->id, 0);
            // The cast is unchecked and relies on the factory making a PumpjackEntity for the
            // template above, so its type code and this cast must change together.
            auto* placed = static_cast<PumpjackEntity*>(
                EntityFactory::createNewEntity({x, PUMPJACK_Y, z}, 0, Quaternion{}, {1, 1, 1}, pumpjack, 0, 0, 0));
            outputs.push_back(placed->outputBox());
            pumpjacks.push_back(placed);
        }
        // A row's pumpjacks joined into the grid of its first.
        for (size_t first = 0; first < pumpjacks.size(); first += PUMPJACK_ROW) {
            PoleGrid* grid = pumpjacks[first]->poleGridManager.poleGrid.ptr;
            // The minimum stops at the end of a short last row: with 250 pumpjacks the third row
            // runs from 200 to 249. The grid pointer is stored after the merges, so this relies on
            // mergePoleGrids keeping its first argument.
            for (size_t i = first + 1; i < std::min(pumpjacks.size(), first + PUMPJACK_ROW); ++i) {
                energySystemManager->mergePoleGrids(grid, pumpjacks[i]->poleGridManager.poleGrid.ptr);
            }
            grids.push_back(grid);
        }
        buildingManager->completedResearches = &research;
        // Gives the first tick the same starting state as the later ones.
        betweenTicks();
    }
    ~PumpjackField() {
        // The research object is a member of this field, so the manager lets go of it before it is
        // destroyed.
        buildingManager->completedResearches = nullptr;
        cleanupNativePlugin();
    }

    // Const because only objects behind the stored pointers change. Without the emptying, a box of
    // 100 litres gaining 1 litre a tick would be full after 100 ticks and pumping would stall.
    void betweenTicks() const {
        for (IOFluidBox* output : outputs) {
            output->content_l = 0.0f;
        }
        for (PoleGrid* grid : grids) {
            grid->energySatisfactionLevel = 10000;
            grid->gridState = 2;
        }
    }

    // Whether every pumpjack found its reservoir and pumped on the last tick.
    bool allPumping() const {
        for (const PumpjackEntity* pumpjack : pumpjacks) {
            if (pumpjack->currentState != PumpjackEntity::STATE_PUMPING) {
                return false;
            }
        }
        return true;
    }

    TerrainBlockType reservoirType;
    PumpjackResearch research;
    std::vector<PumpjackEntity*> pumpjacks;
    std::vector<IOFluidBox*> outputs;
    std::vector<PoleGrid*> grids;
};

void BM_Pumpjacks(benchmark::State& state) {
    PumpjackField field(static_cast<int32_t>(state.range(0)));
    runWholeTicks(state, static_cast<int64_t>(field.pumpjacks.size()), sizeof(PumpjackEntity), 0,
                  [&field] { field.betweenTicks(); });
    // A pumpjack that does nothing is cheap to tick, so a field that is not pumping would report a
    // flattering time; the error marks the run as failed instead.
    if (!field.allPumping()) {
        state.SkipWithError("not every pumpjack pumped");
    }
}
BENCHMARK(BM_Pumpjacks)->Apply(wholeTickSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
