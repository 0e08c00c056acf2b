#pragma once
// What placement, removal and upgrades ask of the belts, which sit above the building manager: the
// belts' segment graph implements it, and the manager owns it so that the segments go
// after the buildings that hold pieces of them.
struct AABB;
class BuildableEntity;
struct BuildableObjectTemplate;
struct DemolitionFollowUp;
struct ItemSet;
class QuorInventoryInternal;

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

    // An upgrade of conveyors in place to the tier of newTemplate: the start piece alone
    // (singlePiece) or the run around it that the held items pay for. The plan fills the
    // exchange (old items back, kind items paid) and answers whether any piece would
    // change; false with an error log also when the tier cannot be upgraded to. The
    // upgrade then changes the pieces the same plan selects; nothing changes between the
    // two calls.
    virtual bool planConveyorUpgrade(BuildableEntity& start, BuildableObjectTemplate& newTemplate, bool singlePiece,
                                     const QuorInventoryInternal& held, ItemSet& refund, ItemSet& cost) = 0;
    virtual void upgradeConveyors(BuildableEntity& start, BuildableObjectTemplate& newTemplate, bool singlePiece,
                                  const QuorInventoryInternal& held) = 0;
};
