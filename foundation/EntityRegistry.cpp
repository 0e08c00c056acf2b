#include "foundation/EntityRegistry.h"

#include <algorithm>

#include "entities/BuildableEntity.h"

uint64_t entityIdCounters[ENTITY_ID_TAGS] = {};

std::map<uint64_t, BuildableEntity*> buildingRegistry;
std::map<uint64_t, PoleGrid*> poleGridRegistry;
std::map<uint64_t, PowerLine*> powerLineRegistry;

void clearEntityRegistries() {
    buildingRegistry.clear();
    poleGridRegistry.clear();
    powerLineRegistry.clear();
    std::fill(std::begin(entityIdCounters), std::end(entityIdCounters), 0);
}

BuildableEntityPtr::BuildableEntityPtr(BuildableEntity* target)
    : id(target != nullptr ? target->id : 0), entity(target) {}

void BuildableEntityPtr::registerEntity(BuildableEntity* entity) {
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
    lookup(id);
    return entity;
}
