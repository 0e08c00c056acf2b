/*
 * Offers the host general services: random generators, semaphores and spin locks chosen by index,
 * zstd compression, numbered strings, and a few settings and debug calls. Two globals hold the
 * state: nativeObjects keeps the handles given to the host, and pluginManager holds the
 * synchronisation objects, strings, sun angle and pending debug requests. A generator or zstd
 * context must be created here first, and its handle is looked up in nativeObjects before use, so
 * an unknown pointer is logged and refused instead of dereferenced. The one-shot zstd calls need
 * no handle and report through a flag and a result value.
 */
#include <zstd.h>
#include <zstd_errors.h>

#include <climits>
#include <cstring>

#include "exports/FoundationExports.h"
#include "foundation/DeterministicRandom.h"
#include "foundation/Log.h"
#include "foundation/NativeObjectRegistry.h"
#include "foundation/PluginManager.h"
#include "foundation/ZstdContexts.h"
#include "foundation/platform/FaultSignals.h"
#include "foundation/platform/FloatControl.h"
#include "foundation/platform/SpinLock.h"
#include "tools/BenchmarkFactory.h"
#include "tools/CraftingCheckProfiler.h"
#include "world/ResourceDistributionMap.h"

namespace {

// Resolves the host's opaque handle through the registry without dereferencing it, and answers
// null for one it does not know.
DeterministicRandomWrapper* randomGenerator(void* handle, const char* exportName) {
    DeterministicRandomWrapper* generator = nativeObjects.randomGenerators.find(handle);
    if (generator == nullptr) {
        logError("{}: not a random number generator of the library", exportName);
    }
    return generator;
}

// The range test must come before the array read. The index is unsigned, so a host's -1 arrives as
// 4294967295 and fails the same test. A valid index can still find an empty slot, which is logged
// with its own message.
UnmanagedSemaphore* unmanagedSemaphore(uint32_t index, const char* exportName) {
    if (index >= UNMANAGED_SYNC_OBJECTS) {
        logError("{}: index out of range: {}", exportName, index);
        return nullptr;
    }
    UnmanagedSemaphore* semaphore = pluginManager.unmanagedSemaphores[index];
    if (semaphore == nullptr) {
        logError("{}: the library is not initialised", exportName);
    }
    return semaphore;
}

// Makes the same two checks as unmanagedSemaphore. The result points at the shared word itself, so
// acquire and release with one index work on the same lock.
int32_t* unmanagedSpinlock(uint32_t index, const char* exportName) {
    if (index >= UNMANAGED_SYNC_OBJECTS) {
        logError("{}: index out of range: {}", exportName, index);
        return nullptr;
    }
    int32_t* word = pluginManager.unmanagedSpinlocks[index];
    if (word == nullptr) {
        logError("{}: the library is not initialised", exportName);
    }
    return word;
}

// Builds an error the way zstd does, as the negated code in a size_t, so ZSTD_isError and
// ZSTD_getErrorName treat it like one from the library. ZSTD_error_GENERIC is 1 and becomes the
// largest size_t.
size_t zstdError(ZSTD_ErrorCode code) {
    return static_cast<size_t>(0) - static_cast<size_t>(code);
}

// A null buffer is only acceptable when it is empty.
bool bufferMissing(const void* buffer, uint64_t size) {
    return buffer == nullptr && size != 0;
}

// Shared end of the one-shot calls; either output may be null. The raw result is stored on failure
// too, where it is an error code and not a size, so the host must look at the flag or the return
// value first.
uint8_t reportOneShotResult(size_t result, int32_t* isError, uint64_t* resultOut) {
    const bool failed = ZSTD_isError(result) != 0;
    if (isError != nullptr) {
        *isError = failed ? 1 : 0;
    }
    if (resultOut != nullptr) {
        *resultOut = result;
    }
    if (failed) {
        logWarning("zstd error: {}", ZSTD_getErrorName(result));
        return 0;
    }
    return 1;
}

// Logs an error but passes the value on unchanged, leaving the host to tell a size from an error
// code.
uint64_t loggedWrapperResult(size_t result) {
    if (ZSTD_isError(result)) {
        logError("{}", ZSTD_getErrorName(result));
    }
    return result;
}

// Fits the registry's deleter type, and its address doubles as the tag for compression contexts:
// the context calls pass it as the kind, and freeContext compares against it.
void freeCompressionContext(void* context) {
    ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(context));
}

// The matching deleter and tag for decompression contexts.
void freeDecompressionContext(void* context) {
    ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(context));
}

