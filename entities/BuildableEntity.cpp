#include "entities/BuildableEntity.h"

#include "entities/BuildingRegistry.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

BuildableEntity::BuildableEntity(uint64_t entityId, const AABB& firstBox) : id(entityId), aabb(firstBox) {
    BuildableEntityPtr::registerEntity(this);
}

BuildableEntity::~BuildableEntity() {
    // Destruction goes on without the entry: the registry is what was wrong.
    if (buildingRegistry.erase(id) == 0) {
        logError("Entity with id {} does not exist!", id);
    }
}

uint32_t BuildableEntity::itemBufferSlotCount() const {
    return buildableObjectTemplate == nullptr ? 0
                                              : static_cast<uint32_t>(buildableObjectTemplate->vec_itemBufferMap.size());
}
