/*
 * Defines the id counters and both pointer registries; the reset empties the maps without deleting
 * the objects pointed to.
 */
#include "foundation/EntityRegistry.h"

#include <algorithm>

uint64_t entityIdCounters[ENTITY_ID_TAGS] = {};

std::map<uint64_t, PoleGrid*> poleGridRegistry;
std::map<uint64_t, PowerLine*> powerLineRegistry;

void clearIdCountersAndPtrRegistries() {
    poleGridRegistry.clear();
    powerLineRegistry.clear();
    std::fill(std::begin(entityIdCounters), std::end(entityIdCounters), 0);
}
