/*
 * Restores a scanner's saved state and starts its scan; a record of another type changes nothing.
 */
#include "entities/GeologicalScannerEntity.h"

#include "foundation/PollingManager.h"
#include "world/Chunk.h"

void GeologicalScannerEntity::initFromSavegame(const BuildableEntityData& record) {
    if (const auto* scannerRecord = dynamic_cast<const GeologicalScannerEntityData*>(&record)) {
        GeologicalScannerSaved::Fields::copy(*this, *scannerRecord);
    }
}

// The state becomes 1 even when the chunk is missing or hidden and no event goes out.
void GeologicalScannerEntity::startScan() {
    if (anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::GEOLOGICAL_SCAN, id, 0, 0, 0);
    }
    state = 1;
}
