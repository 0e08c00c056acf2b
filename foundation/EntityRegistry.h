#pragma once
#include <cstdint>
#include <map>

class BuildableEntity;
class PoleGrid;
class PowerLine;

// The registries that validated pointers check ids against, ordered by id.
extern std::map<uint64_t, BuildableEntity*> buildingRegistry;
extern std::map<uint64_t, PoleGrid*> poleGridRegistry;
extern std::map<uint64_t, PowerLine*> powerLineRegistry;

void clearEntityRegistries();
