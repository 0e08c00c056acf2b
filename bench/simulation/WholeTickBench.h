#pragma once
// What every kind's whole-tick benchmark shares: the sizes it runs at, and the loop that
// times whole lockstep ticks and reports them per awake building ("per_building") and
// against a floor measured in the same process ("floor_ratio"). The floor is a bare loop
// over as many heap objects as there are awake buildings, each as large as the kind's
// building, with one virtual call and one 64-bit hash fold each: what walking that many
// buildings costs at the least, their memory included.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// The awake buildings of every kind's benchmark, as its first argument "awake".
void wholeTickSizes(benchmark::internal::Benchmark* bench);

// Nanoseconds per object of the floor, measured now on this thread.
double floorNanosecondsPerObject(int64_t objects, size_t objectSize);

// One untimed tick after lastTick (and betweenTicks), then one lockstepTickUpdate per
// iteration; awake is the buildings the time is divided by, objectSize the size of the
// floor's objects (the kind's building class). betweenTicks, when set, runs after every
// tick outside the timing (refills, emptying). Answers the last tick run.
uint64_t runWholeTicks(benchmark::State& state, int64_t awake, size_t objectSize, uint64_t lastTick = 0,
                       const std::function<void()>& betweenTicks = {});
