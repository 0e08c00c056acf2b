#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "belts/ConveyorItemNode.h"
#include "entities/BuildableEntityComponent.h"
#include "foundation/Geometry.h"
#include "foundation/QuorLinkedList.h"
#include "world/PerChunkSet.h"

class ConveyorConnectionManager;
class ILoaderInterface_Belt;

// The item queue of one block through which a building's output travels onto its belt:
// the front item is the list's head.
struct OutputBeltQueueData {
    int32_t slotLength = 90;
    // Slot units between the front item's front edge and the queue's end; negative while
    // the front item overhangs onto the belt.
    int32_t emptySlotsInFront = 0;
    int32_t slotsPerTick = 0;
    QuorLinkedList<ConveyorItemNode> cll_itemNodes;
};

// One belt connection point of a building: the belt's block and the building's block where
// they meet, the direction of the items, the belt piece it is linked to and, for an
// output, its item queue. Its id carries tag 0x3d.
struct ConveyorConnectionData {
    uint64_t id = 0;
    // 1: the belt feeds the building.
    uint8_t isInput = 0;
    Int3 conveyorPos;
    Int3 localConnectionPos;
    // The linked belt piece, or null.
    ILoaderInterface_Belt* relatedBeltLI = nullptr;
    // The balancer side of the linked piece; 0 for a conveyor.
    uint32_t relatedBeltLI_idx = 0;
    ConveyorConnectionManager* parentManager = nullptr;
    OutputBeltQueueData outputBeltQueueData;
    // 0 +x, 1 -z, 2 -x, 3 +z: from the belt towards the building, and the opposite.
    uint8_t directionToBuilding = 0;
    uint8_t outputDirection = 0;
};

// The belt connections of a building whose template has them (a building component; its
// log texts call it ModularEntityConveyorConnectionManager): one entry per connection of
// the template, in template order. A connection lives as long as its manager, so the
// chunks and the belts may point at it.
//
// Destroyed outside game exit, an output queue that still holds items logs that once per
// connection and returns the items to the belt-item pool; at game exit the pools go
// anyway and nothing is logged. Its other operations do nothing and its hash is 0.
class ConveyorConnectionManager : public EmptyBuildableEntityComponent {
public:
    using EmptyBuildableEntityComponent::EmptyBuildableEntityComponent;
    ~ConveyorConnectionManager() override;

    // The row through which a building whose template enables connections makes them.
    static void registerPartClass();

    // Builds the connections from the template: both blocks in the world, a fresh id each,
    // the direction, and the content's default belt speed (-1: nothing moves until a belt
    // is linked).
    void initializeNew() override;
    // The linked connections, each with the template of the belt building it meets.
    void sendVisibleEvents() override;

    std::vector<std::unique_ptr<ConveyorConnectionData>> vec_connectionData;
};

// Direction 0 to 3 from one block towards a neighbouring one.
uint8_t conveyorConnectionDirection(const Int3& from, const Int3& to);

// The modular buildings' belt connections of each chunk.
extern PerChunkSet<ConveyorConnectionData> modularConveyorConnectionsByChunk;