// Checks what the host passed to a context function; the zstd error to answer when it
// is unusable, 0 when it is fine.
size_t checkContextCall(const char* exportName, void* context, NativeObjectRegistry::Deleter kind, const void* dst,
                        int32_t dstCapacity, const void* src, int32_t srcSize) {
    // Comes first because the callers cast the context to a zstd type right after this function.
    // Asking for the kind as well keeps a decompression context out of a compression call.
    if (!nativeObjects.isHandedOut(context, kind)) {
        logError("{}: not a zstd context of the library", exportName);
        return zstdError(ZSTD_error_GENERIC);
    }
    // Negative sizes must be stopped before the casts to unsigned, where -1 would become an
    // enormous length. A capacity of -1 with a source size of 10 answers dstSize_tooSmall; when
    // both are negative the source's error wins.
    if (dstCapacity < 0 || srcSize < 0) {
        logError("{}: negative buffer size (destination {}, source {})", exportName, dstCapacity, srcSize);
        return zstdError(srcSize < 0 ? ZSTD_error_srcSize_wrong : ZSTD_error_dstSize_tooSmall);
    }
    // Both sizes are known to be 0 or more here, so the casts keep their values.
    if (bufferMissing(dst, static_cast<uint64_t>(dstCapacity)) || bufferMissing(src, static_cast<uint64_t>(srcSize))) {
        logError("{}: missing buffer", exportName);
        return zstdError(ZSTD_error_GENERIC);
    }
    // An error code is never 0, which lets the callers test the answer directly in an if.
    return 0;
}

uint64_t freeContext(const char* exportName, void* context, NativeObjectRegistry::Deleter kind) {
    if (context == nullptr) {
        return 0;  // as zstd: freeing nothing succeeds
    }
    // The handle leaves the registry before the context is freed, so a second free of the same
    // pointer is refused here and does not reach zstd.
    if (!nativeObjects.takeBack(context, kind)) {
        logError("{}: not a zstd context of the library", exportName);
        return zstdError(ZSTD_error_GENERIC);
    }
    // Any kind other than the compression tag is freed as a decompression context; a third kind
    // would need a branch of its own.
    const size_t result = kind == freeCompressionContext ? ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(context))
                                                         : ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(context));
    return loggedWrapperResult(result);
}

}  // namespace

// Crash handling

NATIVE_EXPORT void exceptionHandler_triggerException() {
    // The write ends in a memory fault, so this is a call for trying out crash handling and not
    // one to expect a return from.
    platform::writeToAddressZero();
}

// Random numbers

NATIVE_EXPORT void* DeterministicRandomWrapper_createRandomNumberGenerator(uint64_t seed) {
    // The registry knows the generator from here until the host hands it back to
    // DeterministicRandomWrapper_destroyRandomNumberGenerator.
    return nativeObjects.randomGenerators.create(seed);
}

NATIVE_EXPORT uint64_t DeterministicRandomWrapper_next(void* generator) {
    DeterministicRandomWrapper* random = randomGenerator(generator, "DeterministicRandomWrapper_next");
    // A refused handle yields 0, and the log entry is the only sign that no number was drawn.
    return random != nullptr ? random->next() : 0;
}

NATIVE_EXPORT void DeterministicRandomWrapper_setSeed(void* generator, uint64_t seed) {
    if (DeterministicRandomWrapper* random = randomGenerator(generator, "DeterministicRandomWrapper_setSeed")) {
        random->setSeed(seed);
    }
}

NATIVE_EXPORT void DeterministicRandomWrapper_destroyRandomNumberGenerator(void* generator) {
    // Null has no special case here, unlike in freeContext and deleteNativeObject: it goes to the
    // registry like any other handle.
    if (!nativeObjects.randomGenerators.destroy(generator)) {
        logError("DeterministicRandomWrapper_destroyRandomNumberGenerator: "
                 "not a random number generator of the library");
    }
}

// Semaphores and spin locks

NATIVE_EXPORT void unmanagedSemaphore_notify(uint32_t index) {
    if (UnmanagedSemaphore* semaphore = unmanagedSemaphore(index, "unmanagedSemaphore_notify")) {
        semaphore->notify();
    }
}

NATIVE_EXPORT void unmanagedSemaphore_wait(uint32_t index) {
    if (UnmanagedSemaphore* semaphore = unmanagedSemaphore(index, "unmanagedSemaphore_wait")) {
        // Blocks the calling thread until the semaphore is signalled. With a refused index the
        // call returns at once, so returning is not by itself proof of a signal.
        semaphore->wait();
    }
}

NATIVE_EXPORT uint8_t unmanagedSemaphore_tryWait(uint32_t index) {
    UnmanagedSemaphore* semaphore = unmanagedSemaphore(index, "unmanagedSemaphore_tryWait");
    // 0 also covers a refused index, so polling with a bad index never succeeds.
    return semaphore != nullptr && semaphore->tryWait() ? 1 : 0;
}

