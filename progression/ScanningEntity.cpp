/*
 * Scans the chunks around the building ring by ring, starting with its own. The queue holds the
 * chunks still to do, and a tick deals with the front one at most: it is dropped if the host
 * reports it as scanned, otherwise progress grows with speed and power until the host is told to
 * scan it. When the queue runs empty, the next ring is queued, up to totalScanRange. A module
 * change recalculates speed, range and cost and starts again from the centre.
 */
#include "progression/ScanningEntity.h"

#include <algorithm>

#include "entities/ModularEntityModule.h"
#include "foundation/ChunkConstants.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "power/PowerConsumers.h"
#include "progression/ScanningSystem.h"
#include "templates/BuildableObjectTemplate.h"

// Both callbacks are null until set and are loaded afresh at each use, so one set later takes
// effect without restarting the scanner.
std::atomic<IsChunkScannedCallback> gIsChunkScannedCB{nullptr};
std::atomic<ScanChunkCallback> gScanChunkCB{nullptr};

namespace {

// A missing callback is told once, not every tick of every scanner.
std::atomic<bool> scanCallbackMissingLogged{false};

void logMissingScanCallback(const char* expression) {
    // Both callbacks share this flag: once one of them has been reported missing, the other is not
    // reported.
    if (!scanCallbackMissingLogged.exchange(true)) {
        logError("quor_assert failed: {}", expression);
    }
}

// The progress that completes one chunk: 60 ticks of 10000 a second.
fpm scanTargetOf(const BuildableObjectTemplate& tmpl) {
    // Five seconds give 3000000; at normal speed and full power a tick adds 10000, so the chunk
    // takes 300 ticks.
    return static_cast<fpm>(tmpl.typeSpecificData.scanningData.scanTimeSeconds) * 600000;
}

int32_t connectedCount(const ModularEntityBase& base, uint64_t templateId) {
    const auto found = base.map_connectedModules.find(templateId);
    return found != base.map_connectedModules.end() ? found->second : 0;
}

}  // namespace

uint64_t ScanningEntity::anchorChunkId() const {
    // A chunk is 32 cells wide. The shift rounds down, so x 70 is in chunk 2 and x -1 in chunk -1,
    // where a division would give 0.
    return xzCellId(aabb.x >> 5, aabb.z >> 5);
}

void ScanningEntity::onModulesChanged(const BuildableObjectTemplate& module, bool attached) {
    const auto& data = buildableObjectTemplate->typeSpecificData.scanningData;
    // The formulas count the first speed and range module as included: without one a
    // factor would turn negative (a negative power cost would feed energy).
    const int32_t speedModules = std::max(connectedCount(*this, data.speedModuleTemplateId), 1);
    const int32_t rangeModules = std::max(connectedCount(*this, data.rangeModuleTemplateId), 1);
    // 32-bit products, wrapping as the 32-bit arithmetic does.
    const auto speedPercent = static_cast<int32_t>(static_cast<uint32_t>(speedModules - 1) *
                                                       static_cast<uint32_t>(data.speedPercentPerSpeedModule) +
                                                   100u);
    // Three speed modules at 50 percent each count as two extra ones: 200 percent, stored as
    // 20000, where 10000 is normal speed.
    scanSpeedMultiplier_fpm = static_cast<fpm>(speedPercent) * 100;
    totalScanRange = static_cast<int32_t>(static_cast<uint32_t>(data.baseScanRange) +
                                          static_cast<uint32_t>(rangeModules - 1) *
                                              static_cast<uint32_t>(data.rangePerRangeModule));
    // Speed and range modules cost alike, and the first of each is free: three speed and two range
    // modules at 25 percent make 175 percent, stored as 17500.
    const uint32_t costPercent =
        static_cast<uint32_t>(speedModules + rangeModules - 2) * data.powerCostPercentPerModule + 100u;
    powerCostMultiplier_fpm = static_cast<fpm>(costPercent) * 100;
    // Attaching or detaching any module discards the progress on the current chunk and walks the
    // rings anew; tickUpdate drops the chunks already scanned, one a tick.
    currentScanRingIdx = 0;
    deque_chunksToScan.clear();
    scanProgress_fpm = 0;
    deque_chunksToScan.push_back(anchorChunkId());
    ModularEntityBase::onModulesChanged(module, attached);
}

// Expects a ring of at least 1; ring 0 would queue the centre twice, which is why onModulesChanged
// queues that chunk itself. The order of the pushes is the order of scanning.
void ScanningEntity::queueRing(int32_t ring) {
    const int64_t cx = aabb.x >> 5;
    const int64_t cz = aabb.z >> 5;
    const int64_t n = ring;
    const auto chunkId = [](int64_t x, int64_t z) {
        // x is cast to 32 bits unsigned so that a negative one doesn't fill the upper half, which
        // belongs to z.
        return (static_cast<uint64_t>(z) << 32) | static_cast<uint32_t>(x);
    };
    for (int64_t x = cx - n; x <= cx + n; ++x) {
        deque_chunksToScan.push_back(chunkId(x, cz + n));
        deque_chunksToScan.push_back(chunkId(x, cz - n));
    }
    // The two rows above already hold the corners, so the columns leave them out and each chunk is
    // queued once: ring 1 gives 6 + 2 = 8 chunks, ring 2 gives 10 + 6 = 16.
    for (int64_t z = cz - n + 1; z <= cz + n - 1; ++z) {
        deque_chunksToScan.push_back(chunkId(cx + n, z));
        deque_chunksToScan.push_back(chunkId(cx - n, z));
    }
}

