#pragma once
// The objects of one kind that stand in a chunk, kept by the kind's own folder (the
// loaders of a chunk, its pipes): the world does not know their classes. Per chunk id,
// each chunk's objects by id. A registration that finds its id logs its duplicate text
// and overwrites the entry; a deregistration that misses logs its missing text.
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/Log.h"
#include "world/Chunk.h"

template <typename T>
class PerChunkSet {
public:
    PerChunkSet(const char* duplicateText, const char* missingText)
        : duplicateText_(duplicateText), missingText_(missingText) {}

    void add(const chunk_t& chunk, uint64_t id, T* object) {
        std::map<uint64_t, T*>& objects = map_byChunk[chunk.id];
        if (objects.contains(id)) {
            logErrorText(duplicateText_);
        }
        objects.insert_or_assign(id, object);
    }
    void remove(const chunk_t& chunk, uint64_t id) {
        const auto objects = map_byChunk.find(chunk.id);
        if (objects == map_byChunk.end() || objects->second.erase(id) == 0) {
            logErrorText(missingText_);
            return;
        }
        if (objects->second.empty()) {
            map_byChunk.erase(objects);
        }
    }
    // The chunk's objects in ascending id.
    template <typename Visit>
    void forEachIn(const chunk_t& chunk, Visit visit) const {
        const auto objects = map_byChunk.find(chunk.id);
        if (objects == map_byChunk.end()) {
            return;
        }
        // A copy: what a visit does may change the set.
        std::vector<T*> inIdOrder;
        inIdOrder.reserve(objects->second.size());
        for (const auto& [id, object] : objects->second) {
            inIdOrder.push_back(object);
        }
        for (T* object : inIdOrder) {
            visit(object);
        }
    }
    size_t countIn(const chunk_t& chunk) const {
        const auto objects = map_byChunk.find(chunk.id);
        return objects == map_byChunk.end() ? 0 : objects->second.size();
    }
    // A new game starts with empty sets.
    void clear() { map_byChunk.clear(); }

private:
    const char* duplicateText_;
    const char* missingText_;
    std::map<uint64_t, std::map<uint64_t, T*>> map_byChunk;
};
