/*
 * Times whole lockstep ticks and sets their cost per awake building against a floor: one virtual
 * call and one hash fold on a separately allocated object of a given size. The floor is measured
 * first, then one untimed tick runs, then the benchmark loop. Floor and ticks are both read from
 * the thread's CPU clock, so their ratio compares like with like.
 */
#include "bench/simulation/WholeTickBench.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "bench/ThreadClock.h"
#include "foundation/HashFold.h"
#include "simulation/LockstepTick.h"

namespace {

// Two classes, so that the compiler cannot guess the call's target.
class FloorObject {
public:
    explicit FloorObject(uint64_t value) : value_(value) {}
    virtual ~FloorObject() = default;
    virtual void tickAndFold(uint64_t* hash) = 0;

protected:
    uint64_t value_;
};

class EvenFloorObject final : public FloorObject {
public:
    using FloorObject::FloorObject;
    void tickAndFold(uint64_t* hash) override { *hash = hashFold(*hash, value_); }
};

class OddFloorObject final : public FloorObject {
public:
    using FloorObject::FloorObject;
    // The complement keeps this body different from the even one, so the two cannot be merged into
    // one function.
    void tickAndFold(uint64_t* hash) override { *hash = hashFold(*hash, ~value_); }
};

// Objects as large as the buildings, each allocated on its own as a building is.
class FloorObjects {
public:
    FloorObjects(int64_t count, size_t objectSize) {
        // An objectSize below the class size is raised to it, since placement new needs room for
        // either class; bytes beyond the object are only spacing.
        const size_t size = std::max(objectSize, std::max(sizeof(EvenFloorObject), sizeof(OddFloorObject)));
        objects_.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            void* memory = ::operator new(size);
            const auto value = static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15ULL;
            objects_.push_back((i & 1) == 0 ? static_cast<FloorObject*>(new (memory) EvenFloorObject(value))
                                            : static_cast<FloorObject*>(new (memory) OddFloorObject(value)));
        }
    }
    // The memory came from ::operator new, so the destructor is called by hand and the memory
    // released separately.
    ~FloorObjects() {
        for (FloorObject* object : objects_) {
            object->~FloorObject();
            ::operator delete(static_cast<void*>(object));
        }
    }
    // The raw pointers are owned here; a copy would free them twice.
    FloorObjects(const FloorObjects&) = delete;
    FloorObjects& operator=(const FloorObjects&) = delete;

    uint64_t pass(uint64_t hash) const {
        for (FloorObject* object : objects_) {
            object->tickAndFold(&hash);
        }
        return hash;
    }

private:
    std::vector<FloorObject*> objects_;
};

}  // namespace

void wholeTickSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("awake")->Arg(1000)->Arg(10000)->Arg(100000);
}

// Returns 0 for no objects, which the caller takes as no floor. Otherwise it divides by all
// visits: 40 passes over 100,000 objects in 20 ms make 5 ns each. The pass before the clock starts
// warms the caches.
double floorNanosecondsPerObject(int64_t objects, size_t objectSize) {
    if (objects <= 0) {
        return 0.0;
    }
    const FloorObjects floor(objects, objectSize);
    uint64_t hash = floor.pass(0);
    // Passes until 20 ms have gone, at least five.
    constexpr double MIN_NANOSECONDS = 20e6;
    int64_t passes = 0;
    const double start = threadCpuNanoseconds();
    double spent = 0.0;
    while (passes < 5 || spent < MIN_NANOSECONDS) {
        hash = floor.pass(hash);
        ++passes;
        spent = threadCpuNanoseconds() - start;
    }
    benchmark::DoNotOptimize(hash);
    return spent / static_cast<double>(passes * objects);
}

// Ticks continue from lastTick: given 7, the untimed tick is 8 and the first timed one 9. The last
// tick run is returned, so a further call can go on from there.
uint64_t runWholeTicks(benchmark::State& state, int64_t awake, size_t objectSize, uint64_t lastTick,
                       const std::function<void()>& betweenTicks) {
    const double floor = floorNanosecondsPerObject(awake, objectSize);
    uint64_t tick = lastTick;
    // The first tick settles once what building the world left (the walks' flat copies,
    // the fluid passes' plan, the grids' demand sums): at 100,000 buildings it would weigh
    // on the few ticks timed.
    benchmark::DoNotOptimize(lockstepTickUpdate(++tick));
    if (betweenTicks) {
        betweenTicks();
    }
    double spent = 0.0;
    // With a callback the clock is read around each tick, to keep the callback out of the sum.
    // Without one, a single pair of readings spans the loop and adds no cost per tick.
    if (betweenTicks) {
        for (auto _ : state) {
            const double start = threadCpuNanoseconds();
            benchmark::DoNotOptimize(lockstepTickUpdate(++tick));
            spent += threadCpuNanoseconds() - start;
            state.PauseTiming();
            betweenTicks();
            state.ResumeTiming();
        }
    } else {
        const double start = threadCpuNanoseconds();
        for (auto _ : state) {
            benchmark::DoNotOptimize(lockstepTickUpdate(++tick));
        }
        spent = threadCpuNanoseconds() - start;
    }
    if (awake > 0) {
        // The flags turn the rate into time / (iterations * awake), by the benchmark's own clock;
        // floor_ratio uses the thread clock instead.
        state.counters["per_building"] =
            benchmark::Counter(static_cast<double>(awake),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        const double perBuilding = spent / static_cast<double>(state.iterations() * awake);
        state.counters["floor_ratio"] = floor > 0.0 ? perBuilding / floor : 0.0;
    }
    return tick;
}
