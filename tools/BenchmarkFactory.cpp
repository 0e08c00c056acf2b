/*
 * Builds a grid of identical production cells for benchmarks, advanced by repeated calls that take
 * a step number and return the next one. Step 1 asks for the chunks that are not there yet, step 2
 * waits until all are present, and step 3 builds one cell per call until the grid is full and step
 * 4 ends the run. The position in the grid lives in benchmarkFactoryProgress between calls. Each
 * cell is cleared of terrain, floored, filled with buildings from a fixed layout and finally
 * joined by belts. Templates are dereferenced without further tests, so they are checked before
 * any building starts.
 */
#include "tools/BenchmarkFactory.h"

#include <array>

#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingOfKind.h"
#include "entities/StorageEntity.h"
#include "foundation/Callbacks.h"
#include "foundation/ChunkConstants.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "power/FuelManagerSolid.h"
#include "production/ProducerEntity.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/TerrainModification.h"

namespace BenchmarkFactory {

// The bounds are computed in 64 bits so that large counts cannot wrap before they are compared
// with INT32_MAX. The extra 64 blocks match the margin in forEachLatticeChunk, whose chunk
// coordinates then fit 32 bits. A count of 0 passes.
bool countsAccepted(int32_t countX, int32_t countY, int32_t countZ) {
    const int64_t boundX = int64_t{CELL_SIZE_X} * countX + 64;
    const int64_t boundZ = int64_t{CELL_SIZE_Z} * countZ + 64;
    if (countX < 0 || countY < 0 || countZ < 0 || countY > MAX_LAYERS || boundX > INT32_MAX || boundZ > INT32_MAX) {
        logError("BenchmarkFactory: invalid counts ({}, {}, {})", countX, countY, countZ);
        return false;
    }
    return true;
}

}  // namespace BenchmarkFactory

