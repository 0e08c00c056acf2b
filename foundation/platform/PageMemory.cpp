#include "foundation/platform/PageMemory.h"

#include <sys/mman.h>

namespace platform {

void* allocatePages(size_t bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void freePages(void* memory, size_t bytes) {
    munmap(memory, bytes);
}

}  // namespace platform
