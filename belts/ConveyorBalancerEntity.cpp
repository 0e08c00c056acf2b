/*
 * Moves items from two input belts to two output belts through two buffers of one item each. Every
 * tick first empties the buffers onto the outputs and then refills them from the front of the
 * inputs, with the input and output priorities choosing the side. Each of the four sides is a belt
 * piece that belongs to a conveyor segment and may share it with neighbouring conveyors.
 * Demolition and upgrade therefore split the sides off first and only then touch the items. Saving
 * stores the pieces and the ids of their segments, and loading links them up again.
 */
#include "belts/ConveyorBalancerEntity.h"

#include <algorithm>
#include <utility>

#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

using namespace BeltSlots;
using ConnectionType = SegmentConnection::ConnectionType;

namespace {

constexpr int32_t SIDE_LENGTH = 90;

// A side's belt: its segment's line, or null for a side the load left without a segment.
BeltLine* beltOf(BeltLineTemplate& side) {
    return side.relatedSegment != nullptr ? &side.relatedSegment->beltLine : nullptr;
}

// Free room at the back of an output belt: the last item's gap, or the whole belt.
int32_t backGap(const BeltLine& belt) {
    // The tail is read only when the belt has items. With none, the full width counts as free.
    return belt.cll_itemNodes.nodeCount > 0 ? belt.cll_itemNodes.tail->emptySlotsAfterItem : belt.widthInSlots;
}

// The side is read only when there is an item to drop: its line is asked for only then.
void dropOnto(BeltLineTemplate& output, ItemTemplate*& buffer) {
    // The buffer comes in by reference because a successful drop has to empty it.
    if (buffer == nullptr) {
        return;
    }
    BeltLine* belt = beltOf(output);
    // The room must exceed FRONT_TO_CENTRE; a gap of exactly that size is not enough. When the
    // belt is missing or too full the item stays in the buffer and is tried again next tick, so a
    // blocked output in time stops the inputs as well.
    if (belt != nullptr && backGap(*belt) > FRONT_TO_CENTRE) {
        belt->addItemAtBack(buffer);
        buffer = nullptr;
    }
}

// The value 0 stands for an empty buffer, both in the save, where loading turns it back into null,
// and in the hash.
uint64_t itemTemplateIdOf(const ItemTemplate* item) {
    return item != nullptr ? item->id : 0;
}

}  // namespace

// The pointer leads into the entity's own array, so the caller must not delete it or keep it
// beyond the balancer's life. The sign is checked before the cast, which would turn -1 into a huge
// index.
ILoaderInterface_Belt* ConveyorBalancerEntity::getLI_B(int32_t beltIdx) {
    if (beltIdx < 0 || beltIdx >= static_cast<int32_t>(beltLoaderInterfaces.size())) {
        return nullptr;
    }
    return &beltLoaderInterfaces[static_cast<size_t>(beltIdx)];
}

// The order is relied on in several places: demolish treats entries 0 and 1 as the outputs and
// pairs its assertion texts by index, initFromSavegame lists the saved pieces in the same order,
// and UPGRADE_ORDER holds indices into it. Change it only together with those.
std::array<BeltLineTemplate*, 4> ConveyorBalancerEntity::sides() {
    return {&beltLineTemplate_outLeft, &beltLineTemplate_outRight, &beltLineTemplate_inLeft,
            &beltLineTemplate_inRight};
}

BeltLineTemplate* ConveyorBalancerEntity::side(uint32_t index) {
    return index < 4 ? sides()[index] : nullptr;
}

void ConveyorBalancerEntity::sendUpdateEvent(bool flag) {
    PollingManager::pushBalancerEvent(id, inputPriority, outputPriority, flag ? 1 : 0);
}

// A balancer in a chunk that isn't visible changes its priorities without pushing an event.
void ConveyorBalancerEntity::sendUpdateEventIfVisible() {
    if (anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        sendUpdateEvent(false);
    }
}

