#pragma once
#include "entities/BuildableEntity.h"
#include "foundation/EntityRegistry.h"

// The building as its class when its id carries the class's kind tag, else null: the
// content decides which class a template builds, so a building is never cast on trust.
template <typename Building>
Building* buildingOfKind(BuildableEntity* entity) {
    return entity != nullptr && entityIdTag(entity->id) == Building::TYPE_TAG ? static_cast<Building*>(entity)
                                                                             : nullptr;
}
