// The tree of places must find what a walk over the places in list order finds: the first
// of the nearest, among those the search may use, also after places were taken out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "logistics/PlaceTree.h"

namespace {

size_t walkedNearest(const std::vector<float>& xs, const std::vector<float>& zs, const std::vector<bool>& gone,
                     float x, float z, uint32_t skipEvery) {
    size_t best = PlaceTree::NONE;
    float bestDistance = PlaceTree::NO_PLACE_DISTANCE;
    for (size_t i = 0; i < xs.size(); ++i) {
        const float distance = logisticsHorizontalDistance({x, 0.0f, z}, {xs[i], 0.0f, zs[i]});
        if (!gone[i] && distance < bestDistance && (skipEvery == 0 || i % skipEvery != 0)) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

TEST(PlaceTree, FindsTheFirstOfTheNearestAsAWalkDoesThroughRemovals) {
    struct Case {
        const char* name;
        size_t places;
        float spread;
        // Coordinates rounded to this step: many places share one point.
        float step;
    };
    const Case cases[] = {
        {"few, kept aside", 20, 100.0f, 0.0f},
        {"spread", 3000, 5000.0f, 0.0f},
        {"crowded on a lattice", 3000, 40.0f, 4.0f},
        {"in a line", 500, 1000.0f, 0.0f},
    };
    uint64_t seed = 0x9e3779b97f4a7c15ULL;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>(seed >> 40) / static_cast<float>(1 << 24);
    };
    for (const Case& c : cases) {
        std::vector<float> xs;
        std::vector<float> zs;
        for (size_t i = 0; i < c.places; ++i) {
            float x = (next() - 0.5f) * c.spread;
            float z = c.name[0] == 'i' ? 7.0f : (next() - 0.5f) * c.spread;
            if (c.step > 0.0f) {
                x = std::round(x / c.step) * c.step;
                z = std::round(z / c.step) * c.step;
            }
            xs.push_back(x);
            zs.push_back(z);
        }
        // Places no box may hold: not finite, or far out (the far one still counts).
        xs.push_back(std::numeric_limits<float>::quiet_NaN());
        zs.push_back(0.0f);
        xs.push_back(3e7f);
        zs.push_back(-3e7f);
        PlaceTree tree;
        tree.build(xs, zs);
        std::vector<bool> gone(xs.size(), false);
        for (int query = 0; query < 400; ++query) {
            // Some queries fall outside every box, one far beyond them.
            const float x = query == 7 ? 2.9e7f : (next() - 0.5f) * c.spread * 1.5f;
            const float z = query == 7 ? -2.9e7f : (next() - 0.5f) * c.spread * 1.5f;
            const uint32_t skipEvery = query % 3 == 0 ? 3 : 0;
            const size_t expected = walkedNearest(xs, zs, gone, x, z, skipEvery);
            const size_t found = tree.nearest(x, z, [&](size_t i) { return skipEvery == 0 || i % skipEvery != 0; });
            ASSERT_EQ(found, expected) << c.name << ", query " << query;
            if (found != PlaceTree::NONE && query % 2 == 0) {
                tree.remove(found);
                gone[found] = true;
            }
        }
    }
}

}  // namespace