NATIVE_EXPORT void unmanagedSpinlock_acquire(uint32_t index) {
    // With a refused index the call returns without holding a lock. After a successful acquire the
    // same index has to be released, or the next acquire spins on.
    if (int32_t* word = unmanagedSpinlock(index, "unmanagedSpinlock_acquire")) {
        spinLockWordAcquire(word);
    }
}

NATIVE_EXPORT void unmanagedSpinlock_release(uint32_t index) {
    if (int32_t* word = unmanagedSpinlock(index, "unmanagedSpinlock_release")) {
        spinLockWordRelease(word);
    }
}

// zstd compression

NATIVE_EXPORT uint64_t compressZSTD_getRequiredBufferSize(uint64_t size) {
    // The worst case for an input of this size; a destination with this capacity cannot fail for
    // lack of room.
    return ZSTD_compressBound(size);
}

NATIVE_EXPORT uint8_t compressZSTD(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity,
                                   int32_t* isError, uint64_t* result) {
    if (bufferMissing(src, srcSize) || bufferMissing(dst, dstCapacity)) {
        // A refusal takes the same way out as a zstd failure, so the flag and the result are
        // filled here too.
        return reportOneShotResult(zstdError(ZSTD_error_GENERIC), isError, result);
    }
    return reportOneShotResult(compressOnThisThread(dst, dstCapacity, src, srcSize, 1), isError, result);
}

NATIVE_EXPORT uint64_t decompressZSTD_getRequiredBufferSize(const void* src, uint64_t srcSize) {
    if (bufferMissing(src, srcSize)) {
        return ZSTD_CONTENTSIZE_ERROR;
    }
    // Read from the frame header without decompressing. The answer can be ZSTD_CONTENTSIZE_UNKNOWN
    // or ZSTD_CONTENTSIZE_ERROR, both huge values that the host must rule out before it allocates.
    return ZSTD_getFrameContentSize(src, srcSize);
}

NATIVE_EXPORT uint8_t decompressZSTD(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity,
                                     int32_t* isError, uint64_t* result) {
    if (bufferMissing(src, srcSize) || bufferMissing(dst, dstCapacity)) {
        return reportOneShotResult(zstdError(ZSTD_error_GENERIC), isError, result);
    }
    return reportOneShotResult(decompressOnThisThread(dst, dstCapacity, src, srcSize), isError, result);
}

NATIVE_EXPORT void* ZSTDWrapper_createCCtx() {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // A failed creation is not registered and reaches the host as null. Registering makes later
    // calls accept the handle and tells the registry how to free it.
    if (context != nullptr) {
        nativeObjects.handOut(context, freeCompressionContext);
    }
    return context;
}

NATIVE_EXPORT uint64_t ZSTDWrapper_freeCCtx(void* context) {
    return freeContext("ZSTDWrapper_freeCCtx", context, freeCompressionContext);
}

NATIVE_EXPORT uint64_t ZSTDWrapper_compressCCtx(void* context, void* dst, int32_t dstCapacity, const void* src,
                                                int32_t srcSize, int32_t level) {
    if (size_t refused = checkContextCall("ZSTDWrapper_compressCCtx", context, freeCompressionContext, dst, dstCapacity,
                                          src, srcSize)) {
        return refused;
    }
    return loggedWrapperResult(ZSTD_compressCCtx(static_cast<ZSTD_CCtx*>(context), dst,
                                                 static_cast<size_t>(dstCapacity), src, static_cast<size_t>(srcSize),
                                                 level));
}

NATIVE_EXPORT void* ZSTDWrapper_createDCTx() {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context != nullptr) {
        // Registered under the decompression tag, so ZSTDWrapper_compressCCtx refuses this handle.
        nativeObjects.handOut(context, freeDecompressionContext);
    }
    return context;
}

NATIVE_EXPORT uint64_t ZSTDWrapper_freeDCtx(void* context) {
    return freeContext("ZSTDWrapper_freeDCtx", context, freeDecompressionContext);
}

NATIVE_EXPORT uint64_t ZSTDWrapper_decompressDCtx(void* context, void* dst, int32_t dstCapacity, const void* src,
                                                  int32_t srcSize) {
    if (size_t refused = checkContextCall("ZSTDWrapper_decompressDCtx", context, freeDecompressionContext, dst,
                                          dstCapacity, src, srcSize)) {
        return refused;
    }
    return loggedWrapperResult(ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(context), dst,
                                                   static_cast<size_t>(dstCapacity), src,
                                                   static_cast<size_t>(srcSize)));
}

