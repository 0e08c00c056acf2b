/*
 * Declares the C interface through which the host defines sky-platform upgrades and research and
 * attaches prerequisites and item costs to them. The plain values of a template travel in one
 * registration call, while its lists are built by further calls that name it by id and carry one
 * entry each.
 */
#pragma once
// Sky-platform upgrades and research (see TemplateExports.h for what every registration
// checks).
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"

// Sky-platform upgrades and research
NATIVE_EXPORT void templateManager_registerSkyPlatformUpgradeTemplate(uint64_t id, const char* identifier,
                                                                      uint64_t secondaryId, const char* name,
                                                                      int32_t upgradeValue1, HostBool upgradeFlag,
                                                                      uint64_t upgradeParam, int32_t upgradeValue2,
                                                                      int32_t upgradeValue3, int32_t upgradeValue4);
// Takes one prerequisite per call: an upgrade that needs three others takes three calls with the
// same id.
NATIVE_EXPORT void templateManager_addSkyPlatformUpgradeTemplateRequirement(uint64_t id,
                                                                            uint64_t requiredUpgradeId);
NATIVE_EXPORT void templateManager_addSkyPlatformResearchTemplateRequirement(uint64_t id, uint64_t researchId);
// One item and its count per call, so a cost of two different items takes two calls.
NATIVE_EXPORT void templateManager_addSkyPlatformUpgradeTemplateCost(uint64_t id, uint64_t itemId, int32_t count);
// The mining hardness is kept only with flag 0x80.
NATIVE_EXPORT void templateManager_registerResearchTemplate(uint64_t id, const char* identifier,
                                                            uint64_t secondaryId, const char* name,
                                                            int32_t researchFlags, int32_t unlockedMiningHardness,
                                                            int32_t researchValue2, uint64_t linkedResearchId);
// The entry is an item id with a count, not another research; a link to a research goes into
// linkedResearchId at registration.
NATIVE_EXPORT void templateManager_researchTemplate_addResearchRequirement(uint64_t researchId, uint64_t itemId,
                                                                          int32_t count);
