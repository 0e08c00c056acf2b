/*
 * Checks the host's save and load calls and passes them on to the one savegameManager, which
 * carries the state of a save from call to call. The steps that touch the game itself first
 * require all three managers, while finalizing and copying out the bytes work without that check.
 */
#include "exports/SavegameExports.h"

#include "exports/ExportChecks.h"
#include "savegame/SavegameManager.h"

namespace {

// Saving and loading read and restore the whole game: every manager must be there.
bool gameRunning(const char* exportName) {
    return characterManagerForExport(exportName) != nullptr && chunkManagerForExport(exportName) != nullptr &&
           buildingManagerForExport(exportName) != nullptr;
}

}  // namespace

NATIVE_EXPORT SavegameRoot* savegameManager_prepareSavegame() {
    if (!gameRunning("savegameManager_prepareSavegame")) {
        return nullptr;
    }
    return savegameManager.prepareSavegame();
}

NATIVE_EXPORT bool savegameManager_populateSavegame() {
    // The host repeats this call until it answers true, so false without a running game would keep
    // it looping. When no record is staged the managers are not asked for, and the savegame
    // manager answers by itself.
    if (savegameManager.stagingRecord != nullptr && !gameRunning("savegameManager_populateSavegame")) {
        return true;
    }
    return savegameManager.populateSavegame();
}

NATIVE_EXPORT int32_t savegameManager_finalizeSavegame() {
    return savegameManager.finalizeSavegame();
}

NATIVE_EXPORT void savegameManager_populateByteData(uint8_t* destination, uint32_t capacity) {
    if (!outputBufferGiven("savegameManager_populateByteData", destination)) {
        return;
    }
    savegameManager.populateByteData(destination, capacity);
}

NATIVE_EXPORT void savegameManager_loadData(const uint8_t* data, uint32_t size, int32_t versionMajor,
                                            int32_t versionMinor, int32_t versionRevision, int32_t versionFourth) {
    if (!gameRunning("savegameManager_loadData") || !pointerGiven("savegameManager_loadData", data, "data")) {
        return;
    }
    savegameManager.loadData(data, size, versionMajor, versionMinor, versionRevision, versionFourth);
}
