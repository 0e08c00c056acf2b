// Splicing a new conveyor or balancer into the belts around it: the belts near a site are
// cut into single-piece segments before it changes (and merge again over the following
// ticks), and a new conveyor, balancer or loader is linked to its neighbours once it stands.
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"

using ConnectionType = SegmentConnection::ConnectionType;

namespace {

// The buildings overlapping the box, in id order, in a map from the query pool.
template <typename Visit>
void forEachBuildingIn(BuildingManager& manager, const AABB& box, Visit visit) {
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    manager.quadTree_buildings.query(box, found);
    for (const auto& [id, entity] : *found) {
        visit(entity);
    }
    poolManager->queryResultMaps.releaseMap(found);
}

std::vector<BuildableEntity*> buildingsIn(BuildingManager& manager, const AABB& box) {
    std::vector<BuildableEntity*> found;
    forEachBuildingIn(manager, box, [&found](BuildableEntity* entity) { found.push_back(entity); });
    return found;
}

bool isConveyor(const BuildableEntity* entity) {
    return entityIdTag(entity->id) == EntityIdTag::CONVEYOR;
}

bool isBalancer(const BuildableEntity* entity) {
    return entityIdTag(entity->id) == EntityIdTag::CONVEYOR_BALANCER;
}

// The belt feeding rule: links the feeder's segment to the target conveyor's segment when
// the feeder delivers into the target's first block, the two do not face each other and
// the target's fixed type or loader allows the feed. An existing target's type is
// refreshed first, since the new piece may change it.
void linkIfFeeds(BeltLineTemplate& feeder, ConveyorEntity& target, bool targetExisted) {
    BeltLineTemplate& piece = target.beltLineTemplate;
    if (feeder.relatedSegment == nullptr || piece.relatedSegment == nullptr ||
        !(piece.connectionData_inputTargetPos == feeder.connectionData_outputTargetPos) ||
        feeder.connectionData_outputOriginPos == piece.connectionData_outputTargetPos) {
        return;
    }
    if (target.hasFixedConveyorType()) {
        if (!(feeder.connectionData_outputOriginPos == piece.connectionData_inputOriginPos)) {
            return;
        }
        const BuildableEntity* owner = feeder.owner;
        if (owner != nullptr && isConveyor(owner)) {
            const auto* feederConveyor = static_cast<const ConveyorEntity*>(owner);
            if (feederConveyor->hasFixedConveyorType() && feederConveyor->conveyorType != target.conveyorType) {
                return;
            }
        }
    } else if (target.beltLoaderInterface.attachedLoader != nullptr &&
               !(feeder.connectionData_outputOriginPos == target.transformLocalToWorldPos({-1, 0, 0}))) {
        return;
    }
    if (targetExisted) {
        target.refreshConveyorType();
    }
    const ConnectionType type =
        target.matchesInputConnection(feeder.connectionData_outputOriginPos, feeder.connectionData_outputTargetPos)
            ? ConnectionType::DIRECT_CONNECTION
            : ConnectionType::SIDE_LOADER;
    feeder.relatedSegment->setOutputConnection(piece.relatedSegment, type, &piece);
}

// A balancer input takes only a belt straight along it: the input the feeder delivers
// into (in-left when its block is the one, else in-right), entered from the feeder's block.
void linkIntoBalancerInput(BeltLineTemplate& feeder, ConveyorBalancerEntity& balancer) {
    BeltLineTemplate& input = balancer.beltLineTemplate_inLeft.connectionData_inputTargetPos ==
                                      feeder.connectionData_outputTargetPos
                                  ? balancer.beltLineTemplate_inLeft
                                  : balancer.beltLineTemplate_inRight;
    if (feeder.relatedSegment != nullptr && input.relatedSegment != nullptr &&
        feeder.connectionData_outputTargetPos == input.connectionData_inputTargetPos &&
        feeder.connectionData_outputOriginPos == input.connectionData_inputOriginPos) {
        feeder.relatedSegment->setOutputConnection(input.relatedSegment, ConnectionType::DIRECT_CONNECTION, &input);
    }
}

// A new balancer: its outputs feed the conveyors and balancer inputs in front of them, and
// the conveyors and balancer outputs behind it feed its inputs.
void connectBalancerToNeighbours(ConveyorBalancerEntity& balancer, const std::vector<BuildableEntity*>& around) {
    BeltLineTemplate* const outputs[] = {&balancer.beltLineTemplate_outLeft, &balancer.beltLineTemplate_outRight};
    for (BuildableEntity* neighbour : around) {
        if (neighbour == &balancer) {
            continue;
        }
        if (isConveyor(neighbour)) {
            auto* conveyor = static_cast<ConveyorEntity*>(neighbour);
            for (BeltLineTemplate* output : outputs) {
                linkIfFeeds(*output, *conveyor, true);
            }
            linkIntoBalancerInput(conveyor->beltLineTemplate, balancer);
        } else if (isBalancer(neighbour)) {
            auto* other = static_cast<ConveyorBalancerEntity*>(neighbour);
            for (BeltLineTemplate* output : outputs) {
                linkIntoBalancerInput(*output, *other);
            }
            for (BeltLineTemplate* output : {&other->beltLineTemplate_outLeft, &other->beltLineTemplate_outRight}) {
                linkIntoBalancerInput(*output, balancer);
            }
        }
    }
}

}  // namespace

