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

namespace {

void pushElevatorSegment(const ElevatorSegment& segment, uint8_t visible) {
    PollingManager::pushElevatorSegmentEvent(segment.id, segment.minX, segment.minZ, segment.sizeX, segment.sizeZ,
                                             segment.stationTemplateValue, segment.segmentValue, segment.orientation,
                                             visible);
}

void pushRailMiner(const MinecartDepotEntity& depot, bool shown) {
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::RAIL_MINER, depot.id, shown ? 1 : 0,
                                              shown ? depot.railMinerId : 0, 0);
}

}  // namespace

void ElevatorSegment::sendVisibleEvents(uint8_t) {
    pushElevatorSegment(*this, 1);
    sendRenderData(true);
}

void ElevatorSegment::sendInvisibleEvents(uint8_t) {
    pushElevatorSegment(*this, 0);
}

void DepotRailMiner::sendVisibleEvents(uint8_t) {
    pushRailMiner(depot, true);
}

void DepotRailMiner::sendInvisibleEvents(uint8_t) {
    pushRailMiner(depot, false);
}
