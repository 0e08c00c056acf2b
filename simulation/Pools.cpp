/*
 * Makes and drops the pool manager and each folder's pools. The manager comes first in createPools
 * because every pool set is constructed with a reference to it.
 */
#include "belts/BeltPools.h"
#include "buildings/BuildingPools.h"
#include "entities/EntityPools.h"
#include "items/ItemPools.h"
#include "power/PowerPools.h"
#include "production/ProductionPools.h"
#include "simulation/PluginLifeCycle.h"
#include "transport/TransportPools.h"
#include "world/WorldPools.h"

namespace {

template <typename Pools>
void create(Pools*& pools) {
    pools = new Pools(*poolManager);
}

template <typename Pools>
void drop(Pools*& pools) {
    // Nulling the global as well makes a repeated drop delete nothing.
    delete pools;
    pools = nullptr;
}

}  // namespace

void createPools() {
    poolManager = new PoolManager();
    create(powerPools);
    create(beltPools);
    create(buildingPools);
    create(transportPools);
    create(worldPools);
    create(itemPools);
    create(productionPools);
    create(entityPools);
}

void destroyPools() {
    // The manager frees every chunk slot by slot; the folders' pools then hold none.
    drop(poolManager);
    // The pool sets had to exist until here, while the manager freed their chunks.
    drop(powerPools);
    drop(beltPools);
    drop(buildingPools);
    drop(transportPools);
    drop(worldPools);
    drop(itemPools);
    drop(productionPools);
    drop(entityPools);
}
