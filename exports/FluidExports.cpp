/*
 * Carries the host's fluid commands and queries to the fluid code, after checking the pointers and
 * the building manager. Most queries collect their results in locals and copy them out only when
 * the operation reports success, though two of them zero some outputs beforehand. The polling
 * exports share one template that finds the building, checks its class and lets it fill the host's
 * record directly.
 */
#include "exports/FluidExports.h"

#include <algorithm>
#include <vector>

#include "exports/ExportChecks.h"
#include "fluids/BoilerEntity.h"
#include "fluids/FluidEvents.h"
#include "fluids/FrackingTowerEntity.h"
#include "fluids/ModularFluidTankEntity.h"
#include "fluids/PipeIntakeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PumpEntity.h"
#include "fluids/PumpjackEntity.h"
#include "fluids/TankEntity.h"

NATIVE_EXPORT bool EmptyFluidBoxEntityEvent_processEvent(uint64_t entityId, uint64_t elementTemplateId) {
    // Logs a missing manager under this export's name. The host sees the same false as when the
    // operation itself fails.
    if (buildingManagerForExport("EmptyFluidBoxEntityEvent_processEvent") == nullptr) {
        return false;
    }
    return emptyFluidBoxEntity(entityId, elementTemplateId);
}

NATIVE_EXPORT bool EmptyFluidBoxSegmentEvent_processEvent(uint64_t entityId, uint64_t elementTemplateId,
                                                          int32_t* count) {
    const char* name = "EmptyFluidBoxSegmentEvent_processEvent";
    if (!outputBufferGiven(name, count) || buildingManagerForExport(name) == nullptr) {
        return false;
    }
    // Collected in a local, so the host's count keeps its old value when the operation fails.
    int32_t emptied = 0;
    if (!emptyFluidBoxSegment(entityId, elementTemplateId, emptied)) {
        return false;
    }
    *count = emptied;
    return true;
}

NATIVE_EXPORT void EmptyFluidBoxSegmentEvent_renderHandler(uint64_t entityId, uint64_t* ids, int32_t capacity,
                                                           int32_t* idsWritten, int32_t* segmentSize) {
    const char* name = "EmptyFluidBoxSegmentEvent_renderHandler";
    // The two counters are checked ahead of everything else because they are zeroed next; any
    // later failure then reads as an empty preview.
    if (!pointersGiven(name, {idsWritten, segmentSize}, "out")) {
        return;
    }
    *idsWritten = 0;
    *segmentSize = 0;
    // A negative capacity becomes 0. Without this, the cast to size_t below would turn -1 into a
    // huge limit.
    const int32_t listed = std::max(capacity, 0);
    // The id buffer is required only when there is room to fill, so a host that wants just the
    // segment size can pass capacity 0 and a null buffer.
    if ((listed > 0 && !outputBufferGiven(name, ids)) || buildingManagerForExport(name) == nullptr) {
        return;
    }
    std::vector<uint64_t> walkOrder;
    int32_t size = 0;
    // The copy below has no bound of its own and relies on walkOrder holding at most the listed
    // number of ids. The segment size comes back separately from the number of ids written.
    if (!collectSegmentPreview(entityId, static_cast<size_t>(listed), walkOrder, size)) {
        return;
    }
    std::copy(walkOrder.begin(), walkOrder.end(), ids);
    *idsWritten = static_cast<int32_t>(walkOrder.size());
    *segmentSize = size;
}

NATIVE_EXPORT bool fluidBoxManager_getHandheldData(uint64_t entityId, uint64_t* firstElementId, float* firstLitres,
                                                   int32_t* otherElementCount, float* otherLitres,
                                                   int32_t* segmentElementCount, uint64_t* segmentElement1,
                                                   uint64_t* segmentElement2) {
    const char* name = "fluidBoxManager_getHandheldData";
    // All seven outputs must be given, even if the host needs only some of them.
    if (!pointersGiven(name,
                       {firstElementId, firstLitres, otherElementCount, otherLitres, segmentElementCount,
                        segmentElement1, segmentElement2},
                       "out") ||
        buildingManagerForExport(name) == nullptr) {
        return false;
    }
    *otherElementCount = 0;
    *otherLitres = 0.0f;
    FluidHandheldData data;
    // If this fails, the two outputs for other elements are already 0 and the remaining five keep
    // what the host had in them, so the return value must be checked first.
    if (!queryFluidHandheldData(entityId, data)) {
        return false;
    }
    *firstElementId = data.firstElementId;
    *firstLitres = data.firstElement_l;
    *otherElementCount = data.otherElementCount;
    *otherLitres = data.otherElements_l;
    *segmentElementCount = data.segmentElementCount;
    *segmentElement1 = data.segmentElementIds[0];
    *segmentElement2 = data.segmentElementIds[1];
    return true;
}