void ScanningEntity::consumeScanEnergy() {
    if (PowerConsumerInterface* consumer = powerModuleConsumerOf(*this)) {
        consumer->consumeEnergy(
            fpm_mulRounded(powerCostMultiplier_fpm, buildableObjectTemplate->energyDemand_kjPerTick_fpm),
            buildableObjectTemplate);
    }
}

void ScanningEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (deque_chunksToScan.empty()) {
        // Queueing a ring takes a tick of its own and costs energy. After the last ring neither
        // happens, so a finished scanner uses no scan energy.
        if (currentScanRingIdx < totalScanRange) {
            ++currentScanRingIdx;
            queueRing(currentScanRingIdx);
            consumeScanEnergy();
        }
        return;
    }
    consumeScanEnergy();
    SystemManager::getSystem<ScanningSystem>("ScanningSystem");
    const uint64_t chunkId = deque_chunksToScan.front();
    const IsChunkScannedCallback isScanned = gIsChunkScannedCB.load(std::memory_order_acquire);
    if (isScanned == nullptr) {
        // The chunk stays queued until the host registers its callback.
        logMissingScanCallback("gIsChunkScannedCB != nullptr");
        return;
    }
    // A chunk that is already scanned costs one tick and its energy but adds no progress.
    if (isScanned(chunkId) == 1) {
        deque_chunksToScan.pop_front();
        return;
    }
    PowerConsumerInterface* consumer = powerModuleConsumerOf(*this);
    // Without a power consumer satisfaction is 0 and the scan stands still. Speed 20000 at half
    // power, 5000, adds 10000 a tick.
    const fpm satisfaction = consumer != nullptr ? consumer->getPowerSatisfactionFPM() : 0;
    scanProgress_fpm += fpm_mulRounded(scanSpeedMultiplier_fpm, satisfaction);
    if (scanProgress_fpm >= scanTargetOf(*buildableObjectTemplate)) {
        const ScanChunkCallback scan = gScanChunkCB.load(std::memory_order_acquire);
        // Returning here keeps both the chunk and its full progress, so the scan goes through on
        // the first tick that finds a callback.
        if (scan == nullptr) {
            logMissingScanCallback("gScanChunkCB != nullptr");
            return;
        }
        scan(chunkId);
        deque_chunksToScan.pop_front();
        // Progress beyond the target is not carried over to the next chunk.
        scanProgress_fpm = 0;
    }
}

uint64_t ScanningEntity::calculateHash_entitySpecific() {
    uint64_t h = hashFold(0, signExtended(currentScanRingIdx));
    // Only the length of the queue is hashed, not the chunk ids in it.
    h = hashFold(h, deque_chunksToScan.size());
    h = hashFold(h, signExtended(scanProgress_fpm));
    h = hashFold(h, signExtended(scanSpeedMultiplier_fpm));
    h = hashFold(h, signExtended(totalScanRange));
    return hashFold(h, signExtended(powerCostMultiplier_fpm));
}

void ScanningEntity::populatePollingData(ScanningPollingData* record) const {
    *record = ScanningPollingData{};
    populateBuildingPollingHeader(*this, powerModuleConsumerOf(*this), record->header);
    record->isFinished = isFinished() ? 1 : 0;
    record->powerEntityId = pcmModule != nullptr ? pcmModule->id : 0;
    record->currentChunkId = deque_chunksToScan.empty() ? ~uint64_t{0} : deque_chunksToScan.front();
    record->scanSpeedMultiplier_fpm = scanSpeedMultiplier_fpm;
    record->powerCostMultiplier_fpm = powerCostMultiplier_fpm;
    const fpm target = scanTargetOf(*buildableObjectTemplate);
    // A template without scan time finishes each chunk at once.
    record->scanProgress =
        target > 0 ? std::clamp(static_cast<float>(scanProgress_fpm) / static_cast<float>(target), 0.0f, 1.0f) : 1.0f;
    record->totalScanRange = totalScanRange;
}

void ScanningEntity::fillSavegameRecord(ScanningEntityData& record) {
    populateModularEntityBaseData(record);
    ScanningSaved::Fields::copy(record, *this);
    record.currentScanRingIdx = currentScanRingIdx;
    record.scanProgress_fpm = scanProgress_fpm;
    record.scanSpeedMultiplier_fpm = scanSpeedMultiplier_fpm;
    record.powerCostMultiplier_fpm = powerCostMultiplier_fpm;
}

bool ScanningEntity::acceptsSavegameRecord(const ScanningEntityData& record) {
    constexpr fpm limit = fpm{1} << 40;
    const auto factor = [](fpm v) { return v > -limit && v < limit; };
    // The ring is bounded because queueRing pushes 8 chunks for each step of it. The two
    // multipliers may be negative within the limit, the progress may not.
    return record.currentScanRingIdx >= 0 && record.currentScanRingIdx <= MAX_SCAN_RING &&
           record.scanProgress_fpm >= 0 &&
           record.scanProgress_fpm < limit && factor(record.scanSpeedMultiplier_fpm) &&
           factor(record.powerCostMultiplier_fpm);
}

void ScanningEntity::initFromSavegame(const BuildableEntityData& record) {
    initModularBaseFromSavegame(record);
    const auto* own = dynamic_cast<const ScanningEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    ScanningSaved::Fields::copy(*this, *own);
    currentScanRingIdx = own->currentScanRingIdx;
    scanProgress_fpm = own->scanProgress_fpm;
    // The multipliers are restored from the record, not recalculated: onModulesChanged would also
    // throw away the queue and the progress.
    scanSpeedMultiplier_fpm = own->scanSpeedMultiplier_fpm;
    powerCostMultiplier_fpm = own->powerCostMultiplier_fpm;
}
