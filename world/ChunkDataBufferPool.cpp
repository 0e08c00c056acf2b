/*
 * Lends byte vectors from per-size free lists and takes them back for reuse. Both acquire and
 * release find the class through classFor, one by the requested size, the other by the buffer's
 * capacity. The class list is fixed after construction, so only a class's free list and in-use
 * count need its lock.
 */
#include "world/ChunkDataBufferPool.h"

#include <algorithm>

#include "foundation/Log.h"

namespace {

// Its whole size reserved, none of it written: a buffer's pages cost nothing until a
// job first takes it (acquire zero-fills what it hands out the first time).
std::vector<uint8_t>* reservedPoolBuffer(int32_t bufferSize) {
    auto* buffer = new std::vector<uint8_t>();
    buffer->reserve(static_cast<size_t>(bufferSize));
    return buffer;
}

}  // namespace

ChunkDataBufferPool::ChunkDataBufferPool(std::vector<SizeClass> classes) {
    std::sort(classes.begin(), classes.end(),
              [](const SizeClass& a, const SizeClass& b) { return a.bufferSize < b.bufferSize; });
    for (const SizeClass& sizeClass : classes) {
        auto entry = std::make_unique<Class>();
        entry->bufferSize = sizeClass.bufferSize;
        for (int32_t i = 0; i < sizeClass.bufferCount; ++i) {
            entry->freeList.push_back(reservedPoolBuffer(sizeClass.bufferSize));
        }
        classes_.push_back(std::move(entry));
    }
}

ChunkDataBufferPool::~ChunkDataBufferPool() {
    for (const auto& entry : classes_) {
        // Reaches only buffers lying in a free list, so borrowed ones must be released before the
        // pool goes.
        for (std::vector<uint8_t>* buffer : entry->freeList) {
            delete buffer;
        }
    }
}

// The first fit is the smallest, as classes_ ascends: with classes of 1000 and 4000 bytes, a size
// of 1500 gets 4000.
ChunkDataBufferPool::Class* ChunkDataBufferPool::classFor(size_t size) {
    for (const auto& entry : classes_) {
        if (static_cast<size_t>(entry->bufferSize) >= size) {
            return entry.get();
        }
    }
    return nullptr;
}

std::vector<uint8_t>* ChunkDataBufferPool::acquire(int32_t size) {
    Class* entry = size >= 0 ? classFor(static_cast<size_t>(size)) : nullptr;
    if (entry == nullptr) {
        logError("Could not find allocator for size:{}", size);
        return nullptr;
    }
    std::vector<uint8_t>* buffer = nullptr;
    {
        std::lock_guard<std::mutex> guard(entry->lock);
        if (!entry->freeList.empty()) {
            buffer = entry->freeList.back();
            entry->freeList.pop_back();
        }
        // Counted for an empty list too: the extra buffer made below joins this class on release,
        // so the pool can outgrow its initial count.
        ++entry->inUse;
    }
    if (buffer == nullptr) {
        buffer = reservedPoolBuffer(entry->bufferSize);
    }
    // Stays within the reserved capacity, so nothing reallocates. A reused buffer keeps its old
    // bytes up to its previous size; only growth past that is zeroed.
    buffer->resize(static_cast<size_t>(size));
    return buffer;
}

void ChunkDataBufferPool::release(std::vector<uint8_t>* buffer) {
    if (buffer == nullptr) {
        return;
    }
    // Capacity, unlike size, still tells the class after the resize in acquire, so a holder must
    // not make the vector reallocate.
    Class* entry = classFor(buffer->capacity());
    if (entry == nullptr) {
        logError("Could not find allocator for size:{}", buffer->capacity());
        delete buffer;
        return;
    }
    std::lock_guard<std::mutex> guard(entry->lock);
    entry->freeList.push_back(buffer);
    --entry->inUse;
}

size_t ChunkDataBufferPool::freeCount(size_t classIdx) const {
    Class& entry = *classes_[classIdx];
    std::lock_guard<std::mutex> guard(entry.lock);
    return entry.freeList.size();
}

int32_t ChunkDataBufferPool::inUseCount(size_t classIdx) const {
    Class& entry = *classes_[classIdx];
    std::lock_guard<std::mutex> guard(entry.lock);
    return entry.inUse;
}
