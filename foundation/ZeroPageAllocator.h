#pragma once
// An allocator for the large work buffers that are sized once and never shrink: it takes
// its memory zeroed from calloc, which hands large blocks out as fresh pages without
// writing them, and value-initialises a trivial element by leaving it as it is. A buffer
// then costs nothing until it is written, and the pages it never writes (the spare room
// of a mesh buffer, a pooled record no thread takes) are never touched. An element of a
// vector that shrank and grew again within its capacity would keep its old value: only
// for vectors that only grow.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class ZeroPageAllocator {
public:
    using value_type = T;

    ZeroPageAllocator() = default;
    template <typename U>
    explicit ZeroPageAllocator(const ZeroPageAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t) noexcept { std::free(memory); }

    template <typename U>
    void construct(U* element) noexcept(std::is_nothrow_default_constructible_v<U>) {
        if constexpr (!std::is_trivially_default_constructible_v<U>) {
            ::new (static_cast<void*>(element)) U();
        }
    }
    template <typename U, typename... Args>
    void construct(U* element, Args&&... args) {
        ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const ZeroPageAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using ZeroPageVector = std::vector<T, ZeroPageAllocator<T>>;
