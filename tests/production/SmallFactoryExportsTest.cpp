// The small factories' exports through the loaded library, as a careless host calls them.
#include <gtest/gtest.h>

#include <array>

#include "host/ProductionExportTypes.h"
#include "support/NativeHost.h"

namespace {

using SmallFactoryExportsLoaded = LoadedLibraryTest;

// Each export is looked up by name in the loaded library and called with an id that names no
// building, combined with valid buffers, null pointers or negative counts. The queries must return
// false in all these cases.
TEST_F(SmallFactoryExportsLoaded, UnknownIdsAndMissingBuffersAnswerNeutrally) {
    constexpr uint64_t NO_BUILDING = 0x5d000000000000ffULL;
    AutoProducerPollingData autoRecord;
    // Marker values: if an export wrote to its buffers before finding the building, the 77 and the
    // 5 would be gone.
    autoRecord.recipeId = 77;
    std::array<ItemBufferPollingData, 9> entries{};
    entries[0].itemCount = 5;
    EXPECT_FALSE(fn<native::AutoProducerPollingFn>("autoProducerEntity_queryPollingData")(
        NO_BUILDING, &autoRecord, entries.data(), 9, nullptr, 0));
    GreenhousePollingData greenhouseRecord;
    EXPECT_FALSE(fn<native::GreenhousePollingFn>("greenhouseEntity_queryPollingData")(NO_BUILDING, &greenhouseRecord,
                                                                                      nullptr, -3, nullptr, -1));
    EXPECT_FALSE(fn<native::DissolverPollingFn>("dissolverEntity_queryPollingData")(NO_BUILDING, nullptr));
    std::array<BaseStationFurnacePollingData, 2> furnaces{};
    EXPECT_FALSE(fn<native::BaseStationFurnacePollingFn>("baseStationEntity_queryFurnacePollingData")(
        NO_BUILDING, furnaces.data(), 2));
    // This export returns nothing, so its check is the log count at the end.
    fn<native::BaseStationInteractionFn>("baseStationEntity_processFurnaceInteraction")(1, NO_BUILDING, 7, 1, 1);
    // Nothing written, nothing logged as an error: an unknown id is an ordinary answer.
    EXPECT_EQ(autoRecord.recipeId, 77u);
    EXPECT_EQ(entries[0].itemCount, 5);
    // The test never sets this field; -1 is the record's own default and must survive the call.
    EXPECT_EQ(furnaces[0].ticksLeftForCurrentAction, -1);
    EXPECT_EQ(countUnexpectedLines(NativeHost::takeLog(), 2), 0u);
}

}  // namespace