// In local coordinates items travel along x: they come from -1 into block 0 and leave block 1
// towards 2. z is 1 for the left lane and 0 for the right. The positions are set before the pieces
// are initialized because initialize is given one of them as the piece's place.
void ConveyorBalancerEntity::initializeNew(uint64_t) {
    beltLineTemplate_inLeft.connectionData_inputOriginPos = transformLocalToWorldPos({-1, 0, 1});
    beltLineTemplate_inLeft.connectionData_inputTargetPos = transformLocalToWorldPos({0, 0, 1});
    beltLineTemplate_inRight.connectionData_inputOriginPos = transformLocalToWorldPos({-1, 0, 0});
    beltLineTemplate_inRight.connectionData_inputTargetPos = transformLocalToWorldPos({0, 0, 0});
    beltLineTemplate_outLeft.connectionData_outputOriginPos = transformLocalToWorldPos({1, 0, 1});
    beltLineTemplate_outLeft.connectionData_outputTargetPos = transformLocalToWorldPos({2, 0, 1});
    beltLineTemplate_outRight.connectionData_outputOriginPos = transformLocalToWorldPos({1, 0, 0});
    beltLineTemplate_outRight.connectionData_outputTargetPos = transformLocalToWorldPos({2, 0, 0});

    const auto speed = static_cast<int32_t>(buildableObjectTemplate->typeSpecificData.conveyorData.speed);
    // Each piece is placed on the block inside the building: an output at its origin, x = 1, an
    // input at its target, x = 0.
    for (BeltLineTemplate* output : {&beltLineTemplate_outLeft, &beltLineTemplate_outRight}) {
        output->initialize(SIDE_LENGTH, speed, ConveyorType::BALANCER_OUTPUT, orientationY,
                           output->connectionData_outputOriginPos, anchoredChunk);
    }
    for (BeltLineTemplate* input : {&beltLineTemplate_inLeft, &beltLineTemplate_inRight}) {
        input->initialize(SIDE_LENGTH, speed, ConveyorType::BALANCER_INPUT, orientationY,
                          input->connectionData_inputTargetPos, anchoredChunk);
    }
    // Each side starts with a segment of its own. Constructing it also sets the side's
    // relatedSegment, which the next loop reads, and demolish later deletes whatever segment the
    // side then points to.
    for (BeltLineTemplate* side : sides()) {
        auto* segment = new ConveyorSegment(side);
        if (side->conveyorType == ConveyorType::BALANCER_INPUT) {
            // The items run up to the end of the belt and wait there for the balancer.
            segment->outputConnection.connectionType = ConnectionType::BALANCER_INPUT;
        }
    }
    // Queueing waits until all four segments exist and the inputs have their connection type. The
    // mark records that a segment is already in the queue, and separateSegments checks it to avoid
    // queueing one twice.
    for (BeltLineTemplate* side : sides()) {
        ConveyorSegment* segment = side->relatedSegment;
        conveyorSegmentGraph->queueConveyorSegmentForMerge(segment, ConveyorSegmentGraph::MERGE_QUEUE_BACK);
        segment->isMarkedForMerge = true;
    }
}

// Picks the input for one move. Priority 0 prefers left and 1 prefers right, each falling back to
// the other side when the preferred one has nothing; any other value alternates.
BeltLineTemplate* ConveyorBalancerEntity::takeInputSide(bool leftAvailable, bool rightAvailable) {
    if (inputPriority == 0) {
        return leftAvailable ? &beltLineTemplate_inLeft : (rightAvailable ? &beltLineTemplate_inRight : nullptr);
    }
    if (inputPriority == 1) {
        return rightAvailable ? &beltLineTemplate_inRight : (leftAvailable ? &beltLineTemplate_inLeft : nullptr);
    }
    // The turn passes on only when the side whose turn it is delivers. With next side 0 and both
    // inputs ready, the calls give left, then right, then left. If only the right one is ready it
    // is taken, but the value stays 0, so left still goes first once it has an item.
    if (balancedInputPriority_nextSide == 0 && leftAvailable) {
        balancedInputPriority_nextSide = 1;
        return &beltLineTemplate_inLeft;
    }
    if (balancedInputPriority_nextSide == 0 && rightAvailable) {
        return &beltLineTemplate_inRight;
    }
    if (balancedInputPriority_nextSide == 1 && rightAvailable) {
        balancedInputPriority_nextSide = 0;
        return &beltLineTemplate_inRight;
    }
    if (balancedInputPriority_nextSide == 1 && leftAvailable) {
        return &beltLineTemplate_inLeft;
    }
    // Reached when neither input is available, or when the stored side is neither 0 nor 1.
    // Resetting it to 0 brings the alternation back to a valid state for the next call.
    balancedInputPriority_nextSide = 0;
    return nullptr;
}

