#pragma once
#include <cstdint>

#include "foundation/FixedPoint.h"

class PoleGridManager;

// The buildings joined by power lines into one grid. Registered under its id (tag 0x1d)
// in the pole-grid registry that Ptr<PoleGrid> checks, from construction to destruction.
// Merging, splitting and feeding grids come with the pole grids' own code.
class PoleGrid {
public:
    // A new grid with its first member, or none.
    explicit PoleGrid(PoleGridManager* firstMember);
    // An id missing from the registry is logged.
    ~PoleGrid();
    PoleGrid(const PoleGrid&) = delete;
    PoleGrid& operator=(const PoleGrid&) = delete;

    // Leaves the energy system manager's grids before the grid is destroyed.
    void deRegister();

    uint64_t id = 0;
    // 0 to 10000, of the last tick.
    fpm energySatisfactionLevel = 0;
};
