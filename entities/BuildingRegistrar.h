#pragma once
// What a building asks of the building manager that holds it: entering and leaving its
// registries, its simulation container and the fuel containers. The building manager
// implements it and names itself the active registrar while it exists; a building made
// while there is none (a test's own world) is registered nowhere, and a lockstep
// building's simulation registration then only sets its flag.
#include <cstdint>

class BuildableEntity;
class BuildableEntityWithLockstepUpdate;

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

    // The building manager of the running game, or null.
    static BuildingRegistrar* active;
};
