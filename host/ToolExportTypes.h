#pragma once
// The signatures the host calls the benchmark and profiling tools through.
#include <cstdint>

namespace native {

// The benchmark factory's request: layout, then cells along x, layers along y, cells along z.
using CreateBenchmarkFactoryFn = void (*)(int32_t subFactoryId, int32_t countX, int32_t countY, int32_t countZ);
using SpawnBatchTestFn = void (*)(uint64_t templateId, const float* start, const float* direction, int32_t rowLimit,
                                  uint64_t itemTemplateId);
// The building statistics: whole buildings and building parts, then the counters by category.
using PopulateBuildingStatsFn = void (*)(uint64_t* buildingCount, uint64_t* buildingPartCount, int32_t* counters,
                                         uint32_t capacity);


// The bare tick, the dictionary benchmark and the editor callbacks the chunk profile is run through.
using ProfilingSystemInitFn = void* (*)(int32_t count);
using DictionaryResetFn = void (*)(uint64_t keyCount, const uint64_t* keys);
using DictionarySumFn = int64_t (*)();
using ProfilerCallback = void (*)(int32_t sampleId, const char* name, int32_t nameLength);
using RegisterProfilerCallbackFn = void (*)(ProfilerCallback callback);
using GuiButtonCallback = uint8_t (*)(const char* label, int32_t length);
using RegisterGuiButtonFn = void (*)(GuiButtonCallback callback);
using GuiFoldoutCallback = uint8_t (*)(uint8_t state, const char* label, int32_t length);
using RegisterGuiFoldoutFn = void (*)(GuiFoldoutCallback callback);

// The factory stamper and the debug queue it is shown in.
using StampTemplateFn = uint64_t (*)(const int32_t* position, uint8_t orientation, const float* rotation,
                                     uint64_t templateId, uint8_t itemMode, uint8_t loaderInput, uint64_t partnerId);
using StamperAddItemFn = uint8_t (*)(uint64_t entityId, uint64_t itemTemplateId);
using StamperEntityFn = void (*)(uint64_t entityId);
using DebugQueueFn = int32_t (*)(uint32_t queueIdx, float* buffer);

}  // namespace native
