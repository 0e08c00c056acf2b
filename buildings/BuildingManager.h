#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "buildings/AssemblyLineNetwork.h"
#include "buildings/AssemblyLineObjectColliderContainer.h"
#include "buildings/ConveyorNetwork.h"
#include "buildings/FakeObjectRenderingContainer.h"
#include "buildings/FuelManagerList.h"
#include "buildings/GrowingWorldDecorList.h"
#include "buildings/ItemRenderingPass.h"
#include "buildings/ManagedRenderingSystem.h"
#include "buildings/ModularConveyorBeltQueue.h"
#include "buildings/RenderInstanceBlock.h"
#include "buildings/SimulationContainer.h"
#include "entities/BuildingRegistrar.h"
#include "foundation/QuadTree.h"
#include "foundation/Semaphore.h"
#include "foundation/SystemManager.h"
#include "templates/BuildingKinds.h"

class BuildableEntity;
class Character;
class QuorInventory;
class QuorInventoryInternal;
struct ItemTemplate;
class BuildableEntityComponent;
class BuildableEntityWithLockstepUpdate;
class Character;
class QuorInventory;
struct BuildableObjectTemplate;
struct ItemSet;
class ElevatorSegment;
class ModularEntityBase;
class PowerLine;
class SolidFuelConsumer;
class ElementalFuelConsumer;
struct PowerLineBlock;
class TemplateManager;
class WorldDecorEntity;
struct ReservedArea;
struct chunk_t;

// A building as the host's demolition placeholders and queries see it; packed as the
// host reads it.
#pragma pack(push, 1)
struct BuildableEntityGeneralData {
    uint64_t templateId = 0;
    int32_t position[3] = {};
    // Min corner plus half the size, per axis.
    float centre[3] = {};
    const AABB* box = nullptr;
    float rotation[4] = {};
    uint8_t orientationY = 0;
    uint8_t itemMode = 0;
};
#pragma pack(pop)
static_assert(sizeof(BuildableEntityGeneralData) == 58);

// Cells of 2048 x 2048 blocks; 256 gathered cells before the scratch list grows.
constexpr int32_t BUILDING_QUADTREE_CELL_SIZE = 2048;
constexpr int32_t BUILDING_QUADTREE_SHIFT = 11;
constexpr uint32_t BUILDING_QUADTREE_SCRATCH = 256;

// The research records as the buildings ask them: how often a research was completed.
// Research lives above the buildings and fills this in.
class CompletedResearchCounts {
public:
    virtual ~CompletedResearchCounts() = default;
    virtual int64_t getAmountCompletedResearches(uint64_t researchTemplateId) const = 0;
};

// Owns every placed building: the id maps and the spatial index where buildings are
// found, the per-type simulation containers the tick walks, the belts' segment graph, the
// world systems and the item-rendering worker.
class BuildingManager final : public BuildingRegistrar {
public:
    // Allocates the manager and starts its item-rendering worker; the life cycle adds the
    // world systems.
    static void createInstance();
    // Deletes the buildings, elevator segments and power lines it owns, then the segment
    // graph, and gives the reserved areas back to their pool, then stops and joins the
    // worker.
    ~BuildingManager();

    // The system manager, or null with an error while no building manager exists.
    static SystemManager* getSystemManager();

    // The tables that follow the registered content, rebuilt from the linked registry at
    // every post-processing (a second run leaves them as one run does): one collider
    // container per assembly-line object template in ascending id order, whose index
    // becomes the template's alotDataIdx, and one belt-item render list per item render
    // index up to the highest any item has.
    void rebuildContentTables(TemplateManager& registry);
    std::vector<AssemblyLineObjectColliderContainer> vec_assemblyLineObjectColliderContainers;
    std::vector<RenderInstanceBlockList> conveyorItemRenderLists;
    // The assembly-line item lists up to the highest colour index the content uses: the
    // ones a pass empties.
    size_t assemblyLineItemRenderListsInUse = 1;

    SystemManager systemManager;
    ManagedRenderingSystem managedRenderingSystem;
    // The next colour of the transformer-group debug view; every frame starts over.
    int32_t debugColourIdx = 0;

