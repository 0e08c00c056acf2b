/*
 * Moves items from one input rail piece onto one of three lane pieces, and builds, saves, hashes
 * and demolishes those four pieces together. Each piece works through the segment in its
 * relatedSegment, so segments must be created or restored before a tick can move anything. A tick
 * moves at most one item, choosing the lane from the tables in lanes and changing there only whose
 * turn comes next. The four pieces and those tables are also what saving, loading and hashing go
 * through, so a change to them has to be made in each of these methods.
 */
#include "belts/AL_SplitterEntity.h"

#include "belts/AL_Item.h"
#include "belts/AL_Segment.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

// An index other than 0 or 1 gives the third lane, so a bad index goes unnoticed here; tickUpdate
// checks for 0 to 2 before it calls.
RailLineTemplate& AL_SplitterEntity::lane(int32_t laneIdx) {
    switch (laneIdx) {
        case 0:
            return railLineTemplate_output01;
        case 1:
            return railLineTemplate_output02;
        default:
            return railLineTemplate_output03;
    }
}

void AL_SplitterEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.alSplitterData;
    const int32_t speed = data.alValues[0];
    const Float3 bottomCenter = railBottomCenterOf(*this);
    const std::array<const AssemblyLineConnection*, 3> outputs{&data.output1, &data.output2, &data.output3};
    const std::array<SplineDataContainerTemplate*, 3> splines{data.sdc_output1, data.sdc_output2, data.sdc_output3};
    for (int32_t i = 0; i < 3; ++i) {
        RailLineTemplate& piece = lane(i);
        const auto at = static_cast<size_t>(i);
        // alValues is shared out by position: entry 0 is the speed, 1 to 3 belong to the lanes and
        // 4 to the input, so lane 2 reads entry 3. A speed of 5 gives the lanes 15.
        piece.initializeNew(data.alValues[at + 1], 3 * speed, 0, orientationY, bottomCenter, anchoredChunk, splines[at]);
        piece.connectionData_outputOriginPos = transformLocalToWorldPos(outputs[at]->pointA);
        piece.connectionData_outputTargetPos = transformLocalToWorldPos(outputs[at]->pointB);
    }
    railLineTemplate_input.initializeNew(data.alValues[4], speed, 0, orientationY, bottomCenter, anchoredChunk,
                                         data.sdc_input);
    railLineTemplate_input.connectionData_inputOriginPos = transformLocalToWorldPos(data.input.pointA);
    railLineTemplate_input.connectionData_inputTargetPos = transformLocalToWorldPos(data.input.pointB);
    // The pointers are not kept here: later code reaches each segment through its piece's
    // relatedSegment. The pieces have their connection points by now.
    for (int32_t i = 0; i < 3; ++i) {
        new AL_Segment(&lane(i));
    }
    new AL_Segment(&railLineTemplate_input);
}

void AL_SplitterEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type casts to null and leaves the splitter as it was.
    const auto* own = dynamic_cast<const AL_SplitterEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    const auto& data = buildableObjectTemplate->typeSpecificData.alSplitterData;
    restoreRailPiece(railLineTemplate_output01, own->railLineTemplateData_output01, data.sdc_output1);
    restoreRailPiece(railLineTemplate_output02, own->railLineTemplateData_output02, data.sdc_output2);
    restoreRailPiece(railLineTemplate_output03, own->railLineTemplateData_output03, data.sdc_output3);
    restoreRailPiece(railLineTemplate_input, own->railLineTemplateData_input, data.sdc_input);
    lanes.restore(own->priorityByLane, own->nextLaneByPriority);
}

void AL_SplitterEntity::fillSavegameRecord(AL_SplitterEntityData& record) {
    populateBuildableEntityData(record);
    record.railLineTemplateData_input = railLineTemplate_input.toSavegame();
    record.railLineTemplateData_output01 = railLineTemplate_output01.toSavegame();
    record.railLineTemplateData_output02 = railLineTemplate_output02.toSavegame();
    record.railLineTemplateData_output03 = railLineTemplate_output03.toSavegame();
    // The second table also holds whose turn it is, so without it the rotation would not resume
    // after a load where it stopped.
    record.priorityByLane = lanes.priorityByLane;
    record.nextLaneByPriority = lanes.nextLaneByPriority;
}

bool AL_SplitterEntity::populateDemolitionItems(ItemSet& items) {
    const bool allListed = BuildableEntity::populateDemolitionItems(items);
    // The call stands ahead of allListed so that && cannot skip it: the rail items are listed even
    // when the base class returned false.
    return addItemPartsOnPieces({&railLineTemplate_output01, &railLineTemplate_output02, &railLineTemplate_output03,
                                 &railLineTemplate_input},
                                items) &&
           allListed;
}

