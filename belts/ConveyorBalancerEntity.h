#pragma once
// A 2 x 2 building that joins two input belts and two output belts. Each side is a belt
// piece of its own in a segment of its own: the conveyors feeding an input side merge into
// that side's segment (the side stays its head, items wait at its end), and an output
// side's segment merges into the conveyors it feeds (the side stays its tail, items are
// dropped at its back). Once per tick, after the belts moved, the balancer drops the two
// items it holds onto its outputs and takes the front items of its inputs, choosing sides
// by an input and an output priority (left first, right first, alternating); so an item
// spends at least one tick in a buffer and at most one item per side moves per tick.
#include <array>
#include <memory>
#include <cstdint>

#include "belts/BeltLine.h"
#include "belts/BeltLineTemplates.h"
#include "belts/ConveyorSegment.h"
#include "belts/LoaderInterfaces.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

struct ItemTemplate;

// What a balancer's record holds in a form of its own: the four sides' belt pieces, their
// segments by id and the held items by template id.
struct ConveyorBalancerRecordOwn {
    BeltLineTemplateData beltLineTemplateData_outLeft;
    BeltLineTemplateData beltLineTemplateData_outRight;
    BeltLineTemplateData beltLineTemplateData_inLeft;
    BeltLineTemplateData beltLineTemplateData_inRight;
    uint64_t relatedSegmentId_outLeft = 0;
    uint64_t relatedSegmentId_outRight = 0;
    uint64_t relatedSegmentId_inLeft = 0;
    uint64_t relatedSegmentId_inRight = 0;
    // Item template ids, 0 for none.
    uint64_t itemBufferId_left = 0;
    uint64_t itemBufferId_right = 0;
};

// A balancer's six bytes, saved as they stand among the record's keys in their order and
// carried as they stand by an upgrade.
struct ConveyorBalancerSaved {
    // 0 left first, 1 right first, 2 (or more) alternating.
    uint8_t inputPriority = 2;
    uint8_t outputPriority = 2;
    // The side tried first when alternating (0 left, 1 right).
    uint8_t balancedInputPriority_nextSide = 0;
    uint8_t balancedOutputPriority_nextSide = 0;
    // The fixed priority the next click on an interactable object selects.
    uint8_t interactableObject_input_nextNotBalanced = 0;
    uint8_t interactableObject_output_nextNotBalanced = 0;

    using Fields = SavedFields<
        RecordField<"beltLineTemplateData_outLeft", &ConveyorBalancerRecordOwn::beltLineTemplateData_outLeft,
                    BeltLineTemplateData>,
        RecordField<"beltLineTemplateData_outRight", &ConveyorBalancerRecordOwn::beltLineTemplateData_outRight,
                    BeltLineTemplateData>,
        RecordField<"beltLineTemplateData_inLeft", &ConveyorBalancerRecordOwn::beltLineTemplateData_inLeft,
                    BeltLineTemplateData>,
        RecordField<"beltLineTemplateData_inRight", &ConveyorBalancerRecordOwn::beltLineTemplateData_inRight,
                    BeltLineTemplateData>,
        RecordField<"relatedSegmentId_outLeft", &ConveyorBalancerRecordOwn::relatedSegmentId_outLeft, uint64_t>,
        RecordField<"relatedSegmentId_outRight", &ConveyorBalancerRecordOwn::relatedSegmentId_outRight, uint64_t>,
        RecordField<"relatedSegmentId_inLeft", &ConveyorBalancerRecordOwn::relatedSegmentId_inLeft, uint64_t>,
        RecordField<"relatedSegmentId_inRight", &ConveyorBalancerRecordOwn::relatedSegmentId_inRight, uint64_t>,
        Field<"inputPriority", &ConveyorBalancerSaved::inputPriority, uint8_t>,
        Field<"outputPriority", &ConveyorBalancerSaved::outputPriority, uint8_t>,
        Field<"balancedInputPriority_nextSide", &ConveyorBalancerSaved::balancedInputPriority_nextSide, uint8_t>,
        Field<"balancedOutputPriority_nextSide", &ConveyorBalancerSaved::balancedOutputPriority_nextSide, uint8_t>,
        Field<"interactableObject_input_nextNotBalanced",
              &ConveyorBalancerSaved::interactableObject_input_nextNotBalanced, uint8_t>,
        Field<"interactableObject_output_nextNotBalanced",
              &ConveyorBalancerSaved::interactableObject_output_nextNotBalanced, uint8_t>,
        RecordField<"itemBufferId_left", &ConveyorBalancerRecordOwn::itemBufferId_left, uint64_t>,
        RecordField<"itemBufferId_right", &ConveyorBalancerRecordOwn::itemBufferId_right, uint64_t>>;
};

// The savegame record of a balancer. A record read from a document starts with both
// priorities 0 (left first).
struct ConveyorBalancerEntityData : BuildableEntityData, ConveyorBalancerRecordOwn, ConveyorBalancerSaved {
    ConveyorBalancerEntityData() {
        inputPriority = 0;
        outputPriority = 0;
    }
};

