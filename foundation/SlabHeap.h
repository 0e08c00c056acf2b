#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "foundation/AddressSanitizer.h"

// Objects packed by size: each size (rounded up to 16 bytes, or to the alignment of an
// over-aligned class) takes its slots from slabs of its own, so that objects of one class
// lie side by side instead of among the other allocations of the heap, and a walk over
// them touches few pages. A slab is SLAB_BYTES on its own boundary; its head, in its first
// 64 bytes, keeps its free slots. A slab whose last object went is given back, but each
// size keeps one empty slab in reserve, so that making and freeing one object in turn does
// not go to the system every time. Sizes above LARGEST_SLOT and alignments above 64 come
// from the global operator new; allocate and release tell the two apart by size and
// alignment alone, so a release must name those the allocation named.
//
// Thread-safe through one mutex: what it serves (making and freeing buildings) is not on a
// hot path. Under AddressSanitizer a free slot and the slack of a slot are poisoned, and a
// freed slot waits behind QUARANTINE_SLOTS later releases before it is handed out again,
// so that a use after free is still caught; a slab in which nothing reachable lives any
// more is reported as a leak.
class SlabHeap {
public:
    static constexpr size_t SLAB_BYTES = size_t{256} << 10;
    static constexpr size_t LARGEST_SLOT = SLAB_BYTES / 8;
    static constexpr size_t HEAD_BYTES = 64;
    static constexpr size_t QUARANTINE_SLOTS = 256;

    static constexpr bool POISONS_FREE_SLOTS = UNDER_ADDRESS_SANITIZER;

    SlabHeap();
    // The slabs go with the heap, with any object still in them.
    ~SlabHeap();
    SlabHeap(const SlabHeap&) = delete;
    SlabHeap& operator=(const SlabHeap&) = delete;

    // Running out of memory throws std::bad_alloc, as the global operator new does.
    void* allocate(size_t bytes, size_t alignment);
    void release(void* memory, size_t bytes, size_t alignment) noexcept;

    // The slabs held, in use or in reserve.
    size_t slabCount() const;

    // The process's heap of buildings and their parts, made on first use and never
    // destroyed: a building may be freed at any point of the process, after every other
    // owner is gone.
    static SlabHeap& process();

private:
    struct Slab;
    // A pointer into the slabs as the heap keeps it: under AddressSanitizer in a form the
    // leak checker does not take for a pointer, so that a slab stays reachable only
    // through the objects in it and a leaked object is still reported (with its slab).
    template <typename T>
    class Hidden {
    public:
        T* get() const { return reinterpret_cast<T*>(bits_ ^ MASK); }
        void set(T* pointer) { bits_ = reinterpret_cast<uintptr_t>(pointer) ^ MASK; }

    private:
        static constexpr uintptr_t MASK = POISONS_FREE_SLOTS ? ~uintptr_t{0} : 0;
        uintptr_t bits_ = MASK;
    };
    struct SizeClass {
        // Slabs with a free slot, linked through their heads.
        Hidden<Slab> withRoom;
        // An empty slab (kept in plain sight: it holds no object to be reported).
        Slab* reserve = nullptr;
    };
    static constexpr size_t CLASS_COUNT = LARGEST_SLOT / 16 + 1;

    static bool fromSlabs(size_t bytes, size_t alignment) { return bytes <= LARGEST_SLOT && alignment <= HEAD_BYTES; }
    static size_t slotBytesOf(size_t bytes, size_t alignment);
    void* takeSlot(size_t slotBytes);
    void returnSlot(void* memory, size_t slotBytes) noexcept;
    static void linkWithRoom(SizeClass& sizeClass, Slab* slab);
    static void unlinkWithRoom(SizeClass& sizeClass, Slab* slab);

    mutable std::mutex mutex_;
    SizeClass classes_[CLASS_COUNT];
    size_t slabCount_ = 0;
    // Released slots waiting to be returned (under AddressSanitizer only): address and
    // slot size, a ring. In plain sight: a slab that only freed objects keep is no leak.
    struct Quarantined {
        void* memory = nullptr;
        size_t slotBytes = 0;
    };
    Quarantined* quarantine_ = nullptr;
    size_t quarantineNext_ = 0;
};

// A base whose derived classes are made in the process's slab heap, packed by size. Only
// the sized deletes: the heap finds a slot's size class by its size (a class deleted
// through a base needs a virtual destructor, as always).
struct SlabAllocated {
    static void* operator new(size_t bytes) {
        return SlabHeap::process().allocate(bytes, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    }
    static void* operator new(size_t bytes, std::align_val_t alignment) {
        return SlabHeap::process().allocate(bytes, static_cast<size_t>(alignment));
    }
    static void operator delete(void* memory, size_t bytes) noexcept {
        SlabHeap::process().release(memory, bytes, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    }
    static void operator delete(void* memory, size_t bytes, std::align_val_t alignment) noexcept {
        SlabHeap::process().release(memory, bytes, static_cast<size_t>(alignment));
    }
};
