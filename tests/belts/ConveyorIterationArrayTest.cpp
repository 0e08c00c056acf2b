// The conveyor iteration array: rebuilt from the id-ordered segment map through the
// segments' own appends, downstream first; the duplicate check of the extra consistency
// checks; and more segments than the array's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "belts/ConveyorSegmentGraph.h"
#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"

namespace {

// A function-local static, because the profiler callback in start() captures nothing and can reach
// the names only through a plain function. The list outlives a single test, hence the clear in
// start().
std::vector<std::string>& samples() {
    static std::vector<std::string> names;
    return names;
}

class ConveyorIterationArray : public testing::Test {
protected:
    // Called by the tests rather than by SetUp because extraChecks differs between them. It has to
    // run before the first addSegment, and it empties the samples last so that the counts start
    // from zero.
    void start(bool extraChecks) {
        initializeLinkedLibrary({.workerThreads = 1, .extraChecks = extraChecks ? 1u : 0u});
        registerNativeCB_nativeProfilerBegin(
            [](int32_t, const char* name, int32_t length) { samples().emplace_back(name, length); });
        samples().clear();
    }
    void TearDown() override {
        // Taken off before the cleanup, so that nothing sampled there reaches the list.
        registerNativeCB_nativeProfilerBegin(nullptr);
        // The building manager deletes the segments of its map.
        cleanupNativePlugin();
    }

    // A segment of the building manager's map, without pieces.
    static ConveyorSegment* addSegment(uint64_t id) {
        // This constructor is given an id and no piece, so the map entry is made by hand.
        auto* segment = new ConveyorSegment(id);
        conveyorSegmentGraph->map_conveyorSegments[id] = segment;
        return segment;
    }

    // Segments 1 -> 2 -> 3 and 4 -> 2, 5 alone.
    static void buildLines() {
        std::map<uint64_t, ConveyorSegment*> segments;
        for (uint64_t id = 1; id <= 5; ++id) {
            segments[id] = addSegment(id);
        }
        // The target piece is null as these segments have none. Segment 2 gets two feeders, 1 and
        // 4, which is what could put it into the array twice.
        for (const auto& [from, to] : std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {2, 3}, {4, 2}}) {
            segments[from]->setOutputConnection(segments[to], ConveyorSegment::ConnectionType::DIRECT_CONNECTION,
                                                nullptr);
        }
    }

    static std::vector<uint64_t> ids() {
        std::vector<uint64_t> result;
        for (const ConveyorSegment* segment : conveyorSegmentGraph->conveyorSystemIterationArray.items) {
            result.push_back(segment->id);
        }
        return result;
    }
};

TEST_F(ConveyorIterationArray, RebuildsPutDownstreamFirstAndRepeatThemselves) {
    start(false);
    buildLines();
    LogCapture log;
    const std::vector<uint64_t> downstreamFirst = {3, 2, 1, 4, 5};
    // By ascending id: 1 waits for 2, which waits for 3, giving 3, 2, 1; 4 finds 2 already present
    // and follows; 5 comes last. The second round would show 10 entries if the array were not
    // emptied first.
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        conveyorSegmentGraph->rebuildConveyorSystemIterationArray();
        EXPECT_EQ(ids(), downstreamFirst);
        EXPECT_EQ(conveyorSegmentGraph->conveyorSystemIterationArray.rebuildCounter, static_cast<uint64_t>(rebuild));
        EXPECT_EQ(conveyorSegmentGraph->conveyorSystemIterationArray.rebuildFlag, 0);
        EXPECT_EQ(conveyorSegmentGraph->conveyorSystemIterationArray.count(), 5);
    }
    // Without the extra checks the duplicate check neither runs nor samples.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(std::count(samples().begin(), samples().end(), "uniqueCheck"), 0);
    EXPECT_EQ(std::count(samples().begin(), samples().end(), "BuildingManager_rebuildConveyorSystemIterationArray"), 2);
}

TEST_F(ConveyorIterationArray, TheExtraChecksRunTheDuplicateCheckOncePerRebuild) {
    start(true);
    buildLines();
    LogCapture log;
    conveyorSegmentGraph->rebuildConveyorSystemIterationArray();
    EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 2, 1, 4, 5}));
    // The sample shows that the check ran; the empty log shows that it found no segment twice,
    // although 1 and 4 both lead to 2.
    EXPECT_EQ(std::count(samples().begin(), samples().end(), "uniqueCheck"), 1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConveyorIterationArray, MoreSegmentsThanTheArraySizeAreAllVisitedInOrder) {
    start(false);
    const size_t count = IterationArray<ConveyorSegment, const ConveyorSegment*>::CAPACITY + 2;
    for (size_t i = 0; i < count; ++i) {
        addSegment(i + 1);
    }
    LogCapture log;
    conveyorSegmentGraph->rebuildConveyorSystemIterationArray();
    const auto& items = conveyorSegmentGraph->conveyorSystemIterationArray.items;
    ASSERT_EQ(items.size(), count);
    // Unlinked segments follow in id order and ids start at 1, so index i holds id i + 1.
    EXPECT_EQ(items[65536]->id, 65537u);
    EXPECT_EQ(items.back()->id, count);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
