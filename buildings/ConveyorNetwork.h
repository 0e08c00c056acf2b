#pragma once
// What placement and removal ask of the belts, which sit above the building manager: the
// belts' segment graph implements it, and the manager owns it so that the segments go
// after the buildings that hold pieces of them.
struct AABB;
class BuildableEntity;
struct DemolitionFollowUp;

class ConveyorNetwork {
public:
    virtual ~ConveyorNetwork() = default;

    // The conveyors within 4 blocks of the box are cut into single-piece segments and
    // queued for merging again.
    virtual void separateNearbyConveyorBeltLines(const AABB& box) = 0;
    // Links a new conveyor to the belts around it.
    virtual void connectConveyorToNeighbours(BuildableEntity* entity) = 0;
    // What a demolished building asked for once its object is gone.
    virtual void runDemolitionFollowUp(const DemolitionFollowUp& followUp) = 0;
};
