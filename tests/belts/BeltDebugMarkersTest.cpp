// The debug views of belts and loaders as the host draws them: the markers each export
// queues, by queue, read back through the debug queue export.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "belts/LoaderEntity.h"
#include "exports/BuildingManagerExports.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

// Equal to a ten-thousandth: the markers add fractions to block coordinates in float.
struct Marker {
    Float3 position;
    float scaleX;
    bool operator==(const Marker& o) const {
        return std::fabs(position.x - o.position.x) < 1e-4f && std::fabs(position.y - o.position.y) < 1e-4f &&
               std::fabs(position.z - o.position.z) < 1e-4f && std::fabs(scaleX - o.scaleX) < 1e-4f;
    }
};

void PrintTo(const Marker& marker, std::ostream* os) {
    *os << "{(" << marker.position.x << ", " << marker.position.y << ", " << marker.position.z << ") x"
        << marker.scaleX << '}';
}

// Every queued marker by queue, taken out of the queues. Markers drawn here carry no
// rotation but a yaw, so the length of the first column is the x scale.
std::map<uint32_t, std::vector<Marker>> takeMarkers() {
    std::map<uint32_t, std::vector<Marker>> markers;
    std::vector<float> buffer(RENDER_INSTANCE_BLOCK_CAPACITY * 16);
    for (uint32_t queue = 0; queue < DEBUG_RENDERER_QUEUE_SIZE; ++queue) {
        while (const int32_t count = buildingManager_debugRenderer_queueDrawMeshInstanced(queue, buffer.data())) {
            for (int32_t i = 0; i < count; ++i) {
                const float* m = &buffer[static_cast<size_t>(i) * 16];
                const float scaleX = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                markers[queue].push_back({{m[12], m[13], m[14]}, std::round(scaleX * 100.0f) / 100.0f});
            }
        }
    }
    return markers;
}

class BeltDebugMarkers : public BeltWorld {
protected:
    void SetUp() override {
        BeltWorld::SetUp();
        slope = &conveyorTemplate(8002, "bot_conveyor_slope", 10, true);
        storage = &addTemplate(8003, "bot_storage");
        storage->typeCode = TypeCode::STORAGE;
        storage->size = {1, 1, 1};
        storage->hasLoaderInterface = true;
        storage->typeSpecificData.storageData.slotCount = 2;
        loader = &addTemplate(8004, "bot_loader");
        loader->typeCode = 2;
        loader->size = {1, 1, 1};
        loader->simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        loader->sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
        loader->typeSpecificData.loaderData.connectionOffset = {1, 0, 0};
        loader->typeSpecificData.loaderData.ticksPerItem = 4;
        log.lines.clear();
    }

    // Placed as the placement export places it; loaders as output loaders.
    static BuildableEntity* construct(BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientationY = 0,
                                      uint32_t itemMode = 0) {
        return buildingManager->constructBuildable(p, tmpl, itemMode, orientationY, Quaternion{}, 0, 2);
    }

    BuildableObjectTemplate* slope = nullptr;
    BuildableObjectTemplate* storage = nullptr;
    BuildableObjectTemplate* loader = nullptr;
};

