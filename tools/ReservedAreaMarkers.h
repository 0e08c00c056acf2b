#pragma once
// The reserved areas as boxes in the building manager's debug queue 6, for the host's debug
// drawing; nothing in the simulation reads them.
class BuildingManager;

// One instance per area in id order, over its first box only: centred on the box (minimum
// plus half the size, in floats) and scaled to its size, unturned.
void dbg_reservedAreas(BuildingManager& manager);
