#include "foundation/PluginManager.h"

#include "foundation/platform/SpinLock.h"

PluginManager pluginManager;
bool extraConsistencyChecks = false;
uint64_t tickHashMask = 15;
uint64_t tickHashValue = 0;

namespace {

// The lent objects outlive cleanup (a host thread may still hold one) and go with
// the library when it is unloaded, as do the interop strings registered since the last
// cleanup.
struct UnloadRelease {
    ~UnloadRelease() {
        freeInteropStrings();
        for (int i = 0; i < UNMANAGED_SYNC_OBJECTS; ++i) {
            delete pluginManager.unmanagedSemaphores[i];
            delete pluginManager.unmanagedSpinlocks[i];
            pluginManager.unmanagedSemaphores[i] = nullptr;
            pluginManager.unmanagedSpinlocks[i] = nullptr;
        }
    }
} unloadRelease;

}  // namespace

// A repeated initialisation puts the lent semaphores and spin-lock words back to
// their fresh state in place: a host thread may still be blocked in one, and freeing
// it under that thread would be a use after free.
void createOrResetUnmanagedSyncObjects() {
    for (int i = 0; i < UNMANAGED_SYNC_OBJECTS; ++i) {
        if (pluginManager.unmanagedSemaphores[i] == nullptr) {
            pluginManager.unmanagedSemaphores[i] = new UnmanagedSemaphore();
        } else {
            pluginManager.unmanagedSemaphores[i]->reset();
        }
        if (pluginManager.unmanagedSpinlocks[i] == nullptr) {
            pluginManager.unmanagedSpinlocks[i] = new int32_t(0);
        } else {
            spinLockWordRelease(pluginManager.unmanagedSpinlocks[i]);
        }
    }
}

void freeInteropStrings() {
    for (InteropString& entry : pluginManager.interopStrings) {
        delete[] entry.text;
    }
    pluginManager.interopStrings.clear();
}

void lockstep_updateTickHashSelection(uint32_t tick) {
    if (pluginManager.desyncHashEnabled && pluginManager.desyncDetectionEnabled) {
        if (pluginManager.hashAllEntitiesEveryTick) {
            tickHashMask = 0;
            tickHashValue = 0;
        } else {
            tickHashMask = 15;
            tickHashValue = tick & 15;
        }
    } else {
        // A value the mask can never produce: no entity hashes.
        tickHashMask = 0;
        tickHashValue = 1;
    }
}
