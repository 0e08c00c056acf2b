/*
 * Works out which shape a conveyor piece has and keeps its belt segment in step with it from
 * placing to demolition. The shape of a flat piece comes from the buildings behind and beside it;
 * slotLengthOf turns it into a belt length, which goes to the belt piece and its segment.
 * initializeNew has to run before initBeltLineTemplate, because a slope's type is set there and
 * the later choice of type keeps it. Refreshing and demolition both rely on a segment that holds
 * this one piece.
 */
#include "belts/ConveyorEntity.h"

#include <array>

#include "belts/BeltPieceOwners.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

using ConnectionType = SegmentConnection::ConnectionType;

namespace {

// The cells behind a flat piece and at its two sides (local -z, local +z), at its height.
struct NeighbourCells {
    Int3 behind;
    Int3 sideA;
    Int3 sideB;
};

// Orientations 0 to 3 travel towards +x, -z, -x and +z, and the sides turn with them. At (5, 0, 5)
// with orientation 1, behind is (5, 0, 6), side A is (4, 0, 5) and side B is (6, 0, 5).
NeighbourCells neighbourCellsOf(const Int3& p, uint8_t orientationY) {
    switch (orientationY) {
        case 0:
            return {{p.x - 1, p.y, p.z}, {p.x, p.y, p.z - 1}, {p.x, p.y, p.z + 1}};
        case 1:
            return {{p.x, p.y, p.z + 1}, {p.x - 1, p.y, p.z}, {p.x + 1, p.y, p.z}};
        case 2:
            return {{p.x + 1, p.y, p.z}, {p.x, p.y, p.z + 1}, {p.x, p.y, p.z - 1}};
        case 3:
            return {{p.x, p.y, p.z - 1}, {p.x + 1, p.y, p.z}, {p.x - 1, p.y, p.z}};
        default:
            // With an orientation above 3 all three cells are p, so a lookup finds whatever stands
            // at p itself.
            return {p, p, p};
    }
}

// Whether the building at a side cell delivers into p, coming from a conveyor turned to
// the given orientation or from a balancer output.
bool feedsFromSide(const BuildableEntity* building, uint8_t feederOrientation, const Int3& p) {
    // A conveyor beside p feeds it only when it travels towards p; one that runs past or away has
    // another orientation.
    if (const ConveyorEntity* conveyor = asConveyor(building)) {
        if (conveyor->orientationY != feederOrientation) {
            return false;
        }
        // A slope arrives at p's level from its high end or its low end.
        if (conveyor->conveyorType == ConveyorType::SLOPE_RISING) {
            // A slope's aabb.y is its lower level and a rising one delivers one block higher: a
            // slope at y 4 feeds a piece at y 5.
            return conveyor->aabb.y == p.y - 1;
        }
        if (conveyor->conveyorType == ConveyorType::SLOPE_FALLING) {
            // A falling slope delivers at its lower level, so both heights have to be equal.
            return conveyor->aabb.y == p.y;
        }
        return true;
    }
    // A balancer has two outputs, so their target blocks are compared instead of its orientation.
    if (const ConveyorBalancerEntity* balancer = asBalancer(building)) {
        return balancer->beltLineTemplate_outLeft.connectionData_outputTargetPos == p ||
               balancer->beltLineTemplate_outRight.connectionData_outputTargetPos == p;
    }
    // A building's belt output at p.
    return building != nullptr && hasOutputConnectionAt(*building, p);
}

}  // namespace

int32_t ConveyorType::slotLengthOf(uint8_t type) {
    switch (type) {
        case STRAIGHT:
        case BALANCER_OUTPUT:
        case BALANCER_INPUT:
            return 90;
        // A curve has one slot unit for each of the 71 steps of the curve tables.
        case CURVE_FROM_NEGATIVE_Z:
        case CURVE_FROM_POSITIVE_Z:
            return 71;
        case SLOPE_RISING:
        case SLOPE_FALLING:
            return 201;
        default:
            logErrorMissingImplementation();
            return 90;
    }
}

