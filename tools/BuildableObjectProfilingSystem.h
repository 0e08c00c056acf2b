#pragma once
// The bare cost of ticking and hashing many buildings: entities of a template that do nothing
// but count their ticks, outside every chunk, container and simulation list, ticked and
// hashed by the system's own update as the lockstep tick would.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "entities/InertBuildableEntity.h"
#include "foundation/SystemManager.h"

// A building that counts its ticks; every other operation is the base's.
class BenchmarkEntity final : public InertLockstepEntity {
public:
    using InertLockstepEntity::InertLockstepEntity;

    void tickUpdate(uint64_t, uint64_t*, LockstepHashData*) override { ++tickCount; }

    int32_t tickCount = 0;
};

class BuildableObjectProfilingSystem final : public SystemManager::System {
public:
    BuildableObjectProfilingSystem() : System("BuildableObjectProfilingSystem") {}

    // The current system, made with n entities of ids 0 to n - 1 (none for n <= 0) of the base
    // station's template at the origin, each entered in the building registry only. While one
    // exists it is kept and answered, logged: its ids stay taken until the library's cleanup
    // destroys it. Null, logged, without the template.
    static BuildableObjectProfilingSystem* create(int32_t count);
    static BuildableObjectProfilingSystem* current() { return current_; }
    // The library's cleanup: the registry its entities sit in is made anew by the next
    // initialisation. A system the process ends with is left to the end: its entities would
    // leave a registry that may be gone by then.
    static void destroyCurrent();

    // Every entity in id order: its tick, then its hash when the tick-hash selection picks its
    // id. Answers the sum of the hashes computed (the export discards it).
    uint64_t update();

    std::map<uint64_t, std::unique_ptr<BenchmarkEntity>> map_entities;

private:
    // The map's entities in id order, walked by update without stepping through the tree.
    std::vector<BenchmarkEntity*> vec_entitiesInIdOrder_;
    static BuildableObjectProfilingSystem* current_;
};
