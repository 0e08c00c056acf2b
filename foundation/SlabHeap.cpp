/*
 * Serves objects from slabs cut into equal slots, each slot size with slabs of its own. allocate
 * rounds a request up to its slot size, and takeSlot looks for a slab with room, then the size's
 * reserve, then new memory. release goes the other way through returnSlot, which finds the slab
 * from the slot's address alone. takeSlot and returnSlot change the size classes and the slab
 * count, so their caller must hold mutex_.
 */
#include "foundation/SlabHeap.h"

#include <cstdlib>
#include <new>

#include "foundation/Log.h"

#ifdef VORLUND_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef VORLUND_ADDRESS_SANITIZER
void poison(void* memory, size_t bytes) {
    ASAN_POISON_MEMORY_REGION(memory, bytes);
}
void unpoison(void* memory, size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
}
#else
void poison(void*, size_t) {}
void unpoison(void*, size_t) {}
#endif

}  // namespace

// The head of a slab, in its first HEAD_BYTES; the slots follow it.
struct SlabHeap::Slab {
    // Both links mean something only while inWithRoom is true; unlinking leaves the old values in
    // them.
    Hidden<Slab> previous;
    Hidden<Slab> next;
    // Freed slots, linked through their first word.
    void* freeSlots = nullptr;
    uint32_t slotBytes = 0;
    // Slots handed out and not yet returned. One waiting in the quarantine still counts, so its
    // slab cannot be given back beneath it.
    uint32_t liveCount = 0;
    // Where the slots never handed out begin.
    uint32_t untouchedFrom = HEAD_BYTES;
    bool inWithRoom = false;

    // With 48-byte slots, 5460 fit behind the head and the last ends exactly at SLAB_BYTES, hence
    // <= and not <.
    bool hasRoom() const { return freeSlots != nullptr || untouchedFrom + slotBytes <= SLAB_BYTES; }
};

SlabHeap::SlabHeap() {
    static_assert(sizeof(Slab) <= HEAD_BYTES);
    if constexpr (POISONS_FREE_SLOTS) {
        quarantine_ = new Quarantined[QUARANTINE_SLOTS];
    }
}

SlabHeap::~SlabHeap() {
    delete[] quarantine_;
    for (SizeClass& sizeClass : classes_) {
        // Slabs without room are not linked anywhere: they hold live objects, which the
        // heap's owner outlived; only those it can reach go back.
        for (Slab* slab = sizeClass.withRoom.get(); slab != nullptr;) {
            // Read before the free, since the link lies in the slab itself.
            Slab* next = slab->next.get();
            unpoison(slab, SLAB_BYTES);
            std::free(slab);
            slab = next;
        }
        if (sizeClass.reserve != nullptr) {
            unpoison(sizeClass.reserve, SLAB_BYTES);
            std::free(sizeClass.reserve);
        }
    }
}

SlabHeap& SlabHeap::process() {
    static SlabHeap& heap = []() -> SlabHeap& {
        auto* made = new SlabHeap();
#ifdef VORLUND_ADDRESS_SANITIZER
        // Reached only through this library's own data: once the library is unloaded the
        // heap, its reserve slabs and its quarantine are no leak; the slabs with objects in
        // them stay hidden, so that an object left behind is still reported.
        __lsan_ignore_object(made);
#endif
        return *made;
    }();
    return heap;
}

// Rounds up to a multiple of the unit: 40 bytes aligned to 8 give 48, 72 bytes aligned to 64 give
// 128, and 0 bytes still take one slot of 16. As the first slot starts at 64 and the size is a
// multiple of the alignment, each slot of the slab is aligned.
size_t SlabHeap::slotBytesOf(size_t bytes, size_t alignment) {
    const size_t unit = alignment > 16 ? alignment : 16;
    const size_t rounded = (bytes + unit - 1) / unit * unit;
    return rounded == 0 ? unit : rounded;
}

size_t SlabHeap::slabCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slabCount_;
}

void* SlabHeap::allocate(size_t bytes, size_t alignment) {
    if (!fromSlabs(bytes, alignment)) {
        return ::operator new(bytes, std::align_val_t{alignment});
    }
    void* memory = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        memory = takeSlot(slotBytesOf(bytes, alignment));
    }
    // Only the bytes asked for are opened: a request of 40 in a slot of 48 leaves the last 8
    // poisoned. No lock is needed, as the slot already belongs to this caller.
    unpoison(memory, bytes);
    return memory;
}

