/*
 * Registers a research template through the host's exports and then adds its science requirements
 * one by one, so the template exists before a requirement names its id.
 */
#pragma once
// Research templates registered through the host's exports, for the progression tests.
#include <cstdint>
#include <vector>

#include "exports/TemplateProgressionExports.h"

struct TestResearchRequirement {
    uint64_t itemId;
    int32_t count;
};

inline void registerTestResearch(uint64_t id, const std::vector<TestResearchRequirement>& requirements,
                                 int32_t flags = 0, int32_t secondsPerItem = 1, int32_t hardness = 0,
                                 uint64_t linkedResearchId = 0) {
    // The export takes the hardness before the seconds per item, this helper the other way round;
    // both are int32_t, so a swap would compile unnoticed.
    templateManager_registerResearchTemplate(id, "research", 0, "Research", flags, hardness, secondsPerItem,
                                             linkedResearchId);
    for (const TestResearchRequirement& requirement : requirements) {
        templateManager_researchTemplate_addResearchRequirement(id, requirement.itemId, requirement.count);
    }
}