// Returns the buffer itself so that the caller can assign to it. At least one buffer must be
// empty: with both full it would still return one, and assigning would overwrite the held item.
// tickUpdate ensures this by limiting its moves to the number of free buffers.
ItemTemplate*& ConveyorBalancerEntity::placeBuffer() {
    if (outputPriority == 0) {
        return itemBuffer_left == nullptr ? itemBuffer_left : itemBuffer_right;
    }
    if (outputPriority == 1) {
        return itemBuffer_right == nullptr ? itemBuffer_right : itemBuffer_left;
    }
    // As with the inputs, the turn changes only when the preferred buffer is used. If it is left's
    // turn but left is full, the item goes right and left keeps its turn.
    if (balancedOutputPriority_nextSide == 0) {
        if (itemBuffer_left == nullptr) {
            balancedOutputPriority_nextSide = 1;
            return itemBuffer_left;
        }
        return itemBuffer_right;
    }
    // Any other value than 0 counts as 1: a taken item must find its buffer.
    if (itemBuffer_right == nullptr) {
        balancedOutputPriority_nextSide = 0;
        return itemBuffer_right;
    }
    return itemBuffer_left;
}

// The drops come first so that a buffer emptied in this tick can be refilled in the same tick. An
// item taken from an input therefore reaches an output belt in a later tick at the earliest.
void ConveyorBalancerEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    dropOnto(beltLineTemplate_outLeft, itemBuffer_left);
    dropOnto(beltLineTemplate_outRight, itemBuffer_right);

    bool leftAvailable = inputGivesItem(beltLineTemplate_inLeft);
    bool rightAvailable = inputGivesItem(beltLineTemplate_inRight);
    const int32_t free = (itemBuffer_left == nullptr ? 1 : 0) + (itemBuffer_right == nullptr ? 1 : 0);
    const int32_t available = (leftAvailable ? 1 : 0) + (rightAvailable ? 1 : 0);
    // Each move needs one free buffer and one ready input. With the left buffer still held and
    // both inputs ready, free is 1 and available is 2, so one item moves; two is the most a tick
    // can do.
    for (int32_t moves = std::min(free, available); moves > 0; --moves) {
        BeltLineTemplate* input = takeInputSide(leftAvailable, rightAvailable);
        if (input == nullptr) {
            logError("ConveyorBalancerEntity::tickUpdate(uint64 tickId): item to move is nullptr");
            return;
        }
        (input == &beltLineTemplate_inLeft ? leftAvailable : rightAvailable) = false;
        // Segment and head are used without a check, relying on inputGivesItem having been true
        // for this side. Its flag was just cleared, so an input gives at most one item per tick.
        BeltLine& belt = input->relatedSegment->beltLine;
        // The item is read before its node is taken off the belt, since the node may not be used
        // after that.
        ItemTemplate* item = belt.cll_itemNodes.head->itemTemplate;
        belt.removeItemByIdx(0);
        // placeBuffer may advance the alternation, so it is called exactly once for each item
        // moved.
        placeBuffer() = item;
    }
}

// Kind 0 switches the input priority and kind 1 the output priority; higher kinds are ignored. A
// fixed side goes to balanced, and balanced goes to the remembered fixed side, which then flips.
// Starting balanced with 0 remembered, repeated use gives 0, 2, 1, 2, 0.
void ConveyorBalancerEntity::interactableObjectCallback(uint32_t interactionKind, Character*, uint64_t) {
    if (interactionKind > 1) {
        return;
    }
    uint8_t& priority = interactionKind == 0 ? inputPriority : outputPriority;
    uint8_t& nextNotBalanced =
        interactionKind == 0 ? interactableObject_input_nextNotBalanced : interactableObject_output_nextNotBalanced;
    if (priority < 2) {
        priority = 2;
    } else {
        priority = nextNotBalanced;
        nextNotBalanced = nextNotBalanced == 0 ? 1 : 0;
    }
    sendUpdateEventIfVisible();
}

