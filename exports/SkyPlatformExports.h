#pragma once
// The sky platform and the sales warehouses: the host starts upgrades, asks their state and
// the platform's stores, configures the warehouses and reads their polling records. Called
// before initializeNativePlugin (or with a bad argument), each logs an error, answers 0,
// -1 or false and writes nothing.
#include <cstdint>

#include "exports/Export.h"
#include "progression/SalesWarehouseEntity.h"

// Makes the upgrade current (0 cancels the current one); false for an id that names no
// upgrade and for one that may not start now.
NATIVE_EXPORT bool skyPlatformManager_startUpgrade(uint64_t upgradeId);
NATIVE_EXPORT bool skyPlatformManager_areUpgradeRequirementsMet(uint64_t upgradeId);
// Whether it was completed at least once; writes its level (0 when never).
NATIVE_EXPORT bool skyPlatformManager_isUpgradeCompleted(uint64_t upgradeId, int32_t* level);
// The current upgrade (0 when none), upgrades completed since the start, available power,
// construction speed, sales level and the current upgrade's progress from 0 to 1.
NATIVE_EXPORT void skyPlatformManager_getSkyPlatformInfoData(uint64_t* currentUpgradeId, int32_t* completedUpgradeCount,
                                                             int32_t* availablePower, int32_t* constructionSpeed,
                                                             int32_t* salesLevel, float* progress);
NATIVE_EXPORT int32_t skyPlatformManager_getDeliveredItemsForUpgrade(uint64_t upgradeId, uint64_t itemId);
// Of a sales item or currency; 0 for any other item.
NATIVE_EXPORT int64_t skyPlatformManager_getStoredItemCount(uint64_t itemId);

// Either warehouse's 25-byte record; false for an id that names no sales warehouse.
NATIVE_EXPORT bool salesItemWarehouseEntity_queryPollingData(uint64_t entityId, SalesWarehousePollingData* record);
NATIVE_EXPORT bool salesCurrencyWarehouseEntity_queryPollingData(uint64_t entityId, SalesWarehousePollingData* record);
// 0 configured (0 clears), 1 not a sales item / currency, 2 the slot still holds items, -1
// for an id that names no warehouse of the kind or an item id that names no item.
NATIVE_EXPORT int32_t salesItemWarehouseEntity_setItemTemplate(uint64_t entityId, uint64_t itemId);
NATIVE_EXPORT int32_t salesCurrencyWarehouseEntity_setItemTemplate(uint64_t entityId, uint64_t itemId);
