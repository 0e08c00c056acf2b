/*
 * Turns a rail miner's visibility callbacks into RAIL_MINER events under its depot's id: shown
 * sends 1 and the item template's id (0 without a template), hidden sends 0 and 0.
 */
#include "transport/TransportEntities.h"

#include "foundation/PollingManager.h"
#include "templates/ItemTemplate.h"
#include "world/Chunk.h"

namespace {

void pushRailMiner(const MinecartDepotEntity& depot, bool shown) {
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::RAIL_MINER, depot.id, shown ? 1 : 0,
                                              shown && depot.railMiner_itemTemplate != nullptr ? depot.railMiner_itemTemplate->id : 0, 0);
}

}  // namespace

void DepotRailMiner::sendVisibleEvents(uint8_t) {
    pushRailMiner(depot, true);
}

void DepotRailMiner::sendInvisibleEvents(uint8_t) {
    pushRailMiner(depot, false);
}
