/*
 * Guards and forwards the host's calls to the conveyor batch test, the building profiler, the
 * dictionary benchmark and the factory stamper. Calls that create, tick or remove buildings must
 * come from outside an entity callback, while those that change one existing building only need
 * the building manager. The dictionary calls go straight to one shared benchmark object, whose
 * keys, map and sum carry over from call to call.
 */
#include "exports/ToolExports.h"

#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/HostBool.h"
#include "foundation/Log.h"
#include "tools/BuildableObjectProfilingSystem.h"
#include "tools/ConveyorBatchTest.h"
#include "tools/DictionaryBenchmark.h"
#include "tools/FactoryStamper.h"

NATIVE_EXPORT void BenchmarkFactorySpawning_spawnBatchTest(uint64_t templateId, const float* start,
                                                           const float* direction, int32_t rowLimit,
                                                           uint64_t itemTemplateId) {
    const char* name = "BenchmarkFactorySpawning_spawnBatchTest";
    Int3 block;
    // The order matters: start is read for startBlockOf only after the pointer check has passed,
    // and block is usable only when startBlockOf succeeds.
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
    // The building template is dereferenced and so had to be found first, whereas the item lookup
    // is passed on as it comes, because belts without items are allowed.
    const int32_t placed =
        ConveyorBatchTest::spawn(*tmpl, block, ConveyorBatchTest::headingOf({direction[0], direction[1], direction[2]}),
                                 rowLimit, templateManager_getItemTemplate(itemTemplateId));
    logInfo("Spawned {} conveyors", placed);
}

// Needs the template manager as well, since the entities are built from a registered template. A
// refused check answers null.
NATIVE_EXPORT void* BuildableObjectProfilingSystem_init(int32_t count) {
    const char* name = "BuildableObjectProfilingSystem_init";
    if (buildingManagerOutsideEntityCallback(name) == nullptr || templateManagerForExport(name) == nullptr) {
        return nullptr;
    }
    return BuildableObjectProfilingSystem::create(count);
}

NATIVE_EXPORT void BuildableObjectProfilingSystem_update() {
    const char* name = "BuildableObjectProfilingSystem_update";
    if (buildingManagerOutsideEntityCallback(name) == nullptr) {
        return;
    }
    // The system is looked up on each call, so the host does not have to pass back the pointer it
    // got from init.
    BuildableObjectProfilingSystem* system = BuildableObjectProfilingSystem::current();
    if (system == nullptr) {
        logError("{}: no system; BuildableObjectProfilingSystem_init makes it", name);
        return;
    }
    system->update();
}

// Starts a round and so comes before the four calls below: insertion needs the keys, and iteration
// and lookup have something to add up only once keys are inserted.
NATIVE_EXPORT void DictionaryBenchmark_resetBenchmark(uint64_t keyCount, const uint64_t* keys) {
    dictionaryBenchmark.reset(keyCount, keys);
}

NATIVE_EXPORT void DictionaryBenchmark_insertNative() {
    dictionaryBenchmark.insert();
}

NATIVE_EXPORT void DictionaryBenchmark_iterateNative() {
    dictionaryBenchmark.iterate();
}

NATIVE_EXPORT void DictionaryBenchmark_lookupNative() {
    dictionaryBenchmark.lookup();
}

NATIVE_EXPORT void DictionaryBenchmark_removeNative() {
    dictionaryBenchmark.remove();
}

// Has to be read before the next reset, which clears the sum.
NATIVE_EXPORT int64_t DictionaryBenchmark_getSum() {
    return dictionaryBenchmark.sum();
}

NATIVE_EXPORT uint64_t FactoryStamper_stampTemplate(const int32_t* position, uint8_t orientation,
                                                    const float* rotation, uint64_t templateId, uint8_t itemMode,
                                                    uint8_t loaderInput, uint64_t partnerId) {
    const char* name = "FactoryStamper_stampTemplate";
    Quaternion turn;
    // The checks build on each other: both pointers are known to be given before rotationFrom
    // reads the rotation, and turn is filled only by that last check. Any refusal answers 0, which
    // therefore cannot be a building's id.
    if (buildingManagerOutsideEntityCallback(name) == nullptr || chunkManagerForExport(name) == nullptr ||
        !pointersGiven(name, {position, rotation}, "argument") || !orientationValid(name, orientation) ||
        !rotationFrom(name, rotation, turn)) {
        return 0;
    }
    return FactoryStamper::stampTemplate({position[0], position[1], position[2]}, orientation, turn, templateId,
                                         itemMode, hostBool(loaderInput), partnerId);
}

NATIVE_EXPORT void FactoryStamper_fillWithElement(uint64_t entityId, uint64_t elementTemplateId) {
    if (buildingManagerForExport("FactoryStamper_fillWithElement") != nullptr) {
        FactoryStamper::fillWithElement(entityId, elementTemplateId);
    }
}

// 0 covers both a refused item and a missing building manager, so the host cannot tell the two
// apart by the result.
NATIVE_EXPORT uint8_t FactoryStamper_addItem(uint64_t entityId, uint64_t itemTemplateId) {
    if (buildingManagerForExport("FactoryStamper_addItem") == nullptr) {
        return 0;
    }
    return FactoryStamper::addItem(entityId, itemTemplateId) ? 1 : 0;
}

NATIVE_EXPORT void FactoryStamper_setAssemblyLineObjectTemplate(uint64_t entityId, uint64_t objectTemplateId) {
    if (buildingManagerForExport("FactoryStamper_setAssemblyLineObjectTemplate") != nullptr) {
        FactoryStamper::setAssemblyLineObjectTemplate(entityId, objectTemplateId);
    }
}

NATIVE_EXPORT void FactoryStamper_setAssemblyLineProducerActionTemplate(uint64_t entityId,
                                                                       uint64_t actionTemplateId) {
    if (buildingManagerForExport("FactoryStamper_setAssemblyLineProducerActionTemplate") != nullptr) {
        FactoryStamper::setAssemblyLineProducerActionTemplate(entityId, actionTemplateId);
    }
}

// Asks for the stricter check, unlike the calls above that change a building in place, because a
// running entity callback could still be using the entity that is removed here.
NATIVE_EXPORT void FactoryStamper_destroyEntity(uint64_t entityId) {
    if (buildingManagerOutsideEntityCallback("FactoryStamper_destroyEntity") != nullptr) {
        FactoryStamper::destroyEntity(entityId);
    }
}