uint8_t getDesiredConveyorType(uint8_t currentType, const ILoaderInterface_Belt& beltInterface, const Int3& position,
                               uint8_t orientationY) {
    // Slopes come first, so that neither a loader nor a neighbour can turn one into a flat type.
    if (currentType == ConveyorType::SLOPE_RISING || currentType == ConveyorType::SLOPE_FALLING) {
        return currentType;
    }
    if (beltInterface.attachedLoader != nullptr) {
        return ConveyorType::STRAIGHT;
    }
    return getDesiredFlatConveyorType(position, orientationY);
}

uint8_t getDesiredFlatConveyorType(const Int3& position, uint8_t orientationY) {
    const NeighbourCells cells = neighbourCellsOf(position, orientationY);
    const BuildableEntity* behind = buildingAtBlock(cells.behind);
    bool fedFromBehind = false;
    // The output target is compared, so a conveyor behind that runs elsewhere, or a slope that
    // ends at another height, does not count.
    if (const ConveyorEntity* conveyor = asConveyor(behind)) {
        fedFromBehind = conveyor->beltLineTemplate.connectionData_outputTargetPos == position;
    } else if (const ConveyorBalancerEntity* balancer = asBalancer(behind)) {
        fedFromBehind = balancer->orientationY == orientationY;
    }
    // Each side's feeder must travel towards this piece. For orientation 0, side A lies at z - 1
    // and its feeder travels +z, which is (0 + 3) % 4 = 3; side B's travels -z, which is 1.
    const bool feedsA = feedsFromSide(buildingAtBlock(cells.sideA), static_cast<uint8_t>((orientationY + 3) % 4), position);
    const bool feedsB = feedsFromSide(buildingAtBlock(cells.sideB), static_cast<uint8_t>((orientationY + 1) % 4), position);
    // Feeds from both sides cancel out as much as none do: the piece stays straight and they enter
    // from the side.
    if (!fedFromBehind && feedsA != feedsB) {
        return feedsA ? ConveyorType::CURVE_FROM_NEGATIVE_Z : ConveyorType::CURVE_FROM_POSITIVE_Z;
    }
    return ConveyorType::STRAIGHT;
}

bool ConveyorEntity::hasFixedConveyorType() const {
    return buildableObjectTemplate->typeSpecificData.conveyorData.isSlopeConveyor;
}

void ConveyorEntity::initializeNew(uint64_t) {
    conveyorType = ConveyorType::STRAIGHT;
    BeltLineTemplate& piece = beltLineTemplate;
    // A flat piece gets no input origin here, since the feeding cell depends on its type;
    // matchesInputConnection derives it from the type at each call.
    if (!hasFixedConveyorType()) {
        piece.connectionData_outputTargetPos = transformLocalToWorldPos({1, 0, 0});
        piece.connectionData_outputOriginPos = transformLocalToWorldPos({0, 0, 0});
        piece.connectionData_inputTargetPos = piece.connectionData_outputOriginPos;
        return;
    }
    // Item mode 0 takes items from local (-1, 0, 0) up to (2, 1, 0); any other mode takes them
    // from (-1, 1, 0) down to (2, 0, 0). The slope's own two end blocks lie between.
    const bool rising = itemMode == 0;
    conveyorType = rising ? ConveyorType::SLOPE_RISING : ConveyorType::SLOPE_FALLING;
    const int32_t high = rising ? 1 : 0;
    const int32_t low = rising ? 0 : 1;
    piece.connectionData_outputTargetPos = transformLocalToWorldPos({2, high, 0});
    piece.connectionData_outputOriginPos = transformLocalToWorldPos({1, high, 0});
    piece.connectionData_inputTargetPos = transformLocalToWorldPos({0, low, 0});
    piece.connectionData_inputOriginPos = transformLocalToWorldPos({-1, low, 0});
}

uint8_t ConveyorEntity::getDesiredConveyorType() const {
    // The scope operator is needed: inside the class the plain name finds this member, not the
    // free function.
    return ::getDesiredConveyorType(conveyorType, beltLoaderInterface, Int3{aabb.x, aabb.y, aabb.z}, orientationY);
}

void ConveyorEntity::pushBeltLineEventIfVisible() const {
    if (anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        PollingManager::pushBeltLineEvent(id, conveyorType, slopeModelType);
    }
}

