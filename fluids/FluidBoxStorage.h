#pragma once
// The memory of fluid-box managers and their boxes, handed out from large blocks in the
// order it is asked for, so that buildings placed one after another keep their fluid state
// side by side: the tick's three passes then read it as a few steady streams instead of
// scattered lines. Memory given back is kept by size for the next request of that size;
// blocks live as long as the process. Any thread (a spin lock guards it; buildings are
// made and removed on the simulation thread).
#include <cstddef>
#include <new>

namespace FluidBoxStorage {

void* allocate(size_t bytes);
void release(void* memory, size_t bytes);

}  // namespace FluidBoxStorage

// The allocator of the managers' box lists.
template <typename T>
struct FluidBoxAllocator {
    using value_type = T;

    FluidBoxAllocator() = default;
    template <typename U>
    FluidBoxAllocator(const FluidBoxAllocator<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(FluidBoxStorage::allocate(n * sizeof(T))); }
    void deallocate(T* memory, size_t n) { FluidBoxStorage::release(memory, n * sizeof(T)); }

    template <typename U>
    bool operator==(const FluidBoxAllocator<U>&) const {
        return true;
    }
};
