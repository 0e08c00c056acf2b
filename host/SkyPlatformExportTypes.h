#pragma once
#include <cstdint>

#include "exports/SkyPlatformExports.h"

// Signatures of the sky platform's and the sales warehouses' exports and of their content
// registration, as the host calls them by name.
namespace native {
using RegisterSalesCurrencyDataFn = void (*)(uint64_t itemId, uint64_t salesCurrencyParam);
using RegisterSkyPlatformUpgradeFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                              const char* name, int32_t upgradeValue1, uint32_t upgradeFlag,
                                              uint64_t upgradeParam, int32_t upgradeValue2, int32_t upgradeValue3,
                                              int32_t upgradeValue4);
using AddSkyPlatformUpgradeCostFn = void (*)(uint64_t id, uint64_t itemId, int32_t count);
using AddSkyPlatformResearchRequirementFn = void (*)(uint64_t id, uint64_t researchId);
using BotSalesWarehouseFn = void (*)(uint64_t id, int32_t slotCapacity);
using BotSalesWarehousePointFn = void (*)(uint64_t id, const int32_t* position, float value, const int32_t* direction,
                                          uint32_t kind);
using StartUpgradeFn = bool (*)(uint64_t upgradeId);
using UpgradeCompletedFn = bool (*)(uint64_t upgradeId, int32_t* level);
using SkyPlatformInfoFn = void (*)(uint64_t* currentUpgradeId, int32_t* completedUpgradeCount, int32_t* availablePower,
                                   int32_t* constructionSpeed, int32_t* salesLevel, float* progress);
using DeliveredUpgradeItemsFn = int32_t (*)(uint64_t upgradeId, uint64_t itemId);
using StoredSalesItemsFn = int64_t (*)(uint64_t itemId);
using SalesWarehousePollingFn = bool (*)(uint64_t entityId, ::SalesWarehousePollingData* record);
using SalesWarehouseSetItemFn = int32_t (*)(uint64_t entityId, uint64_t itemId);
using EnsureResearchedFn = void (*)(uint64_t researchId, int32_t count);
using PerDayDataFn = void (*)(uint64_t key, int64_t* total, int64_t* amounts, int32_t count);
}  // namespace native