void AL_SplitterEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    demolishRailPiece(railLineTemplate_output01,
                      "railLineTemplate_output01.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    demolishRailPiece(railLineTemplate_output02,
                      "railLineTemplate_output02.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    demolishRailPiece(railLineTemplate_output03,
                      "railLineTemplate_output03.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    demolishRailPiece(railLineTemplate_input,
                      "railLineTemplate_input.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    BuildableEntity::demolish(character, inventory, followUp);
}

uint64_t AL_SplitterEntity::calculateHash_entitySpecific() {
    // A sum, so the order of the pieces does not matter; the lane tables are then folded over it.
    return lanes.fold(railLineTemplate_input.calculateHash() + railLineTemplate_output01.calculateHash() +
                      railLineTemplate_output02.calculateHash() + railLineTemplate_output03.calculateHash());
}

void AL_SplitterEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    AL_Segment* inputSegment = railLineTemplate_input.relatedSegment;
    if (inputSegment == nullptr) {
        return;
    }
    AL_RailLine& input = inputSegment->railLine;
    const int32_t baseSpeed = buildableObjectTemplate->typeSpecificData.alSplitterData.alValues[0];
    // The front item is handed over once its gap to the end is smaller than one tick's travel: at
    // speed 5 a gap of 7 waits, a gap of 4 goes on.
    if (input.cll_itemNodes.nodeCount == 0 || input.emptySlotsInFront >= baseSpeed) {
        return;
    }
    const int32_t overhang = input.emptySlotsInFront;
    // Priority 2 is tried first, and a lower one only when no lane above it was empty. A start of
    // -1 means that no lane has this priority.
    for (int32_t priority = 2; priority >= 0; --priority) {
        const int32_t start = lanes.nextLaneByPriority[static_cast<size_t>(priority)];
        if (start == -1) {
            continue;
        }
        int32_t laneIdx = start;
        bool first = true;
        while (true) {
            if (laneIdx < 0 || laneIdx > 2) {
                logError("AL_SplitterEntity::getLaneByPriority: invalid call: {}", laneIdx);
                return;
            }
            AL_Segment* target = lane(laneIdx).relatedSegment;
            if (target == nullptr) {
                logError("AL_SplitterEntity::tickUpdate: internal 01");
                return;
            }
            if (target->railLine.cll_itemNodes.nodeCount == 0) {
                // A lane too short for the item ends the whole tick without trying the others; the
                // item stays on the input and is tried again.
                if (target->railLine.widthInSlots < AlSlots::ITEM_LENGTH - overhang) {
                    logWarning("AL_SplitterEntity::tickUpdate: cannot yet add to output: {}/{}",
                               target->railLine.widthInSlots, AlSlots::ITEM_LENGTH - overhang);
                    return;
                }
                // Taken off only after the width check, because from here until addAtEndManually
                // this local pointer is what holds on to the node.
                AL_ItemData* node = input.removeFirstItemNodeManually();
                if (node == nullptr) {
                    logError("AL_SplitterEntity::tickUpdate: internal 02");
                    return;
                }
                // The gap left on the input carries over: with a gap of 4 the position is 4 less
                // than FRONT_TO_REFERENCE, matching the width asked for above.
                target->railLine.addAtEndManually(node, AlSlots::FRONT_TO_REFERENCE - overhang);
                if (node->alItem != nullptr) {
                    node->alItem->parentSegment = target;
                }
                // Only the lane whose turn it was passes the turn on. If lanes 0 and 2 share a
                // priority, the turn is at 0 and 0 is busy, lane 2 takes the item and 0 keeps its
                // turn.
                if (first) {
                    lanes.passTurn(laneIdx);
                }
                return;
            }
            // The two tables must agree on a lane's priority; if they do not, this priority is
            // given up and the next lower one is tried.
            if (lanes.priorityByLane[static_cast<size_t>(laneIdx)] != priority) {
                logError("AL_SplitterEntity::_getNextLaneWithPriority: invalid usage");
                break;
            }
            const int32_t next = lanes.nextOtherLaneWithPriority(laneIdx, priority);
            first = false;
            // No other lane of this priority, or back at the first one: all of them are busy.
            if (next == -1 || next == start) {
                break;
            }
            laneIdx = next;
        }
    }
}

void AL_SplitterEntity::queryPollingData(AL_LanePollingData& data) {
    fillAlLanePollingData(*this, powerConsumerManager.powerConsumer.get(), lanes, data);
}