void ConveyorBalancerEntity::setPriorities(uint8_t newInputPriority, uint8_t newOutputPriority) {
    if (inputPriority > 2 || outputPriority > 2) {
        return;
    }
    inputPriority = newInputPriority;
    outputPriority = newOutputPriority;
    // Keeps the remembered side in step with a fixed priority. After setting 0, the next fixed
    // side offered by interactableObjectCallback is 1, so leaving balanced mode leads to the other
    // side. A balanced value of 2 leaves the remembered side as it was.
    for (const auto& [priority, nextNotBalanced] :
         {std::pair{newInputPriority, &interactableObject_input_nextNotBalanced},
          std::pair{newOutputPriority, &interactableObject_output_nextNotBalanced}}) {
        if (priority < 2) {
            *nextNotBalanced = priority == 0 ? 1 : 0;
        }
    }
    sendUpdateEventIfVisible();
}

void ConveyorBalancerEntity::separateSegments() {
    // An output side is the input end of its segment and an input side the output end, so
    // each leaves its segment with one split.
    for (BeltLineTemplate* side : sides()) {
        if (side->relatedSegment != nullptr) {
            conveyorSegmentGraph->separateBeltLineTemplateIntoSingleSegment(side);
        }
    }
    // Runs after all splits and reads relatedSegment anew, because a split can change which
    // segment a side belongs to. The separated segments go back into the merge queue, so they can
    // join their neighbours again if the balancer remains.
    for (BeltLineTemplate* side : sides()) {
        ConveyorSegment* segment = side->relatedSegment;
        if (segment != nullptr && !segment->isMarkedForMerge) {
            conveyorSegmentGraph->queueConveyorSegmentForMerge(segment, ConveyorSegmentGraph::MERGE_QUEUE_BACK);
            segment->isMarkedForMerge = true;
        }
    }
}

bool ConveyorBalancerEntity::populateDemolitionItems(ItemSet& items) {
    bool allListed = BuildableEntity::populateDemolitionItems(items);
    for (ItemTemplate* held : {itemBuffer_left, itemBuffer_right}) {
        if (held != nullptr) {
            // addItem stands left of && so that it runs even after an earlier item could not be
            // listed. With the operands swapped, the first failure would skip the remaining items.
            allListed = ItemSets::addItem(items, held, 1) && allListed;
        }
    }
    for (BeltLineTemplate* side :
         {&beltLineTemplate_inLeft, &beltLineTemplate_inRight, &beltLineTemplate_outLeft, &beltLineTemplate_outRight}) {
        if (side->relatedSegment != nullptr) {
            // The side is passed along because its segment may also hold belts of neighbouring
            // conveyors, whose items don't belong to this building.
            side->relatedSegment->addTemplateItemsToItemSet(side, items);
        }
    }
    return allListed;
}