void ConveyorEntity::initBeltLineTemplate() {
    // The type has to be settled first, because the slot length, the segment and the event are all
    // made from it.
    conveyorType = getDesiredConveyorType();
    beltLineTemplate.initialize(ConveyorType::slotLengthOf(conveyorType),
                                static_cast<int32_t>(buildableObjectTemplate->typeSpecificData.conveyorData.speed),
                                conveyorType, orientationY, Int3{aabb.x, aabb.y, aabb.z}, anchoredChunk);
    // The segment starts with this piece alone; joining it to its neighbours is left to the merge
    // queue.
    auto* segment = new ConveyorSegment(&beltLineTemplate);
    pushBeltLineEventIfVisible();
    conveyorSegmentGraph->queueConveyorSegmentForMerge(segment, ConveyorSegmentGraph::MERGE_QUEUE_BACK);
    segment->isMarkedForMerge = true;
}

bool ConveyorEntity::matchesInputConnection(const Int3& origin, const Int3& target) const {
    // The stored type must be up to date here, because the origin checked below depends on it.
    if (conveyorType != getDesiredConveyorType()) {
        quorAssertFailed("conveyorType == getDesiredConveyorType()");
    }
    if (!(target == beltLineTemplate.connectionData_inputTargetPos)) {
        return false;
    }
    // The accepted origin follows the belt's shape. A type-1 curve accepts a belt from local (0,
    // 0, -1) and refuses one from (-1, 0, 0), which would be right for a straight piece.
    switch (conveyorType) {
        case ConveyorType::SLOPE_RISING:
        case ConveyorType::SLOPE_FALLING:
            return origin == beltLineTemplate.connectionData_inputOriginPos;
        case ConveyorType::CURVE_FROM_NEGATIVE_Z:
            return origin == transformLocalToWorldPos({0, 0, -1});
        case ConveyorType::CURVE_FROM_POSITIVE_Z:
            return origin == transformLocalToWorldPos({0, 0, 1});
        default:
            return origin == transformLocalToWorldPos({-1, 0, 0});
    }
}

void ConveyorEntity::refreshConveyorType() {
    if (hasFixedConveyorType()) {
        return;
    }
    const uint8_t desired = getDesiredConveyorType();
    if (desired == conveyorType) {
        return;
    }
    // The piece must already be alone in its segment, since the belt's width is set below to this
    // one piece's length.
    ConveyorSegment* segment = beltLineTemplate.relatedSegment;
    if (segment == nullptr || segment->cll_beltLineTemplates.nodeCount != 1) {
        quorAssertFailed("beltLineTemplate.relatedSegment->cll_beltLineTemplates.nodeCount == 1");
        return;
    }
    const bool desiredIsCurve =
        desired == ConveyorType::CURVE_FROM_NEGATIVE_Z || desired == ConveyorType::CURVE_FROM_POSITIVE_Z;
    // A piece becomes a curve only from straight; a direct change from one curve to the other is
    // logged and the old type stays.
    if (desiredIsCurve && conveyorType != ConveyorType::STRAIGHT) {
        logError("refreshPossibleTypeChange: internal error 01");
        return;
    }
    ConveyorSegment* feeder = nullptr;
    if (!segment->vec_incomingConnections.empty()) {
        const bool isCurve = conveyorType == ConveyorType::CURVE_FROM_NEGATIVE_Z ||
                             conveyorType == ConveyorType::CURVE_FROM_POSITIVE_Z;
        if (isCurve && segment->vec_incomingConnections.size() >= 2) {
            logError("refreshPossibleTypeChange: assumption error 03");
        }
        // The feeder is detached while the old shape still holds and reconnected at the end, when
        // the new type decides how its belt enters.
        feeder = segment->vec_incomingConnections.front().linkedSegment;
        feeder->clearOutputConnectionWithoutReconnection();
    }
    // The type is held by both the entity and its belt piece, so the two are changed together.
    conveyorType = desired;
    beltLineTemplate.conveyorType = desired;
    beltLineTemplate.slotLength = ConveyorType::slotLengthOf(desired);
    segment->piecePlacementChanged();

    // The belt follows the new length; its items keep their distance from the front, packed
    // there when they no longer fit.
    BeltLine& belt = segment->beltLine;
    const int32_t newWidth = beltLineTemplate.slotLength;
    const int32_t oldWidth = belt.widthInSlots;
    const int32_t items = belt.cll_itemNodes.nodeCount;
    if (items > 0 && newWidth > oldWidth) {
        // The added length goes behind the last item. From 71 to 90 slots its gap grows by 19, and
        // the items and gaps again add up to the belt's width.
        belt.cll_itemNodes.tail->emptySlotsAfterItem += newWidth - oldWidth;
    } else if (items > 0 && newWidth < oldWidth) {
        belt.emptySlotsInFront = 0;
        const int32_t itemsLength = BeltSlots::ITEM_LENGTH * items;
        int32_t overlap = 0;
        belt.firstItemIdWithOverlap = nullptr;
        if (newWidth - BeltSlots::FRONT_TO_CENTRE < itemsLength) {
            // Rounded up, so that the shared overlap is enough to keep half an item's length free
            // at the belt's start. Two 45-slot items on 71 slots overlap by 21.
            overlap = (itemsLength - newWidth + BeltSlots::FRONT_TO_CENTRE + items - 1) / items;
            belt.firstItemIdWithOverlap = belt.cll_itemNodes.head;
        }
        for (ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            node->emptySlotsAfterItem = -overlap;
        }
        // The last item takes what is left, so that the sum equals the new width: with the two
        // items above its gap is 21 + 71 - 90 = 2, and 45 - 21 + 45 + 2 = 71. A single item
        // overlaps nothing and gets 71 - 45 = 26.
        belt.cll_itemNodes.tail->emptySlotsAfterItem = overlap * (items - 1) + newWidth - itemsLength;
    }
    belt.widthInSlots = newWidth;
    // Gaps and width are final only now, so the remembered first item with a gap is looked for
    // again from scratch.
    belt.refreshFirstItemWithGap(nullptr);
    pushBeltLineEventIfVisible();
    if (feeder != nullptr) {
        feeder->refreshOutputConnection();
    }
}

void ConveyorEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* conveyorRecord = dynamic_cast<const ConveyorEntityData*>(&record);
    if (conveyorRecord == nullptr) {
        return;
    }
    conveyorType = conveyorRecord->conveyorType;
    beltLineTemplate.initFromSavegame(conveyorRecord->beltLineTemplateData);
    ConveyorSaved::Fields::copy(*this, *conveyorRecord);
    // The record names the segment by id, so the pointer is restored here, after the piece has its
    // own saved data.
    linkRestoredBeltLineTemplate(beltLineTemplate, conveyorRecord->relatedSegmentId, "ConveyorEntity::initFromSavegame",
                                 "conveyor", id);
}

void ConveyorEntity::fillSavegameRecord(ConveyorEntityData& record) {
    populateBuildableEntityData(record);
    record.conveyorType = conveyorType;
    record.beltLineTemplateData = beltLineTemplate.toSavegame();
    // Id 0 stands for a piece without a segment.
    record.relatedSegmentId = beltLineTemplate.relatedSegment != nullptr ? beltLineTemplate.relatedSegment->id : 0;
    ConveyorSaved::Fields::copy(record, *this);
}

bool ConveyorEntity::populateDemolitionItems(ItemSet& items) {
    const bool allListed = BuildableEntity::populateDemolitionItems(items);
    if (beltLineTemplate.relatedSegment != nullptr) {
        // The segment can span several pieces, so it is asked for this piece's items alone. They
        // do not affect the returned flag, which is the base's answer.
        beltLineTemplate.relatedSegment->addTemplateItemsToItemSet(&beltLineTemplate, items);
    }
    return allListed;
}

void ConveyorEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // Every loader beside the piece and a linked belt connection let go of it.
    beltLoaderInterface.disconnectAll();
    // A conveyor the building manager never linked has no segment.
    if (beltLineTemplate.relatedSegment != nullptr) {
        // Separating can put the piece into another segment, so relatedSegment is read again
        // afterwards. From then on the belt holds this piece's items and no others.
        conveyorSegmentGraph->separateBeltLineTemplateIntoSingleSegment(&beltLineTemplate);
        ConveyorSegment* segment = beltLineTemplate.relatedSegment;
        if (segment->cll_beltLineTemplates.nodeCount != 1) {
            quorAssertFailed("beltLineTemplate.relatedSegment->cll_beltLineTemplates.nodeCount == 1");
        }
        BeltLine& belt = segment->beltLine;
        // The nodes go back through release, which empties the belt; a refund that counts its
        // items has to be taken before this.
        while (belt.cll_itemNodes.nodeCount > 0) {
            ConveyorItemNode::release(belt.cll_itemNodes.removeFirst());
        }
        // Both pointers may name nodes just released, so they are cleared with the list.
        belt.firstItemIdWithGapBehindIt = nullptr;
        belt.firstItemIdWithOverlap = nullptr;
        // The output is examined while the segment still has its connection. A flat conveyor it
        // fed may lose its reason to be a curve, whereas a slope keeps its type and needs no
        // follow-up.
        const ConnectionType output = segment->outputConnection.connectionType;
        if (output != ConnectionType::NONE && output != ConnectionType::BALANCER_INPUT) {
            const BuildableEntity* target = buildingAtBlock(beltLineTemplate.connectionData_outputTargetPos);
            if (target == nullptr) {
                quorAssertFailed("targetEntity != nullptr");
            } else if (const ConveyorEntity* conveyor = asConveyor(target)) {
                if (!conveyor->hasFixedConveyorType()) {
                    // Its type is refreshed once this building is gone.
                    followUp.kind = 1;
                    followUp.values[0] = conveyor->id;
                }
            }
        }
        segment->releaseForDemolition();
        delete segment;
        beltLineTemplate.relatedSegment = nullptr;
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

uint64_t ConveyorEntity::calculateHash_entitySpecific() {
    // The slope's model is not added here; it is a matter of display and follows from the terrain.
    return beltLineTemplate.calculateHash() + hashFold(0, conveyorType) + beltLoaderInterface.connectionsHash();
}

void ConveyorEntity::onSurroundingsChanged() {
    if (conveyorType != ConveyorType::SLOPE_RISING && conveyorType != ConveyorType::SLOPE_FALLING) {
        return;
    }
    // The high end is local x 1 on a rising slope and x 0 on a falling one. The block tested lies
    // under the slope's lower level, two below the high end.
    const Int3 below = transformLocalToWorldPos(conveyorType == ConveyorType::SLOPE_RISING ? Int3{1, -1, 0}
                                                                                          : Int3{0, -1, 0});
    chunk_t* chunk = chunks_getChunkByWorldCoords(below.x, below.z);
    if (chunk == nullptr) {
        // The model stays as it was until the chunk is there.
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        return;
    }
    // A position below or above the world counts as empty, which gives model 1.
    uint8_t block = 0;
    if (below.y >= 0 && below.y < CHUNKSIZE_Y) {
        const uint8_t* terrain = chunks_getTerrainArray(chunk);
        block = terrain[chunks_getBlockIdx(static_cast<uint32_t>(below.x - chunk->chunkX * CHUNKSIZE_XZ),
                                           static_cast<uint32_t>(below.y),
                                           static_cast<uint32_t>(below.z - chunk->chunkZ * CHUNKSIZE_XZ))];
    }
    const uint8_t model = block == 0 ? 1 : 0;
    // An event goes out only when the model changes, so repeated calls over the same terrain send
    // nothing.
    if (model != slopeModelType) {
        slopeModelType = model;
        pushBeltLineEventIfVisible();
    }
}

void ConveyorEntity::queryNativeData(ConveyorNativeData& data) const {
    const BeltLineTemplate& piece = beltLineTemplate;
    data.outputOrigin = piece.connectionData_outputOriginPos;
    data.outputTarget = piece.connectionData_outputTargetPos;
    // The cells are taken around the input block rather than the building's corner: a falling
    // slope is entered one level higher, and its origin has to be at that height.
    const NeighbourCells cells = neighbourCellsOf(piece.connectionData_inputTargetPos, orientationY);
    switch (conveyorType) {
        case ConveyorType::CURVE_FROM_NEGATIVE_Z:
            data.inputOrigin = cells.sideA;
            break;
        case ConveyorType::CURVE_FROM_POSITIVE_Z:
            data.inputOrigin = cells.sideB;
            break;
        case ConveyorType::STRAIGHT:
        case ConveyorType::SLOPE_RISING:
        case ConveyorType::SLOPE_FALLING:
            data.inputOrigin = cells.behind;
            break;
        default:
            logWarningMissingImplementation();
            // An unexpected type reports the input block as its own origin, so the field is still
            // filled.
            data.inputOrigin = piece.connectionData_inputTargetPos;
            break;
    }
    data.hasLoader = beltLoaderInterface.attachedLoader != nullptr;
}
