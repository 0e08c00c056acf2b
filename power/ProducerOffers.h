#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/FixedPoint.h"

// One producer priority group's offers of a tick: producer id to the kJ it offers, after
// the settlement what is left of it; iterated by id like an ordered map. Kept as one
// sorted vector that holds its capacity across the ticks' clears: producers offer in
// ascending id order as they tick, so an offer is an append and a tick of thousands of
// producers allocates nothing.
class ProducerOffers {
public:
    using value_type = std::pair<uint64_t, fpm>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    // Adds the producer's offer; false, nothing changed, when it already offered.
    bool insert(uint64_t producerId, fpm kj) {
        if (vec_offers.empty() || vec_offers.back().first < producerId) {
            vec_offers.emplace_back(producerId, kj);
            return true;
        }
        const auto at = lowerBound(producerId);
        if (at->first == producerId) {
            return false;
        }
        vec_offers.emplace(at, producerId, kj);
        return true;
    }

    iterator find(uint64_t producerId) { return vec_offers.begin() + static_cast<std::ptrdiff_t>(indexOf(producerId)); }
    const_iterator find(uint64_t producerId) const {
        return vec_offers.begin() + static_cast<std::ptrdiff_t>(indexOf(producerId));
    }
    const fpm& at(uint64_t producerId) const {
        const auto found = find(producerId);
        if (found == vec_offers.end()) {
            throw std::out_of_range("ProducerOffers::at");
        }
        return found->second;
    }

    iterator begin() { return vec_offers.begin(); }
    iterator end() { return vec_offers.end(); }
    const_iterator begin() const { return vec_offers.begin(); }
    const_iterator end() const { return vec_offers.end(); }
    size_t size() const { return vec_offers.size(); }
    bool empty() const { return vec_offers.empty(); }
    void clear() {
        vec_offers.clear();
        nextLookup = 0;
    }

private:
    static bool idBelow(const value_type& offer, uint64_t producerId) { return offer.first < producerId; }
    iterator lowerBound(uint64_t producerId) {
        return std::lower_bound(vec_offers.begin(), vec_offers.end(), producerId, idBelow);
    }
    // The producer's index, size() without an offer. The producers read their rest in
    // the order they offered, so the entry after the last one found is tried first.
    size_t indexOf(uint64_t producerId) const {
        if (nextLookup < vec_offers.size() && vec_offers[nextLookup].first == producerId) {
            return nextLookup++;
        }
        const auto at = std::lower_bound(vec_offers.begin(), vec_offers.end(), producerId, idBelow);
        if (at == vec_offers.end() || at->first != producerId) {
            return vec_offers.size();
        }
        nextLookup = static_cast<size_t>(at - vec_offers.begin()) + 1;
        return nextLookup - 1;
    }

    std::vector<value_type> vec_offers;
    // Where the next look-up starts; no part of the offers.
    mutable size_t nextLookup = 0;
};
