/*
 * Measures inserting into a QuadTree and querying it, with both benchmarks drawing their objects
 * from makeObjects. The random seeds are fixed, so each run of a given size sees the same layout.
 * The tree is given pointers to the objects and their boxes, so the vector that holds them must
 * not be resized while a tree is in use.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "foundation/QuadTree.h"

namespace {

struct Placed {
    uint64_t id = 0;
    AABB box;
};

// Buildings of 1 to 12 blocks at a density of one per 400 square blocks, centred on
// the origin so that negative cells are used too.
std::vector<Placed> makeObjects(int64_t count) {
    std::vector<Placed> objects(static_cast<size_t>(count));
    // The area is count * 400 square blocks and half is half its side: 10000 objects give
    // sqrt(4000000) / 2 = 1000, so positions run from -1000 to 1000.
    const auto half = static_cast<int32_t>(std::sqrt(static_cast<double>(count) * 400.0) / 2.0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> position(-half, half);
    std::uniform_int_distribution<int32_t> size(1, 12);
    for (size_t i = 0; i < objects.size(); ++i) {
        // Ids start at 1 and are unique, which matters because query results are collected in a
        // map keyed by uint64_t.
        objects[i].id = i + 1;
        objects[i].box.set(position(random), 0, position(random), size(random), size(random), size(random));
    }
    return objects;
}

// Objects inserted per second, into a fresh tree each round.
void BM_QuadTreeInsert(benchmark::State& state) {
    std::vector<Placed> objects = makeObjects(state.range(0));
    for (auto _ : state) {
        // The tree lives inside the loop body, so its construction and destruction are part of the
        // measured time.
        QuadTree<Placed> tree(2048, 11, 256);
        for (Placed& object : objects) {
            tree.insert(&object, &object.box);
        }
        benchmark::DoNotOptimize(tree.cellCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QuadTreeInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Queries per second with placement-sized boxes (16 x 16) over the populated area.
void BM_QuadTreeQuery(benchmark::State& state) {
    std::vector<Placed> objects = makeObjects(state.range(0));
    QuadTree<Placed> tree(2048, 11, 256);
    for (Placed& object : objects) {
        tree.insert(&object, &object.box);
    }
    std::vector<AABB> boxes(4096);
    std::mt19937 random(11);
    const auto half = static_cast<int32_t>(std::sqrt(static_cast<double>(state.range(0)) * 400.0) / 2.0);
    std::uniform_int_distribution<int32_t> position(-half, half);
    for (AABB& box : boxes) {
        box.set(position(random), 0, position(random), 16, 16, 16);
    }
    std::map<uint64_t, Placed*> result;
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        // The map is reused between queries, so it is emptied first; otherwise found would count
        // earlier hits again. The clearing is timed too.
        result.clear();
        tree.query(boxes[i++ & 4095], &result);
        found += static_cast<int64_t>(result.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["found_per_query"] =
        benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_QuadTreeQuery)->Arg(10000)->Arg(100000);

}  // namespace
