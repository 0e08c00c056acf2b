#pragma once
#include <cstdint>
#include <map>

#include "foundation/FixedPoint.h"

class PoleGridManager;

// The buildings joined by power lines into one grid. Registered under its id (tag 0x1d)
// in the pole-grid registry that Ptr<PoleGrid> checks, from construction to destruction,
// and in the energy system manager's grids from construction to deRegister; the energy
// system manager deletes the grids left at its end.
class PoleGrid {
public:
    // A new grid with its first member (by its owner's id), or empty.
    explicit PoleGrid(PoleGridManager* firstMember);
    // Leaves both registries; an id missing from the pole-grid registry is logged.
    ~PoleGrid();
    PoleGrid(const PoleGrid&) = delete;
    PoleGrid& operator=(const PoleGrid&) = delete;

    // Empties the grid and leaves the energy system manager's grids before it is
    // destroyed.
    void deRegister();

    uint64_t id = 0;
    // 0 to 10000, of the last tick.
    fpm energySatisfactionLevel = 0;
    // Every member building's consumer by the building's id; not owned.
    std::map<uint64_t, PoleGridManager*> map_gridMgrs;
};
