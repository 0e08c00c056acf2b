#include "transport/TransportEntities.h"

#include "foundation/PollingManager.h"
#include "world/Chunk.h"

namespace {

void pushTrainTrack(const TrainTrack& track, uint8_t registered) {
    PollingManager::pushTrainTrackEvent(track.id, track.templateId, track.position, track.renderValue, registered);
}

void pushRailMiner(const MinecartDepotEntity& depot, bool shown) {
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::RAIL_MINER, depot.id, shown ? 1 : 0,
                                              shown ? depot.railMinerId : 0, 0);
}

}  // namespace

void TrainTrack::sendVisibleEvents(uint8_t) {
    pushTrainTrack(*this, 1);
}

void TrainTrack::sendInvisibleEvents(uint8_t) {
    pushTrainTrack(*this, 0);
}

void DepotRailMiner::sendVisibleEvents(uint8_t) {
    pushRailMiner(depot, true);
}

void DepotRailMiner::sendInvisibleEvents(uint8_t) {
    pushRailMiner(depot, false);
}
