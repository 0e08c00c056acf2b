// The polling-event queue as the host drains it: the oldest records first, a capacity
// that takes part of the queue, and the records' fixed layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "exports/BuildingManagerExports.h"
#include "foundation/PollingManager.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"

namespace {

using PollFn = int32_t (*)(PollingEvent*, int32_t);

// Pushes events into the global queue through PollingManager and drains them through the exported
// poll function, comparing the returned count, the bytes written and what stays in pollingEvents.
// The fixture initialises the linked library before a test and cleans it up afterwards, so the
// queue starts empty. queue() numbers simple events in ascending order and idsOf() reads the
// numbers back, which makes the draining order visible. The last test stands outside the fixture
// because it calls the export while the library is not initialised.
class PollingEvents : public testing::Test {
protected:
    void SetUp() override { initializeLinkedLibrary({.workerThreads = 1}); }
    void TearDown() override { cleanupNativePlugin(); }

    // The export as the host reaches it, by name.
    static int32_t poll(PollingEvent* buffer, int32_t capacity) {
        return NativeHost::linkedLibrary().get<PollFn>("pollingManager_pollEvents")(buffer, capacity);
    }

    // The number travels as the second argument of pushSimpleEvent and comes back at byte 16 of
    // the record, where idsOf() looks for it.
    static void queue(uint64_t first, uint64_t count) {
        for (uint64_t i = first; i < first + count; ++i) {
            PollingManager::pushSimpleEvent(3, i, 0, 0);
        }
    }
    // The caller passes the count that poll returned; entries past it still hold the buffer's
    // earlier bytes.
    static std::vector<uint64_t> idsOf(const PollingEvent* records, int32_t n) {
        std::vector<uint64_t> ids;
        for (int32_t i = 0; i < n; ++i) {
            ids.push_back(records[i].get<uint64_t>(16));
        }
        return ids;
    }
};

TEST_F(PollingEvents, TheOldestComeFirstAndWhatDoesNotFitWaits) {
    std::array<PollingEvent, 4> buffer{};
    // A fill other than zero makes a stray write show, even one that writes zeros.
    std::memset(static_cast<void*>(buffer.data()), 0xab, sizeof(buffer));
    const std::array<PollingEvent, 4> untouched = buffer;
    EXPECT_EQ(poll(buffer.data(), 4), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), untouched.data(), sizeof(buffer)), 0);

    queue(1, 5);
    // A capacity of zero or less neither writes nor discards: all five events are still queued
    // afterwards.
    EXPECT_EQ(poll(buffer.data(), 0), 0);
    EXPECT_EQ(poll(buffer.data(), -3), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), untouched.data(), sizeof(buffer)), 0);
    EXPECT_EQ(pollingEvents->size(), 5u);

    // Three of the five fit, so 1, 2 and 3 leave and 4 and 5 wait for the next call.
    EXPECT_EQ(poll(buffer.data(), 3), 3);
    EXPECT_EQ(idsOf(buffer.data(), 3), (std::vector<uint64_t>{1, 2, 3}));
    // The fourth entry was not written.
    EXPECT_EQ(std::memcmp(&buffer[3], &untouched[3], sizeof(PollingEvent)), 0);
    // Event 6 joins behind 4 and 5. The capacity of 4 is then larger than the queue, so the call
    // returns 3, not 4.
    queue(6, 1);
    EXPECT_EQ(poll(buffer.data(), 4), 3);
    EXPECT_EQ(idsOf(buffer.data(), 3), (std::vector<uint64_t>{4, 5, 6}));
    EXPECT_TRUE(pollingEvents->empty());
}

TEST_F(PollingEvents, ANullBufferIsLoggedAndTakesNothing) {
    queue(1, 2);
    LogCapture log;
    // The capacity would cover both events, so a call that drained before checking the buffer
    // would leave a size of 0.
    EXPECT_EQ(poll(nullptr, 2), 0);
    EXPECT_EQ(pollingEvents->size(), 2u);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"pollingManager_pollEvents: missing output buffer"}));
}

