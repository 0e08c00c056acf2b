#include "progression/ResearchLabEntity.h"

#include "buildings/BuildingManager.h"
#include "buildings/PlacementRules.h"

// One lab of each template.
uint8_t ResearchLabEntity::validatePlacement(const PlacementQuery& query) {
    for (const auto& [id, lab] : buildingManager->map_researchLabs) {
        if (lab->buildableObjectTemplate == &query.tmpl) {
            return PlacementRefusal::RESEARCH_LAB_EXISTS;
        }
    }
    return 0;
}
