#pragma once
// Chunk id -> chunk, read without a lock from any thread: the hot path of every block
// read by id or world position.
//
// Chunks stay where they are from the moment they join a chunk map until they are
// destroyed, so an entry, once published, never changes until its chunk goes; the index
// only grows while a game runs. Writers (adding, forgetting, growing) take the index's
// mutex; a reader probes the published table (open addressing, at most half full) with
// atomic loads. A table the index outgrew is kept until the index is cleared, so a reader
// still probing it reads valid memory, and the tables kept add up to less than the
// current one. Clearing frees them all: only the chunk manager's teardown does it, when no
// other thread reads chunks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct chunk_t;

class ChunkIndex {
public:
    ChunkIndex();
    ~ChunkIndex();
    ChunkIndex(const ChunkIndex&) = delete;
    ChunkIndex& operator=(const ChunkIndex&) = delete;

    // The chunk under the id, or null. Lock-free.
    chunk_t* find(uint64_t chunkId) const {
        const Table* table = current_.load(std::memory_order_acquire);
        for (size_t i = slotOf(chunkId, table->shift);; i = (i + 1) & table->mask) {
            const Entry& entry = table->entries[i];
            chunk_t* chunk = entry.chunk.load(std::memory_order_acquire);
            if (chunk == nullptr) {
                return nullptr;
            }
            if (entry.id.load(std::memory_order_relaxed) == chunkId && chunk != forgotten()) {
                return chunk;
            }
        }
    }

    // Files the chunk under the id, in place of whatever was filed under it.
    void add(uint64_t chunkId, chunk_t* chunk);
    // Drops the id's entry when it holds that chunk.
    void forget(uint64_t chunkId, const chunk_t* chunk);
    // Drops every entry and every outgrown table; no reader may be inside.
    void clear();

private:
    struct Entry {
        std::atomic<uint64_t> id{0};
        // Null: never used, ends a probe. forgotten(): used, skipped by a probe.
        std::atomic<chunk_t*> chunk{nullptr};
    };
    struct Table {
        explicit Table(uint32_t bits);
        size_t mask;
        uint32_t shift;
        // Entries ever used (forgotten ones included), at most half the table.
        size_t used = 0;
        std::unique_ptr<Entry[]> entries;
    };

    static chunk_t* forgotten() { return reinterpret_cast<chunk_t*>(uintptr_t{1}); }
    // Fibonacci hashing: the id's x and z halves both reach the top bits.
    static size_t slotOf(uint64_t chunkId, uint32_t shift) {
        return static_cast<size_t>((chunkId * 0x9E3779B97F4A7C15ull) >> shift);
    }

    // Under the mutex.
    void insert(Table& table, uint64_t chunkId, chunk_t* chunk);
    // Drops the id's entry when it holds that chunk, or any chunk for null.
    void forgetIn(Table& table, uint64_t chunkId, const chunk_t* chunk);

    std::atomic<Table*> current_{nullptr};
    std::vector<std::unique_ptr<Table>> tables_;
    std::mutex mutex_;
};
