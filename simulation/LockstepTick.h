#pragma once
// The lockstep tick: the two calls the host makes per tick (the event-level actions, then
// the tick that folds the 64-bit state hash) and the desync record and text read after it.
// Every participant runs the same steps over the same id-ordered containers, so the order
// of the steps is part of the simulation's definition: it is written down once, as the
// tables of named steps in LockstepTick.cpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/LockstepHashData.h"
#include "foundation/Profiler.h"

class BuildingManager;

// What the steps of one tick share.
struct TickRun {
    uint64_t tick = 0;
    uint64_t runningHash = 0;
    // Null without desync detection.
    LockstepHashData* record = nullptr;
    // Null outside a game; the building steps run only with one.
    BuildingManager* manager = nullptr;
    // Whether this tick started an item-rendering pass, which the tick finishes.
    bool itemRenderingStarted = false;
};

// Whether a step runs under a profiler sample of its own name.
enum class StepSample : bool { NONE, OWN };

// One step of a tick: its name, whether the name is its profiler sample, the desync slot
// the running hash is copied into after it (with a record), what it runs and the id tag
// of the kind whose container it ticks, if it ticks one.
struct TickStep {
    const char* name;
    StepSample sample;
    std::optional<DesyncSlot> slot;
    void (*run)(TickRun& run);
    std::optional<uint8_t> container = std::nullopt;
    // Made on the step's first run, so that samples keep the order in which they are met.
    mutable std::optional<NativeProfilerSample> profilerSample = std::nullopt;
};

// Every step the tick runs, in order: the phases of lockstep_tickUpdate, the building
// manager's steps inside its phase, and the building manager's event-level pass.
struct LockstepTickPlan {
    std::span<const TickStep> phases;
    std::span<const TickStep> buildingSteps;
    std::span<const TickStep> eventLevelSteps;
};

// The library's own plan.
const LockstepTickPlan& libraryTickPlan();
// The plan the tick runs: the library's, unless a test runs its own.
extern const LockstepTickPlan* lockstepTickPlan;

// From this many producers awake and as many buildings burning solid fuel, a producer's
// solid fuel burns in its visit of the producers' step (when nothing before the fuel step
// reads its consumer) and the fuel step passes it: else the fuel step burns every
// building's. Speed only: the effects are the
// same either way.
inline constexpr size_t PRODUCERS_BURN_IN_VISIT_FROM = 16384;

// One tick: clears the desync record and texts (desync detection on), makes the tick-hash
// selection, runs the plan's phases and answers the running hash.
uint64_t lockstepTickUpdate(uint64_t tick);

// The event-level actions before a tick: the benchmark-factory and resource-map steps,
// the tick-hash selection, the building manager's event-level pass and the chunk
// generation loop.
void lockstepEventLevelActions(uint64_t tick);

// Assembles the desync text from the three desync texts when the desync debug text is on
// and answers its length with the terminator (1 when off).
int32_t generateDesyncDebugString();
// Copies the assembled text and its terminator into the buffer and answers the bytes
// written; a buffer too small for them gets nothing and the answer 0, with the error.
int32_t copyDesyncDebugString(char* buffer, int32_t bufferLength);
