/*
 * Reads polling records of four kinds of buildings, edits and reads sign texts, and stores two
 * scanning callbacks for the host. Calls about a building resolve the id through
 * buildingOfKindForExport first, then check the caller's pointers and numbers, and copy data last,
 * so a refused call changes nothing. The callbacks go into shared atomics and involve no building.
 */
#include "exports/WorldFeatureExports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "exports/ExportChecks.h"
#include "progression/SignEntity.h"

namespace {

// The polling record of a building of the kind; false for another id.
template <typename Building, typename Record>
bool pollWorldFeature(const char* exportName, uint64_t entityId, Record* record, const char* kindName) {
    auto* building = buildingOfKindForExport<Building>(exportName, entityId, kindName);
    // The short circuit looks at the pointer only once a building was found; both must hold before
    // populatePollingData writes through record.
    if (building == nullptr || !outputBufferGiven(exportName, record)) {
        return false;
    }
    building->populatePollingData(record);
    return true;
}

}  // namespace

bool emergencyBeaconEntity_queryPollingData(uint64_t entityId, EmergencyBeaconPollingData* record) {
    // Building must be named here because no argument carries it; Record is deduced from the
    // pointer.
    return pollWorldFeature<EmergencyBeaconEntity>("emergencyBeaconEntity_queryPollingData", entityId, record,
                                                   "an emergency beacon");
}

bool scanningEntity_queryPollingData(uint64_t entityId, ScanningPollingData* record) {
    return pollWorldFeature<ScanningEntity>("scanningEntity_queryPollingData", entityId, record, "a scanner");
}

bool radioTowerEntity_queryPollingData(uint64_t entityId, RadioTowerPollingData* record) {
    return pollWorldFeature<RadioTowerEntity>("radioTowerEntity_queryPollingData", entityId, record, "a radio tower");
}

bool researchLabEntity_queryPollingData(uint64_t entityId, ResearchLabPollingData* record) {
    return pollWorldFeature<ResearchLabEntity>("researchLabEntity_queryPollingData", entityId, record,
                                               "a research lab");
}

void ScanningSystem_registerIsChunkScannedCB(IsChunkScannedCallback callback) {
    // The release store lets a thread that reads this pointer with acquire also see what the host
    // wrote before registering.
    gIsChunkScannedCB.store(callback, std::memory_order_release);
}

void ScanningSystem_registerScanChunkCB(ScanChunkCallback callback) {
    gScanChunkCB.store(callback, std::memory_order_release);
}

bool signEntity_setSignText(uint64_t entityId, const uint8_t* bytes, int32_t length, HostBool useAutoTextSize,
                            float textMinSize, float textMaxSize) {
    const char* name = "signEntity_setSignText";
    auto* sign = buildingOfKindForExport<SignEntity>(name, entityId, "a sign");
    if (sign == nullptr) {
        return false;
    }
    // Must come before the cast to size_t below, where -1 would turn into a huge length.
    if (length < 0) {
        logError("{}: negative length {}", name, length);
        return false;
    }
    if (length > 0 && !pointerGiven(name, bytes, "text")) {
        return false;
    }
    // The sizes are saved, and a load refuses a float that is not finite.
    if (!floatsFinite(name, {{"textMinSize", textMinSize}, {"textMaxSize", textMaxSize}})) {
        return false;
    }
    sign->setSignText(bytes, static_cast<size_t>(length), hostBool(useAutoTextSize), textMinSize, textMaxSize);
    return true;
}

int32_t signEntity_getSignTextLength(uint64_t entityId) {
    const auto* sign = buildingOfKindForExport<SignEntity>("signEntity_getSignTextLength", entityId, "a sign");
    // An empty sign answers 0, so a missing one needs a value no length can have.
    return sign != nullptr ? static_cast<int32_t>(sign->vec_signText.size()) : -1;
}

void signEntity_getSignText(uint64_t entityId, uint8_t* buffer, int32_t capacity, uint8_t* useAutoTextSize,
                            float* textMinSize, float* textMaxSize) {
    const char* name = "signEntity_getSignText";
    const auto* sign = buildingOfKindForExport<SignEntity>(name, entityId, "a sign");
    if (sign == nullptr || !pointersGiven(name, {useAutoTextSize, textMinSize, textMaxSize}, "out")) {
        return;
    }
    if (capacity < 0) {
        logError("{}: negative capacity {}", name, capacity);
        return;
    }
    // With capacity 0 a null buffer is accepted, so a caller can ask for the sizing alone.
    if (capacity > 0 && !outputBufferGiven(name, buffer)) {
        return;
    }
    // A 12-byte text with capacity 8 copies 8 bytes; with capacity 20 it copies 12 and leaves the
    // other 8 as they were. The count is not reported and no terminator is added.
    const size_t copied = std::min(sign->vec_signText.size(), static_cast<size_t>(capacity));
    // Passing null to memcpy is undefined even for zero bytes, and either pointer may be null when
    // nothing is copied.
    if (copied > 0) {
        std::memcpy(buffer, sign->vec_signText.data(), copied);
    }
    *useAutoTextSize = sign->useAutoTextSize ? 1 : 0;
    *textMinSize = sign->textMinSize;
    *textMaxSize = sign->textMaxSize;
}
