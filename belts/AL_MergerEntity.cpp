/*
 * Joins three input belts into one output through seven rail pieces: three inputs, three internal
 * lanes and the output, kept in one fixed index order. A new merger creates a segment for each
 * piece, a loaded one restores its pieces, and both then point the internal segments' output
 * connection at this entity. A tick waits until the internal lanes are empty, builds a pickup
 * order from the lane priorities and moves at most one item node from an input to its internal
 * lane. The same lane priorities are also saved, hashed and polled.
 */
#include "belts/AL_MergerEntity.h"

#include <vector>

#include "belts/AL_Item.h"
#include "belts/AL_Segment.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

// Index 0 to 2 are the inputs, 3 to 5 their internal lanes and 6 the output. The spline,
// saved-data and assertion arrays in the methods below are matched to this order by index, so a
// change here must be made in them too.
std::array<RailLineTemplate*, 7> AL_MergerEntity::pieces() {
    return {&railLineTemplate_input01,          &railLineTemplate_input02,          &railLineTemplate_input03,
            &railLineTemplate_input01_internal, &railLineTemplate_input02_internal, &railLineTemplate_input03_internal,
            &railLineTemplate_output};
}

RailLineTemplate* AL_MergerEntity::_getLaneByIdx(int32_t laneIdx, bool internal) {
    if (laneIdx < 0 || laneIdx > 2) {
        logError("AL_MergerEntity::_getLaneByIdx: invalid idx {}", laneIdx);
        return nullptr;
    }
    // An internal lane sits three places after its input: lane 1 is piece 1, and its internal lane
    // is piece 4.
    return pieces()[static_cast<size_t>(laneIdx + (internal ? 3 : 0))];
}

void AL_MergerEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.alMergerData;
    const int32_t speed = data.alValues[0];
    const Float3 bottomCenter = railBottomCenterOf(*this);
    const std::array<const AssemblyLineConnection*, 3> inputs{&data.input1, &data.input2, &data.input3};
    const std::array<SplineDataContainerTemplate*, 7> splines{
        data.sdc_input1,          data.sdc_input2,          data.sdc_input3, data.sdc_input1_internal,
        data.sdc_input2_internal, data.sdc_input3_internal, data.sdc_output};
    const std::array<RailLineTemplate*, 7> all = pieces();
    for (size_t i = 0; i < all.size(); ++i) {
        const bool internal = i >= 3 && i < 6;
        // The first value in alValues is the speed, so piece i reads entry i + 1: the second
        // internal lane, i = 4, reads entry 5 and runs at 3 * speed.
        all[i]->initializeNew(data.alValues[i + 1], internal ? 3 * speed : speed, internal ? 2 : 0, orientationY,
                              bottomCenter, anchoredChunk, splines[i]);
        // Only the inputs get input connection points and only the output, below, gets output
        // points; the internal lanes join nothing outside the merger.
        if (i < 3) {
            all[i]->connectionData_inputOriginPos = transformLocalToWorldPos(inputs[i]->pointA);
            all[i]->connectionData_inputTargetPos = transformLocalToWorldPos(inputs[i]->pointB);
        }
    }
    railLineTemplate_output.connectionData_outputOriginPos = transformLocalToWorldPos(data.output.pointA);
    railLineTemplate_output.connectionData_outputTargetPos = transformLocalToWorldPos(data.output.pointB);
    for (RailLineTemplate* piece : all) {
        // The pointer is not kept here. The next loop reaches the segment through the piece's
        // relatedSegment, so this loop must run before the links are made.
        new AL_Segment(piece);
    }
    for (int32_t laneIdx = 0; laneIdx < 3; ++laneIdx) {
        AL_SegmentConnection& link = _getLaneByIdx(laneIdx, true)->relatedSegment->outputConnection;
        link.connectionType = AL_SegmentConnection::MERGER_INTERNAL_TO_OUTPUT;
        link.linkedEntity = this;
    }
}

