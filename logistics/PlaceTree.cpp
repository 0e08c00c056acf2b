#include "logistics/PlaceTree.h"

#include <algorithm>
#include <cmath>

namespace {

// Places further out than this are kept out of the boxes.
constexpr float FAR_COORDINATE = 1e7f;
// A balanced tree of 2^32 places is 30 levels deep; past this a node stays a leaf.
constexpr int MAX_TREE_DEPTH = 48;

}  // namespace

float PlaceTree::boxDistance(const Node& node, float x, float z) {
    // The step a place's distance takes, from the box's nearest edge: rounding is
    // monotonic, so no place inside comes out nearer.
    const float dx = x < node.minX ? x - node.minX : (x > node.maxX ? x - node.maxX : 0.0f);
    const float dz = z < node.minZ ? z - node.minZ : (z > node.maxZ ? z - node.maxZ : 0.0f);
    return std::sqrt(dx * dx + dz * dz);
}

void PlaceTree::build(const std::vector<float>& xs, const std::vector<float>& zs) {
    xs_ = &xs;
    zs_ = &zs;
    nodes_.clear();
    order_.clear();
    asidePlaces_.clear();
    leafOf_.assign(xs.size(), -1);
    for (size_t i = 0; i < xs.size(); ++i) {
        const bool boxed = std::isfinite(xs[i]) && std::isfinite(zs[i]) && std::fabs(xs[i]) <= FAR_COORDINATE &&
                           std::fabs(zs[i]) <= FAR_COORDINATE;
        (boxed ? order_ : asidePlaces_).push_back(static_cast<uint32_t>(i));
    }
    if (order_.empty()) {
        return;
    }
    nodes_.reserve(2 * (order_.size() / LEAF_PLACES + 1));
    nodes_.emplace_back();
    buildInto(0, 0, static_cast<uint32_t>(order_.size()), -1, 0);
}

void PlaceTree::buildInto(int32_t slot, uint32_t begin, uint32_t end, int32_t parent, int depth) {
    const std::vector<float>& xs = *xs_;
    const std::vector<float>& zs = *zs_;
    Node node{xs[order_[begin]], xs[order_[begin]], zs[order_[begin]], zs[order_[begin]], begin, end, -1, parent,
              end - begin};
    for (uint32_t i = begin; i < end; ++i) {
        node.minX = std::min(node.minX, xs[order_[i]]);
        node.maxX = std::max(node.maxX, xs[order_[i]]);
        node.minZ = std::min(node.minZ, zs[order_[i]]);
        node.maxZ = std::max(node.maxZ, zs[order_[i]]);
    }
    if (end - begin <= LEAF_PLACES || depth >= MAX_TREE_DEPTH) {
        for (uint32_t i = begin; i < end; ++i) {
            leafOf_[order_[i]] = slot;
        }
        nodes_[static_cast<size_t>(slot)] = node;
        return;
    }
    // Split the wider side at its median; equal coordinates split by list order.
    const std::vector<float>& axis = node.maxX - node.minX >= node.maxZ - node.minZ ? xs : zs;
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&axis](uint32_t a, uint32_t b) { return axis[a] < axis[b] || (axis[a] == axis[b] && a < b); });
    node.first = static_cast<int32_t>(nodes_.size());
    nodes_[static_cast<size_t>(slot)] = node;
    nodes_.emplace_back();
    nodes_.emplace_back();
    buildInto(node.first, begin, middle, slot, depth + 1);
    buildInto(node.first + 1, middle, end, slot, depth + 1);
}

void PlaceTree::remove(size_t index) {
    if (index >= leafOf_.size()) {
        return;
    }
    const int32_t leaf = leafOf_[index];
    if (leaf < 0) {
        std::erase(asidePlaces_, static_cast<uint32_t>(index));
        return;
    }
    Node& node = nodes_[static_cast<size_t>(leaf)];
    const auto place = std::find(order_.begin() + node.begin, order_.begin() + node.liveEnd, static_cast<uint32_t>(index));
    if (place == order_.begin() + node.liveEnd) {
        return;
    }
    // Order within a leaf does not matter: ties go by index.
    std::iter_swap(place, order_.begin() + node.liveEnd - 1);
    --node.liveEnd;
    for (int32_t at = leaf; at >= 0; at = nodes_[static_cast<size_t>(at)].parent) {
        --nodes_[static_cast<size_t>(at)].alive;
    }
}
