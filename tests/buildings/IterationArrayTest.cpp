// The conveyor iteration array: rebuilt from the id-ordered segment map through the
// segments' own appends, the duplicate check, and more segments than the array's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"

namespace {

// A segment as the belts will define one: it appends the segment its output feeds first.
struct FakeSegment {
    // Key in the segment map and the value idsOf reads back; the tests number from 1.
    uint64_t id = 0;
    FakeSegment* output = nullptr;
    // The counter of the last rebuild that appended this segment. A segment holding the current
    // counter is skipped, so a rebuild passing 0 would leave out a fresh one.
    uint64_t addedAtCounter = 0;
    // Appends itself a second time, as a broken recursion would.
    bool appendTwice = false;
};

// The manager handles these as opaque pointers in the tests; they have to be cast back to
// FakeSegment before a field is read.
ConveyorSegment* asConveyor(FakeSegment* segment) {
    return reinterpret_cast<ConveyorSegment*>(segment);
}

// Installed as the iteration hook. It goes depth first along the outputs and appends on the way
// back, so 1 -> 2 -> 3 enters the array as 3, 2, 1.
void addConveyor(ConveyorSegment& opaque, uint64_t counter) {
    auto& segment = reinterpret_cast<FakeSegment&>(opaque);
    if (segment.addedAtCounter == counter) {
        return;
    }
    // Marked before the recursion, so that a ring of outputs ends at the first segment met again
    // instead of recursing forever.
    segment.addedAtCounter = counter;
    if (segment.output != nullptr) {
        addConveyor(*asConveyor(segment.output), counter);
    }
    buildingManager->addCSEToIterationArrayRebuild(&opaque);
    // Calls the manager directly and so gets past the counter check above, which would stop a
    // second append.
    if (segment.appendTwice) {
        buildingManager->addCSEToIterationArrayRebuild(&opaque);
    }
}

// A function static because the profiler callback is a lambda without captures and cannot reach
// the fixture. It outlives each test, so start() empties it.
std::vector<std::string>& samples() {
    static std::vector<std::string> names;
    return names;
}

class IterationArrays : public testing::Test {
protected:
    void start(bool extraChecks) {
        initializeLinkedLibrary({.workerThreads = 1, .extraChecks = extraChecks ? 1u : 0u});
        segmentIterationHooks = {&addConveyor};
        registerNativeCB_nativeProfilerBegin(
            [](int32_t, const char* name, int32_t length) { samples().emplace_back(name, length); });
        // Cleared last, which also drops samples taken during the initialization.
        samples().clear();
    }
    // The callback and the hooks are global and would carry over into the next test if they stayed
    // set.
    void TearDown() override {
        registerNativeCB_nativeProfilerBegin(nullptr);
        segmentIterationHooks = {};
        cleanupNativePlugin();
    }

    // Segments 1 -> 2 -> 3 and 4 -> 2, 5 alone, entered into the segment map.
    void buildLines() {
        // Sized before any address is taken: outputs and map entries point into this vector, and a
        // later resize could move the elements.
        segments.resize(5);
        for (uint64_t i = 0; i < 5; ++i) {
            segments[i].id = i + 1;
        }
        segments[0].output = &segments[1];
        segments[1].output = &segments[2];
        segments[3].output = &segments[1];
        for (FakeSegment& segment : segments) {
            buildingManager->map_conveyorSegments[segment.id] = asConveyor(&segment);
        }
    }

    template <typename Array>
    static std::vector<uint64_t> idsOf(const Array& array) {
        std::vector<uint64_t> ids;
        for (auto* item : array.items) {
            ids.push_back(reinterpret_cast<const FakeSegment*>(item)->id);
        }
        return ids;
    }

    std::vector<FakeSegment> segments;
};

TEST_F(IterationArrays, RebuildsPutDownstreamFirstAndRepeatThemselves) {
    start(false);
    buildLines();
    LogCapture log;
    BuildingManager& manager = *buildingManager;
    // Id 1 brings in 3 and 2 ahead of itself, ids 2 and 3 are then already marked, 4 finds 2
    // marked and adds just itself, and 5 stands alone.
    const std::vector<uint64_t> downstreamFirst = {3, 2, 1, 4, 5};
    // The second round shows that a new counter makes the old marks stale and that the array is
    // refilled, not extended.
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        manager.rebuildConveyorSystemIterationArray();
        EXPECT_EQ(idsOf(manager.conveyorSystemIterationArray), downstreamFirst);
        EXPECT_EQ(manager.conveyorSystemIterationArray.rebuildCounter, static_cast<uint64_t>(rebuild));
        EXPECT_EQ(manager.conveyorSystemIterationArray.rebuildFlag, 0);
        EXPECT_EQ(manager.conveyorSystemIterationArray.count(), 5);
    }
    // Without the extra checks the conveyor duplicate check neither runs nor samples.
    segments[4].appendTwice = true;
    manager.rebuildConveyorSystemIterationArray();
    // Five segments plus the second append of segment 5.
    EXPECT_EQ(manager.conveyorSystemIterationArray.count(), 6);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(std::count(samples().begin(), samples().end(), "uniqueCheck"), 0);
    EXPECT_EQ(std::count(samples().begin(), samples().end(), "BuildingManager_rebuildConveyorSystemIterationArray"), 3);
}

TEST_F(IterationArrays, TheExtraChecksReportConveyorDuplicates) {
    start(true);
    buildLines();
    segments[1].appendTwice = true;
    LogCapture log;
    buildingManager->rebuildConveyorSystemIterationArray();
    // The duplicate is reported but stays in the array, right behind the first entry of segment 2.
    EXPECT_EQ(idsOf(buildingManager->conveyorSystemIterationArray), (std::vector<uint64_t>{3, 2, 2, 1, 4, 5}));
    EXPECT_EQ(std::count(samples().begin(), samples().end(), "uniqueCheck"), 1);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"addCSEToIterationArrayRebuild: double array insert! (level 1)"}));
}

TEST_F(IterationArrays, MoreSegmentsThanTheArraySizeAreAllVisitedInOrder) {
    start(false);
    const size_t count = IterationArray<ConveyorSegment, const ConveyorSegment*>::CAPACITY + 2;
    segments.resize(count);
    // No segment has an output here, so the array follows the map's id order and index i holds id
    // i + 1.
    for (size_t i = 0; i < count; ++i) {
        segments[i].id = i + 1;
        buildingManager->map_conveyorSegments[segments[i].id] = asConveyor(&segments[i]);
    }
    LogCapture log;
    buildingManager->rebuildConveyorSystemIterationArray();
    const auto& items = buildingManager->conveyorSystemIterationArray.items;
    ASSERT_EQ(items.size(), count);
    EXPECT_EQ(reinterpret_cast<const FakeSegment*>(items[65536])->id, 65537u);
    EXPECT_EQ(reinterpret_cast<const FakeSegment*>(items.back())->id, count);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
