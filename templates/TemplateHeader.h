#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The four members every template begins with, filled from the first arguments of its
// registration export.
struct TemplateHeader {
    uint64_t id = 0;
    // Passed with every registration and kept; never a key.
    uint64_t secondaryId = 0;
    std::string identifier;
    std::string name;
};

// One template kind of the registry: a hash map from id to template plus the objects
// themselves. Registering an id again makes the map name the new template; the one it
// replaces stays alive until the registry is destroyed, because running-index arrays,
// flag maps and other templates may still point to it.
template <typename T>
class TemplateMap {
public:
    TemplateMap() : map_(8) { map_.max_load_factor(1.0f); }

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
    std::vector<T*> sortedById() const {
        std::vector<T*> entries;
        entries.reserve(map_.size());
        for (const auto& [id, entry] : map_) {
            entries.push_back(entry);
        }
        std::sort(entries.begin(), entries.end(), [](const T* a, const T* b) { return a->id < b->id; });
        return entries;
    }

private:
    std::unordered_map<uint64_t, T*> map_;
    std::vector<std::unique_ptr<T>> owned_;
};

// A template kind kept in id order, for the kinds whose passes must see ascending ids
// without sorting. Ownership as in TemplateMap.
template <typename T>
class OrderedTemplateMap {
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
    const std::map<uint64_t, T*>& entries() const { return map_; }

private:
    std::map<uint64_t, T*> map_;
    std::vector<std::unique_ptr<T>> owned_;
};
