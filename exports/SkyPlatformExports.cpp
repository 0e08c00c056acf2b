/*
 * Turns the ids and pointers the host passes into objects, then lets the sky platform or a
 * warehouse do the work. The helpers at the top log why a lookup failed and answer null, so the
 * exports only have to choose their failure value. Upgrade and storage calls go to the shared
 * skyPlatformManager, warehouse calls to the building that the entity id names.
 */
#include "exports/SkyPlatformExports.h"

#include "entities/EntityIdTags.h"
#include "exports/ExportChecks.h"
#include "progression/SalesCurrencyWarehouseEntity.h"
#include "progression/SalesItemWarehouseEntity.h"
#include "progression/SkyPlatformManager.h"
#include "templates/ItemTemplate.h"
#include "templates/ProgressionTemplates.h"

namespace {

SkyPlatformManager* skyPlatformManagerForExport(const char* exportName) {
    if (skyPlatformManager == nullptr) {
        logError("{}: no sky platform (initializeNativePlugin was not called)", exportName);
    }
    return skyPlatformManager;
}

// The upgrade an id names, or null (logged) for an unknown one.
SkyPlatformUpgradeTemplate* upgradeForExport(const char* exportName, uint64_t upgradeId) {
    SkyPlatformUpgradeTemplate* upgrade = templateManager_getSkyPlatformUpgradeTemplate(upgradeId);
    if (upgrade == nullptr) {
        logError("{}: no sky-platform upgrade {}", exportName, upgradeId);
    }
    return upgrade;
}

// Accepts both warehouse kinds and answers their common base, which is all that polling needs.
SalesWarehouseEntity* salesWarehouseForExport(const char* exportName, uint64_t entityId) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    if (entity == nullptr) {
        return nullptr;
    }
    // The kind is read from the id itself. This test is what makes the static_cast below valid, so
    // another warehouse kind would have to be added here as well.
    const uint8_t tag = entityIdTag(entityId);
    if (tag != EntityIdTag::SALES_ITEM_WAREHOUSE && tag != EntityIdTag::SALES_CURRENCY_WAREHOUSE) {
        logError("{}: {} is no sales warehouse", exportName, entityId);
        return nullptr;
    }
    return static_cast<SalesWarehouseEntity*>(entity);
}

bool queryPollingData(const char* exportName, uint64_t entityId, SalesWarehousePollingData* record) {
    SalesWarehouseEntity* warehouse = salesWarehouseForExport(exportName, entityId);
    if (warehouse == nullptr || !outputBufferGiven(exportName, record)) {
        return false;
    }
    warehouse->populatePollingData(record);
    return true;
}

// Warehouse fixes the one kind the entity must be. Failures found here answer UNKNOWN; every other
// code comes from the warehouse.
template <typename Warehouse>
int32_t setItemTemplate(const char* exportName, uint64_t entityId, uint64_t itemId) {
    auto* warehouse = buildingOfKindForExport<Warehouse>(exportName, entityId);
    if (warehouse == nullptr) {
        return SalesWarehouseConfiguration::UNKNOWN;
    }
    ItemTemplate* item = nullptr;
    // Id 0 skips the lookup and passes null, which clears the configuration. An unknown id is
    // refused instead of becoming null too, since it would otherwise clear the slot by mistake.
    if (itemId != 0) {
        item = templateManager != nullptr ? templateManager->umap_itemTemplates.find(itemId) : nullptr;
        if (item == nullptr) {
            logError("{}: no item {}", exportName, itemId);
            return SalesWarehouseConfiguration::UNKNOWN;
        }
    }
    return warehouse->setItemTemplate(item);
}

}  // namespace

NATIVE_EXPORT bool skyPlatformManager_startUpgrade(uint64_t upgradeId) {
    SkyPlatformManager* manager = skyPlatformManagerForExport(__func__);
    if (manager == nullptr) {
        return false;
    }
    // 0 has to be handled before the lookup, which would log it as an unknown upgrade. Null tells
    // the manager to cancel.
    if (upgradeId == 0) {
        return manager->startUpgrade(nullptr);
    }
    SkyPlatformUpgradeTemplate* upgrade = upgradeForExport(__func__, upgradeId);
    return upgrade != nullptr && manager->startUpgrade(upgrade);
}

