/*
 * Answers what upgrading the conveyor system around a clicked conveyor to a new template would
 * involve. The handler resolves the conveyor, the template and the local player, derives the tier
 * pair from the template, and lets previewConveyorSystemUpgrade compute the figures against the
 * player's inventory. It then copies the result to the host's outputs; any early return leaves
 * them untouched.
 */
#include "belts/BeltPieceOwners.h"
#include "belts/ConveyorUpgrade.h"
#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "templates/TemplateManager.h"

NATIVE_EXPORT void buildingManager_conveyorSystemUpgradeHandler(uint64_t conveyorEntityId, int32_t mode,
                                                                uint64_t newTemplateId, uint8_t* hasItems,
                                                                int32_t* nonFixedTotal, int32_t* fixedTotal,
                                                                int32_t* nonFixedMissing, int32_t* fixedMissing,
                                                                uint8_t* enough) {
    const char* name = "buildingManager_conveyorSystemUpgradeHandler";
    BuildingManager* manager = buildingManagerOutsideEntityCallback(name);
    if (manager == nullptr ||
        !pointersGiven(name, {hasItems, nonFixedTotal, fixedTotal, nonFixedMissing, fixedMissing, enough}, "output")) {
        return;
    }
    ConveyorEntity* clicked = asConveyor(manager->getEntityById(conveyorEntityId));
    BuildableObjectTemplate* newTemplate =
        templateManager != nullptr ? templateManager->umap_buildableObjectTemplates.find(newTemplateId) : nullptr;
    // An unknown conveyor or template ends the call without a message from this function, unlike a
    // missing player below.
    if (clicked == nullptr || newTemplate == nullptr) {
        return;
    }
    Character* player = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    if (player == nullptr) {
        logError("{}: no local player.", name);
        return;
    }
    ConveyorTierPair pair;
    // The pair is filled by the call and must not be used when it returns false.
    if (!ConveyorTierPair::of(*newTemplate, name, pair)) {
        return;
    }
    const ConveyorSystemUpgradePreview preview =
        previewConveyorSystemUpgrade(*clicked, pair, mode, player->inventoryFor(true, "visual inventory issue 09"),
                                     manager->managedRenderingSystem);
    *hasItems = preview.hasItems;
    // Only hasItems is valid for every preview. When the totals were not computed, the other five
    // outputs keep the values the host put in them.
    if (preview.totalsWritten) {
        *nonFixedTotal = preview.nonFixedTotal;
        *fixedTotal = preview.fixedTotal;
        *nonFixedMissing = preview.nonFixedMissing;
        *fixedMissing = preview.fixedMissing;
        *enough = preview.enough;
    }
}
