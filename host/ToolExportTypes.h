#pragma once
// The signatures the host calls the benchmark tools through.
#include <cstdint>

namespace native {

// The benchmark factory's request: layout, then cells along x, layers along y, cells along z.
using CreateBenchmarkFactoryFn = void (*)(int32_t subFactoryId, int32_t countX, int32_t countY, int32_t countZ);
using SpawnBatchTestFn = void (*)(uint64_t templateId, const float* start, const float* direction, int32_t rowLimit,
                                  uint64_t itemTemplateId);
// The building statistics: whole buildings and building parts, then the counters by category.
using PopulateBuildingStatsFn = void (*)(uint64_t* buildingCount, uint64_t* buildingPartCount, int32_t* counters,
                                         uint32_t capacity);

}  // namespace native