    // --- what the host draws besides the belt items ---
    // Assembly-line items by mesh-material combination index, freight-elevator containers,
    // and minecart and rail-miner objects by their render index or in the shared list.
    static constexpr size_t ASSEMBLY_LINE_ITEM_RENDER_LIST_COUNT = 512;
    std::vector<RenderInstanceBlockList> assemblyLineItemRenderLists;
    RenderInstanceBlockList freightContainerRenderList;
    std::vector<RenderInstanceBlockList> vec_minecartRenderLists;
    RenderInstanceBlockList minecartSharedRenderList;
    // The debug tools' draw instances, one queue per mesh and colour of the host.
    std::array<DebugRendererQueue, DEBUG_RENDERER_QUEUE_SIZE> debugRendererQueues;
    // Appends to the queue's last block, a new one when it is full or the queue empty;
    // answers that block's count.
    uint64_t debugRenderer_queueDrawMeshInstance(uint32_t objectId, const Matrix4x4& matrix);
    // The collider containers filled for the block position: the items on the rail pieces
    // of the assembly-line buildings within 5 blocks (6 beyond it); answers the index of
    // the first one holding entries, or -1.
    int32_t queryAssemblyLineObjectColliders(const Int3& blockPos);
    // The first collider container from the index on that holds entries, or -1.
    int32_t firstFilledColliderContainerFrom(size_t first) const;
    // Markers of the free connection nodes of a modular building's tree where a module
    // could go: mesh key 5 where the module fits, 0xE00000005 where another module does.
    // Nothing is drawn when the base has reached its limit for the module. The nearest
    // fitting node to the aim counts by its index within the building that carries it.
    struct AttachmentPointMarkers {
        int32_t count = 0;
        int32_t nearestNodeIdx = -1;
        Int3 nearestPosition;
        int32_t nearestOrientation = 0;
    };
    void renderModularBuildingAttachmentPoints(BuildableEntity& entity, const BuildableObjectTemplate& module,
                                               const Float3& aim, AttachmentPointMarkers& result);

    // Every box of every placed building (building parts aside), of every power-line
    // block and of every reserved area.
    QuadTree<BuildableEntity> quadTree_buildings{BUILDING_QUADTREE_CELL_SIZE, BUILDING_QUADTREE_SHIFT,
                                                 BUILDING_QUADTREE_SCRATCH};
    QuadTree<PowerLineBlock> quadTree_powerLineBlocks{BUILDING_QUADTREE_CELL_SIZE, BUILDING_QUADTREE_SHIFT,
                                                      BUILDING_QUADTREE_SCRATCH};
    QuadTree<ReservedArea> quadTree_reservedAreas{BUILDING_QUADTREE_CELL_SIZE, BUILDING_QUADTREE_SHIFT,
                                                  BUILDING_QUADTREE_SCRATCH};

    // --- reserved areas: boxes kept free of construction, by id and in their own tree ---
    // Reserved areas come zeroed or as released (id and link cleared) from the pool;
    // none is freed while the manager lives.
    ReservedArea* acquireReservedArea();
    // A new area over the box with a fresh id; null, without drawing an id, when the box
    // overlaps an area already reserved (boxes that only touch do not overlap) or its end
    // corner lies beyond the 32-bit block range (logged).
    ReservedArea* reserveArea(const AABB& box);
    // Indexes an area in the tree and the map (an entry under its id is replaced); the
    // savegame load enters its restored areas through it.
    void insertReservedArea(ReservedArea* area);
    // Takes the area out of the tree and the map and gives it back to the pool; the
    // caller's pointer is dead afterwards.
    void releaseReservedArea(ReservedArea* area);
    // The same through the registrar, by id; an id no area has is ignored.
    uint64_t reserveAreaForConfiguration(const AABB& box) override;
    void releaseReservedAreaById(uint64_t areaId) override;
    bool reservedAreaExists(uint64_t areaId) const override { return map_reservedAreas.count(areaId) != 0; }
    // Null when no area has the id; id 0 warns.
    ReservedArea* getReservedAreaById(uint64_t id) const;
    std::map<uint64_t, ReservedArea*> map_reservedAreas;

