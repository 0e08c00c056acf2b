#pragma once
#include <cstdint>
#include <vector>

#include "buildings/PowerLineBlock.h"
#include "entities/BuildingPowerLines.h"
#include "foundation/Geometry.h"

class BuildableEntity;


// A power line between two pole-grid buildings; its first end shows it on the managed side.
class PowerLine {
public:
    // Takes the line out of both ends' pole-grid managers.
    void disconnect();

    uint64_t id = 0;
    BuildableEntity* firstEnd = nullptr;
    // The line's render points (its block positions).
    int32_t renderPointCount = 0;
    BuildableEntity* secondEnd = nullptr;
    // A connection inside one building; it has no blocks.
    bool isInternalConnection = false;
    std::vector<PowerLineBlock> vec_blocks{};
};

// What the buildings' visibility events show of their power lines: the lines of the
// building's pole-grid consumer that start at it. The life cycle installs it as
// buildingPowerLines.
class PoleGridPowerLines final : public BuildingPowerLines {
public:
    // A building marked as having a pole grid but answering none is logged.
    void sendPowerLineEvents(BuildableEntity& firstEnd, bool visible) override;
};
extern PoleGridPowerLines poleGridPowerLines;
