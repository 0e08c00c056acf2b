#include "foundation/platform/PageMemory.h"

#include <sys/mman.h>

#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

// Memory of at least a huge page starts on a huge-page boundary and is whole huge pages,
// so that it can be committed in them.
constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

size_t mappedBytes(size_t bytes) {
    return bytes < HUGE_PAGE_BYTES ? bytes : (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
}

// From a page boundary on.
void populateForWriting(void* memory, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Older kernels refuse it; the pages then fault in one by one.
    madvise(memory, bytes, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace

void* allocatePages(size_t bytes) {
    const size_t mapped = mappedBytes(bytes);
    if (mapped < HUGE_PAGE_BYTES) {
        void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : memory;
    }
    // Mapped a huge page larger and trimmed to the boundary.
    void* memory =
        mmap(nullptr, mapped + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    if (aligned > start) {
        munmap(memory, aligned - start);
    }
    const size_t tail = start + HUGE_PAGE_BYTES - aligned;
    if (tail > 0) {
        munmap(reinterpret_cast<void*>(aligned + mapped), tail);
    }
    return reinterpret_cast<void*>(aligned);
}

void freePages(void* memory, size_t bytes) {
    munmap(memory, mappedBytes(bytes));
}

void commitPages(void* memory, size_t bytes) {
    const size_t mapped = mappedBytes(bytes);
    if (mapped >= HUGE_PAGE_BYTES) {
        madvise(memory, mapped, MADV_HUGEPAGE);
    }
    populateForWriting(memory, bytes);
}

void commitWholePagesWithin(void* memory, size_t bytes) {
    static const auto pageBytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t first = (start + pageBytes - 1) / pageBytes * pageBytes;
    const uintptr_t end = (start + bytes) / pageBytes * pageBytes;
    if (end > first) {
        populateForWriting(reinterpret_cast<void*>(first), end - first);
    }
}

}  // namespace platform