    // What occupies a box, as OccupancyFlag bits; buildings and power-line blocks whose id
    // is in ignore are left out (reserved areas never are).
    uint8_t getOccupancyFlagsForAABB(const AABB& box, const std::set<uint64_t>* ignore) override;

    // --- construction and demolition ---
    // The widest margin that placement and removal work in around a building's boxes (the
    // belts near a belt piece are cut within 4 blocks): a building whose boxes grown by it
    // leave the 32-bit block range is refused before any box arithmetic, as if its chunk
    // were not loaded.
    static constexpr int32_t PLACEMENT_MARGIN = 4;
    // Whether the template fits at p turned by orientation (or rotation, for a tilting
    // template); on false, reason holds the first failing check's code. A pure query.
    bool validateConstruction_buildableEntity(const Int3& p, uint8_t orientation, const Quaternion& rotation,
                                              const BuildableObjectTemplate& tmpl, uint8_t* reason,
                                              bool ignoreReservedAreas);
    // Places a validated building (callers validate): separates the belts near the site,
    // creates and registers the building (or writes the single terrain block of a type-26
    // template and answers null), links its belt neighbours, refreshes its surroundings,
    // wakes the drone miners near it and counts the construction. It trusts its input: the
    // export checks what the host passed first.
    BuildableEntity* constructBuildable(const Int3& p, BuildableObjectTemplate& tmpl, uint32_t itemMode,
                                        uint8_t orientation, const Quaternion& rotation,
                                        int32_t managedCreationData, uint64_t additionalData01);
    // Removes the building and refunds its items into exactly one recipient: the
    // inventory when given, else the character's. False, with nothing changed, when the
    // building refuses, the refund does not fit (message 1005 to the local player with
    // notifyPlayer) or there is no recipient at all. On true the building is deleted.
    bool demolishBuildable(BuildableEntity* entity, Character* character, QuorInventory* inventory,
                           bool notifyPlayer) override;
    // The value the host's placeholder callback gets with a building a bulk demolition
    // removes from the box (the exports tell output loaders apart), asked before it goes.
    using PlaceholderValueOf = uint64_t (*)(const BuildableEntity& entity);
    // A player's bulk demolition of the box from m of size s (the caller checks both): every
    // registered building the building quadtree finds there, in id order (world decor,
    // super and modular buildings, managed generic buildings and elevator stations aside),
    // then the building part of every block of the box, each demolished into the character
    // with a placeholder record for the host. True when anything was demolished.
    bool processBulkDemolition(const Int3& m, const Int3& s, Character* character,
                               PlaceholderValueOf placeholderValueOf);
    // Steps shared with the demolition export's validation: whether the building may go now
    // and its refund (filled into refund) fits the recipient, the inventory when given,
    // else the character's. A refund that does not fit sends message 1005 to the local
    // player with notifyPlayer. No recipient at all answers false. Changes nothing.
    bool validateDemolition(BuildableEntity* entity, Character* character, QuorInventory* inventory,
                            bool notifyPlayer, ItemSet& refund);
    // Loaders, conveyors, balancers and buildings with belt outputs cut the belts near
    // their box into single pieces before they come or go; other templates do nothing.
    void separateBeltsBeforePieceChanges(const BuildableObjectTemplate& tmpl, const AABB& box);
    // The belts' segment graph, which the life cycle installs: placement and removal link
    // and cut the belts through it, and it goes after the buildings.
    std::unique_ptr<ConveyorNetwork> conveyorNetwork;
    // The assembly lines (their segments, items and iteration array), which the life cycle
    // installs: placement links new stations through it, the collider query and the
    // item rendering read it, and it goes after the buildings.
    std::unique_ptr<AssemblyLineNetwork> assemblyLineNetwork;
    // Whether a building of the template may stand at p with the size: a non-empty box inside
    // the height range, every box with the placement margin inside the 32-bit coordinates,
    // its anchor chunk loaded, and a class (or a terrain block) for its type; otherwise
    // false, logged with the caller's name.
    static bool placementFitsWorld(const char* caller, const Int3& p, const Int3& size, uint8_t orientation,
                                   const BuildableObjectTemplate& tmpl);
    // The start of a new game: clears the ground near the world origin and builds the base
    // station there; a start that finds something it cannot clear builds nothing.
    void spawnInitialBuildings();
    // The construction's rotated size of a template: x and z swap for quarter turns 1 and
    // 3; a tilting template turns its size by the rotation.
    static Int3 rotatedSize(const BuildableObjectTemplate& tmpl, uint8_t orientation, const Quaternion& rotation);

