/*
 * Holds the process-wide table of buildings by id and the checks that guard access to it.
 * Registration, lookup and dereferencing stop the process on a duplicate, absent or mismatched
 * entry, while the search by address answers null.
 */
#include "entities/BuildingRegistry.h"

#include <fmt/format.h>

#include "entities/BuildableEntity.h"
#include "entities/BuildingRegistrar.h"
#include "foundation/Log.h"

std::map<uint64_t, BuildableEntity*> buildingRegistry;
BuildingRegistrar* BuildingRegistrar::active = nullptr;

void clearEntityRegistries() {
    buildingRegistry.clear();
    clearIdCountersAndPtrRegistries();
}

BuildableEntityPtr::BuildableEntityPtr(BuildableEntity* target)
    : id(target != nullptr ? target->id : 0), entity(target) {}

void BuildableEntityPtr::registerEntity(BuildableEntity* entity) {
    // An occupied id keeps its old entry, and inserted reports the clash.
    const auto [it, inserted] = buildingRegistry.try_emplace(entity->id, entity);
    if (!inserted) {
        fatalError(fmt::format("Entity with id{} already exists!", entity->id));
    }
}

BuildableEntity* BuildableEntityPtr::lookup(uint64_t id) {
    const auto it = buildingRegistry.find(id);
    if (it == buildingRegistry.end()) {
        fatalError(fmt::format("Entity with id={} has already been destroyed.", id));
    }
    if (it->second == nullptr || it->second->id != id) {
        fatalError(fmt::format("Entity id={} is corrupt.", id));
    }
    return it->second;
}

BuildableEntity* BuildableEntityPtr::operator->() const {
    if (entity == nullptr) {
        fatalError("Attempting to dereference null BuildableEntityPtr");
    }
    // Called for its checks alone: an id that has left the registry stops the process before the
    // cached pointer is handed out.
    lookup(id);
    return entity;
}

BuildableEntity* livingBuildingAtAddress(uint64_t address) {
    // Compares addresses only, so the given one is never dereferenced.
    for (const auto& [id, entity] : buildingRegistry) {
        if (reinterpret_cast<uint64_t>(entity) == address) {
            return entity;
        }
    }
    return nullptr;
}
