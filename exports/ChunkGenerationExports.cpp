/*
 * Stores the host's callback in managedCallbacks, replacing the one set before.
 */
#include "exports/ChunkGenerationExports.h"

NATIVE_EXPORT void chunks_registerStampOreVeinAsyncCB(StampOreVeinCallback callback) {
    managedCallbacks.stampOreVein = callback;
}
