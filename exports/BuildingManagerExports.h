#pragma once
// The building manager's C interface: the spawned and destroyed callbacks, the polling
// events the host drains once per frame, and the world systems' editors.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/Callbacks.h"
#include "foundation/PollingManager.h"

// Called last when a building has entered every index, and first when it is about to
// leave them. Registration only stores the pointer.
NATIVE_EXPORT void buildingManager_registerbuildableEntitySpawnedCB(BuildableEntitySpawnedCallback callback);
NATIVE_EXPORT void buildingManager_registerbuildableEntityDestroyedCB(BuildableEntityDestroyedCallback callback);

// Moves up to capacity of the oldest 80-byte records into the buffer and answers how many;
// the rest are delivered first by the next call. A null buffer or no running library is
// logged and takes nothing.
NATIVE_EXPORT int32_t pollingManager_pollEvents(PollingEvent* buffer, int32_t capacity);

// Draws the editors of the world systems whose foldouts the host's editor keeps open.
NATIVE_EXPORT void buildingManager_drawSystemEditors();
