#include "world/NavGrid.h"

NavGrid* navGrid = nullptr;

NavGrid::NavGrid() = default;
NavGrid::~NavGrid() = default;

void navGrid_initialize() {
    delete navGrid;
    navGrid = new NavGrid();
}

void navGrid_cleanup() {
    delete navGrid;
    navGrid = nullptr;
}
