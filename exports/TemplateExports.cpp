#include "exports/TemplateExports.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildingRegistry.h"
#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"
#include "foundation/Log.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "world/ChunkManager.h"

NATIVE_EXPORT void templateManager_initialize_appStart() {}

NATIVE_EXPORT void templateManager_initialize_gameStart() {
    // The game running since initialisation points into the registry: its characters
    // (their crafting queues name recipes), every inventory holding or locked to an item
    // and every building (its template). A new registry would leave them with freed
    // templates, so the game start is refused until cleanupNativePlugin has ended that game.
    const size_t characters = characterManager != nullptr ? characterManager->map_characters.size() : 0;
    const size_t inventories = inventoryRegistry != nullptr ? inventoryRegistry->countInventoriesNamingTemplates() : 0;
    const size_t buildings = buildingRegistry.size();
    if (characters != 0 || inventories != 0 || buildings != 0) {
        logError("templateManager_initialize_gameStart: refused while the running game has {} characters, {} "
                 "inventories naming items and {} buildings; cleanupNativePlugin ends it first",
                 characters, inventories, buildings);
        return;
    }
    templateManager_createForGameStart();
    // The world content registered with the chunk manager goes with the templates.
    if (chunkManager != nullptr) {
        chunkManager->resetRegisteredContent();
    }
}

NATIVE_EXPORT void templateManager_postProcess() {
    if (TemplateManager* registry = templateManagerForExport("templateManager_postProcess")) {
        registry->postProcess();
        // Before the first initialisation there are no building tables to build.
        if (buildingManager != nullptr) {
            buildingManager->rebuildContentTables(*registry);
        }
    }
}