TEST_F(BeltDebugMarkers, NoBuildingsLeaveTheQueuesAsTheyWere) {
    buildingManager->debugRenderer_queueDrawMeshInstance(9, Matrix4x4::TRS({1.0f, 2.0f, 3.0f}, {}, {1, 1, 1}));
    _dbg_visualizeConveyorSegments();
    _dbg_dronePaths();
    _dbg_loaderSleepStates();
    EXPECT_EQ(takeMarkers(), (std::map<uint32_t, std::vector<Marker>>{{9, {{{1.0f, 2.0f, 3.0f}, 1.0f}}}}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BeltDebugMarkers, BeltsShowTheirPiecesLoadersQueuedMergesAndSegmentEnds) {
    // A belt east from a storage with an output loader on its first piece, a feeder joining
    // its last piece from the side, and a slope with a loader of its own.
    construct(*storage, {0, 20, 4});
    for (int32_t x = 2; x <= 5; ++x) {
        place({x, 20, 4}, 0);
    }
    place({5, 20, 5}, 1);
    auto* out = static_cast<LoaderEntity*>(construct(*loader, {1, 20, 4}));
    ConveyorEntity* ramp = place({10, 20, 4}, 0, slope, 0);
    construct(*loader, {9, 20, 4});
    ASSERT_NE(out->relatedBelt, nullptr);
    ASSERT_NE(ramp->beltLoaderInterface.attachedLoader, nullptr);
    ASSERT_NE(ramp->conveyorType, ConveyorType::STRAIGHT);

    // Before the merge step every piece is queued for merging; the slope draws no piece.
    _dbg_visualizeConveyorSegments();
    auto markers = takeMarkers();
    EXPECT_EQ(markers[0], (std::vector<Marker>{{{2.5f, 20.5f, 4.5f}, 1.0f},
                                               {{3.5f, 20.5f, 4.5f}, 1.0f},
                                               {{4.5f, 20.5f, 4.5f}, 1.0f},
                                               {{5.5f, 20.5f, 4.5f}, 1.0f},
                                               {{5.5f, 20.5f, 5.5f}, 1.0f}}));
    EXPECT_EQ(markers[6], (std::vector<Marker>{{{2.5f, 21.6f, 4.5f}, 0.25f}, {{10.5f, 21.6f, 4.5f}, 0.25f}}));
    std::vector<Marker> mergeFlags;
    for (const Int3& p : {Int3{2, 20, 4}, Int3{3, 20, 4}, Int3{4, 20, 4}, Int3{5, 20, 4}, Int3{5, 20, 5},
                          Int3{10, 20, 4}}) {
        mergeFlags.push_back({{static_cast<float>(p.x) + 0.25f, 21.6f, static_cast<float>(p.z) + 0.25f}, 0.25f});
    }
    // Queue 7 also holds the output end of a segment that side-loads: checked below.
    std::vector<Marker> flagsOnly;
    for (const Marker& marker : markers[7]) {
        if (std::fabs(marker.scaleX - 0.25f) < 1e-4f) {
            flagsOnly.push_back(marker);
        }
    }
    EXPECT_EQ(flagsOnly, mergeFlags);

    mergeAll();
    _dbg_visualizeConveyorSegments();
    markers = takeMarkers();
    EXPECT_TRUE(std::none_of(markers[7].begin(), markers[7].end(), [](const Marker& m) { return std::fabs(m.scaleX - 0.25f) < 1e-4f; }));
    // The east belt's head, its other pieces, and its free output end.
    EXPECT_EQ(markers[1].size(), 2u);
    EXPECT_TRUE(std::count(markers[1].begin(), markers[1].end(), Marker{{5.5f, 20.75f, 4.5f}, 1.0f}) == 1);
    EXPECT_TRUE(std::count(markers[1].begin(), markers[1].end(), Marker{{5.5f, 20.75f, 5.5f}, 1.0f}) == 1);
    EXPECT_EQ(markers[2], (std::vector<Marker>{{{4.5f, 20.75f, 4.5f}, 1.0f},
                                               {{3.5f, 20.75f, 4.5f}, 1.0f},
                                               {{2.5f, 20.75f, 4.5f}, 1.0f}}));
    EXPECT_TRUE(std::count(markers[3].begin(), markers[3].end(), Marker{{5.5f, 20.85f, 4.5f}, 0.15f}) == 1);
    // The feeder side-loads: its end in queue 7 and an arrow halfway into the belt.
    EXPECT_EQ(markers[7], (std::vector<Marker>{{{5.5f, 20.85f, 5.5f}, 0.15f}}));
    EXPECT_EQ(markers[4], (std::vector<Marker>{{{5.5f, 20.85f, 5.0f}, 1.0f}}));
    EXPECT_TRUE(markers[5].empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BeltDebugMarkers, LoadersShowTheirBuildingsStatesOrThatTheyHaveNone) {
    construct(*storage, {0, 20, 4});
    place({2, 20, 4}, 0);
    auto* bound = static_cast<LoaderEntity*>(construct(*loader, {1, 20, 4}));
    construct(*loader, {20, 20, 20});
    ASSERT_NE(bound->relatedBuilding.ptr, nullptr);
    takeMarkers();

    _dbg_loaderSleepStates();
    const auto markers = takeMarkers();
    // The input state's marker at x - 0.25, the output state's at x + 0.25, 5 when set.
    const uint32_t inputQueue = bound->relatedBuilding->inputLoaderState != 0 ? 5 : 3;
    const uint32_t outputQueue = bound->relatedBuilding->outputLoaderState != 0 ? 5 : 3;
    std::map<uint32_t, std::vector<Marker>> expected;
    expected[inputQueue].push_back({{1.25f, 21.5f, 4.5f}, 0.4f});
    expected[outputQueue].push_back({{1.75f, 21.5f, 4.5f}, 0.2f});
    expected[6].push_back({{20.5f, 21.5f, 20.5f}, 0.8f});
    EXPECT_EQ(markers, expected);
}

}  // namespace
