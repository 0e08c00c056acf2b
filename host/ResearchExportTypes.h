#pragma once
#include <cstdint>

#include "exports/ProgressionExports.h"

// Signatures of the research and statistics exports and of their content registration, as
// the host calls them by name.
namespace native {
using RegisterResearchTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                            const char* name, int32_t researchFlags, int32_t unlockedMiningHardness,
                                            int32_t secondsPerScienceItem, uint64_t linkedResearchId);
using AddResearchRequirementFn = void (*)(uint64_t researchId, uint64_t itemId, int32_t count);
using BotResearchEntityFn = void (*)(uint64_t id, uint64_t powerPerSecond_kj_fpm);
using BotResearchEntityScienceItemFn = void (*)(uint64_t id, uint64_t itemId);
using RegisterActiveResearchFn = void (*)(uint64_t researchId, int32_t level);
using CheckActiveResearchCompleteFn = bool (*)();
using PostProcessResearchCompleteFn = void (*)(uint64_t researchId);
using ResearchProgressFn = float (*)(uint64_t researchId);
using ResearchEntityPollingFn = bool (*)(uint64_t entityId, ::ResearchEntityPollingData* record,
                                         ::ItemBufferPollingData* entries, int32_t count);
using StatItemCounterFn = int64_t (*)(uint32_t runningIdx);
}  // namespace native
