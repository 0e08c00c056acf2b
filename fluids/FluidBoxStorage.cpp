/*
 * Serves requests of 1 to 4096 bytes in whole 64-byte lines, first from the free list for that
 * line count and otherwise by cutting from the current block. Zero-byte, larger and
 * AddressSanitizer requests go to aligned operator new instead. release chooses its path and its
 * list from the byte count alone, so it must be given the count that allocate was given.
 */
#include "fluids/FluidBoxStorage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/AddressSanitizer.h"
#include "foundation/platform/SpinLock.h"

namespace {

// Sizes are rounded up to whole cache lines; larger requests go to the heap.
constexpr size_t LINE = 64;
constexpr size_t LARGEST = 4096;
constexpr size_t BLOCK = 1 << 20;

// Under AddressSanitizer every request goes to the heap, so that a box used after its
// building went is still caught.
constexpr bool KEPT_BY_THE_HEAP = UNDER_ADDRESS_SANITIZER;

struct Storage {
    SpinLock lock;
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::byte* next = nullptr;
    size_t left = 0;
    // Indexed by line count, 1 to 64; slot 0 stays empty because zero-byte requests go to the
    // heap.
    std::array<std::vector<void*>, LARGEST / LINE + 1> freeBySize;
};

Storage& storage() {
    static Storage instance;
    return instance;
}

size_t linesOf(size_t bytes) {
    // 1 to 64 bytes give 1 line, 65 give 2.
    return (bytes + LINE - 1) / LINE;
}

}  // namespace

namespace FluidBoxStorage {

void* allocate(size_t bytes) {
    if (KEPT_BY_THE_HEAP || bytes == 0 || bytes > LARGEST) {
        return ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t{LINE});
    }
    Storage& s = storage();
    const size_t lines = linesOf(bytes);
    const std::lock_guard guard(s.lock);
    std::vector<void*>& free = s.freeBySize[lines];
    if (!free.empty()) {
        void* memory = free.back();
        free.pop_back();
        return memory;
    }
    if (s.left < lines * LINE) {
        // The extra line pays for rounding the start up to a 64-byte boundary, so a full BLOCK
        // remains behind it; cutting whole lines keeps every later piece aligned.
        s.blocks.push_back(std::make_unique<std::byte[]>(BLOCK + LINE));
        const auto start = reinterpret_cast<uintptr_t>(s.blocks.back().get());
        s.next = reinterpret_cast<std::byte*>((start + LINE - 1) / LINE * LINE);
        s.left = BLOCK;
    }
    void* memory = s.next;
    s.next += lines * LINE;
    s.left -= lines * LINE;
    return memory;
}

void release(void* memory, size_t bytes) {
    if (memory == nullptr) {
        return;
    }
    if (KEPT_BY_THE_HEAP || bytes == 0 || bytes > LARGEST) {
        ::operator delete(memory, std::align_val_t{LINE});
        return;
    }
    Storage& s = storage();
    const std::lock_guard guard(s.lock);
    s.freeBySize[linesOf(bytes)].push_back(memory);
}

}  // namespace FluidBoxStorage