NATIVE_EXPORT bool skyPlatformManager_areUpgradeRequirementsMet(uint64_t upgradeId) {
    const SkyPlatformManager* manager = skyPlatformManagerForExport(__func__);
    // Without a manager the upgrade is not looked up, so one failure logs one line. A non-null
    // upgrade thus also proves that the manager is there for the call below.
    const SkyPlatformUpgradeTemplate* upgrade = manager != nullptr ? upgradeForExport(__func__, upgradeId) : nullptr;
    return upgrade != nullptr && manager->areUpgradeRequirementsMet(*upgrade);
}

// The id is not checked against the templates. The level is written even when the answer is false,
// except when the manager or the pointer is missing.
NATIVE_EXPORT bool skyPlatformManager_isUpgradeCompleted(uint64_t upgradeId, int32_t* level) {
    const SkyPlatformManager* manager = skyPlatformManagerForExport(__func__);
    if (manager == nullptr || !outputBufferGiven(__func__, level)) {
        return false;
    }
    *level = manager->upgradeLevel(upgradeId);
    return *level > 0;
}

NATIVE_EXPORT void skyPlatformManager_getSkyPlatformInfoData(uint64_t* currentUpgradeId, int32_t* completedUpgradeCount,
                                                             int32_t* availablePower, int32_t* constructionSpeed,
                                                             int32_t* salesLevel, float* progress) {
    const SkyPlatformManager* manager = skyPlatformManagerForExport(__func__);
    // All six pointers are tested before the first write, so the host receives either the full set
    // or nothing.
    if (manager == nullptr || !pointersGiven(__func__,
                                             {currentUpgradeId, completedUpgradeCount, availablePower,
                                              constructionSpeed, salesLevel, progress},
                                             "output")) {
        return;
    }
    *currentUpgradeId = manager->currentUpgrade != nullptr ? manager->currentUpgrade->id : 0;
    *completedUpgradeCount = manager->completedUpgradeCount;
    *availablePower = manager->availablePower;
    *constructionSpeed = manager->constructionSpeed;
    *salesLevel = manager->salesLevel;
    *progress = manager->currentUpgradeProgress();
}

NATIVE_EXPORT int32_t skyPlatformManager_getDeliveredItemsForUpgrade(uint64_t upgradeId, uint64_t itemId) {
    const SkyPlatformManager* manager = skyPlatformManagerForExport(__func__);
    return manager != nullptr ? manager->deliveredItemsForUpgrade(upgradeId, itemId) : 0;
}

NATIVE_EXPORT int64_t skyPlatformManager_getStoredItemCount(uint64_t itemId) {
    const SkyPlatformManager* manager = skyPlatformManagerForExport(__func__);
    if (manager == nullptr || templateManager == nullptr) {
        return 0;
    }
    // An unknown item id reaches the manager as null and is not logged here.
    return manager->storedItemCount(templateManager->umap_itemTemplates.find(itemId));
}

// Both polling exports share one helper, so each accepts either kind of warehouse. The two setters
// below are strict about their kind.
NATIVE_EXPORT bool salesItemWarehouseEntity_queryPollingData(uint64_t entityId, SalesWarehousePollingData* record) {
    return queryPollingData(__func__, entityId, record);
}

NATIVE_EXPORT bool salesCurrencyWarehouseEntity_queryPollingData(uint64_t entityId, SalesWarehousePollingData* record) {
    return queryPollingData(__func__, entityId, record);
}

NATIVE_EXPORT int32_t salesItemWarehouseEntity_setItemTemplate(uint64_t entityId, uint64_t itemId) {
    return setItemTemplate<SalesItemWarehouseEntity>(__func__, entityId, itemId);
}

NATIVE_EXPORT int32_t salesCurrencyWarehouseEntity_setItemTemplate(uint64_t entityId, uint64_t itemId) {
    return setItemTemplate<SalesCurrencyWarehouseEntity>(__func__, entityId, itemId);
}