namespace {

// The nine templates a cell is made of; each missing one is logged by its identifier.
bool allBenchmarkTemplatesRegistered(const TemplateManager* registry) {
    // The null test is repeated in each entry so that a null registry reports all nine identifiers
    // instead of being dereferenced.
    const struct {
        const char* identifier;
        const void* found;
    } needed[] = {
        {"_base_building_part", registry != nullptr ? registry->bot_buildingPart : nullptr},
        {"_base_biomass_burner", registry != nullptr ? registry->bot_biomassBurner : nullptr},
        {"_base_logistic_container_iii", registry != nullptr ? registry->bot_logisticContainerIII : nullptr},
        {"_base_assembler_i", registry != nullptr ? registry->bot_assemblerI : nullptr},
        {"_base_loader_1st_i", registry != nullptr ? registry->bot_loader1stI : nullptr},
        {"_base_conveyor_i", registry != nullptr ? registry->bot_conveyorI : nullptr},
        {"_base_biomass", registry != nullptr ? registry->item_biomass : nullptr},
        {"_base_ore_xenoferrite", registry != nullptr ? registry->item_oreXenoferrite : nullptr},
        {"_base_xf_plates_t1", registry != nullptr ? registry->recipe_xfPlatesT1 : nullptr},
    };
    // The loop goes on after a miss, so one call logs everything that is lacking.
    bool complete = true;
    for (const auto& entry : needed) {
        if (entry.found == nullptr) {
            logError("BenchmarkFactory: missing template: {}", entry.identifier);
            complete = false;
        }
    }
    return complete;
}

// The chunks under the lattice, x outer and z inner, both bounds included.
template <typename Visit>
bool forEachLatticeChunk(const BenchmarkFactoryRequest& request, Visit visit) {
    // Shifting by 5 divides by the 32 blocks of a chunk side, and the 64 adds two chunks beyond
    // the cells. A lattice 320 blocks wide gives 384 >> 5 = 12: chunks 0 to 12 are visited, while
    // the cells fill 0 to 9.
    const auto lastX = static_cast<int32_t>((int64_t{BenchmarkFactory::CELL_SIZE_X} * request.a + 64) >> 5);
    const auto lastZ = static_cast<int32_t>((int64_t{BenchmarkFactory::CELL_SIZE_Z} * request.c + 64) >> 5);
    for (int32_t x = 0; x <= lastX; ++x) {
        for (int32_t z = 0; z <= lastZ; ++z) {
            // A visitor returning false ends the walk at once, and the result is true only if no
            // visitor did so. Step 2 uses this to stop at the first chunk that is not there.
            if (!visit(chunkIdOf(x, z))) {
                return false;
            }
        }
    }
    return true;
}

enum class CellPart : uint8_t { BURNER, CONTAINER, ASSEMBLER, LOADER, CONVEYOR };
enum class CellSetUp : uint8_t { NONE, FUEL, ORE, RECIPE, OUTPUT_LOADER, INPUT_LOADER };

// x and z are offsets from the cell's origin. buildCell() adds the origin and applies setUp to the
// entity right after constructing it.
struct CellPlacement {
    CellPart part;
    int32_t x;
    int32_t z;
    uint8_t orientation;
    CellSetUp setUp;
};

// Layout 0, in construction order; every building stands on the floor (y offset 1). The
// ore container feeds the belt along z 1 that the four assemblers take from; their plates
// go onto the belt along z 7 into the last container.
constexpr std::array<CellPlacement, 17> LAYOUT_0 = {{
    {CellPart::BURNER, 1, 1, 0, CellSetUp::FUEL},
    {CellPart::CONTAINER, 2, 3, 0, CellSetUp::ORE},
    {CellPart::ASSEMBLER, 8, 3, 3, CellSetUp::RECIPE},
    {CellPart::ASSEMBLER, 11, 3, 3, CellSetUp::RECIPE},
    {CellPart::ASSEMBLER, 14, 3, 3, CellSetUp::RECIPE},
    {CellPart::ASSEMBLER, 17, 3, 3, CellSetUp::RECIPE},
    {CellPart::LOADER, 2, 2, 1, CellSetUp::OUTPUT_LOADER},
    {CellPart::LOADER, 8, 2, 1, CellSetUp::INPUT_LOADER},
    {CellPart::LOADER, 11, 2, 1, CellSetUp::INPUT_LOADER},
    {CellPart::LOADER, 14, 2, 1, CellSetUp::INPUT_LOADER},
    {CellPart::LOADER, 17, 2, 1, CellSetUp::INPUT_LOADER},
    {CellPart::LOADER, 8, 6, 3, CellSetUp::OUTPUT_LOADER},
    {CellPart::LOADER, 11, 6, 3, CellSetUp::OUTPUT_LOADER},
    {CellPart::LOADER, 14, 6, 3, CellSetUp::OUTPUT_LOADER},
    {CellPart::LOADER, 17, 6, 3, CellSetUp::OUTPUT_LOADER},
    {CellPart::LOADER, 25, 6, 3, CellSetUp::INPUT_LOADER},
    {CellPart::CONTAINER, 25, 2, 0, CellSetUp::NONE},
}};
// Both ends are included, so the run from 2 to 17 is 16 belts and the one from 8 to 25 is 18.
struct CellBeltRun {
    int32_t firstX;
    int32_t lastX;
    int32_t z;
};
constexpr std::array<CellBeltRun, 2> BELTS_0 = {{{2, 17, 1}, {8, 25, 7}}};

constexpr int32_t CELL_BIOMASS = 100;
constexpr uint32_t CELL_ORE = 3200;
constexpr uint32_t CELL_DROP_INVENTORY_SLOTS = 8;

// The result is null when the registry lacks the template, and buildCell() dereferences it.
// allBenchmarkTemplatesRegistered() has to succeed beforehand.
BuildableObjectTemplate* cellTemplateOf(CellPart part, const TemplateManager& registry) {
    switch (part) {
        case CellPart::BURNER:
            return registry.bot_biomassBurner;
        case CellPart::CONTAINER:
            return registry.bot_logisticContainerIII;
        case CellPart::ASSEMBLER:
            return registry.bot_assemblerI;
        case CellPart::LOADER:
            return registry.bot_loader1stI;
        case CellPart::CONVEYOR:
            return registry.bot_conveyorI;
    }
    return nullptr;
}

void setUpCellBuilding(BuildableEntity* entity, CellSetUp kind, const TemplateManager& registry) {
    switch (kind) {
        case CellSetUp::NONE:
            break;
        case CellSetUp::FUEL:
            // The entity is tested here because getFMS() is called on it directly. Without an
            // entity or a fuel consumer the building simply stays without fuel.
            if (SolidFuelConsumer* fuel = entity != nullptr ? entity->getFMS() : nullptr) {
                FuelManagerSolid::of(fuel)->itemBuffer_fuel.addItems(registry.item_biomass, CELL_BIOMASS, false);
            }
            break;
        case CellSetUp::ORE:
            if (StorageEntity* storage = buildingOfKind<StorageEntity>(entity)) {
                // All or nothing: a container with room for fewer than 3200 gets no ore at all.
                // The update callback below runs in either case.
                if (storage->inventory.getFreeCapacityForItem(registry.item_oreXenoferrite) >= CELL_ORE) {
                    storage->inventory._addItemAtAnyPosition(registry.item_oreXenoferrite, CELL_ORE);
                    storage->inventory.markModified();
                }
                StorageEntity::cb_inventoryUpdate(storage->inventory.entityId, storage->id);
            }
            break;
        case CellSetUp::RECIPE:
            if (ProducerEntity* producer = buildingOfKind<ProducerEntity>(entity)) {
                producer->setTask(registry.recipe_xfPlatesT1, nullptr);
            }
            break;
        case CellSetUp::OUTPUT_LOADER:
        case CellSetUp::INPUT_LOADER:
            if (LoaderEntity* loader = buildingOfKind<LoaderEntity>(entity)) {
                // The two loader kinds differ only in this flag: true for loaders that feed a
                // building, false for those that take from one.
                loader->setDirection(kind == CellSetUp::INPUT_LOADER);
            }
            break;
    }
}

// Terrain blocks (1 to 127) of the cell go without effects; building parts and empty
// blocks stay. What falls out of the removed blocks and the decor on them is discarded.
void clearCell(const Int3& origin) {
    ItemSet drops;
    QuorInventory decorDrops;
    // These slots are emptied after each removed block, so they need to hold the decor drops of
    // one block, not of the whole cell.
    decorDrops.addSlots(CELL_DROP_INVENTORY_SLOTS);
    for (int32_t x = origin.x; x < origin.x + BenchmarkFactory::CELL_SIZE_X; ++x) {
        for (int32_t y = origin.y; y < origin.y + BenchmarkFactory::CELL_SIZE_Y; ++y) {
            for (int32_t z = origin.z; z < origin.z + BenchmarkFactory::CELL_SIZE_Z; ++z) {
                chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
                // Columns without a loaded chunk are skipped rather than treated as an error.
                if (chunk == nullptr) {
                    continue;
                }
                // The lowest five bits give the position within the chunk: world x 70 is local x 6
                // in chunk 2. y is used as it is, since a chunk spans the full height.
                const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31),
                                                             static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31));
                const uint8_t block = chunks_getTerrainArray(chunk)[blockIdx];
                if (block == 0 || block >= BUILDING_PART_ARRAY_IDX_START) {
                    continue;
                }
                removeTerrainBlock(chunk, blockIdx, drops, false, false, &decorDrops);
                drops = ItemSet{};
                for (uint32_t slot = 0; slot < decorDrops.slotCount; ++slot) {
                    decorDrops.slots[slot].itemTemplate = nullptr;
                    decorDrops.slots[slot].itemCount = 0;
                }
                // The total is stored apart from the slots, so it must be zeroed with them or the
                // inventory would claim items it no longer has.
                decorDrops.totalItemCount = 0;
            }
        }
    }
}