TEST_F(PollingEvents, RecordLayouts) {
    BuildingEventData shown;
    shown.entityId = 0x0400000000000009;
    shown.templateId = 77;
    shown.position = {-5, 12, 40};
    shown.managedCreationData = 31;
    shown.rotation = {0.0f, 0.5f, 0.0f, 0.75f};
    shown.orientationY = 3;
    shown.itemMode = 2;
    shown.visible = 1;
    shown.stateWord = 9;
    shown.additionalData = 123456;
    shown.objectColor[0] = 10;
    shown.objectColor[1] = 20;
    shown.objectColor[2] = 30;
    // Copying first means the two records can differ only through the four fields changed below.
    BuildingEventData hidden = shown;
    hidden.visible = 0;
    hidden.managedCreationData = 0;
    hidden.stateWord = 0;
    hidden.additionalData = 0;
    PollingManager::pushBuildingEvent(shown);
    PollingManager::pushBuildingEvent(hidden);
    PollingManager::pushSimpleEvent(4, 1, 2, 3);
    PollingManager::pushBeltLineEvent(0x0600000000000001, 3, 2);
    PollingManager::pushTrainVehiclePlacementEvent(5, 6, {10, 11, 12, 13}, {-1, 2, -3, 4}, 0x81);

    std::array<PollingEvent, 5> records{};
    // Unused bytes must be written as well: any that poll skipped would read 0xcd.
    std::memset(static_cast<void*>(records.data()), 0xcd, sizeof(records));
    ASSERT_EQ(poll(records.data(), 5), 5);
    // A hide record equals its show record but the creation value, the visible byte, the
    // state word and the additional data.
    std::array<uint8_t, 80> show{};
    std::array<uint8_t, 80> hide{};
    std::memcpy(show.data(), &records[0], 80);
    std::memcpy(hide.data(), &records[1], 80);
    for (size_t byte = 0; byte < 80; ++byte) {
        // Bytes 36 to 39 are the creation value. The visible byte at 59, the state word at 60 to
        // 63 and the additional data at 64 to 71 lie side by side, hence the single range.
        const bool differs = (byte >= 36 && byte <= 39) || (byte >= 59 && byte <= 71);
        if (!differs) {
            EXPECT_EQ(show[byte], hide[byte]) << byte;
        }
    }
    EXPECT_EQ(records[0].get<int32_t>(24), -5);
    EXPECT_EQ(records[0].get<uint8_t>(59), 1);
    EXPECT_EQ(records[1].get<uint8_t>(59), 0);
    EXPECT_EQ(records[1].get<int32_t>(36), 0);
    EXPECT_EQ(records[1].get<int32_t>(60), 0);
    EXPECT_EQ(records[1].get<uint64_t>(64), 0u);
    EXPECT_EQ(records[0].get<uint8_t>(79), 30);

    EXPECT_EQ(records[2].kind, PollingEventKind::SIMPLE);
    // The three values occupy bytes 16 to 39; the field after them must read zero in spite of the
    // 0xcd fill.
    EXPECT_EQ(records[2].get<uint64_t>(40), 0u);
    EXPECT_EQ(records[2].get<uint64_t>(32), 3u);

    EXPECT_EQ(records[3].kind, 5u);
    EXPECT_EQ(records[3].get<uint64_t>(8), 0x0600000000000001u);
    EXPECT_EQ(records[3].get<uint8_t>(16), 3);
    EXPECT_EQ(records[3].get<uint8_t>(17), 2);

    EXPECT_EQ(records[4].kind, 13u);
    EXPECT_EQ(records[4].get<uint64_t>(8), 5u);
    EXPECT_EQ(records[4].get<uint64_t>(16), 6u);
    // The four 64-bit values start at byte 24, so the last is at 24 + 3 * 8 = 48; the four 32-bit
    // values follow from 56, the last at 56 + 3 * 4 = 68.
    EXPECT_EQ(records[4].get<uint64_t>(48), 13u);
    EXPECT_EQ(records[4].get<int32_t>(56), -1);
    EXPECT_EQ(records[4].get<int32_t>(68), 4);
    EXPECT_EQ(records[4].get<uint8_t>(72), 0x81);
}

// Through the loaded library: before initialisation and after cleanup the export logs and
// answers 0.
TEST(PollingEventsWithoutLibrary, BeforeInitialisationAndAfterCleanupNothingIsTaken) {
    auto pollLoaded = NativeHost::fn<PollFn>("pollingManager_pollEvents");
    std::array<PollingEvent, 2> buffer{};
    // The callback has to be registered before the first poll, or that call's message would not
    // reach the log.
    NativeHost::fn<native::RegisterDebugFn>("registerNativeDebugCallback")(NativeHost::onDebugLine);
    NativeHost::clearLog();
    EXPECT_EQ(pollLoaded(buffer.data(), 2), 0);
    NativeHost::initialize();
    NativeHost::cleanup();
    EXPECT_EQ(pollLoaded(buffer.data(), 2), 0);
    EXPECT_EQ(NativeHost::countMessage(
                  "pollingManager_pollEvents: no polling events (initializeNativePlugin was not called)", 2),
              2u);
}

}  // namespace
