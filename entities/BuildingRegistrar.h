#pragma once
// What a building asks of the building manager that holds it: entering and leaving its
// registries, its simulation container and the fuel containers. The building manager
// implements it and names itself the active registrar while it exists; a building made
// while there is none (a test's own world) is registered nowhere, and a lockstep
// building's simulation registration then only sets its flag.
#include <cstdint>
#include <map>
#include <set>

#include "foundation/Geometry.h"

class BuildableEntity;
struct BuildableObjectTemplate;
class ModularEntityBase;
class BuildableEntityWithLockstepUpdate;
class Character;
class QuorInventory;

class BuildingRegistrar {
public:
    virtual ~BuildingRegistrar() = default;

    virtual void registerBuildableEntity(BuildableEntity* entity, bool fromSavegame) = 0;
    virtual void deRegisterBuildableEntity(BuildableEntity* entity) = 0;
    // Put the building into its simulation container, or take it out, and set its flag.
    virtual void registerForSimulation(BuildableEntityWithLockstepUpdate* entity) = 0;
    virtual void deRegisterFromSimulation(BuildableEntityWithLockstepUpdate* entity) = 0;
    // The buildings whose power consumer manager holds a fuel manager tick it.
    virtual void registerFuelManagerSolid(BuildableEntity* entity) = 0;
    virtual void deRegisterFuelManagerSolid(uint64_t entityId) = 0;
    virtual void registerFuelManagerElemental(BuildableEntity* entity) = 0;
    virtual void deRegisterFuelManagerElemental(uint64_t entityId) = 0;
    // A building's demolition of another building it owns (a module's sub-modules, the
    // struts under it): the whole demolition of the building manager, refund included.
    virtual bool demolishBuildable(BuildableEntity* entity, Character* character, QuorInventory* inventory,
                                   bool notifyPlayer) = 0;
    // The building whose box holds the block (building parts aside), or null.
    virtual BuildableEntity* getEntityAtBlock(const Int3& block) = 0;
    // Every building with a box overlapping the box (building parts aside), by id.
    virtual void collectEntitiesInAABB(const AABB& box, std::map<uint64_t, BuildableEntity*>& found) = 0;
    // An area kept free of construction over the box, by its id; 0 when the box is refused.
    virtual uint64_t reserveAreaForConfiguration(const AABB& box) = 0;
    virtual void releaseReservedAreaById(uint64_t areaId) = 0;
    virtual bool reservedAreaExists(uint64_t areaId) const = 0;

    // --- what a modular building's construction asks ---
    // The sites under construction, by id: a site entered twice, or one left that is not
    // there, is logged.
    virtual void registerActiveConstructionSite(ModularEntityBase* site) = 0;
    virtual void deRegisterActiveConstructionSite(uint64_t siteId) = 0;
    // Whether every cost entry of a new module costs a single item.
    virtual bool modularBuildingsAreCheap() const = 0;
    // What occupies the box (the building manager's occupancy bits), leaving out the
    // buildings and power-line blocks whose id is in ignore.
    virtual uint8_t getOccupancyFlagsForAABB(const AABB& box, const std::set<uint64_t>* ignore) = 0;
    // Places a module of a rebuilt configuration, unvalidated, with the node index it
    // attaches at as additionalData01; null when nothing was made.
    virtual BuildableEntity* constructModule(const Int3& position, BuildableObjectTemplate& tmpl,
                                             uint8_t orientationY, uint64_t additionalData01) = 0;
    // A managed game object of the owner shown at the position (identity rotation, state
    // value 0): its handle, container in the high and entry in the low 16 bits, all ones
    // when no entry was free. Taking an unassigned handle back does nothing.
    static constexpr uint32_t UNASSIGNED_MANAGED_OBJECT = 0xffffffffu;
    virtual uint32_t registerManagedObject(uint64_t owner, int32_t kind, uint64_t ownerData,
                                           const Float3& position) = 0;
    virtual void deRegisterManagedObject(uint32_t handle) = 0;

    // The building manager of the running game, or null.
    static BuildingRegistrar* active;
};