void ConveyorSegmentGraph::separateNearbyConveyorBeltLines(const AABB& box) {
    forEachBuildingIn(*buildingManager, box.grownBy(4), [this](BuildableEntity* entity) {
        if (isConveyor(entity)) {
            BeltLineTemplate& piece = static_cast<ConveyorEntity*>(entity)->beltLineTemplate;
            if (piece.relatedSegment == nullptr) {
                return;
            }
            separateBeltLineTemplateIntoSingleSegment(&piece);
            ConveyorSegment* segment = piece.relatedSegment;
            if (!segment->isMarkedForMerge) {
                queueConveyorSegmentForMerge(segment, MERGE_QUEUE_BACK);
                segment->isMarkedForMerge = true;
            }
        } else if (isBalancer(entity)) {
            static_cast<ConveyorBalancerEntity*>(entity)->separateSegments();
        }
    });
}

void ConveyorSegmentGraph::connectConveyorToNeighbours(BuildableEntity* entity) {
    if (entity->buildableObjectTemplate->hasConveyorConnectionManager) {
        refreshConveyorsAtBeltOutputs(*entity);
        return;
    }
    if (entityIdTag(entity->id) == EntityIdTag::LOADER) {
        connectLoaderToConveyor(static_cast<LoaderEntity&>(*entity));
        return;
    }
    if (isBalancer(entity)) {
        connectBalancerToNeighbours(static_cast<ConveyorBalancerEntity&>(*entity),
                                    buildingsIn(*buildingManager, entity->aabb.grownBy(1)));
        return;
    }
    // The belt outputs of modular buildings link with their own code.
    if (!isConveyor(entity)) {
        return;
    }
    auto* conveyor = static_cast<ConveyorEntity*>(entity);
    const std::vector<BuildableEntity*> around = buildingsIn(*buildingManager, entity->aabb.grownBy(1));
    if (!conveyor->hasFixedConveyorType()) {
        // Loaders that lost their belt here take the new piece first: it is straight then.
        const Int3 position{conveyor->aabb.x, conveyor->aabb.y, conveyor->aabb.z};
        for (BuildableEntity* neighbour : around) {
            if (entityIdTag(neighbour->id) == EntityIdTag::LOADER) {
                auto* loader = static_cast<LoaderEntity*>(neighbour);
                if (loader->beltConnectionPos == position) {
                    loader->refreshBeltConnection();
                }
            }
        }
    }
    conveyor->initBeltLineTemplate();
    for (BuildableEntity* neighbour : around) {
        if (neighbour == conveyor) {
            continue;
        }
        if (isConveyor(neighbour)) {
            auto* other = static_cast<ConveyorEntity*>(neighbour);
            linkIfFeeds(conveyor->beltLineTemplate, *other, true);
            linkIfFeeds(other->beltLineTemplate, *conveyor, false);
        } else if (isBalancer(neighbour)) {
            auto* balancer = static_cast<ConveyorBalancerEntity*>(neighbour);
            linkIntoBalancerInput(conveyor->beltLineTemplate, *balancer);
            linkIfFeeds(balancer->beltLineTemplate_outLeft, *conveyor, false);
            linkIfFeeds(balancer->beltLineTemplate_outRight, *conveyor, false);
        }
    }
}

