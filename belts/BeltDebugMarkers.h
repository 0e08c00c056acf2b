#pragma once
// Box markers of the belts and loaders in the building manager's debug queues, for the
// host's debug drawing; nothing in the simulation reads them. Buildings are walked in id
// order, so that two runs draw the same.
class BuildingManager;

// Queue 0: conveyors and balancer sides; 1 and 2: each segment's head piece and its other
// pieces; 3, 5, 7: a segment's output end by connection (none, direct, side loader); 4:
// the arrow of a connection; 6 and 7 above conveyors: an attached loader, a queued merge.
void dbg_visualizeConveyorSegments(BuildingManager& manager);
// A loader bound to a building: its input and output state (5 set, 3 clear); an unbound
// loader: queue 6.
void dbg_loaderSleepStates(BuildingManager& manager);