NATIVE_EXPORT int32_t ZSTDWrapper_compressBound(int32_t size) {
    // A size_t error code does not fit the 32-bit answer, so the error is given as a plain
    // negative number; the code is 72 and the answer -72.
    constexpr int32_t SRC_SIZE_WRONG = -ZSTD_error_srcSize_wrong;
    if (size < 0) {
        return SRC_SIZE_WRONG;
    }
    // A bound that a 32-bit answer cannot hold is refused like a wrong size.
    const size_t bound = ZSTD_compressBound(static_cast<size_t>(size));
    // The bound exceeds the input size, so large sizes overflow the answer: for 2147483647 it is
    // 2155872254, which is refused.
    if (ZSTD_isError(bound) || bound > static_cast<size_t>(INT32_MAX)) {
        return SRC_SIZE_WRONG;
    }
    return static_cast<int32_t>(bound);
}

// Other utilities

NATIVE_EXPORT uint32_t registerInteropString(const char* bytes, uint32_t length) {
    if (bytes == nullptr && length != 0) {
        // The entry is still made, so the host's count of entries stays in step.
        logError("registerInteropString: no bytes for a length of {}", length);
        length = 0;
    }
    // Widened before adding the terminator's byte, since the largest 32-bit length plus 1 would
    // otherwise wrap to 0.
    char* copy = new char[static_cast<size_t>(length) + 1];
    // Skipped for an empty string because bytes may be null then, and memcpy needs valid pointers
    // even for zero bytes.
    if (length != 0) {
        std::memcpy(copy, bytes, length);
    }
    copy[length] = '\0';
    // The entry keeps the copy, so the host may drop its own buffer after the call. The stored
    // length leaves out the terminator.
    pluginManager.interopStrings.push_back(InteropString{copy, length});
    // The index is the entry's position, so removing or reordering entries would break indexes
    // already given out. Equal strings are not merged: registering one twice gives two indexes.
    return static_cast<uint32_t>(pluginManager.interopStrings.size() - 1);
}

NATIVE_EXPORT void deleteNativeObject(void* object) {
    if (object == nullptr) {
        return;
    }
    // No kind is passed, so this one call serves the different objects that the registry knows.
    if (!nativeObjects.freeAny(object)) {
        logError("deleteNativeObject: the pointer was not handed out by the library");
    }
}

NATIVE_EXPORT void setSunAngle(int64_t angle_fpm) {
    pluginManager.sunAngle_fpm = angle_fpm;
}

NATIVE_EXPORT int32_t controlfp_s(uint32_t* current, uint32_t newValue, uint32_t mask) {
    return platform::controlFloatingPoint(current, newValue, mask);
}

// The release runtime has no debug heap to switch on; the sanitizer builds take its place.
NATIVE_EXPORT void enableCrtDebugHeap() {}

// Debug requests: a request waits for its runner; another one meanwhile is ignored.

NATIVE_EXPORT void _dbg_createBenchmarkFactory(int32_t subFactoryId, int32_t a, int32_t b, int32_t c) {
    BenchmarkFactoryRequest& request = pluginManager.benchmarkFactoryRequest;
    // Both tests come before the first write, so a refused request leaves a pending one as it was.
    // The refusal is silent.
    if (request.step != 0 || !BenchmarkFactory::countsAccepted(a, b, c)) {
        return;
    }
    // A nonzero step marks the slot as taken; later calls return above until it is 0 again.
    request.step = 1;
    request.subFactoryId = subFactoryId;
    request.a = a;
    request.b = b;
    request.c = c;
}

NATIVE_EXPORT void _dbg_createResourceDistributionMap(int32_t mapWidth, int32_t mapHeight, int32_t miningLayerFilter,
                                                      HostBool drawOreVeins, HostBool drawChunkResources,
                                                      HostBool worldDecorGenerationEnabled) {
    ResourceMapRequest& request = pluginManager.resourceMapRequest;
    // The same gate as for the benchmark factory, with a slot of its own, so one request of each
    // sort can wait at the same time.
    if (request.step != 0 || !ResourceDistributionMap::sizeAccepted(mapWidth, mapHeight)) {
        return;
    }
    request.step = 1;
    request.mapWidth = mapWidth;
    request.mapHeight = mapHeight;
    request.miningLayerFilter = miningLayerFilter;
    // The host's flags are converted here, so the stored request no longer depends on the host's
    // boolean type.
    request.drawOreVeins = hostBool(drawOreVeins);
    request.drawChunkResources = hostBool(drawChunkResources);
    request.worldDecorGenerationEnabled = hostBool(worldDecorGenerationEnabled);
}

NATIVE_EXPORT uint32_t _dbg_profileCraftingCheck(uint32_t executions) {
    // Runs inside the call and returns its result directly, unlike the two requests above, which
    // wait for a runner.
    return profileCraftingCheck(executions);
}
