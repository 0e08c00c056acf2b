#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/IdOrder.h"

// The four members every template begins with, filled from the first arguments of its
// registration export.
struct TemplateHeader {
    uint64_t id = 0;
    // Passed with every registration and kept; never a key.
    uint64_t secondaryId = 0;
    std::string identifier;
    std::string name;
};

// A template's id, 0 for none (as records and hashes name a missing template).
inline uint64_t idOrZero(const TemplateHeader* header) {
    return header == nullptr ? 0 : header->id;
}

// One template kind of the registry: an index from id to template plus the objects
// themselves. Registering an id again makes the index name the new template; the one it
// replaces stays alive until the registry is destroyed, because running-index arrays,
// flag maps and other templates may still point to it. The index is a hash map unless a
// kind asks for an ordered one (OrderedTemplateMap).
template <typename T, typename Index = std::unordered_map<uint64_t, T*>>
class TemplateMap {
public:
    T* insertOrAssign(std::unique_ptr<T> entry) {
        T* stored = entry.get();
        owned_.push_back(std::move(entry));
        map_.insert_or_assign(stored->id, stored);
        return stored;
    }

    T* find(uint64_t id) const {
        auto found = map_.find(id);
        return found == map_.end() ? nullptr : found->second;
    }

    size_t size() const { return map_.size(); }

    // Every pass over a kind goes through this: hash-map order must never decide what a
    // game does or logs.
    std::vector<T*> sortedById() const { return valuesInIdOrder(map_); }

private:
    static Index emptyIndex() {
        if constexpr (requires(Index index) { index.max_load_factor(1.0f); }) {
            Index index(8);
            index.max_load_factor(1.0f);
            return index;
        } else {
            return Index();
        }
    }

    Index map_ = emptyIndex();
    std::vector<std::unique_ptr<T>> owned_;
};

// A template kind kept in id order.
template <typename T>
using OrderedTemplateMap = TemplateMap<T, std::map<uint64_t, T*>>;
