/*
 * Passes research and statistics calls from the host to their managers, and gives a neutral answer
 * when the manager does not exist: nothing happens, or the result is false or 0. Counts, indices
 * and pointers are checked here before a manager or building sees them. The three item counters
 * share one helper that differs only in the array it reads.
 */
#include "exports/ProgressionExports.h"

#include "exports/ExportChecks.h"
#include "progression/ResearchManager.h"
#include "progression/StatManager.h"

NATIVE_EXPORT void researchManager_registerActiveResearchFromManaged(uint64_t researchId, int32_t level) {
    // __func__ hands the export's own name to the lookup, so the name cannot drift from the
    // function when it is renamed.
    if (ResearchManager* manager = researchManagerForExport(__func__)) {
        manager->registerActiveResearchFromManaged(researchId, level);
    }
}

NATIVE_EXPORT bool researchManager_checkActiveResearchComplete() {
    ResearchManager* manager = researchManagerForExport(__func__);
    // False can mean unfinished research or no manager; the caller cannot tell which.
    return manager != nullptr && manager->checkActiveResearchComplete();
}

NATIVE_EXPORT void researchManager_postProcessResearchComplete(uint64_t researchId) {
    if (ResearchManager* manager = researchManagerForExport(__func__)) {
        manager->postProcessResearchComplete(researchId);
    }
}

NATIVE_EXPORT float researchManager_getProgressForUI(uint64_t researchId) {
    const ResearchManager* manager = researchManagerForExport(__func__);
    // A missing manager looks the same as research without progress.
    return manager != nullptr ? manager->getProgressForUI(researchId) : 0.0f;
}

NATIVE_EXPORT void researchManager_ensureResearchedRTExistsInNative(uint64_t researchId, int32_t count) {
    if (researchManager == nullptr) {
        logFailedAssertion("researchManager != nullptr");
        return;
    }
    // A negative count would be saved in a form no load reads back.
    if (countValid(__func__, count)) {
        researchManager->ensureResearchedRTExistsInNative(researchId, count);
    }
}

NATIVE_EXPORT bool researchEntity_queryPollingData(uint64_t entityId, ResearchEntityPollingData* record,
                                                   ItemBufferPollingData* entries, int32_t count) {
    auto* building = buildingOfKindForExport<ResearchEntity>(__func__, entityId);
    // The count is checked along with the record, so the entity is not called with a count that
    // countValid refuses.
    if (building == nullptr || !outputBufferGiven(__func__, record) || !countValid(__func__, count)) {
        return false;
    }
    building->populatePollingData(record, entries, count);
    return true;
}

namespace {

// The pointer to member chooses which of the manager's counter arrays to read, so the manager and
// range checks are written once for all three exports. Index 5, for example, reads the sixth
// element of the chosen array.
int64_t itemCounter(const char* exportName, const std::array<int64_t, STAT_ITEM_COUNTERS> StatManager::*counters,
                    uint32_t runningIdx) {
    const StatManager* manager = statManagerForExport(exportName);
    // Valid indices run from 0 to STAT_ITEM_COUNTERS - 1. A refused index returns 0, which is also
    // what an unused counter holds, so the result alone does not reveal the mistake.
    if (manager == nullptr || !indexBelow(exportName, "running index", runningIdx, STAT_ITEM_COUNTERS)) {
        return 0;
    }
    return (manager->*counters)[runningIdx];
}

}  // namespace

NATIVE_EXPORT int64_t statManager_getStatCounter(uint64_t keyHash) {
    const StatManager* manager = statManagerForExport(__func__);
    return manager != nullptr ? manager->getStatCounter(keyHash) : 0;
}

NATIVE_EXPORT int64_t statManager_getProducerCreatedItemCounter(uint32_t runningIdx) {
    return itemCounter(__func__, &StatManager::vec_itemsCreatedByProducers, runningIdx);
}

NATIVE_EXPORT int64_t statManager_getWorldDecorDropCounter(uint32_t runningIdx) {
    return itemCounter(__func__, &StatManager::vec_itemsDroppedByWorldDecor, runningIdx);
}

NATIVE_EXPORT int64_t statManager_getPlayerCreatedItemCounter(uint32_t runningIdx) {
    return itemCounter(__func__, &StatManager::vec_itemsCreatedByPlayers, runningIdx);
}

NATIVE_EXPORT void statManager_getPerDayData(uint64_t key, int64_t* total, int64_t* amounts, int32_t count) {
    const StatManager* manager = statManagerForExport(__func__);
    // The total is always required, but amounts only for a positive count, so a caller may pass
    // null with count 0 to get the total alone. On a refusal both outputs keep their old values.
    if (manager == nullptr || !pointerGiven(__func__, total, "total") || !countValid(__func__, count) ||
        (count > 0 && !pointerGiven(__func__, amounts, "amounts"))) {
        return;
    }
    manager->getPerDayData(key, total, amounts, count);
}
