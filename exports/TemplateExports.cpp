#include "exports/TemplateExports.h"

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "exports/TemplateExportSupport.h"
#include "world/ChunkManager.h"

NATIVE_EXPORT void templateManager_initialize_appStart() {}

NATIVE_EXPORT void templateManager_initialize_gameStart() {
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
