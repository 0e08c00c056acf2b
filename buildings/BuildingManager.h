#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "buildings/AssemblyLineObjectColliderContainer.h"
#include "buildings/ManagedRenderingSystem.h"
#include "buildings/RenderInstanceBlock.h"
#include "foundation/QuadTree.h"
#include "foundation/Semaphore.h"
#include "foundation/SystemManager.h"

class BuildableEntity;
class PowerLineBlock;
class ReservedArea;
class TemplateManager;

// Cells of 2048 x 2048 blocks; 256 gathered cells before the scratch list grows.
constexpr int32_t BUILDING_QUADTREE_CELL_SIZE = 2048;
constexpr int32_t BUILDING_QUADTREE_SHIFT = 11;
constexpr uint32_t BUILDING_QUADTREE_SCRATCH = 256;

// Owns every placed building, the world systems and the tick.
class BuildingManager {
public:
    // Allocates the manager and starts its item-rendering worker; the life cycle adds the
    // world systems.
    static void createInstance();
    ~BuildingManager();

    // The tables that follow the registered content, rebuilt from the linked registry at
    // every post-processing (a second run leaves them as one run does): one collider
    // container per assembly-line object template in ascending id order, whose index
    // becomes the template's alotDataIdx, and one belt-item render list per item render
    // index up to the highest any item has.
    void rebuildContentTables(TemplateManager& registry);
    std::vector<AssemblyLineObjectColliderContainer> vec_assemblyLineObjectColliderContainers;
    std::vector<RenderInstanceBlockList> conveyorItemRenderLists;

    SystemManager systemManager;
    ManagedRenderingSystem managedRenderingSystem;

    // Every box of every placed building (building parts aside), of every power-line
    // block and of every reserved area.
    QuadTree<BuildableEntity> quadTree_buildings{BUILDING_QUADTREE_CELL_SIZE, BUILDING_QUADTREE_SHIFT,
                                                 BUILDING_QUADTREE_SCRATCH};
    QuadTree<PowerLineBlock> quadTree_powerLineBlocks{BUILDING_QUADTREE_CELL_SIZE, BUILDING_QUADTREE_SHIFT,
                                                      BUILDING_QUADTREE_SCRATCH};
    QuadTree<ReservedArea> quadTree_reservedAreas{BUILDING_QUADTREE_CELL_SIZE, BUILDING_QUADTREE_SHIFT,
                                                  BUILDING_QUADTREE_SCRATCH};

    // Enters a building into its anchor chunk's registry (building parts are not entered)
    // and shows it when the chunk is visible; a new building (not from a savegame) also
    // asks for the chunks around its first box to be meshed again.
    void registerBuildableEntity(BuildableEntity* entity, bool fromSavegame);

    // Takes a building out of its anchor chunk's registry (building parts are not in it)
    // and hides it when the chunk is visible: the mirror of registerBuildableEntity, which
    // the building's demolition calls.
    void deRegisterBuildableEntity(BuildableEntity* entity);

    // The buildings whose power consumer manager holds a solid or an elemental fuel
    // manager, by id: their fuel managers tick in the manager's fuel steps. A building
    // enters when the factory builds or restores it and leaves with its demolition.
    void registerFuelManagerSolid(BuildableEntity* entity);
    void deRegisterFuelManagerSolid(uint64_t entityId);
    void registerFuelManagerElemental(BuildableEntity* entity);
    void deRegisterFuelManagerElemental(uint64_t entityId);
    std::map<uint64_t, BuildableEntity*> map_fuelManagerSolidEntities;
    std::map<uint64_t, BuildableEntity*> map_fuelManagerElementalEntities;

    // The building of the id (building parts included), or null without a log.
    BuildableEntity* getEntityById(uint64_t id) const;

    // Runs one step of the benchmark-factory request and answers the next step.
    int32_t benchmarkFactory_step(int32_t step);

    // The item-rendering worker is woken once per tick and signals when it is done.
    Semaphore itemRenderingStart;
    Semaphore itemRenderingDone;

private:
    BuildingManager();
    void itemRenderingWorker();

    std::atomic<bool> stopItemRendering_{false};
    std::thread itemRenderingThread_;
};

extern BuildingManager* buildingManager;
