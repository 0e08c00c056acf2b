#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/SystemManager.h"

// The host's answers about chunk scanning: whether a chunk is scanned already (1 yes), and
// the call that marks one scanned. What scanning reveals lives on the host's side.
using IsChunkScannedCallback = uint8_t (*)(uint64_t chunkId);
using ScanChunkCallback = void (*)(uint64_t chunkId);
extern std::atomic<IsChunkScannedCallback> gIsChunkScannedCB;
extern std::atomic<ScanChunkCallback> gScanChunkCB;

// The scanners' system: it has no state of its own; the scanners look it up each tick.
class ScanningSystem : public SystemManager::System {
public:
    ScanningSystem() : System("ScanningSystem") {}
};
