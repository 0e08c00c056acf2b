#pragma once

// The navigation grid over the terrain, searched for drone-miner paths.
class NavGrid {
public:
    NavGrid();
    ~NavGrid();
};

extern NavGrid* navGrid;

void navGrid_initialize();
void navGrid_cleanup();
