#pragma once
// The benchmark and profiling tools' C interface: rows of loaded belts, the bare tick of
// do-nothing buildings, the native half of the dictionary comparison and the factory stamper.
// All run on the calling thread between ticks.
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

// --- the bare tick: entities of the base station's template that only count their ticks ---
// Makes the current system with entities of ids 0 to count - 1 (none for count <= 0) and
// answers it, an opaque pointer the library keeps until its cleanup; while one exists it is
// answered again, logged, and nothing is made.
NATIVE_EXPORT void* BuildableObjectProfilingSystem_init(int32_t count);
// Ticks every entity of the current system in id order and hashes those the tick-hash
// selection picks; without a system, logged.
NATIVE_EXPORT void BuildableObjectProfilingSystem_update();

// --- the dictionary benchmark: the library's ordered map, timed by the host ---
// Empties the map and the sum; copies the keys when their count differs from the stored
// keys' (an equal count keeps those and reads nothing). At most 2^31 - 1 keys; a new count
// without keys is refused (logged).
NATIVE_EXPORT void DictionaryBenchmark_resetBenchmark(uint64_t keyCount, const uint64_t* keys);
NATIVE_EXPORT void DictionaryBenchmark_insertNative();
NATIVE_EXPORT void DictionaryBenchmark_iterateNative();
NATIVE_EXPORT void DictionaryBenchmark_lookupNative();
NATIVE_EXPORT void DictionaryBenchmark_removeNative();
// What iteration and lookups added, wrapping around.
NATIVE_EXPORT int64_t DictionaryBenchmark_getSum();

// --- the factory stamper: a prepared layout, building by building, unvalidated ---
// Stamps the template at the block position (three signed 32-bit values) turned by the
// orientation (0 to 3) or the rotation (four floats); a loader is an input loader only for
// loaderInput 1; a building that takes power lines joins the partner (0 for none) by an
// internal line when the partner takes them too. Answers the building's id, or 0: a column
// without a chunk, an unknown template, a box outside the world, a terrain-block template, a
// bad argument (logged).
NATIVE_EXPORT uint64_t FactoryStamper_stampTemplate(const int32_t* position, uint8_t orientation,
                                                    const float* rotation, uint64_t templateId, uint8_t itemMode,
                                                    uint8_t loaderInput, uint64_t partnerId);
// Fills the free room of the building's first IO fluid box and first fluid box with the element.
NATIVE_EXPORT void FactoryStamper_fillWithElement(uint64_t entityId, uint64_t elementTemplateId);
// 1 when the building (a conveyor, LVG generator, assembly-line start or producer, storage or
// drone transport station) took one item.
NATIVE_EXPORT uint8_t FactoryStamper_addItem(uint64_t entityId, uint64_t itemTemplateId);
NATIVE_EXPORT void FactoryStamper_setAssemblyLineObjectTemplate(uint64_t entityId, uint64_t objectTemplateId);
NATIVE_EXPORT void FactoryStamper_setAssemblyLineProducerActionTemplate(uint64_t entityId,
                                                                       uint64_t actionTemplateId);
// Demolishes the building into the local player's inventory.
NATIVE_EXPORT void FactoryStamper_destroyEntity(uint64_t entityId);