    // --- upgrades in place and dynamite ---
    // A player's upgrade of the target to newTemplate, paid with upgradeItem from the
    // character's inventory, which gets the old building's item back. The old building
    // goes into a scratch inventory whose contents are dropped (its state travels through
    // its captured upgrade data) and the new one is built at its place, orientation and
    // rotation with item mode variantIdx; conveyors change their templates in place
    // instead, the piece alone with upgradeMode 1, else the run the held items pay for.
    // Everything is checked before anything changes: an unsupported kind (warning), a
    // freight elevator without two upgrade items (message 2005), an exchange that does
    // not fit (message 1005) and a demolition the old building refuses (error) change
    // nothing. The destroyed and spawned callbacks come before the inventory changes.
    void convertTo(Character* character, BuildableEntity* target, ItemTemplate* upgradeItem, int32_t variantIdx,
                   BuildableObjectTemplate* newTemplate, uint64_t upgradeMode);
    // Whether, on a copy of the inventory, every cost pair can be taken from unlocked slots
    // and then the whole refund added; false sets error to 1. The inventory is unchanged.
    static bool convertTo_validateInventory(const QuorInventoryInternal& inventory, const ItemSet& refund,
                                            const ItemSet& cost, uint8_t& error);

    // A dynamite explosion: started, one or more blast passes, finalized. Calls out of that
    // order are logged and still done. A pass demolishes every building of the template's
    // dynamite flag in the box of the radius around the centre, refunding nothing, lets
    // the host show what falls and records the block columns under buildings that leave
    // debris; the finalize places debris decor on the ground below each column.
    void startDynamiteExplosion();
    // Demolishes the building without refund and without asking its dynamite flag.
    bool demolishBuildingEntityForDynamite(uint64_t entityId);
    // The caller checks that the box of 2 radius + 1 around the centre stays in 32 bits.
    void processDynamiteExplosion(const Int3& centre, uint32_t radius, int32_t visualEffects, void* blastVector);
    void finalizeDynamiteExplosion();
    // The creation data of a debris decor: two floats as one word, the yaw in degrees
    // |(key x 3478258986) mod 3600000| (the product wrapping in 64 bits) first, then the
    // scale 1.
    static uint64_t debrisCreationData(uint64_t key);
    // 1 between the start and the finalize of an explosion.
    uint8_t isDynamiteExplosionActive = 0;
    // The block columns to receive debris, keyed ((x & 0x7FFFFFFF) << 32) | z as unsigned,
    // each with the anchor height of the last building recorded there.
    std::map<uint64_t, Int3> map_dynamiteDebrisColumns;

    // --- registries (every building, by id and by kind) ---
    // Enters a building into every index (the spatial index, the id maps, its simulation
    // container, the counters, its anchor chunk) and tells the host last, through the
    // spawned callback. A building whose chunk was missing stays out of the chunk only.
    void registerBuildableEntity(BuildableEntity* entity, bool fromSavegame) override;
    // Tells the host first, through the destroyed callback, then takes the building out of
    // every index; the demolition calls it.
    void deRegisterBuildableEntity(BuildableEntity* entity) override;

    BuildableEntity* getEntityAtBlock(const Int3& block) override;
    void collectEntitiesInAABB(const AABB& box, std::map<uint64_t, BuildableEntity*>& found) override;
    // The registered building of the id (building parts included), or null without a log.
    BuildableEntity* getEntityById(uint64_t id) const;
    // The host's summary of a building; box points at the building's first box.
    void getBuildableEntityGeneralData(const BuildableEntity& entity, BuildableEntityGeneralData& record) const;