void AL_MergerEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type leaves the merger as it was constructed.
    const auto* own = dynamic_cast<const AL_MergerEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    const auto& data = buildableObjectTemplate->typeSpecificData.alMergerData;
    const std::array<const RailLineTemplateData*, 7> saved{
        &own->railLineTemplateData_input01,          &own->railLineTemplateData_input02,
        &own->railLineTemplateData_input03,          &own->railLineTemplateData_input01_internal,
        &own->railLineTemplateData_input02_internal, &own->railLineTemplateData_input03_internal,
        &own->railLineTemplateData_output};
    const std::array<SplineDataContainerTemplate*, 7> splines{
        data.sdc_input1,          data.sdc_input2,          data.sdc_input3, data.sdc_input1_internal,
        data.sdc_input2_internal, data.sdc_input3_internal, data.sdc_output};
    const std::array<RailLineTemplate*, 7> all = pieces();
    for (size_t i = 0; i < all.size(); ++i) {
        // The pieces come first, because the link check below reads the relatedSegment of the
        // internal ones.
        restoreRailPiece(*all[i], *saved[i], splines[i]);
    }
    lanes.restore(own->priorityByLane, own->nextLaneByPriority);
    static constexpr const char* INTERNAL_LINK_ASSERTIONS[3] = {
        "railLineTemplate_input01_internal.relatedSegment->outputConnection.connectionType == "
        "AL_SegmentConnection::ConnectionType::MERGER_INTERNAL_TO_OUTPUT",
        "railLineTemplate_input02_internal.relatedSegment->outputConnection.connectionType == "
        "AL_SegmentConnection::ConnectionType::MERGER_INTERNAL_TO_OUTPUT",
        "railLineTemplate_input03_internal.relatedSegment->outputConnection.connectionType == "
        "AL_SegmentConnection::ConnectionType::MERGER_INTERNAL_TO_OUTPUT"};
    for (int32_t laneIdx = 0; laneIdx < 3; ++laneIdx) {
        AL_Segment* internal = _getLaneByIdx(laneIdx, true)->relatedSegment;
        // A savegame is outside input: a lane that lost its link is logged and left alone.
        if (internal == nullptr ||
            internal->outputConnection.connectionType != AL_SegmentConnection::MERGER_INTERNAL_TO_OUTPUT) {
            logFailedAssertion(INTERNAL_LINK_ASSERTIONS[laneIdx]);
            continue;
        }
        // The connection type has to come from the restored segment, but the entity pointer is set
        // anew on each load.
        internal->outputConnection.linkedEntity = this;
    }
}

void AL_MergerEntity::fillSavegameRecord(AL_MergerEntityData& record) {
    populateBuildableEntityData(record);
    record.railLineTemplateData_input01 = railLineTemplate_input01.toSavegame();
    record.railLineTemplateData_input02 = railLineTemplate_input02.toSavegame();
    record.railLineTemplateData_input03 = railLineTemplate_input03.toSavegame();
    record.railLineTemplateData_input01_internal = railLineTemplate_input01_internal.toSavegame();
    record.railLineTemplateData_input02_internal = railLineTemplate_input02_internal.toSavegame();
    record.railLineTemplateData_input03_internal = railLineTemplate_input03_internal.toSavegame();
    record.railLineTemplateData_output = railLineTemplate_output.toSavegame();
    record.priorityByLane = lanes.priorityByLane;
    record.nextLaneByPriority = lanes.nextLaneByPriority;
}

bool AL_MergerEntity::populateDemolitionItems(ItemSet& items) {
    const bool allListed = BuildableEntity::populateDemolitionItems(items);
    // The pieces stand on the left of the && so that they are still listed when the base class has
    // already answered false.
    return addItemPartsOnPieces({&railLineTemplate_input01, &railLineTemplate_input02, &railLineTemplate_input03,
                                 &railLineTemplate_input01_internal, &railLineTemplate_input02_internal,
                                 &railLineTemplate_input03_internal, &railLineTemplate_output},
                                items) &&
           allListed;
}

