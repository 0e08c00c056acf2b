#include "exports/FluidExports.h"

#include "exports/ExportChecks.h"
#include "fluids/FluidEvents.h"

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
    if (queryFluidBoxDebugData(entityId, boxIdx, data)) {
        *fillPercent = data.fillPercent;
        *litres = data.litres;
        for (size_t i = 0; i < data.flowValues.size(); ++i) {
            flowValues[i] = data.flowValues[i];
        }
    }
}
