#include "transport/TransportEntities.h"

#include "foundation/PollingManager.h"
#include "world/Chunk.h"

void ElevatorSegment::sendRenderData(bool force) const {
    if (!force && (chunk == nullptr || chunk->isVisible != 1)) {
        return;
    }
    const uint64_t packed = static_cast<uint64_t>(renderValueLow) | (static_cast<uint64_t>(renderValueHigh) << 32);
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::ELEVATOR_SEGMENT_RENDER, id, packed, highestStationId,
                                              lowestStationId);
}