// The order matters: terrain is removed first to make room, the floor goes in at origin.y, and the
// buildings then stand on it one block higher. Belts come last, when the loaders beside them are
// already in place. The registry must be complete.
void buildCell(BuildingManager& manager, const TemplateManager& registry, const Int3& origin) {
    clearCell(origin);
    for (int32_t x = origin.x; x < origin.x + BenchmarkFactory::CELL_SIZE_X; ++x) {
        for (int32_t z = origin.z; z < origin.z + BenchmarkFactory::CELL_SIZE_Z; ++z) {
            manager.constructBuildable({x, origin.y, z}, *registry.bot_buildingPart, 0, 0, Quaternion{}, 0, 0);
            // The flag is raised for the chunk of each floor block, because a cell may cross chunk
            // borders.
            invokeCallback(managedCallbacks.flagChunkVisualsAsDirty, chunkIdOfBlock(x, z), uint8_t{1}, uint8_t{1});
        }
    }
    for (const CellPlacement& placement : LAYOUT_0) {
        BuildableEntity* entity = manager.constructBuildable(
            {origin.x + placement.x, origin.y + 1, origin.z + placement.z}, *cellTemplateOf(placement.part, registry),
            0, placement.orientation, Quaternion{}, 0, 0);
        setUpCellBuilding(entity, placement.setUp, registry);
    }
    for (const CellBeltRun& run : BELTS_0) {
        for (int32_t x = run.firstX; x <= run.lastX; ++x) {
            manager.constructBuildable({origin.x + x, origin.y + 1, origin.z + run.z}, *registry.bot_conveyorI, 0, 0,
                                       Quaternion{}, 0, 0);
        }
    }
}

}  // namespace

