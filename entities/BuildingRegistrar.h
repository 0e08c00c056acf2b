#pragma once
// What a building asks of the building manager that holds it: entering and leaving its
// registries, its simulation container and the fuel containers. The building manager
// implements it and names itself the active registrar while it exists; a building made
// while there is none (a test's own world) is registered nowhere, and a lockstep
// building's simulation registration then only sets its flag.
#include <cstdint>
#include <map>

#include "foundation/Geometry.h"

class BuildableEntity;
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

    // The building manager of the running game, or null.
    static BuildingRegistrar* active;
};
