#pragma once
#include <cstdint>
#include <map>

#include "foundation/EntityRegistry.h"

class BuildableEntity;

// Every living building by id, ordered by id; the buildings enter and leave it
// themselves (BuildableEntity's constructor and destructor).
extern std::map<uint64_t, BuildableEntity*> buildingRegistry;

// Every initialisation starts a game without registered objects and with fresh
// counters: a new game then makes the same ids on every machine, whatever ran before
// in the process. A loaded game overwrites the counters.
void clearEntityRegistries();

// The living building at the address the host was handed for it, or null: host pointers
// are checked before they are followed.
BuildableEntity* livingBuildingAtAddress(uint64_t address);

// A reference to a building that must survive its demolition: the id and the cached
// pointer. Every dereference checks the pair against the building registry and stops
// the process on any inconsistency, because a stale reference would desynchronise the
// lockstep simulation silently.
struct BuildableEntityPtr {
    uint64_t id = 0;
    BuildableEntity* entity = nullptr;

    BuildableEntityPtr() = default;
    explicit BuildableEntityPtr(BuildableEntity* target);

    // Called by the building constructors; a duplicate id stops the process.
    static void registerEntity(BuildableEntity* entity);
    // The registered building of the id; stops the process when it is absent or corrupt.
    static BuildableEntity* lookup(uint64_t id);

    BuildableEntity* operator->() const;
};