void AL_MergerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    static constexpr const char* ALONE_ASSERTIONS[7] = {
        "railLineTemplate_input01.relatedSegment->cll_railLineTemplates.nodeCount == 1",
        "railLineTemplate_input02.relatedSegment->cll_railLineTemplates.nodeCount == 1",
        "railLineTemplate_input03.relatedSegment->cll_railLineTemplates.nodeCount == 1",
        "railLineTemplate_input01_internal.relatedSegment->cll_railLineTemplates.nodeCount == 1",
        "railLineTemplate_input02_internal.relatedSegment->cll_railLineTemplates.nodeCount == 1",
        "railLineTemplate_input03_internal.relatedSegment->cll_railLineTemplates.nodeCount == 1",
        "railLineTemplate_output.relatedSegment->cll_railLineTemplates.nodeCount == 1"};
    const std::array<RailLineTemplate*, 7> all = pieces();
    // The assertion text is picked by the piece's index, so a failure names the piece it belongs
    // to. The base class's demolition follows once the seven pieces are done.
    for (size_t i = 0; i < all.size(); ++i) {
        demolishRailPiece(*all[i], ALONE_ASSERTIONS[i]);
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

uint64_t AL_MergerEntity::calculateHash_entitySpecific() {
    uint64_t pieceSum = 0;
    for (RailLineTemplate* piece : pieces()) {
        // The piece hashes are summed with unsigned wrap-around, so their order does not matter;
        // the lane priorities are folded in last.
        pieceSum += piece->calculateHash();
    }
    return lanes.fold(pieceSum);
}

void AL_MergerEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    for (int32_t laneIdx = 0; laneIdx < 3; ++laneIdx) {
        const AL_Segment* internal = _getLaneByIdx(laneIdx, true)->relatedSegment;
        // One occupied internal lane stops the whole merger, not just its own input. This keeps
        // two items from heading for the shared output at once.
        if (internal == nullptr || internal->railLine.cll_itemNodes.nodeCount > 0) {
            return;
        }
    }
    // Collects the lanes from priority 2 down to 0, starting in each group at the lane whose turn
    // it is. With priorityByLane {2, 1, 2} and nextLaneByPriority {-1, 1, 2}, priority 2 gives
    // lanes 2 and 0, priority 1 gives lane 1 and priority 0 is skipped, so the order is 2, 0, 1.
    std::array<int32_t, 3> order{};
    size_t ordered = 0;
    for (int32_t priority = 2; priority >= 0; --priority) {
        const int32_t first = lanes.nextLaneByPriority[static_cast<size_t>(priority)];
        if (first == -1) {
            continue;
        }
        for (int32_t step = 0; step < 3 && ordered < order.size(); ++step) {
            const int32_t laneIdx = (first + step) % 3;
            // The starting lane is taken without comparing its priority, so nextLaneByPriority
            // must name a lane of that very priority; otherwise a lane could appear twice and
            // crowd out another.
            if (step == 0 || lanes.priorityByLane[static_cast<size_t>(laneIdx)] == priority) {
                order[ordered++] = laneIdx;
            }
        }
    }
    if (ordered < order.size()) {
        logError("pickup order calculation failed");
    }
    for (size_t i = 0; i < ordered; ++i) {
        RailLineTemplate* input = _getLaneByIdx(order[i], false);
        AL_Segment* from = input != nullptr ? input->relatedSegment : nullptr;
        // An item is ready when the gap before it is less than one tick's travel: at speed 5 a gap
        // of 4 is picked up, while a gap of 5 waits. A lane that is not ready lets the next one in
        // the order try.
        if (from == nullptr || from->railLine.cll_itemNodes.nodeCount == 0 ||
            from->railLine.emptySlotsInFront >= from->railLine.railSpeed_slotsPerTick) {
            continue;
        }
        // Read before the removal, because the gap belongs to the item that is about to leave the
        // lane.
        const int32_t overhang = from->railLine.emptySlotsInFront;
        AL_ItemData* node = from->railLine.removeFirstItemNodeManually();
        if (node == nullptr) {
            logError("pickup error");
            return;
        }
        AL_Segment* internal = _getLaneByIdx(order[i], true)->relatedSegment;
        // The remaining gap shifts where the item enters: a gap of 0 passes FRONT_TO_REFERENCE
        // itself, a gap of 4 passes four slots less.
        internal->railLine.addAtEndManually(node, AlSlots::FRONT_TO_REFERENCE - overhang);
        // The item keeps its own pointer to its segment, which must follow the node to the
        // internal lane.
        if (node->alItem != nullptr) {
            node->alItem->parentSegment = internal;
        }
        // Reached only after a completed move, so a lane that was skipped or failed does not use
        // up its turn.
        lanes.passTurn(order[i]);
        return;
    }
}

void AL_MergerEntity::queryPollingData(AL_LanePollingData& data) {
    fillAlLanePollingData(*this, powerConsumerManager.powerConsumer.get(), lanes, data);
}
