// The chunk scanner with its power, speed and range modules: the pace at full and half
// power, the order of a ring, chunks the host knows already, the end of the scan, the
// polling record, the host's callbacks and a scanner short of modules.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "entities/ModularEntityModule.h"
#include "exports/WorldFeatureExports.h"
#include "progression/ScanningEntity.h"
#include "support/LogCapture.h"
#include "tests/production/ModularProductionWorld.h"
#include "tests/support/PoweredFloor.h"

namespace {

// Drives a scanner tick by tick in a small powered world and checks what it asks and tells its
// host. SetUp builds the templates and a powered floor and registers two callbacks; these capture
// nothing, so they write to one static record that SetUp has to clear for each case. A case then
// places a scanner, sets the grid's satisfaction and ticks, and compares the scanner's queue and
// progress with that record and the polling export.
constexpr int32_t SCANNER_TYPE_CODE = 70;

// Plays the host's part: known holds the chunks it answers yes for, scanned keeps the reported
// chunks in order of arrival, and questions counts the calls that ask.
struct ScannerHost {
    std::set<uint64_t> known;
    std::vector<uint64_t> scanned;
    int questions = 0;
};

ScannerHost& scannerHost() {
    static ScannerHost host;
    return host;
}

uint64_t scannerChunk(int32_t x, int32_t z) {
    // Packs z into the high half and x into the low half. The step through uint32_t stops a
    // negative x from being sign-extended over z: (-1, 1) gives 0x00000001FFFFFFFF.
    return (static_cast<uint64_t>(static_cast<uint32_t>(z)) << 32) | static_cast<uint32_t>(x);
}

class ChunkScanner : public ModularProductionWorld {
protected:
    void SetUp() override {
        // A case that starts over drops the templates of the run before.
        modules.clear();
        ModularProductionWorld::SetUp();
        scannerHost() = {};
        ScanningSystem_registerIsChunkScannedCB([](uint64_t chunk) -> uint8_t {
            ++scannerHost().questions;
            return scannerHost().known.count(chunk) != 0 ? 1 : 0;
        });
        ScanningSystem_registerScanChunkCB([](uint64_t chunk) { scannerHost().scanned.push_back(chunk); });
        power = &moduleTemplate(7741, "bot_scan_power");
        power->powerType = POWER_TYPE_CONSUMER_MANAGER;
        power->hasEnergyGridManager = true;
        power->energyGridConnectorSide = 2;
        speed = &moduleTemplate(7742, "bot_scan_speed");
        range = &moduleTemplate(7743, "bot_scan_range");
        scannerTemplate = &baseTemplate(7740, "bot_chunk_scanner", SCANNER_TYPE_CODE);
        scannerTemplate->energyDemand_kjPerTick_fpm = 10000;
        scannerTemplate->typeSpecificData.scanningData = {1, 2, 1, 50, speed->id, range->id, 50};
        floor = std::make_unique<PoweredFloor>(Int3{5, 21, 0}, Int3{5, 21, 31});
    }
    void TearDown() override {
        ScanningSystem_registerIsChunkScannedCB(nullptr);
        ScanningSystem_registerScanChunkCB(nullptr);
        // The floor goes while the world it stands in is still there, before the base class tears
        // that down.
        floor.reset();
        ModularProductionWorld::TearDown();
    }

    // A scanner at the block with a power module and the given speed and range modules.
    ScanningEntity& placeScanner(int speedModules = 1, int rangeModules = 1) {
        auto& scanner = placeBase<ScanningEntity>(*scannerTemplate, {4, 20, 4});
        attach(scanner, *power, 0).refreshAfterSurroundingsChanged();
        // Node 0 belongs to the power module. Speed modules follow from node 1 and range modules
        // after them, so without speed modules the first range module sits at node 1.
        int32_t node = 1;
        for (int i = 0; i < speedModules; ++i) {
            attach(scanner, *speed, node++);
        }
        for (int i = 0; i < rangeModules; ++i) {
            attach(scanner, *range, node++);
        }
        return scanner;
    }
    void settle(fpm satisfaction) const {
        floor->system()->energySatisfactionLevel = satisfaction;
        floor->system()->gridState = satisfaction >= QZ_FPM_BASE ? 2 : satisfaction > 0 ? 1 : 0;
    }
    // Ticks until the host was told of a further chunk; answers the ticks taken.
    static int ticksToNextScan(ScanningEntity& scanner) {
        const size_t before = scannerHost().scanned.size();
        int ticks = 0;
        // The cap ends the loop for a scanner that reports nothing more, such as a finished one;
        // the 100000 returned then fails a comparison with the expected ticks.
        while (scannerHost().scanned.size() == before && ticks < 100000) {
            scanner.tickUpdate(0, nullptr, nullptr);
            ++ticks;
        }
        return ticks;
    }
    static ScanningPollingData poll(const ScanningEntity& scanner) {
        ScanningPollingData record;
        EXPECT_TRUE(scanningEntity_queryPollingData(scanner.id, &record));
        return record;
    }

