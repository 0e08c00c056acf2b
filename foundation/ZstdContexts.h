#pragma once
// The one-shot zstd calls, made through the calling thread's own contexts. A one-shot
// call makes a context for that call alone, an allocation and a table set-up each time;
// a context serves one thread at a time, so each thread keeps one of each kind until it
// ends. The results are those of ZSTD_compress and ZSTD_decompress, frames bit for bit,
// and a context that cannot be made answers zstd's memory-allocation error.
#include <cstddef>

size_t compressOnThisThread(void* dst, size_t dstCapacity, const void* src, size_t srcSize, int level);
size_t decompressOnThisThread(void* dst, size_t dstCapacity, const void* src, size_t srcSize);
