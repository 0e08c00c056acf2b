#pragma once
// Places on the ground (x, z) in a tree of boxes, so that a nearest search passes over
// every box that cannot hold a place as near as the best found, and over boxes whose
// places have all been taken. It answers what a walk over the places in list order
// answers: the smallest distance as logisticsHorizontalDistance gives it, the first in
// list order among equal ones, and only below NO_PLACE_DISTANCE. A box's distance is
// computed from its edges, which are places' own coordinates, by the same rounded steps,
// so it is never above the distance of a place inside.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "logistics/LogisticsTask.h"

class PlaceTree {
public:
    static constexpr size_t NONE = SIZE_MAX;
    static constexpr float NO_PLACE_DISTANCE = 1e16f;

    // The places in list order; the tree reads them through pointers, so both lists must
    // outlive it and keep their size.
    void build(const std::vector<float>& xs, const std::vector<float>& zs);
    // The place stops being a candidate.
    void remove(size_t index);

    // The index of the nearest place that usable(index) accepts, or NONE. usable is asked
    // only of a place that would be the best so far.
    template <typename Usable>
    size_t nearest(float x, float z, Usable usable) const {
        Best best;
        for (uint32_t index : asidePlaces_) {
            consider(best, index, x, z, usable);
        }
        if (nodes_.empty()) {
            return best.index;
        }
        std::array<Pending, MAX_PENDING> pending;
        size_t count = 0;
        pending[count++] = {0, boxDistance(nodes_[0], x, z)};
        while (count > 0) {
            const Pending next = pending[--count];
            const Node& node = nodes_[static_cast<size_t>(next.node)];
            if (node.alive == 0 || (best.index != NONE && next.distance > best.distance)) {
                continue;
            }
            if (node.first < 0) {
                for (uint32_t i = node.begin; i < node.liveEnd; ++i) {
                    consider(best, order_[i], x, z, usable);
                }
                continue;
            }
            const Node& first = nodes_[static_cast<size_t>(node.first)];
            const Node& second = nodes_[static_cast<size_t>(node.first + 1)];
            Pending a{node.first, boxDistance(first, x, z)};
            Pending b{node.first + 1, boxDistance(second, x, z)};
            if (a.distance < b.distance) {
                std::swap(a, b);
            }
            // The nearer box on top: it is searched first.
            pending[count++] = a;
            pending[count++] = b;
        }
        return best.index;
    }

private:
    static constexpr uint32_t LEAF_PLACES = 8;
    // Two pending boxes a level: enough for a tree of any size this can hold.
    static constexpr size_t MAX_PENDING = 128;

    struct Node {
        float minX;
        float maxX;
        float minZ;
        float maxZ;
        // A leaf's live places are order_[begin, liveEnd); an inner node's children are
        // first and first + 1 (first < 0 for a leaf).
        uint32_t begin;
        uint32_t liveEnd;
        int32_t first;
        int32_t parent;
        uint32_t alive;
    };
    struct Pending {
        int32_t node;
        float distance;
    };
    struct Best {
        size_t index = NONE;
        float distance = NO_PLACE_DISTANCE;
    };

    template <typename Usable>
    void consider(Best& best, uint32_t index, float x, float z, Usable& usable) const {
        const float distance = logisticsHorizontalDistance({x, 0.0f, z}, {(*xs_)[index], 0.0f, (*zs_)[index]});
        const bool better = best.index == NONE
                                ? distance < best.distance
                                : distance < best.distance || (distance == best.distance && index < best.index);
        if (better && usable(static_cast<size_t>(index))) {
            best.index = index;
            best.distance = distance;
        }
    }

    static float boxDistance(const Node& node, float x, float z);
    void buildInto(int32_t slot, uint32_t begin, uint32_t end, int32_t parent, int depth);

    const std::vector<float>* xs_ = nullptr;
    const std::vector<float>* zs_ = nullptr;
    std::vector<Node> nodes_;
    std::vector<uint32_t> order_;
    // Each place's leaf, -1 for a place kept aside.
    std::vector<int32_t> leafOf_;
    // Places not finite or too far out for the boxes: looked at by every search.
    std::vector<uint32_t> asidePlaces_;
};
