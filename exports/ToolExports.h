#pragma once
// The benchmark tools' C interface: rows of loaded belts for belt benchmarks. They run on the
// calling thread between ticks.
#include <cstdint>

#include "exports/Export.h"

// Lays rows of the building template (a conveyor) over the terrain from the start (three
// floats: x and z truncated toward zero, y + 0.5 truncated and clamped into the world's
// height) along the dominant horizontal axis of the direction (three floats), the centre
// row and up to rowLimit rows on each side, each row as far as its chunks exist and are
// shown; every belt is filled with the item (an id that names no item: empty belts). Logs
// "Spawned <n> conveyors". A missing pointer, a start outside the block range or a template
// id that names no building is logged and places nothing.
NATIVE_EXPORT void BenchmarkFactorySpawning_spawnBatchTest(uint64_t templateId, const float* start,
                                                           const float* direction, int32_t rowLimit,
                                                           uint64_t itemTemplateId);
