#pragma once
// Research and statistics: the host names the active research, hears of its completion
// and asks its progress; research buildings answer their polling record; the statistics
// answer their counters and per-day series. Called before initializeNativePlugin (or with
// a bad argument), each logs an error, answers 0 or false and writes nothing.
#include <cstdint>

#include "exports/Export.h"
#include "items/ItemBufferSlot.h"
#include "progression/ResearchEntity.h"

// The research the managed side works on (0: none); level sizes an endless research met
// for the first time.
NATIVE_EXPORT void researchManager_registerActiveResearchFromManaged(uint64_t researchId, int32_t level);
NATIVE_EXPORT bool researchManager_checkActiveResearchComplete();
// One completion of the research, booked after the managed side saw it complete.
NATIVE_EXPORT void researchManager_postProcessResearchComplete(uint64_t researchId);
// 0 to 1.
NATIVE_EXPORT float researchManager_getProgressForUI(uint64_t researchId);
// The count of completions the managed side knows of (not negative).
NATIVE_EXPORT void researchManager_ensureResearchedRTExistsInNative(uint64_t researchId, int32_t count);

// The 28-byte record and, when entries is given, min(count, 12) slot entries; false for an
// id that names no research building.
NATIVE_EXPORT bool researchEntity_queryPollingData(uint64_t entityId, ResearchEntityPollingData* record,
                                                   ItemBufferPollingData* entries, int32_t count);

// 0 for a key that is not registered.
NATIVE_EXPORT int64_t statManager_getStatCounter(uint64_t keyHash);
// Per item running index, below 512.
NATIVE_EXPORT int64_t statManager_getProducerCreatedItemCounter(uint32_t runningIdx);
NATIVE_EXPORT int64_t statManager_getWorldDecorDropCounter(uint32_t runningIdx);
NATIVE_EXPORT int64_t statManager_getPlayerCreatedItemCounter(uint32_t runningIdx);
// The series' total and its newest count amounts, the newest last; zeros for an unknown key.
// amounts may be null when count is 0.
NATIVE_EXPORT void statManager_getPerDayData(uint64_t key, int64_t* total, int64_t* amounts, int32_t count);
