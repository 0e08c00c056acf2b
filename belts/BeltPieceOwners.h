#pragma once
// The two kinds of building that own belt pieces, told apart by their id's type tag: the
// building as a conveyor or a balancer, or null when it is none (or null).
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"

inline ConveyorEntity* asConveyor(BuildableEntity* entity) {
    return entity != nullptr && entityIdTag(entity->id) == EntityIdTag::CONVEYOR ? static_cast<ConveyorEntity*>(entity)
                                                                                  : nullptr;
}

inline const ConveyorEntity* asConveyor(const BuildableEntity* entity) {
    return asConveyor(const_cast<BuildableEntity*>(entity));
}

inline ConveyorBalancerEntity* asBalancer(BuildableEntity* entity) {
    return entity != nullptr && entityIdTag(entity->id) == EntityIdTag::CONVEYOR_BALANCER
               ? static_cast<ConveyorBalancerEntity*>(entity)
               : nullptr;
}

inline const ConveyorBalancerEntity* asBalancer(const BuildableEntity* entity) {
    return asBalancer(const_cast<BuildableEntity*>(entity));
}