    // The building manager owns the buildings of these two maps.
    std::map<uint64_t, BuildableEntity*> map_buildableEntities;
    std::map<uint64_t, BuildableEntity*> map_buildingParts;
    std::map<uint64_t, PowerLine*> map_powerLines;
    std::map<uint64_t, BuildableEntity*> map_researchLabs;
    // Lookups only; never walked.
    std::unordered_map<uint64_t, BuildableEntity*> umap_conveyors;
    std::unordered_map<uint64_t, BuildableEntity*> umap_conveyorBalancers;
    std::unordered_map<uint64_t, BuildableEntity*> umap_loaders;

    // Smaller registries: a duplicate key is logged and the new entry replaces the old.
    // The building's fluid-box manager component, which it must have.
    void registerFluidBoxManager(BuildableEntity* entity);
    // Its demolition takes it out again; an id not registered is logged.
    void deRegisterFluidBoxManager(uint64_t ownerId);
    // The registered fluid-box managers in owner-id order, as the flat list the tick's
    // three fluid passes walk (stepping through map nodes would cost more than most
    // managers' own work); rebuilt after the map changed. No pass registers or removes a
    // manager while it walks.
    const std::vector<BuildableEntityComponent*>& fluidBoxManagersInIdOrder();
    // Changes with every rebuild of that list and never repeats within the process, so
    // that what the passes derive from the managers can be kept until it changes.
    uint64_t fluidBoxManagerOrderVersion() const { return fluidBoxManagerOrderVersion_; }
    // A manager made its boxes anew: the list is rebuilt before the next pass.
    void markFluidBoxManagersChanged() { fluidBoxManagerOrderStale_ = true; }
    // The world decor that grows each tick until it is fully grown; its demolition takes
    // it out (a missing id is logged).
    void registerGrowingWorldDecorEntity(uint64_t entityId, WorldDecorEntity* entity);
    void deRegisterGrowingWorldDecorEntity(uint64_t entityId);
    void registerPowerlineEntity(uint64_t lineId, PowerLine* line);
    std::map<uint64_t, BuildableEntityComponent*> map_fluidBoxManagers;
    GrowingWorldDecorList<WorldDecorEntity> growingWorldDecorEntities;
    std::map<uint64_t, ModularEntityBase*> map_activeConstructionSites;
    std::map<uint64_t, ElevatorSegment*> map_elevatorSegments;

    // The belt connection points of buildings: each building's fake-object container under
    // the building's id, and each output queue under its connection's id. A duplicate is
    // logged and replaced, a missing entry logged. Both are walked by the tick in id
    // order.
    void registerFakeObjectRenderingContainer(uint64_t id, FakeObjectRenderingContainer* container);
    void deRegisterFakeObjectRenderingContainer(uint64_t id);
    void registerModularConveyorBeltQueueConnection(uint64_t id, ModularConveyorBeltQueue* connection);
    void deRegisterModularConveyorBeltQueueConnection(uint64_t id);
    std::map<uint64_t, FakeObjectRenderingContainer*> map_fakeObjectRenderingContainers;
    std::map<uint64_t, ModularConveyorBeltQueue*> map_modularConveyorBeltQueueConnections;
    // The queues in id order as the flat list the tick walks; rebuilt after the map changed.
    const std::vector<ModularConveyorBeltQueue*>& modularConveyorBeltQueuesInIdOrder();

    // The buildings whose power consumer manager holds a solid or an elemental fuel
    // manager, by id: their fuel managers tick in the manager's fuel steps, which walk the
    // flat lists. A building enters when the factory builds or restores it (its manager
    // is the one it has then, for its whole life) and leaves with its demolition.
    void registerFuelManagerSolid(BuildableEntity* entity) override;
    void deRegisterFuelManagerSolid(uint64_t entityId) override;
    void registerFuelManagerElemental(BuildableEntity* entity) override;
    void deRegisterFuelManagerElemental(uint64_t entityId) override;
    FuelManagerList<SolidFuelConsumer> fuelManagersSolid;
    FuelManagerList<ElementalFuelConsumer> fuelManagersElemental;


