#include "logistics/ConstructionDronePortEntity.h"

#include "foundation/Log.h"

void ConstructionDronePortEntity::assignConstructionSite(ModularEntityBase* site) {
    if (constructionTarget != nullptr && constructionTarget != site) {
        breakLinkWithConstructionSite(constructionTarget);
    }
    constructionTarget = site;
    if (site != nullptr) {
        site->map_assignedConstructionDronePorts[id] = this;
    }
}

void ConstructionDronePortEntity::breakLinkWithConstructionSite(ModularEntityBase* site) {
    if (site == nullptr || site != constructionTarget) {
        logError("ConstructionDronePortEntity::breakLinkWithConstructionSite: invalid call");
        return;
    }
    site->map_assignedConstructionDronePorts.erase(id);
    constructionTarget = nullptr;
}

void ConstructionDronePortEntity::demolish(Character* character, QuorInventory* inventory,
                                           DemolitionFollowUp& followUp) {
    if (constructionTarget != nullptr) {
        breakLinkWithConstructionSite(constructionTarget);
    }
    WithPowerConsumerManager::demolish(character, inventory, followUp);
}
