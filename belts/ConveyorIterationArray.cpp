// The segment graph's iteration array: the segments in the order the tick
// advances them, downstream first, rebuilt from the id-ordered segment map.
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"

void ConveyorSegmentGraph::rebuildConveyorSystemIterationArray() {
    NATIVE_PROFILE_SCOPE("BuildingManager_rebuildConveyorSystemIterationArray");
    auto& array = conveyorSystemIterationArray;
    array.items.clear();
    // A new counter value makes the stamps of earlier rebuilds outdated at once, so no segment
    // needs a reset.
    ++array.rebuildCounter;
    for (const auto& [id, segment] : map_conveyorSegments) {
        // A segment already placed by an earlier chain is skipped through its stamp.
        segment->addToIterationArray(array.rebuildCounter);
    }
    array.rebuildFlag = 0;
    // The rest only checks the result: a segment standing in the array twice would be advanced
    // twice in one tick.
    if (!extraConsistencyChecks) {
        return;
    }
    static const NativeProfilerSample uniqueCheck("uniqueCheck");
    const NativeProfilerScope checking(uniqueCheck);
    array.uniquenessSet.clear();
    for (const ConveyorSegment* segment : array.items) {
        if (!array.uniquenessSet.insert(segment).second) {
            logWarning("addCSEToIterationArrayRebuild: double array insert!");
        }
    }
}

void ConveyorSegmentGraph::addCSEToIterationArrayRebuild(ConveyorSegment* segment) {
    conveyorSystemIterationArray.items.push_back(segment);
}
