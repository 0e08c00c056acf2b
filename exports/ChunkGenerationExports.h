#pragma once
// The chunk generation's C interface: the host's callback that stamps ore veins into a
// chunk while it is generated.
#include "exports/Export.h"
#include "foundation/Callbacks.h"

// Called on generation workers for every chunk, after its terrain and before its ore
// patches; a chunk generated while none is registered gets no ore veins.
NATIVE_EXPORT void chunks_registerStampOreVeinAsyncCB(StampOreVeinCallback callback);
