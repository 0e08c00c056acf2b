#pragma once
#include <cstdint>
#include <map>

class PowerLine;

// The pole-grid component of a building: the power lines that end at it, by id.
class PoleGridManager {
public:
    std::map<uint64_t, PowerLine*> map_powerLines;
};
