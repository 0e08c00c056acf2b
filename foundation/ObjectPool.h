#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "foundation/platform/SpinLock.h"

// A growable array of pointers. Growth is capacity + capacity / 2 + 1; running out of
// memory traps, since nothing that uses it can go on without the entry.
class PointerArray {
public:
    PointerArray() = default;
    explicit PointerArray(uint32_t initialCapacity) { create(initialCapacity); }
    ~PointerArray();
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    // Drops any previous storage and allocates max(n, 1) zeroed entries.
    void create(uint32_t n);
    // Inline, its growth out of line: a pool's release is then a compare and a store.
    void append(void* pointer) {
        if (count == capacity) {
            grow();
        }
        items[count++] = pointer;
    }
    void clear() { count = 0; }

    void** items = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;

private:
    void grow();
};

// The lock of a pool, a heap object of its own: a spin word and the number of holders.
struct PoolLock {
    SpinLock spin;
    int32_t holderCount = 0;
};

// The untyped half of a pool: fixed-size objects handed out from chunks that are
// freed only when the pool goes. It never touches an object it hands back, so an
// object keeps its contents until its owner re-initialises it.
class ObjectPoolBase {
public:
    ObjectPoolBase(uint32_t chunkSize, bool locked);
    virtual ~ObjectPoolBase();
    ObjectPoolBase(const ObjectPoolBase&) = delete;
    ObjectPoolBase& operator=(const ObjectPoolBase&) = delete;

    uint32_t chunkSize() const { return chunkSize_; }
    bool isLocked() const { return lock_ != nullptr; }
    uint32_t freeCount() const { return freeList_.count; }
    uint32_t chunkCount() const { return chunkList_.count; }

    // Destroys every chunk with its objects, those still in use included.
    void destroyChunks();

protected:
    // Builds one chunk of chunkSize objects, appends their addresses in ascending order
    // to the free list and answers the chunk; destroyChunk frees such a chunk.
    using CreateChunk = void* (*)(uint32_t chunkSize, PointerArray& freeList);
    using DestroyChunk = void (*)(void* chunk, uint32_t chunkSize);

    void* acquireObject(CreateChunk createChunk, DestroyChunk destroyChunk);
    void releaseObject(void* object);

    // A chunk is whole pages of its own (a render-block chunk is 64 MB): the pages an
    // object's constructor leaves alone cost nothing until the object is used. A chunk
    // whose constructors write every page (writtenWhole) has its pages committed in one
    // go instead of one fault a page. Running out of memory traps.
    static void* allocateChunk(size_t bytes, bool writtenWhole);
    static void freeChunk(void* chunk, size_t bytes);

private:
    class Guard;

    uint32_t chunkSize_;
    PointerArray freeList_;
    PointerArray chunkList_;
    std::unique_ptr<PoolLock> lock_;
    // Set by the first chunk, where the object type is complete.
    DestroyChunk destroyChunk_ = nullptr;
};

// Set for a type whose default state is all zero bytes and that needs no destructor: fresh
// pages already hold that state, so a chunk of them is neither built nor committed, and
// only the pages its objects are first used on are faulted in. The type's header sets it
// beside the type, so every unit that can acquire one sees it.
template <typename T>
inline constexpr bool POOL_STARTS_ZEROED = false;

// A pool of T. T needs to be complete only where objects are acquired, so a pool can
// be declared for a type that its owner defines elsewhere.
template <typename T>
class ObjectPool : public ObjectPoolBase {
public:
    using ObjectPoolBase::ObjectPoolBase;

    // Never null while memory lasts; the object holds whatever it held when released.
    T* acquire() { return static_cast<T*>(acquireObject(&createChunk, &destroyChunk)); }
    // Only an object acquired from this pool, and only once.
    void release(T* object) { releaseObject(object); }

    // The query-result maps: handed out as they are, cleared on the way back.
    T* acquireMap() { return acquire(); }
    void releaseMap(T* map) {
        map->clear();
        release(map);
    }

private:
    // Objects no larger than a page, each built by a constructor that writes: every page
    // of the chunk is written while it is built.
    static constexpr bool CHUNK_WRITTEN_WHOLE = sizeof(T) <= 4096 && !std::is_trivially_default_constructible_v<T>;

    static void* createChunk(uint32_t chunkSize, PointerArray& freeList) {
        static_assert(alignof(T) <= 4096, "a chunk starts on a page");
        static_assert(!POOL_STARTS_ZEROED<T> || (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>),
                      "only a type that lives in plain bytes can start as zero pages");
        T* chunk = static_cast<T*>(allocateChunk(sizeof(T) * chunkSize, CHUNK_WRITTEN_WHOLE && !POOL_STARTS_ZEROED<T>));
        for (uint32_t i = 0; i < chunkSize; ++i) {
            if constexpr (!POOL_STARTS_ZEROED<T>) {
                new (&chunk[i]) T;
            }
            freeList.append(&chunk[i]);
        }
        return chunk;
    }
    static void destroyChunk(void* chunk, uint32_t chunkSize) {
        T* objects = static_cast<T*>(chunk);
        for (uint32_t i = 0; i < chunkSize; ++i) {
            objects[i].~T();
        }
        freeChunk(chunk, sizeof(T) * chunkSize);
    }
};
