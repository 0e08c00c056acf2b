#pragma once
// The world features' C interface: the emergency beacon's, the chunk scanner's, the radio
// tower's and the research lab's polling records, the host's two scanning callbacks, and the
// texts of signs. Buildings are named by id; an id that names no building of the export's
// kind answers false, -1 or nothing and leaves every out-parameter untouched.
#include <cstdint>

#include "exports/Export.h"
#include "foundation/HostBool.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/RadioTowerEntity.h"
#include "progression/ResearchLabEntity.h"
#include "progression/ScanningEntity.h"
#include "progression/ScanningSystem.h"

NATIVE_EXPORT bool emergencyBeaconEntity_queryPollingData(uint64_t entityId, EmergencyBeaconPollingData* record);
NATIVE_EXPORT bool scanningEntity_queryPollingData(uint64_t entityId, ScanningPollingData* record);
NATIVE_EXPORT bool radioTowerEntity_queryPollingData(uint64_t entityId, RadioTowerPollingData* record);
NATIVE_EXPORT bool researchLabEntity_queryPollingData(uint64_t entityId, ResearchLabPollingData* record);

// The host's answer whether a chunk is scanned (1 yes) and its call that marks one
// scanned; a scanner that needs one still missing logs it once and waits.
NATIVE_EXPORT void ScanningSystem_registerIsChunkScannedCB(IsChunkScannedCallback callback);
NATIVE_EXPORT void ScanningSystem_registerScanChunkCB(ScanChunkCallback callback);

// Replaces a sign's text by the length bytes (no terminator; null bytes only with length
// 0) and its sizing; false for a missing sign, a negative length, missing bytes or a size
// that is not finite, with the text kept.
NATIVE_EXPORT bool signEntity_setSignText(uint64_t entityId, const uint8_t* bytes, int32_t length,
                                          HostBool useAutoTextSize, float textMinSize, float textMaxSize);
// The text's length in bytes, or -1 for a missing sign.
NATIVE_EXPORT int32_t signEntity_getSignTextLength(uint64_t entityId);
// Copies the first min(length, capacity) bytes of the text into the buffer and writes the
// sizing; nothing for a missing sign, a negative capacity, a missing buffer (capacity above
// 0) or a missing out.
NATIVE_EXPORT void signEntity_getSignText(uint64_t entityId, uint8_t* buffer, int32_t capacity,
                                          uint8_t* useAutoTextSize, float* textMinSize, float* textMaxSize);