    // Buildings per template running index (templates outside the running index aside).
    std::array<int32_t, 256> buildingCountByBotType{};
    // World decor registered; the building total leaves it out.
    int64_t worldDecorCount = 0;
    // Drone miners registered: construction looks for them near a new building only when
    // there are any.
    int64_t droneMinerCount = 0;
    // Per template category 0 to 15: constructed, and registered (never decremented).
    std::array<int32_t, 16> constructionCountByCategory{};
    std::array<int32_t, 16> registrationCountByCategory{};

    // --- simulation containers, by the type tag of the building's id ---
    // Puts the building into (or takes it out of) its tag's container and sets its flag;
    // a component-based building has only the flag. A tag without a container is a
    // class-table fault and stops the process, apart from the two modular classes that
    // were left without one, which are logged and treated as component-based.
    void registerForSimulation(BuildableEntityWithLockstepUpdate* entity) override;
    void deRegisterFromSimulation(BuildableEntityWithLockstepUpdate* entity) override;
    static void logEntityNotLockstep(const char* identifier);
    // The container of a tag, or null when the tag has none.
    SimulationContainer* simulationContainerOfTag(uint8_t tag);
    // The container of a kind that has one (checked when the tick's steps are compiled).
    template <uint8_t tag>
    SimulationContainer& simulationContainer() {
        constexpr int32_t index = simulationContainerIndex(tag);
        static_assert(index >= 0, "the kind has no simulation container");
        return simulationContainers_[static_cast<size_t>(index)];
    }
    template <uint8_t tag>
    const SimulationContainer& simulationContainer() const {
        return const_cast<BuildingManager*>(this)->simulationContainer<tag>();
    }
    // The tags with a container of their own, in the order of the list of kinds.
    static const std::array<uint8_t, SIMULATION_CONTAINER_COUNT>& simulationContainerTags();

    // --- neighbour refresh after placement and removal ---
    // Every building in the box is told its surroundings changed; then all but the belts
    // send their updates.
    void refreshEntitiesInAABB(const AABB& box);
    // Every drone miner within the widest drone miner's reach of the box searches its path
    // again: a building there may have blocked it or opened a shorter one.
    void refreshDroneMinerPathsNear(const AABB& box);

    // --- research the buildings read ---
    // How often the endless mining-yield research was completed (of the alternate research
    // when initialisation asked for it); 0, logged, while no research records exist.
    int64_t getEndlessResearchLevel_miningYield() const;
    CompletedResearchCounts* completedResearches = nullptr;

    // --- settings and per-tick state ---
    int32_t maxDroneMinerPathfindingCallsPerTick = 5;
    int32_t droneMiner_pathfindingCallsPerFrame = 0;
    std::vector<uint64_t> vec_lightStateRefreshQueue;
    uint8_t isAutoResearchEnabled = 0;
    uint8_t cheapModularBuildings = 0;

    // --- the host's queries and checks of single buildings, the map and the power-line tool ---
    // Whether every block of a planned power line is free: inside the height range, empty
    // of terrain and building parts, of buildings other than the two ends and of reserved
    // areas; on false blockedIdx holds the index of the first blocked block.
    bool validatePowerLinePath(const std::vector<Int3>& path, uint64_t entityId1, uint64_t entityId2,
                               int32_t* blockedIdx);
    // Debug check that every building of the map is stored under its own id: a mismatch is
    // logged and stops the process. Once failed it returns at once.
    void validateBuildableEntityMap(int32_t markerId);
    // Whole buildings (world decor aside) and building parts.
    uint64_t buildingCount() const;
    // The lowest height above the highest occupied block of the column, from 256 down;
    // 1 when nothing occupies it.
    int32_t getCharacterSpawnHeightForXZ(int32_t x, int32_t z);