// The order matters. Splitting comes first, since the segments are emptied and deleted below and
// would otherwise take neighbouring belts with them. The conveyors fed by the outputs are looked
// up while the segments still exist, and the base class finishes once no side points to a segment
// any more.
void ConveyorBalancerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    separateSegments();
    static constexpr const char* ALONE[] = {
        "beltLineTemplate_outLeft.relatedSegment->cll_beltLineTemplates.nodeCount == 1",
        "beltLineTemplate_outRight.relatedSegment->cll_beltLineTemplates.nodeCount == 1",
        "beltLineTemplate_inLeft.relatedSegment->cll_beltLineTemplates.nodeCount == 1",
        "beltLineTemplate_inRight.relatedSegment->cll_beltLineTemplates.nodeCount == 1",
    };
    const std::array<BeltLineTemplate*, 4> all = sides();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->relatedSegment != nullptr && all[i]->relatedSegment->cll_beltLineTemplates.nodeCount != 1) {
            quorAssertFailed(ALONE[i]);
        }
    }
    for (LoaderInterface_Belt<ConveyorBalancerEntity>& side : beltLoaderInterfaces) {
        side.disconnectAll();
    }
    for (BeltLineTemplate* side : all) {
        if (BeltLine* belt = beltOf(*side)) {
            // Nodes are handed back one by one through release. The two pointers cleared
            // afterwards may refer to such nodes and would otherwise dangle.
            while (belt->cll_itemNodes.nodeCount > 0) {
                ConveyorItemNode::release(belt->cll_itemNodes.removeFirst());
            }
            belt->firstItemIdWithGapBehindIt = nullptr;
            belt->firstItemIdWithOverlap = nullptr;
        }
    }
    // Entries 0 and 1 of sides() are the outputs, and the same index picks the place in
    // followUp.values, so each output has its own entry.
    for (size_t slot = 0; slot < 2; ++slot) {
        const BeltLineTemplate& output = *all[slot];
        const ConnectionType type = output.relatedSegment != nullptr
                                        ? output.relatedSegment->outputConnection.connectionType
                                        : ConnectionType::NONE;
        // An output that leads nowhere, or straight into another balancer, has no conveyor whose
        // type could need refreshing.
        if (type == ConnectionType::NONE || type == ConnectionType::BALANCER_INPUT) {
            continue;
        }
        const Int3& target = output.connectionData_outputTargetPos;
        const BuildableEntity* fed = buildingManager->quadTree_buildings.findAtBlock(target.x, target.y, target.z);
        if (fed == nullptr) {
            quorAssertFailed("targetEntity != nullptr");
        } else if (entityIdTag(fed->id) == EntityIdTag::CONVEYOR &&
                   !static_cast<const ConveyorEntity*>(fed)->hasFixedConveyorType()) {
            // Its type is refreshed once the balancer is gone.
            followUp.kind = 3;
            // An id is stored instead of the pointer, because it is used after this call has
            // ended.
            followUp.values[slot] = fed->id;
        }
    }
    for (BeltLineTemplate* side :
         {&beltLineTemplate_inLeft, &beltLineTemplate_inRight, &beltLineTemplate_outLeft, &beltLineTemplate_outRight}) {
        if (ConveyorSegment* segment = side->relatedSegment) {
            // The segment is released before it is deleted, and the side's pointer is cleared so
            // that later calls to beltOf see no belt instead of freed memory.
            segment->releaseForDemolition();
            delete segment;
            side->relatedSegment = nullptr;
        }
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

namespace {

// The sides in the order an upgrade carries their belts.
constexpr size_t UPGRADE_ORDER[] = {2, 0, 3, 1};

}  // namespace

// Moves the contents out of this balancer. Following UPGRADE_ORDER, beltLines 0 to 3 hold input
// left, output left, input right and output right. A side without a segment leaves its entry
// empty. The item nodes then belong to the returned data, while the buffered items are copied as
// plain template pointers.
ConveyorBalancerUpgradeData ConveyorBalancerEntity::getUpgradeData() {
    ConveyorBalancerUpgradeData data;
    const std::array<BeltLineTemplate*, 4> all = sides();
    for (size_t i = 0; i < 4; ++i) {
        if (BeltLine* belt = beltOf(*all[UPGRADE_ORDER[i]])) {
            data.beltLines[i] = belt->takeUpgradeData();
        }
    }
    ConveyorBalancerSaved::Fields::copy(data, *this);
    data.itemBuffer_left = itemBuffer_left;
    data.itemBuffer_right = itemBuffer_right;
    for (const size_t side : UPGRADE_ORDER) {
        const ConveyorSegment* segment = all[side]->relatedSegment;
        if (segment != nullptr && segment->cll_beltLineTemplates.nodeCount > 1) {
            logError("balancer upgrade data: segment not separated!");
        }
    }
    return data;
}

// Counterpart of getUpgradeData, run on the successor. It must go through the sides in the same
// UPGRADE_ORDER, or items would land on the wrong belts. The event is sent last, when the copied
// priorities are in place.
void ConveyorBalancerEntity::applyUpgradeData(ConveyorBalancerUpgradeData& data) {
    const std::array<BeltLineTemplate*, 4> all = sides();
    for (const size_t side : UPGRADE_ORDER) {
        const ConveyorSegment* segment = all[side]->relatedSegment;
        if (segment != nullptr && segment->cll_beltLineTemplates.nodeCount > 1) {
            logError("balancer upgrade data apply: segment not isolated!");
        }
    }
    ConveyorBalancerSaved::Fields::copy(*this, data);
    itemBuffer_left = data.itemBuffer_left;
    itemBuffer_right = data.itemBuffer_right;
    for (size_t i = 0; i < 4; ++i) {
        if (BeltLine* belt = beltOf(*all[UPGRADE_ORDER[i]])) {
            belt->applyUpgradeData(data.beltLines[i]);
        }
    }
    sendUpdateEventIfVisible();
}

namespace {

// Owns the taken items between the old building and its successor.
class BalancerUpgradeCarrier final : public BuildingUpgradeData {
public:
    explicit BalancerUpgradeCarrier(ConveyorBalancerUpgradeData taken) : data(std::move(taken)) {}
    // Items a successor did not take go back to their pool.
    ~BalancerUpgradeCarrier() override {
        // Whatever is still in itemNodes is released here, so a belt that takes over a node must
        // also remove it from this list; otherwise the node would go to the pool while still in
        // use on the belt.
        for (BeltLineUpgradeData& belt : data.beltLines) {
            for (ConveyorItemNode* node : belt.itemNodes) {
                ConveyorItemNode::release(node);
            }
        }
    }
    void applyTo(BuildableEntity& successor) override {
        // The tag check makes the static_cast valid. A successor of another kind receives nothing,
        // and the destructor then returns the nodes.
        if (entityIdTag(successor.id) == EntityIdTag::CONVEYOR_BALANCER) {
            static_cast<ConveyorBalancerEntity&>(successor).applyUpgradeData(data);
        }
    }

private:
    ConveyorBalancerUpgradeData data;
};

}  // namespace

// Splitting has to come before the data is taken. takeUpgradeData works on a segment's whole line,
// so an unsplit segment would give away the items of neighbouring conveyors too.
std::unique_ptr<BuildingUpgradeData> ConveyorBalancerEntity::captureUpgradeData() {
    separateSegments();
    return std::make_unique<BalancerUpgradeCarrier>(getUpgradeData());
}

// Stores each belt piece in full but its segment by id, with 0 for none. The items on the belts
// are not written here, since they belong to the segment's line; only the two buffered items are,
// by template id.
void ConveyorBalancerEntity::fillSavegameRecord(ConveyorBalancerEntityData& record) {
    populateBuildableEntityData(record);
    const auto segmentIdOf = [](const BeltLineTemplate& side) {
        return side.relatedSegment != nullptr ? side.relatedSegment->id : 0;
    };
    record.beltLineTemplateData_outLeft = beltLineTemplate_outLeft.toSavegame();
    record.beltLineTemplateData_outRight = beltLineTemplate_outRight.toSavegame();
    record.beltLineTemplateData_inLeft = beltLineTemplate_inLeft.toSavegame();
    record.beltLineTemplateData_inRight = beltLineTemplate_inRight.toSavegame();
    record.relatedSegmentId_outLeft = segmentIdOf(beltLineTemplate_outLeft);
    record.relatedSegmentId_outRight = segmentIdOf(beltLineTemplate_outRight);
    record.relatedSegmentId_inLeft = segmentIdOf(beltLineTemplate_inLeft);
    record.relatedSegmentId_inRight = segmentIdOf(beltLineTemplate_inRight);
    ConveyorBalancerSaved::Fields::copy(record, *this);
    record.itemBufferId_left = itemTemplateIdOf(itemBuffer_left);
    record.itemBufferId_right = itemTemplateIdOf(itemBuffer_right);
}

void ConveyorBalancerEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type gives null, and the balancer is then left as it was.
    const auto* balancerRecord = dynamic_cast<const ConveyorBalancerEntityData*>(&record);
    if (balancerRecord == nullptr) {
        return;
    }
    // Listed in the order of sides(), so that index i below means the same side in both arrays.
    // The pairs refer to the record's pieces instead of copying them.
    const std::pair<const BeltLineTemplateData&, uint64_t> saved[] = {
        {balancerRecord->beltLineTemplateData_outLeft, balancerRecord->relatedSegmentId_outLeft},
        {balancerRecord->beltLineTemplateData_outRight, balancerRecord->relatedSegmentId_outRight},
        {balancerRecord->beltLineTemplateData_inLeft, balancerRecord->relatedSegmentId_inLeft},
        {balancerRecord->beltLineTemplateData_inRight, balancerRecord->relatedSegmentId_inRight},
    };
    const std::array<BeltLineTemplate*, 4> all = sides();
    for (size_t i = 0; i < all.size(); ++i) {
        all[i]->initFromSavegame(saved[i].first);
        // The piece is restored first, because linking and the type check work on its restored
        // values. When the link reports false, an input side's segment gets the BALANCER_INPUT end
        // just as initializeNew sets it, so that items wait at the end of the belt for the
        // balancer.
        if (!linkRestoredBeltLineTemplate(*all[i], saved[i].second, "ConveyorBalancerEntity::initFromSavegame",
                                          "balancer", id) &&
            all[i]->conveyorType == ConveyorType::BALANCER_INPUT) {
            all[i]->relatedSegment->outputConnection.connectionType = ConnectionType::BALANCER_INPUT;
        }
    }
    ConveyorBalancerSaved::Fields::copy(*this, *balancerRecord);
    for (const auto& [heldId, buffer] : {std::pair{balancerRecord->itemBufferId_left, &itemBuffer_left},
                                         std::pair{balancerRecord->itemBufferId_right, &itemBuffer_right}}) {
        *buffer = heldId != 0 ? templateManager->umap_itemTemplates.find(heldId) : nullptr;
        // An id without a matching template leaves the buffer empty and is logged; loading carries
        // on without that item.
        if (heldId != 0 && *buffer == nullptr) {
            logError("ConveyorBalancerEntity::initFromSavegame: unknown item template {} held by balancer {}", heldId,
                     id);
        }
    }
}

