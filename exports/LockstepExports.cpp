#include "exports/LockstepExports.h"

#include "buildings/LockstepTick.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "items/CharacterManager.h"

NATIVE_EXPORT void lockstep_tickUpdate(uint64_t tick, uint64_t* hash) {
    if (hash == nullptr || characterManager == nullptr) {
        logError("lockstep_tickUpdate: {}", hash == nullptr ? "null hash pointer" : "not initialised");
        return;
    }
    if (buildingManagerOutsideEntityCallback("lockstep_tickUpdate") == nullptr) {
        return;
    }
    *hash = lockstepTickUpdate(tick);
}