    // --- modular construction sites ---
    void registerActiveConstructionSite(ModularEntityBase* site) override;
    void deRegisterActiveConstructionSite(uint64_t siteId) override;
    bool modularBuildingsAreCheap() const override { return cheapModularBuildings != 0; }
    BuildableEntity* constructModule(const Int3& position, BuildableObjectTemplate& tmpl, uint8_t orientationY,
                                     uint64_t additionalData01) override;
    uint32_t registerManagedObject(uint64_t owner, int32_t kind, uint64_t ownerData, const Float3& position) override;
    void deRegisterManagedObject(uint32_t handle) override;
    // The site under construction a construction drone port should serve: the nearest of
    // those without a port (none when onlyUnassigned and every site has one), else the
    // nearest of all; a site is a candidate while material waits to be built in or all of
    // it is complete. Equal distances give the lower id. Null when none.
    ModularEntityBase* getNearestActiveConstructionSite(const BuildableEntity& port, bool onlyUnassigned) const;

    // Runs one step of the benchmark-factory request and answers the next step.
    int32_t benchmarkFactory_step(int32_t step);
    // The cell the benchmark factory's next build step makes; never reset.
    struct BenchmarkFactoryProgress {
        int32_t cellX = 0;
        int32_t cellLayer = 0;
        int32_t cellZ = 0;
    };
    BenchmarkFactoryProgress benchmarkFactoryProgress;

    // While the host runs the spawned or destroyed callback, the caller holds a building
    // the host must not free: the exports that make, remove or tick buildings refuse.
    bool isInHostEntityCallback() const { return hostEntityCallbackDepth_ > 0; }

    // The item-rendering pass runs once per tick, only while a client character is set:
    // on the worker, which signals when it is done and which the tick waits for before it
    // returns, when the last pass drew at least itemRenderingWorkerMinimum matrices; else
    // at its start, on the tick's thread, as waking the worker would cost more than the
    // pass. While the worker runs, the tick leaves alone what it draws (every step that
    // moves belt items, fake objects and belt queues comes before its start) and it writes
    // only the render lists and the matrices and tick markers of what it draws.
    void startItemRenderingPass(uint64_t tick);
    void finishItemRenderingPass();
    uint64_t itemRenderingWorkerMinimum = 2048;
    Semaphore itemRenderingStart;
    Semaphore itemRenderingDone;
    // The tick the pass draws; written before the worker's start is posted.
    uint64_t itemRenderingTick = 0;
    // Passes run, on either thread.
    std::atomic<uint64_t> itemRenderingPasses{0};
    // The worker's pass: empties the lists in use, then draws the chunks of the streaming
    // window's rings 0 and 1 within the camera frustum, and those of rings 2 and 3 too,
    // recomputing ring 2 on odd ticks and ring 3 on even ones and otherwise adding what
    // they stored.
    void renderConveyorItems(uint64_t tick);
    // Installed by the life cycle.
    std::unique_ptr<ItemRenderingPass> itemRenderingPass;

private:
    BuildingManager();
    // One per kind with a container, in the order of the list of kinds; the research labs'
    // and the buddy kennels' are registered, never walked.
    std::array<SimulationContainer, SIMULATION_CONTAINER_COUNT> simulationContainers_;
    void itemRenderingWorker();
    // The registration steps that go through the anchor chunk.
    void registerWithChunk(BuildableEntity* entity);
    void callSpawned(BuildableEntity* entity, bool fromSavegame);
    void callDestroyed(BuildableEntity* entity);

    std::vector<ModularConveyorBeltQueue*> vec_beltQueuesInIdOrder_;
    std::vector<BuildableEntityComponent*> vec_fluidBoxManagersInIdOrder_;
    bool fluidBoxManagerOrderStale_ = true;
    uint64_t fluidBoxManagerOrderVersion_ = 0;
    int32_t hostEntityCallbackDepth_ = 0;
    std::atomic<bool> stopItemRendering_{false};
    // The matrices the last pass drew; read once it is done.
    uint64_t lastItemRenderingInstances_ = 0;
    bool itemRenderingOnWorker_ = false;
    std::thread itemRenderingThread_;
};

extern BuildingManager* buildingManager;

// The building covering a block, or null (also without a building manager).
inline BuildableEntity* buildingAtBlock(const Int3& block) {
    return buildingManager != nullptr ? buildingManager->quadTree_buildings.findAtBlock(block.x, block.y, block.z)
                                      : nullptr;
}
