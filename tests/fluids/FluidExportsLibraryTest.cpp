// The fluid exports through the loaded library, as a careless host calls them: ids that
// name nothing or another kind, missing outputs and a negative capacity are refused with
// an error or false, and nothing is written beyond what was given.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/HostBool.h"
#include "support/NativeHost.h"

namespace {

using EmptyEntityFn = bool (*)(uint64_t, uint64_t);
using EmptySegmentFn = bool (*)(uint64_t, uint64_t, int32_t*);
using PreviewFn = void (*)(uint64_t, uint64_t*, int32_t, int32_t*, int32_t*);
using HandheldFn = bool (*)(uint64_t, uint64_t*, float*, int32_t*, float*, int32_t*, uint64_t*, uint64_t*);
using PollFn = bool (*)(uint64_t, void*);
using SetConfigFn = void (*)(uint64_t, uint64_t, uint64_t, HostBool);

// A pipe's id: the tag of pipes, a serial that names nothing.
constexpr uint64_t NO_PIPE = (uint64_t{0x16} << 56) | 4242;

class FluidExportsLibrary : public LoadedLibraryTest {};

TEST_F(FluidExportsLibrary, BadInputIsRefusedWithoutWritingBeyondTheOutputs) {
    int32_t count = 7;
    EXPECT_FALSE(fn<EmptyEntityFn>("EmptyFluidBoxEntityEvent_processEvent")(NO_PIPE, 0));
    EXPECT_FALSE(fn<EmptySegmentFn>("EmptyFluidBoxSegmentEvent_processEvent")(NO_PIPE, 0, &count));
    EXPECT_FALSE(fn<EmptySegmentFn>("EmptyFluidBoxSegmentEvent_processEvent")(NO_PIPE, 0, nullptr));
    EXPECT_EQ(count, 7);

    // The guard words around the one id the array holds stay as they were.
    uint64_t ids[3] = {0xAAAA, 0xBBBB, 0xCCCC};
    int32_t written = 5;
    int32_t size = 5;
    const auto preview = fn<PreviewFn>("EmptyFluidBoxSegmentEvent_renderHandler");
    preview(NO_PIPE, &ids[1], 1, &written, &size);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(size, 0);
    preview(NO_PIPE, nullptr, -3, &written, &size);
    preview(NO_PIPE, nullptr, 4, &written, &size);
    preview(NO_PIPE, &ids[1], 1, nullptr, nullptr);
    EXPECT_EQ(ids[0], 0xAAAAu);
    EXPECT_EQ(ids[1], 0xBBBBu);
    EXPECT_EQ(ids[2], 0xCCCCu);

    uint64_t first = 1;
    float litres = 1.0f;
    int32_t others = 1;
    float otherLitres = 1.0f;
    int32_t elements = 1;
    uint64_t element1 = 1;
    uint64_t element2 = 1;
    const auto handheld = fn<HandheldFn>("fluidBoxManager_getHandheldData");
    EXPECT_FALSE(handheld(NO_PIPE, &first, &litres, &others, &otherLitres, &elements, &element1, &element2));
    EXPECT_FALSE(handheld(NO_PIPE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

    unsigned char record[64] = {};
    for (const char* name : {"pumpEntity_queryPollingData", "pipeIntakeEntity_queryPollingData",
                             "tankEntity_queryPollingData", "modularFluidTankEntity_queryPollingData",
                             "pumpjackEntity_queryPollingData", "frackingTowerEntity_queryPollingData",
                             "boilerEntity_queryPollingData"}) {
        EXPECT_FALSE(fn<PollFn>(name)(NO_PIPE, record)) << name;
        EXPECT_FALSE(fn<PollFn>(name)(NO_PIPE, nullptr)) << name;
    }
    fn<SetConfigFn>("pipeLoaderEntity_processSetConfigEvent")(1, NO_PIPE, 0, 1);
    NativeHost::clearLog();
}

}  // namespace
