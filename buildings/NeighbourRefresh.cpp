// Telling the buildings in a box that their surroundings changed, after a building was
// placed or removed among them.
#include <algorithm>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PollingManager.h"
#include "foundation/PoolManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

void BuildingManager::refreshEntitiesInAABB(const AABB& box) {
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    quadTree_buildings.query(box, found);
    const auto tagOf = [](const BuildableEntity* entity) { return entityIdTag(entity->id); };

    // Every building first, so that the second pass sees its neighbours' new state.
    for (const auto& [id, entity] : *found) {
        if (tagOf(entity) != EntityIdTag::CONVEYOR_BALANCER) {
            entity->refreshAfterSurroundingsChanged();
        }
    }
    // The belts' own linking has already told them.
    for (const auto& [id, entity] : *found) {
        const uint8_t tag = tagOf(entity);
        if (tag == EntityIdTag::CONVEYOR || tag == EntityIdTag::CONVEYOR_BALANCER) {
            continue;
        }
        const BuildableObjectTemplate& tmpl = *entity->buildableObjectTemplate;
        // Its walkways' corners: their neighbours' sides are known now.
        if (tmpl.hasIntraBuildingWalkways) {
            const size_t walkways = std::min(tmpl.vec_intraBuildingWalkwayData.size(),
                                             entity->vec_intraBuildingWalkwayRailingFlags.size());
            for (size_t i = 0; i < walkways; ++i) {
                const uint8_t railings = entity->refreshIntraBuildingWalkwayRailings(i);
                entity->vec_intraBuildingWalkwayRailingFlags[i] = railings;
                if (railings != entity->vec_prevIntraBuildingWalkwayRailingFlags[i] &&
                    entity->anchoredChunk != nullptr && entity->anchoredChunk->isVisible == 1) {
                    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::RAILING_FLAG, entity->id, i, railings,
                                                              0);
                }
            }
        }
        for (BuildableEntityComponent* component : entity->enabledComponents()) {
            if (component != nullptr) {
                component->onSurroundingsChanged_sendUpdates();
            }
        }
        entity->onSurroundingsChanged_sendUpdates();
    }
    poolManager->queryResultMaps.releaseMap(found);
}
