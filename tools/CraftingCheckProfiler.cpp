#include "tools/CraftingCheckProfiler.h"

#include "foundation/Log.h"
#include "foundation/Profiler.h"

uint32_t profileCraftingCheck(uint32_t executions) {
    HighResolutionTimer timer;
    uint32_t solveResultSum = 0;
    uint64_t reinitialisations = 0;
    timer.start();
    // The max-craftable check is not built yet, so no recipe is solved: each execution
    // contributes nothing. Its solve loop over the hand-craftable, unlocked recipes
    // belongs here.
    timer.stop();
    // The values follow the labels of the text: time, executions, re-initialisations.
    logWarning("time: {}ms for {} executions, reinits: {} (0 if UNITY_EDITOR is not defined)", timer.getElapsedMs(),
               executions, reinitialisations);
    return solveResultSum;
}
