#pragma once
#include <algorithm>
#include <utility>
#include <vector>

// The values of a map keyed by id, in ascending id order. Hash maps are for lookups:
// whatever a game does, hashes or logs must never follow their order, so every walk
// over one goes through this.
template <typename Map>
std::vector<typename Map::mapped_type> valuesInIdOrder(const Map& map) {
    std::vector<std::pair<typename Map::key_type, typename Map::mapped_type>> entries(map.begin(), map.end());
    if constexpr (!requires { typename Map::key_compare; }) {
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<typename Map::mapped_type> values;
    values.reserve(entries.size());
    for (const auto& entry : entries) {
        values.push_back(entry.second);
    }
    return values;
}

// The ids of a hash set, in ascending order, for the same reason.
template <typename Set>
std::vector<typename Set::key_type> idsInOrder(const Set& ids) {
    std::vector<typename Set::key_type> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