// Returns nothing, so the host cannot tell from the call whether the pipe was filled.
NATIVE_EXPORT void DebugFillPipeEvent_processEvent(uint64_t entityId, uint64_t elementTemplateId) {
    if (buildingManagerForExport("DebugFillPipeEvent_processEvent") != nullptr) {
        debugFillPipe(entityId, elementTemplateId);
    }
}

NATIVE_EXPORT void fluidBoxManager_getFluidBoxDbgData(uint64_t entityId, uint32_t boxIdx, float* fillPercent,
                                                      float* litres, float* flowValues) {
    const char* name = "fluidBoxManager_getFluidBoxDbgData";
    if (!pointersGiven(name, {fillPercent, litres, flowValues}, "out") || buildingManagerForExport(name) == nullptr) {
        return;
    }
    FluidBoxDebugData data;
    // When the query fails, no output is touched and no line is logged here.
    if (queryFluidBoxDebugData(entityId, boxIdx, data)) {
        *fillPercent = data.fillPercent;
        *litres = data.litres;
        // The number of floats written is set by the debug data and not by the host, so the host's
        // array must be at least that long.
        for (size_t i = 0; i < data.flowValues.size(); ++i) {
            flowValues[i] = data.flowValues[i];
        }
    }
}

namespace {

// The building of the class behind a polling export, with the record given. A building
// of another class is the host's mistake, not a building that went meanwhile.
template <typename Building, typename Record>
bool fillPollingRecord(const char* name, uint64_t entityId, Record* record) {
    // This form of the lookup returns null without a log line for a building of another class,
    // which is why the case is sorted out below.
    auto* building = buildingOfKindForExport<Building>(name, entityId);
    if (building == nullptr) {
        // A second lookup, by id alone, separates the two reasons for null: a building found now
        // has the wrong class and is logged, while a missing one just answers false.
        if (buildingForExport(name, entityId) != nullptr) {
            logError("{}: entity {} is of another class", name, entityId);
        }
        return false;
    }
    // Checked after the building, so polling a building that has gone answers false without a
    // complaint about the buffer.
    if (!outputBufferGiven(name, record)) {
        return false;
    }
    // The building writes straight into the host's memory, with no local copy in between.
    building->populatePollingData(record);
    return true;
}

}  // namespace

// Here and in the exports below, the template argument decides which type tag is accepted, and the
// record type follows from the pointer. A new polling export needs only its class, its record and
// its own name for the log.
NATIVE_EXPORT bool pumpEntity_queryPollingData(uint64_t entityId, PumpPollingData* record) {
    return fillPollingRecord<PumpEntity>("pumpEntity_queryPollingData", entityId, record);
}

NATIVE_EXPORT bool pipeIntakeEntity_queryPollingData(uint64_t entityId, PipeIntakePollingData* record) {
    return fillPollingRecord<PipeIntakeEntity>("pipeIntakeEntity_queryPollingData", entityId, record);
}

NATIVE_EXPORT bool tankEntity_queryPollingData(uint64_t entityId, TankPollingData* record) {
    return fillPollingRecord<TankEntity>("tankEntity_queryPollingData", entityId, record);
}

NATIVE_EXPORT bool modularFluidTankEntity_queryPollingData(uint64_t entityId, ModularFluidTankPollingData* record) {
    return fillPollingRecord<ModularFluidTankEntity>("modularFluidTankEntity_queryPollingData", entityId, record);
}

NATIVE_EXPORT bool pumpjackEntity_queryPollingData(uint64_t entityId, PumpjackPollingData* record) {
    return fillPollingRecord<PumpjackEntity>("pumpjackEntity_queryPollingData", entityId, record);
}

NATIVE_EXPORT bool frackingTowerEntity_queryPollingData(uint64_t entityId, FrackingTowerPollingData* record) {
    return fillPollingRecord<FrackingTowerEntity>("frackingTowerEntity_queryPollingData", entityId, record);
}

NATIVE_EXPORT bool boilerEntity_queryPollingData(uint64_t entityId, BoilerPollingData* record) {
    return fillPollingRecord<BoilerEntity>("boilerEntity_queryPollingData", entityId, record);
}

// The character comes before the entity in the parameters, and both are plain 64-bit numbers, so
// the compiler would not notice a swap.
NATIVE_EXPORT void pipeLoaderEntity_processSetConfigEvent(uint64_t characterNameHash, uint64_t entityId,
                                                          uint64_t elementTemplateId, HostBool isInput) {
    const char* name = "pipeLoaderEntity_processSetConfigEvent";
    auto* loader = buildingOfKindForExport<PipeLoaderEntity>(name, entityId);
    // The character only has to exist and is not passed on to the loader. It is looked up after
    // the loader, so a wrong entity id ends the call before any message about the character.
    if (loader == nullptr || characterForExport(name, characterNameHash) == nullptr) {
        return;
    }
    // The host's flag goes through hostBool to become a C++ bool, and setConfig takes it before
    // the element, the reverse of this export's order.
    loader->setConfig(hostBool(isInput), elementTemplateId);
}