// Covers the four pieces, the priorities with their alternation state, the buffers and the loader
// connections. Buffered items count by template id, not by pointer, because addresses differ from
// one process to another.
uint64_t ConveyorBalancerEntity::calculateHash_entitySpecific() {
    uint64_t hash = beltLineTemplate_inLeft.calculateHash() + beltLineTemplate_inRight.calculateHash() +
                    beltLineTemplate_outLeft.calculateHash() + beltLineTemplate_outRight.calculateHash();
    for (const uint64_t value :
         {uint64_t{inputPriority}, uint64_t{outputPriority}, uint64_t{balancedInputPriority_nextSide},
          uint64_t{balancedOutputPriority_nextSide}, uint64_t{interactableObject_input_nextNotBalanced},
          uint64_t{interactableObject_output_nextNotBalanced}, itemTemplateIdOf(itemBuffer_left),
          itemTemplateIdOf(itemBuffer_right)}) {
        hash = hashFold(hash, value);
    }
    for (const LoaderInterface_Belt<ConveyorBalancerEntity>& side : beltLoaderInterfaces) {
        hash += side.connectionsHash();
    }
    return hash;
}

// Returns the index that side() understands: 0 or 1 for an output, 2 or 3 for an input, and -1
// when nothing fits. isInput is seen from the connecting building, so true searches the balancer's
// outputs.
int32_t ConveyorBalancerEntity::sideForBeltConnection(bool isInput, const Int3& conveyorPos,
                                                      const Int3& localConnectionPos) {
    // A side qualifies only while its segment consists of that one piece; once it shares the
    // segment with another belt piece it is passed over.
    const auto alone = [](const BeltLineTemplate& side) {
        return side.relatedSegment != nullptr && side.relatedSegment->cll_beltLineTemplates.nodeCount == 1;
    };
    if (isInput) {
        // The building takes from an output side that delivers into it.
        const BeltLineTemplate* outputs[] = {&beltLineTemplate_outLeft, &beltLineTemplate_outRight};
        for (int32_t side = 0; side < 2; ++side) {
            const BeltLineTemplate& output = *outputs[side];
            // Both blocks must match: conveyorPos is the one inside the balancer,
            // localConnectionPos the one outside. For the right output these are local (1, 0, 0)
            // and (2, 0, 0), which gives 1.
            if (alone(output) && output.connectionData_outputOriginPos == conveyorPos &&
                output.connectionData_outputTargetPos == localConnectionPos) {
                return side;
            }
        }
        return -1;
    }
    // The building feeds an input side straight along it.
    const BeltLineTemplate* inputs[] = {&beltLineTemplate_inLeft, &beltLineTemplate_inRight};
    for (int32_t side = 0; side < 2; ++side) {
        const BeltLineTemplate& input = *inputs[side];
        // For an input the roles are reversed, as its target lies inside and its origin outside.
        // The left input, local (0, 0, 1) fed from (-1, 0, 1), has index 0 here and is returned as
        // 2.
        if (alone(input) && input.connectionData_inputTargetPos == conveyorPos &&
            input.connectionData_inputOriginPos == localConnectionPos) {
            return side + 2;
        }
    }
    return -1;
}
