#include "foundation/EntityRegistry.h"

std::map<uint64_t, BuildableEntity*> buildingRegistry;
std::map<uint64_t, PoleGrid*> poleGridRegistry;
std::map<uint64_t, PowerLine*> powerLineRegistry;

void clearEntityRegistries() {
    buildingRegistry.clear();
    poleGridRegistry.clear();
    powerLineRegistry.clear();
}
