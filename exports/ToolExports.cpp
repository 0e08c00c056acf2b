#include "exports/ToolExports.h"

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "tools/ConveyorBatchTest.h"

NATIVE_EXPORT void BenchmarkFactorySpawning_spawnBatchTest(uint64_t templateId, const float* start,
                                                           const float* direction, int32_t rowLimit,
                                                           uint64_t itemTemplateId) {
    const char* name = "BenchmarkFactorySpawning_spawnBatchTest";
    Int3 block;
    if (buildingManagerOutsideEntityCallback(name) == nullptr || chunkManagerForExport(name) == nullptr ||
        !pointersGiven(name, {start, direction}, "argument") ||
        !ConveyorBatchTest::startBlockOf({start[0], start[1], start[2]}, block)) {
        return;
    }
    BuildableObjectTemplate* tmpl = templateManager_getBuildableObjectTemplate(templateId);
    if (tmpl == nullptr) {
        logError("{}: no building template with id {}", name, templateId);
        return;
    }
    logInfo("Spawning conveyor batch test");
    const int32_t placed = ConveyorBatchTest::spawn(*tmpl, block, ConveyorBatchTest::headingOf({direction[0], direction[1], direction[2]}),
                                                    rowLimit, templateManager_getItemTemplate(itemTemplateId));
    logInfo("Spawned {} conveyors", placed);
}
