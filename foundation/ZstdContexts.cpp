/*
 * Compresses and decompresses with zstd contexts kept per thread, so that repeated calls reuse a
 * context's memory and threads need no lock. Each context is made on a thread's first call and
 * freed when the thread ends.
 */
#include "foundation/ZstdContexts.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <memory>

namespace {

struct CompressionContextFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DecompressionContextFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// zstd returns errors as a negated code in a size_t, so ZSTD_isError recognises this value like
// the library's own failures.
constexpr size_t OUT_OF_MEMORY = static_cast<size_t>(0) - ZSTD_error_memory_allocation;

}  // namespace

size_t compressOnThisThread(void* dst, size_t dstCapacity, const void* src, size_t srcSize, int level) {
    thread_local std::unique_ptr<ZSTD_CCtx, CompressionContextFree> context;
    if (context == nullptr) {
        context.reset(ZSTD_createCCtx());
        // The pointer stays null after a failure, so the thread's next call tries again.
        if (context == nullptr) {
            return OUT_OF_MEMORY;
        }
    }
    // Compresses at the level alone, whatever the context held, as the one-shot call.
    return ZSTD_compressCCtx(context.get(), dst, dstCapacity, src, srcSize, level);
}

size_t decompressOnThisThread(void* dst, size_t dstCapacity, const void* src, size_t srcSize) {
    thread_local std::unique_ptr<ZSTD_DCtx, DecompressionContextFree> context;
    if (context == nullptr) {
        context.reset(ZSTD_createDCtx());
        if (context == nullptr) {
            return OUT_OF_MEMORY;
        }
    }
    return ZSTD_decompressDCtx(context.get(), dst, dstCapacity, src, srcSize);
}
