#include "world/ChunkIndex.h"

namespace {

// 256 entries: a game's first streaming window fits without growing.
constexpr uint32_t FIRST_TABLE_BITS = 8;

}  // namespace

ChunkIndex::Table::Table(uint32_t bits)
    : mask((size_t{1} << bits) - 1), shift(64 - bits), entries(std::make_unique<Entry[]>(size_t{1} << bits)) {}

ChunkIndex::ChunkIndex() {
    clear();
}

ChunkIndex::~ChunkIndex() = default;

void ChunkIndex::add(uint64_t chunkId, chunk_t* chunk) {
    std::lock_guard guard(mutex_);
    Table* table = current_.load(std::memory_order_relaxed);
    forgetIn(*table, chunkId, nullptr);
    if ((table->used + 1) * 2 > table->mask + 1) {
        // Grown into a new table of twice the size with the live entries only; readers
        // move over when it is published and the old one stays for those still in it.
        auto grown = std::make_unique<Table>(64 - table->shift + 1);
        for (size_t i = 0; i <= table->mask; ++i) {
            chunk_t* held = table->entries[i].chunk.load(std::memory_order_relaxed);
            if (held != nullptr && held != forgotten()) {
                insert(*grown, table->entries[i].id.load(std::memory_order_relaxed), held);
            }
        }
        table = grown.get();
        tables_.push_back(std::move(grown));
        current_.store(table, std::memory_order_release);
    }
    insert(*table, chunkId, chunk);
}

void ChunkIndex::forget(uint64_t chunkId, const chunk_t* chunk) {
    std::lock_guard guard(mutex_);
    forgetIn(*current_.load(std::memory_order_relaxed), chunkId, chunk);
}

void ChunkIndex::clear() {
    std::lock_guard guard(mutex_);
    tables_.clear();
    tables_.push_back(std::make_unique<Table>(FIRST_TABLE_BITS));
    current_.store(tables_.back().get(), std::memory_order_release);
}

void ChunkIndex::insert(Table& table, uint64_t chunkId, chunk_t* chunk) {
    size_t i = slotOf(chunkId, table.shift);
    while (table.entries[i].chunk.load(std::memory_order_relaxed) != nullptr) {
        i = (i + 1) & table.mask;
    }
    table.entries[i].id.store(chunkId, std::memory_order_relaxed);
    // Published with its id: a reader that sees the chunk sees the id.
    table.entries[i].chunk.store(chunk, std::memory_order_release);
    ++table.used;
}

void ChunkIndex::forgetIn(Table& table, uint64_t chunkId, const chunk_t* chunk) {
    for (size_t i = slotOf(chunkId, table.shift);; i = (i + 1) & table.mask) {
        Entry& entry = table.entries[i];
        chunk_t* held = entry.chunk.load(std::memory_order_relaxed);
        if (held == nullptr) {
            return;
        }
        if (held != forgotten() && entry.id.load(std::memory_order_relaxed) == chunkId) {
            if (chunk == nullptr || held == chunk) {
                entry.chunk.store(forgotten(), std::memory_order_release);
            }
            return;
        }
    }
}
