/*
 * Hands out fixed-size objects from page-backed chunks and keeps the idle ones in a pointer list.
 * An acquire that finds the list empty has the typed pool build a chunk, which refills the list; a
 * release only appends the pointer again. Chunks stay allocated until destroyChunks, which takes
 * no lock and so needs every other thread to be done with the pool.
 */
#include "foundation/ObjectPool.h"

#include <cstdlib>
#include <cstring>

#include "foundation/platform/PageMemory.h"
#include "foundation/platform/StackText.h"

PointerArray::~PointerArray() {
    std::free(items);
}

void PointerArray::create(uint32_t n) {
    std::free(items);
    // calloc may answer null for zero entries, which the check below would take for exhausted
    // memory.
    const uint32_t entries = n > 0 ? n : 1;
    items = static_cast<void**>(std::calloc(entries, sizeof(void*)));
    if (items == nullptr) {
        platform::trapBreakpoint();
    }
    capacity = entries;
    count = 0;
}

void PointerArray::grow() {
    // Worked out in 64 bits so the sum cannot wrap before the limit check. Capacity 10 grows to
    // 16, then 25; the + 1 lets 0 and 1 grow at all.
    const uint64_t grown = static_cast<uint64_t>(capacity) + capacity / 2 + 1;
    if (grown > UINT32_MAX) {
        platform::trapBreakpoint();
    }
    void* moved = std::realloc(items, static_cast<size_t>(grown) * sizeof(void*));
    if (moved == nullptr) {
        platform::trapBreakpoint();
    }
    items = static_cast<void**>(moved);
    capacity = static_cast<uint32_t>(grown);
}

// Holds the pool's spin word for the list operations (and a chunk allocation); does
// nothing for the pools that only the simulation thread uses.
class ObjectPoolBase::Guard {
public:
    explicit Guard(PoolLock* lock) : lock_(lock) {
        if (lock_ != nullptr) {
            lock_->spin.lock();
            ++lock_->holderCount;
        }
    }
    ~Guard() {
        if (lock_ != nullptr) {
            --lock_->holderCount;
            lock_->spin.unlock();
        }
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    PoolLock* lock_;
};

ObjectPoolBase::ObjectPoolBase(uint32_t chunkSize, bool locked)
    : chunkSize_(chunkSize > 0 ? chunkSize : 1),
      freeList_(chunkSize_ + 10),
      chunkList_(10),
      lock_(locked ? std::make_unique<PoolLock>() : nullptr) {}

ObjectPoolBase::~ObjectPoolBase() {
    destroyChunks();
}

void ObjectPoolBase::destroyChunks() {
    for (uint32_t i = 0; i < chunkList_.count; ++i) {
        destroyChunk_(chunkList_.items[i], chunkSize_);
    }
    chunkList_.clear();
    // The free entries point into the chunks just destroyed, so they must go too; the next acquire
    // then builds a new chunk.
    freeList_.clear();
}

void* ObjectPoolBase::acquireObject(CreateChunk createChunk, DestroyChunk destroyChunk) {
    Guard guard(lock_.get());
    if (freeList_.count == 0) {
        destroyChunk_ = destroyChunk;
        chunkList_.append(createChunk(chunkSize_, freeList_));
    }
    // The first entry goes out and the last fills its slot, so nothing is shifted: from [A, B, C]
    // A is handed out, [C, B] remains, and C is next. Which object comes out thus depends on the
    // order of earlier releases.
    void* object = freeList_.items[0];
    freeList_.items[0] = freeList_.items[freeList_.count - 1];
    --freeList_.count;
    return object;
}

void ObjectPoolBase::releaseObject(void* object) {
    Guard guard(lock_.get());
    freeList_.append(object);
}

void* ObjectPoolBase::allocateChunk(size_t bytes, bool writtenWhole) {
    void* chunk = platform::allocatePages(bytes);
    if (chunk == nullptr) {
        platform::trapBreakpoint();
    }
    if (writtenWhole) {
        platform::commitPages(chunk, bytes);
    }
    return chunk;
}

void ObjectPoolBase::freeChunk(void* chunk, size_t bytes) {
    platform::freePages(chunk, bytes);
}
