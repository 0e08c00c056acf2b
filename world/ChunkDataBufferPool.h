#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Byte buffers for mesh jobs in a few size classes. Buffers are taken on the calling
// thread and given back on workers, so each class has its own lock.
class ChunkDataBufferPool {
public:
    struct SizeClass {
        int32_t bufferSize;
        int32_t bufferCount;
    };

    // Every buffer of every class is allocated here, its pages untouched until its first
    // use.
    explicit ChunkDataBufferPool(std::vector<SizeClass> classes);
    ~ChunkDataBufferPool();
    ChunkDataBufferPool(const ChunkDataBufferPool&) = delete;
    ChunkDataBufferPool& operator=(const ChunkDataBufferPool&) = delete;

    // A buffer of the first class that holds size bytes, resized to size; null (logged)
    // when no class is large enough.
    std::vector<uint8_t>* acquire(int32_t size);
    void release(std::vector<uint8_t>* buffer);

    size_t classCount() const { return classes_.size(); }
    int32_t bufferSize(size_t classIdx) const { return classes_[classIdx]->bufferSize; }
    size_t freeCount(size_t classIdx) const;
    int32_t inUseCount(size_t classIdx) const;

private:
    struct Class {
        int32_t bufferSize = 0;
        std::vector<std::vector<uint8_t>*> freeList;
        std::mutex lock;
        int32_t inUse = 0;
    };
    Class* classFor(size_t size);

    // Ascending buffer size.
    std::vector<std::unique_ptr<Class>> classes_;
};
