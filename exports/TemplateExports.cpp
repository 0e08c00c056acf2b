#include "exports/TemplateExports.h"

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"
#include "foundation/Log.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "world/ChunkManager.h"

NATIVE_EXPORT void templateManager_initialize_appStart() {}

NATIVE_EXPORT void templateManager_initialize_gameStart() {
    // The game running since initialisation points into the registry: its characters
    // (their crafting queues name recipes) and every inventory holding or locked to an
    // item. A new registry would leave them with freed templates, so the game start is
    // refused until cleanupNativePlugin has ended that game.
    const size_t characters = characterManager != nullptr ? characterManager->map_characters.size() : 0;
    const size_t inventories = inventoryRegistry != nullptr ? inventoryRegistry->countInventoriesNamingTemplates() : 0;
    if (characters != 0 || inventories != 0) {
        logError("templateManager_initialize_gameStart: refused while the running game has {} characters and {} "
                 "inventories naming items; cleanupNativePlugin ends it first",
                 characters, inventories);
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