// What an upgrade carries from the old balancer to the new one: the six bytes, the held
// items and the four belts' items (in-left, out-left, in-right, out-right).
struct ConveyorBalancerUpgradeData : ConveyorBalancerSaved {
    ItemTemplate* itemBuffer_left = nullptr;
    ItemTemplate* itemBuffer_right = nullptr;
    std::array<BeltLineUpgradeData, 4> beltLines;
};

// It starts a cache line, so that its tick reads four: the priorities and held items with
// the first side's segment and speed, then each other side's.
class alignas(64) ConveyorBalancerEntity : public InertLockstepEntity, public ConveyorBalancerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONVEYOR_BALANCER;
    using InertLockstepEntity::InertLockstepEntity;

    // Sides 0 out-left, 1 out-right, 2 in-left, 3 in-right; any other index is a
    // programming error and gives none.
    ILoaderInterface_Belt* getLI_B(int32_t beltIdx) override;
    void sendClassVisibleEvents() override { sendUpdateEvent(false); }
    // The four sides and their segments, queued for merging; the inputs end at the
    // balancer, which takes their front items itself.
    void initializeNew(uint64_t additionalData01) override;
    // Reads a ConveyorBalancerEntityData; a bare common record leaves the sides unlinked.
    void initFromSavegame(const BuildableEntityData& record) override;
    // The base refund, the held items, then the items on in-left, in-right, out-left and
    // out-right.
    bool populateDemolitionItems(ItemSet& items) override;
    // Separates and deletes the four segments; an output that fed a conveyor whose type
    // follows its neighbours leaves follow-up kind 3 naming it.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // Index 0 the input object, 1 the output object: balanced, then each fixed side in turn.
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // Ignored while a stored priority is above 2.
    void setPriorities(uint8_t newInputPriority, uint8_t newOutputPriority);
    // The balancer event with both priorities.
    void sendUpdateEvent(bool flag);
    // Every side alone in its segment, the segments queued for merging again.
    void separateSegments();
    // Empties the four belts into the record.
    ConveyorBalancerUpgradeData getUpgradeData();
    void applyUpgradeData(ConveyorBalancerUpgradeData& data);
    // An upgrade: the sides separated, then their belts emptied into the carried data.
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override;
    void fillSavegameRecord(ConveyorBalancerEntityData& record);
    // The side a building's belt connection at these blocks links to, or -1: for an input
    // (the belt feeds the building) an output side (0, 1) that delivers from the belt block
    // into the building block, for an output an input side (2, 3) entered from the building
    // block at the belt block; either only while alone in its segment.
    int32_t sideForBeltConnection(bool isInput, const Int3& conveyorPos, const Int3& localConnectionPos);
    // Whether an input side gives its front item this tick: the item's centre is within the
    // side's own speed of the belt's end.
    static bool inputGivesItem(const BeltLineTemplate& input) {
        const ConveyorSegment* segment = input.relatedSegment;
        return segment != nullptr && segment->beltLine.cll_itemNodes.nodeCount > 0 &&
               segment->beltLine.emptySlotsInFront < input.conveyorSpeed_slotsPerTick - BeltSlots::FRONT_TO_CENTRE;
    }
    // Out-left, out-right, in-left, in-right.
    std::array<BeltLineTemplate*, 4> sides();
    // The side of that index, or null above 3.
    BeltLineTemplate* side(uint32_t index);

    // Beside the priorities and turns it saves as they stand (ConveyorBalancerSaved), the
    // item held for the left and the right output: the tick reads them together.
    ItemTemplate* itemBuffer_left = nullptr;
    ItemTemplate* itemBuffer_right = nullptr;
    BeltLineTemplate beltLineTemplate_outLeft{this};
    BeltLineTemplate beltLineTemplate_outRight{this};
    BeltLineTemplate beltLineTemplate_inLeft{this};
    BeltLineTemplate beltLineTemplate_inRight{this};
    std::array<LoaderInterface_Belt<ConveyorBalancerEntity>, 4> beltLoaderInterfaces{{
        {this, 0},
        {this, 1},
        {this, 2},
        {this, 3},
    }};

private:
    void sendUpdateEventIfVisible();
    // The input side that gives the next item under the input priority, or null.
    BeltLineTemplate* takeInputSide(bool leftAvailable, bool rightAvailable);
    // The buffer the taken item goes to under the output priority.
    ItemTemplate*& placeBuffer();
};

extern const RecordOps CONVEYOR_BALANCER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs CONVEYOR_BALANCER_KIND = kindRow<ConveyorBalancerEntity>({
    .record = &CONVEYOR_BALANCER_RECORD,
    .sectionKey = {"vec_conveyor_balancers", SectionPart::MAIN, 22},
    .loadRank = 4,
});