// A building's belt outputs feed the conveyors at their blocks from the side: the
// conveyors choose their type again. The connections link in the building's refresh.
void ConveyorSegmentGraph::refreshConveyorsAtBeltOutputs(BuildableEntity& building) {
    if (!building.ccm) {
        return;
    }
    for (const auto& connection : building.ccm->vec_connectionData) {
        if (connection->isInput != 0) {
            continue;
        }
        const Int3& p = connection->conveyorPos;
        BuildableEntity* found = buildingManager->quadTree_buildings.findAtBlock(p.x, p.y, p.z);
        if (found != nullptr && isConveyor(found)) {
            auto* conveyor = static_cast<ConveyorEntity*>(found);
            if (!conveyor->hasFixedConveyorType()) {
                conveyor->refreshConveyorType();
            }
        }
    }
}

void ConveyorSegmentGraph::connectLoaderToConveyor(LoaderEntity& loader) {
    BuildableEntity* found = buildingManager->quadTree_buildings.findAtBlock(
        loader.beltConnectionPos.x, loader.beltConnectionPos.y, loader.beltConnectionPos.z);
    if (found == nullptr || !isConveyor(found)) {
        return;
    }
    auto* conveyor = static_cast<ConveyorEntity*>(found);
    ConveyorSegment* segment = conveyor->beltLineTemplate.relatedSegment;
    // Construction cut the belts around the site into single pieces.
    if (segment == nullptr || segment->cll_beltLineTemplates.nodeCount != 1) {
        quorAssertFailed("targetConveyorEntity->beltLineTemplate.relatedSegment->cll_beltLineTemplates.nodeCount == 1");
        return;
    }
    loader.refreshBeltConnection();
    if (conveyor->conveyorType == ConveyorType::CURVE_FROM_NEGATIVE_Z ||
        conveyor->conveyorType == ConveyorType::CURVE_FROM_POSITIVE_Z) {
        // A belt with a loader is straight.
        conveyor->refreshConveyorType();
    } else if (conveyor->conveyorType == ConveyorType::STRAIGHT) {
        // A belt with a loader takes feeders only from directly behind: they link again.
        std::vector<ConveyorSegment*> feeders;
        for (const SegmentConnection& incoming : segment->vec_incomingConnections) {
            feeders.push_back(incoming.linkedSegment);
        }
        for (ConveyorSegment* feeder : feeders) {
            feeder->clearOutputConnectionWithoutReconnection();
        }
        for (ConveyorSegment* feeder : feeders) {
            feeder->refreshOutputConnection();
        }
    }
}

void ConveyorSegmentGraph::relinkFeedersAfterLoaderRemoval(ConveyorEntity& conveyor) {
    conveyor.refreshConveyorType();
    for (BuildableEntity* neighbour : buildingsIn(*buildingManager, conveyor.aabb.grownBy(1))) {
        if (neighbour == &conveyor) {
            continue;
        }
        if (isConveyor(neighbour)) {
            BeltLineTemplate& feeder = static_cast<ConveyorEntity*>(neighbour)->beltLineTemplate;
            if (feeder.relatedSegment != nullptr && feeder.relatedSegment->outputConnection.connectionType ==
                                                        ConnectionType::NONE) {
                linkIfFeeds(feeder, conveyor, false);
            }
        } else if (isBalancer(neighbour)) {
            auto* balancer = static_cast<ConveyorBalancerEntity*>(neighbour);
            for (BeltLineTemplate* feeder : {&balancer->beltLineTemplate_outLeft, &balancer->beltLineTemplate_outRight}) {
                if (feeder->relatedSegment != nullptr &&
                    feeder->relatedSegment->outputConnection.connectionType == ConnectionType::NONE) {
                    linkIfFeeds(*feeder, conveyor, false);
                }
            }
        }
    }
}
