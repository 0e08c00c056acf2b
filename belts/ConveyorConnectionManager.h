#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "belts/ConveyorItemNode.h"
#include "buildings/FakeObjectRenderingContainer.h"
#include "buildings/ModularConveyorBeltQueue.h"
#include "entities/BuildableEntityComponent.h"
#include "foundation/Geometry.h"
#include "foundation/QuorLinkedList.h"
#include "world/PerChunkSet.h"

class BeltLine;
struct BeltLineTemplate;
class ConveyorConnectionManager;
class ILoaderInterface_Belt;
class RenderInstanceBlockList;
struct ConveyorConnectionManagerData;

// The item queue of one block through which a building's output travels onto its belt:
// the front item is the list's head. Every change keeps
//     emptySlotsInFront + sum over the items of (45 + emptySlotsAfterItem) == slotLength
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
struct ConveyorConnectionData final : ModularConveyorBeltQueue, ModuleConnectionPoint {
    // Called by the owning building: a new item at the queue's start. False when the last
    // item has not yet left room for it (its centre must be 23 slots in).
    bool tryAddItemAtEnd(ItemTemplate* itemTemplate);
    // Once per tick for an output: the items move at the belt's speed; the front one
    // overhangs onto the belt as far as the belt's last item leaves room (22 at most) and
    // is handed over once its centre reaches the shared face. Unlinked, the front item
    // stops at the queue's end; a front item that cannot go on lets the items behind it
    // close up.
    void advanceBeltQueue() override;
    void prefetchBeltQueue() const override;
    // Forgets the linked piece (the piece keeps its own link).
    void unlink() {
        relatedBeltLI = nullptr;
        relatedBeltPiece = nullptr;
    }
    // Each queued item's place, turn and matrix into its node and into the render list of
    // its item; an item without a list is logged and not drawn.
    void updateItemRendering(std::vector<RenderInstanceBlockList>& conveyorItemRenderLists);
    // The matrices the last update stored, again.
    void addStoredItemRendering(std::vector<RenderInstanceBlockList>& conveyorItemRenderLists) const;
    // The belt line an output delivers into: its conveyor's segment's, or the balancer
    // input side's; null when unlinked.
    BeltLine* targetBeltLine() const;
    // Links the piece of the belt side (side: the balancer side, 0 for a conveyor).
    void linkTo(ILoaderInterface_Belt* belt, BuildableEntity* beltEntity, uint32_t side);
    uint64_t connectionPointId() const override { return id; }
    bool connectionPointIsInput() const override { return isInput == 1; }

    uint64_t id = 0;
    // 1: the belt feeds the building.
    uint8_t isInput = 0;
    Int3 conveyorPos;
    Int3 localConnectionPos;
    // The linked belt piece, or null.
    ILoaderInterface_Belt* relatedBeltLI = nullptr;
    // The balancer side of the linked piece; 0 for a conveyor.
    uint32_t relatedBeltLI_idx = 0;
    // The linked piece items are handed to: the conveyor's, or a balancer input side's;
    // null while unlinked and for a balancer output side.
    BeltLineTemplate* relatedBeltPiece = nullptr;
    ConveyorConnectionManager* parentManager = nullptr;
    OutputBeltQueueData outputBeltQueueData;
    // 0 +x, 1 -z, 2 -x, 3 +z: from the belt towards the building, and the opposite.
    uint8_t directionToBuilding = 0;
    uint8_t outputDirection = 0;
};

// The belt connections of a building whose template has them (a building component; its
// log texts call it ModularEntityConveyorConnectionManager): one entry per connection of
// the template, in template order, and the building's fake-object container. A connection
// lives as long as its manager, so the chunks, the belts and the tick may point at it; the
// registrations come with the building and go with its demolition.
//
// A belt piece takes one connection: a second connection that meets the same piece stays
// unlinked, so that no connection keeps a piece whose own link names another.
//
// Destroyed outside game exit, an output queue that still holds items logs that once per
// connection and returns the items to the belt-item pool; at game exit the pools go
// anyway and nothing is logged.
class ConveyorConnectionManager : public BuildableEntityComponent {
public:
    using BuildableEntityComponent::BuildableEntityComponent;
    ~ConveyorConnectionManager() override;

    // The row through which a building whose template enables connections makes them.
    static void registerPartClass();

    // Builds the connections from the template (both blocks in the world, a fresh id each,
    // the direction, and the content's default belt speed, -1: nothing moves until a belt
    // is linked), then registers.
    void initializeNew() override;
    // The output queues with the building manager and the anchor chunk, then the
    // fake-object container with both, under the building's id.
    void registerAfterSavegameLoad(const BuildableEntityData& record) override;
    // Links are made from the record (finalizeSavegameLoad with the record).
    void finalizeSavegameLoad(uint64_t, uint64_t, uint64_t) override {}
    // Leaves the registries, names every linked belt in the follow-up (kind 4) so that it
    // chooses its type again, unlinks both sides and empties the output queues.
    void buildableEntityDemolishCallback(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp,
                                         QuorInventory* target) override;
    // One item per queued item.
    void populateDemolitionItems(ItemSet& items) override;
    // Unlinked connections link to the conveyor or balancer side they meet.
    void onSurroundingsChanged() override;
    void onSurroundingsChanged_sendUpdates() override {}
    // Per connection: the linked belt building's id (0 for none) and the direction; the
    // queues do not enter it.
    uint64_t calculateHash() override;
    // The connections of the record, with their queues; links come at finalize.
    void initFromSavegame(const BuildableEntityData& record) override;
    void populateSavegameData(BuildableEntityData& record) override;
    // The linked connections, each with the template of the belt building it meets.
    void sendVisibleEvents() override;
    void collectModuleConnectionPoints(std::vector<ModuleConnectionPoint*>& points) override;

    // Relinks the connections the record names to the belt buildings now loaded.
    void finalizeSavegameLoad(const BuildableEntityData& record);
    ConveyorConnectionManagerData toSavegame() const;

    std::vector<std::unique_ptr<ConveyorConnectionData>> vec_connectionData;
    FakeObjectRenderingContainer fakeObjectRenderingContainer;

private:
    void registerConnections();
    // Links connection i to the interface and tells the host when the building is shown;
    // false when the piece has a connection already.
    bool link(size_t i, ILoaderInterface_Belt* belt, uint32_t side);
    void pushLinkEvent(size_t i) const;
};

// Direction 0 to 3 from one block towards a neighbouring one.
uint8_t conveyorConnectionDirection(const Int3& from, const Int3& to);

// Whether the building has an output connection whose belt block is p: such a building
// feeds the conveyor at p from its side.
bool hasOutputConnectionAt(const BuildableEntity& building, const Int3& p);

// The modular buildings' belt connections of each chunk.
extern PerChunkSet<ConveyorConnectionData> modularConveyorConnectionsByChunk;