// Returns the step for the next call; the same number means to try again. Normal progress is 1, 2,
// 3 and then 4, with 2 and 3 repeated as long as needed. Step 4 and any other number fall to the
// default and are returned unchanged.
int32_t BuildingManager::benchmarkFactory_step(int32_t step) {
    const BenchmarkFactoryRequest& request = pluginManager.benchmarkFactoryRequest;
    // Only layout 0 exists; any other keeps the request where it is, so the error
    // repeats until the next initialisation clears the request.
    if (request.subFactoryId != 0) {
        logError("invalid subfactory id");
        return step;
    }
    // Without a chunk manager the step is kept, so the work resumes once there is one.
    if (chunkManager == nullptr) {
        return step;
    }
    switch (step) {
        case 1:
            // A cell is never built from a template that is not there.
            if (!allBenchmarkTemplatesRegistered(templateManager)) {
                return 4;
            }
            // Chunks that already exist are not requested again. The visitor returns true
            // throughout so that the walk covers the whole lattice.
            forEachLatticeChunk(request, [](uint64_t chunkId) {
                if (chunkManager->findChunk(chunkId) == nullptr) {
                    invokeCallback(managedCallbacks.dbgPushChunkGenerationForBenchmarkTests, chunkId);
                }
                return true;
            });
            logInfo("BenchmarkFactory: Queried chunks for generation.");
            return 2;
        case 2:
            // This only polls: it requests nothing, and it returns 2 for as long as a single chunk
            // is absent.
            if (!forEachLatticeChunk(request,
                                     [](uint64_t chunkId) { return chunkManager->findChunk(chunkId) != nullptr; })) {
                return 2;
            }
            logInfo("BenchmarkFactory: Queried chunks generation COMPLETE!");
            return 3;
        case 3: {
            // The previous cell's belts merge first: the merge budget of a tick is small.
            if (conveyorSegmentGraph != nullptr &&
                !conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty()) {
                return 3;
            }
            // A registry made anew since the request may lack what the request found.
            if (!allBenchmarkTemplatesRegistered(templateManager)) {
                return 4;
            }
            // A reference, so that the increments below survive until the next call; a copy would
            // build the same cell forever.
            BenchmarkFactoryProgress& cell = benchmarkFactoryProgress;
            const Int3 origin{BenchmarkFactory::CELL_SIZE_X * cell.cellX,
                              BenchmarkFactory::FIRST_LAYER_Y + BenchmarkFactory::CELL_SIZE_Y * cell.cellLayer,
                              BenchmarkFactory::CELL_SIZE_Z * cell.cellZ};
            buildCell(*this, *templateManager, origin);
            // Counts like an odometer, x fastest, then z, then the layer. With a = 2, c = 2 and b
            // = 1 the cells (x, z) are (0, 0), (1, 0), (0, 1), (1, 1), and the fourth call returns
            // 4. The comparison follows the building, so a count of 0 acts like 1.
            if (++cell.cellX >= request.a) {
                cell.cellX = 0;
                if (++cell.cellZ >= request.c) {
                    cell.cellZ = 0;
                    if (++cell.cellLayer >= request.b) {
                        logInfo("BenchmarkFactory COMPLETE!");
                        return 4;
                    }
                }
            }
            return 3;
        }
        default:
            return step;
    }
}