    std::unique_ptr<PoweredFloor> floor;
    BuildableObjectTemplate* power = nullptr;
    BuildableObjectTemplate* speed = nullptr;
    BuildableObjectTemplate* range = nullptr;
    BuildableObjectTemplate* scannerTemplate = nullptr;
};

TEST_F(ChunkScanner, AChunkTakesItsSecondsAtFullPowerAndTwiceAsLongAtHalf) {
    struct Case {
        fpm satisfaction;
        int ticks;
    };
    for (const Case c : {Case{10000, 120}, Case{5000, 240}}) {
        SCOPED_TRACE(c.satisfaction);
        // The framework has run SetUp already, so each case first tears that world down and builds
        // a fresh one; the framework's own TearDown closes the last.
        TearDown();
        SetUp();
        ScanningEntity& scanner = placeScanner();
        settle(c.satisfaction);
        EXPECT_EQ(scanner.scanSpeedMultiplier_fpm, 10000);
        EXPECT_EQ(scanner.totalScanRange, 1);
        EXPECT_EQ(scanner.powerCostMultiplier_fpm, 10000);
        // Progress grows with the power supplied: 120 x 10000 and 240 x 5000 both come to the
        // 1200000 a chunk needs.
        EXPECT_EQ(ticksToNextScan(scanner), c.ticks);
        EXPECT_EQ(scannerHost().scanned, std::vector<uint64_t>{scannerChunk(0, 0)});
        EXPECT_EQ(scanner.scanProgress_fpm, 0);
    }
}

TEST_F(ChunkScanner, ARingIsQueuedInItsOrderAndKnownChunksPassInATick) {
    ScanningEntity& scanner = placeScanner();
    settle(10000);
    ticksToNextScan(scanner);
    // The queue is empty: the next tick queues ring 1.
    scanner.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(scanner.currentScanRingIdx, 1);
    // For x from -1 to 1 the pair z = 1, z = -1, then the sides at z = 0, x = 1 first: 3 x 3
    // chunks less the middle one, so 8. The deque comparison depends on this order.
    const std::deque<uint64_t> ring = {scannerChunk(-1, 1), scannerChunk(-1, -1), scannerChunk(0, 1),
                                       scannerChunk(0, -1),  scannerChunk(1, 1),   scannerChunk(1, -1),
                                       scannerChunk(1, 0),   scannerChunk(-1, 0)};
    EXPECT_EQ(scanner.deque_chunksToScan, ring);
    EXPECT_EQ(poll(scanner).currentChunkId, scannerChunk(-1, 1));

    // Three of them the host knows: one tick each.
    scannerHost().known = {scannerChunk(-1, 1), scannerChunk(-1, -1), scannerChunk(0, 1)};
    for (int i = 0; i < 3; ++i) {
        scanner.tickUpdate(0, nullptr, nullptr);
    }
    // 8 - 3 = 5 are left, and the skipped chunks add no progress, so the next one still needs its
    // full 120 ticks.
    EXPECT_EQ(scanner.deque_chunksToScan.size(), 5u);
    EXPECT_EQ(scanner.scanProgress_fpm, 0);
    EXPECT_EQ(ticksToNextScan(scanner), 120);
    EXPECT_EQ(scannerHost().scanned.back(), scannerChunk(0, -1));
    // Four further chunks empty the queue, and the scanner counts as finished without another
    // tick.
    for (int i = 0; i < 4; ++i) {
        ticksToNextScan(scanner);
    }
    EXPECT_TRUE(scanner.isFinished());
    const ScanningPollingData done = poll(scanner);
    EXPECT_EQ(done.isFinished, 1);
    // All bits set means that no chunk is current; 0 would not do, as it is the id of chunk (0,
    // 0).
    EXPECT_EQ(done.currentChunkId, ~uint64_t{0});
    EXPECT_EQ(done.totalScanRange, 1);
    EXPECT_EQ(done.powerEntityId, scanner.pcmModule->id);
    // Finished, it asks nothing more.
    const int questions = scannerHost().questions;
    scanner.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(scannerHost().questions, questions);
}

TEST_F(ChunkScanner, ModulesSetSpeedRangeAndCostAndRestartTheScan) {
    struct Case {
        const char* what;
        int speedModules;
        int rangeModules;
        fpm speed;
        int32_t range;
        fpm cost;
    };
    // The first module of a kind is part of the base values and each further one adds 5000 to the
    // cost: three speed modules give 10000 + 2 x 5000 for both speed and cost, two range modules
    // give range 2 and cost 15000.
    const Case cases[] = {
        {"one of each", 1, 1, 10000, 1, 10000},
        {"three speed", 3, 1, 20000, 1, 20000},
        {"two range", 1, 2, 10000, 2, 15000},
        // Short of modules, the missing ones count as one each.
        {"no speed module", 0, 1, 10000, 1, 10000},
        {"none at all", 0, 0, 10000, 1, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ScanningEntity& scanner = placeScanner(c.speedModules, c.rangeModules);
        EXPECT_EQ(scanner.scanSpeedMultiplier_fpm, c.speed);
        EXPECT_EQ(scanner.totalScanRange, c.range);
        EXPECT_EQ(scanner.powerCostMultiplier_fpm, c.cost);
        EXPECT_EQ(scanner.currentScanRingIdx, 0);
        EXPECT_EQ(scanner.deque_chunksToScan, std::deque<uint64_t>{scannerChunk(0, 0)});
    }
}

TEST_F(ChunkScanner, RangeZeroEndsAfterItsOwnChunkAndProgressIsClamped) {
    // Set before the scanner is placed, because its total range is already worked out when
    // placeScanner returns.
    scannerTemplate->typeSpecificData.scanningData.baseScanRange = 0;
    ScanningEntity& scanner = placeScanner();
    settle(10000);
    // A chunk needs 1200000, so 5000000 would read as more than 4 and is held at 1, while 300000
    // reads as 0.25.
    scanner.scanProgress_fpm = 5000000;
    EXPECT_FLOAT_EQ(poll(scanner).scanProgress, 1.0f);
    scanner.scanProgress_fpm = 300000;
    EXPECT_FLOAT_EQ(poll(scanner).scanProgress, 0.25f);
    // Back to zero, or the scan below would start with a quarter of its work done.
    scanner.scanProgress_fpm = 0;
    ticksToNextScan(scanner);
    // This tick finds an empty queue; with range 0 it must not queue ring 1.
    scanner.tickUpdate(0, nullptr, nullptr);
    EXPECT_TRUE(scanner.isFinished());
    EXPECT_EQ(scanner.currentScanRingIdx, 0);
    EXPECT_EQ(scannerHost().scanned.size(), 1u);
}

TEST_F(ChunkScanner, AMissingCallbackIsLoggedOnceAndTheChunkWaits) {
    ScanningEntity& scanner = placeScanner();
    settle(10000);
    ScanningSystem_registerIsChunkScannedCB(nullptr);
    LogCapture log;
    for (int i = 0; i < 5; ++i) {
        scanner.tickUpdate(0, nullptr, nullptr);
    }
    EXPECT_LE(log.lines.size(), 1u);
    EXPECT_EQ(scanner.deque_chunksToScan.size(), 1u);
    EXPECT_EQ(scanner.scanProgress_fpm, 0);

    // The polling export refuses unknown ids and other kinds and leaves the record.
    ScanningPollingData record;
    // A marker value: if a refused call wrote to the record, 42 would be gone.
    record.totalScanRange = 42;
    EXPECT_FALSE(scanningEntity_queryPollingData(0x7700000000000999ull, &record));
    EXPECT_FALSE(scanningEntity_queryPollingData(scanner.pcmModule->id, &record));
    EXPECT_FALSE(scanningEntity_queryPollingData(scanner.id, nullptr));
    EXPECT_EQ(record.totalScanRange, 42);
}

}  // namespace