void SlabHeap::release(void* memory, size_t bytes, size_t alignment) noexcept {
    if (memory == nullptr) {
        return;
    }
    if (!fromSlabs(bytes, alignment)) {
        ::operator delete(memory, std::align_val_t{alignment});
        return;
    }
    const size_t slotBytes = slotBytesOf(bytes, alignment);
    std::lock_guard<std::mutex> lock(mutex_);
    if constexpr (POISONS_FREE_SLOTS) {
        poison(memory, slotBytes);
        // The new release takes the place of the oldest entry in the ring, and that older slot is
        // the one really returned. During the first 256 releases the place is still empty and
        // nothing is returned.
        Quarantined& entry = quarantine_[quarantineNext_];
        quarantineNext_ = (quarantineNext_ + 1) % QUARANTINE_SLOTS;
        const Quarantined leaving = entry;
        entry = {memory, slotBytes};
        if (leaving.memory == nullptr) {
            return;
        }
        memory = leaving.memory;
        // returnSlot writes the free-list link into the first word, so that word must be writable
        // again.
        unpoison(memory, sizeof(void*));
        returnSlot(memory, leaving.slotBytes);
        return;
    }
    returnSlot(memory, slotBytes);
}

void* SlabHeap::takeSlot(size_t slotBytes) {
    SizeClass& sizeClass = classes_[slotBytes / 16];
    Slab* slab = sizeClass.withRoom.get();
    if (slab == nullptr) {
        if (sizeClass.reserve != nullptr) {
            slab = sizeClass.reserve;
            sizeClass.reserve = nullptr;
        } else {
            // Aligning the slab to its own size is what lets returnSlot reach the head by masking
            // a slot's address. A failure here throws before any list or count has changed.
            void* room = std::aligned_alloc(SLAB_BYTES, SLAB_BYTES);
            if (room == nullptr) {
                throw std::bad_alloc();
            }
            ++slabCount_;
            slab = new (room) Slab();
            slab->slotBytes = static_cast<uint32_t>(slotBytes);
            poison(static_cast<char*>(room) + HEAD_BYTES, SLAB_BYTES - HEAD_BYTES);
        }
        linkWithRoom(sizeClass, slab);
    }
    void* memory = nullptr;
    // Freed slots go first, the last freed foremost; the untouched part is cut into only when
    // there are none.
    if (slab->freeSlots != nullptr) {
        memory = slab->freeSlots;
        unpoison(memory, sizeof(void*));
        slab->freeSlots = *static_cast<void**>(memory);
    } else {
        memory = reinterpret_cast<char*>(slab) + slab->untouchedFrom;
        slab->untouchedFrom += static_cast<uint32_t>(slotBytes);
    }
    ++slab->liveCount;
    // A slab that just gave its last slot leaves the list, so whatever takeSlot finds at the front
    // has a slot to give.
    if (!slab->hasRoom()) {
        unlinkWithRoom(sizeClass, slab);
    }
    return memory;
}

void SlabHeap::returnSlot(void* memory, size_t slotBytes) noexcept {
    SizeClass& sizeClass = classes_[slotBytes / 16];
    // SLAB_BYTES is 2 to the power of 18, so clearing the low 18 bits of a slot's address gives
    // the start of its slab.
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(memory) & ~(SLAB_BYTES - 1));
    // A release naming another size than the allocation would hand the slot out as one of
    // the wrong size.
    if (slab->slotBytes != slotBytes || slab->liveCount == 0) {
        fatalError("SlabHeap::release: not a live slot of that size");
    }
    *static_cast<void**>(memory) = slab->freeSlots;
    slab->freeSlots = memory;
    poison(memory, slotBytes);
    --slab->liveCount;
    if (slab->liveCount > 0) {
        // A slab that was full is in no list; this first returned slot brings it back.
        if (!slab->inWithRoom) {
            linkWithRoom(sizeClass, slab);
        }
        return;
    }
    // An empty slab must leave the list before it becomes the reserve or is freed: the destructor
    // frees the list and the reserve separately, and takeSlot would otherwise find freed memory.
    if (slab->inWithRoom) {
        unlinkWithRoom(sizeClass, slab);
    }
    if (sizeClass.reserve == nullptr) {
        // Emptied whole: its slots are handed out in address order again.
        slab->freeSlots = nullptr;
        slab->untouchedFrom = HEAD_BYTES;
        sizeClass.reserve = slab;
    } else {
        unpoison(slab, SLAB_BYTES);
        std::free(slab);
        --slabCount_;
    }
}

void SlabHeap::linkWithRoom(SizeClass& sizeClass, Slab* slab) {
    Slab* first = sizeClass.withRoom.get();
    slab->inWithRoom = true;
    slab->previous.set(nullptr);
    slab->next.set(first);
    if (first != nullptr) {
        first->previous.set(slab);
    }
    sizeClass.withRoom.set(slab);
}

// Without a previous slab this one is the front, so the class itself must be pointed at the next.
void SlabHeap::unlinkWithRoom(SizeClass& sizeClass, Slab* slab) {
    Slab* previous = slab->previous.get();
    Slab* next = slab->next.get();
    if (previous != nullptr) {
        previous->next.set(next);
    } else {
        sizeClass.withRoom.set(next);
    }
    if (next != nullptr) {
        next->previous.set(previous);
    }
    slab->inWithRoom = false;
}
