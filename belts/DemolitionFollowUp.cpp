// What a demolished belt piece asks of the belts once its object is gone: the conveyors it
// touched choose their type again, and a removed loader's conveyor takes its feeders again.
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "foundation/EntityRegistry.h"
#include "entities/BuildableEntityComponent.h"
#include "entities/EntityIdTags.h"

namespace {

// Ids that no longer name a conveyor are skipped.
void refreshConveyorById(BuildingManager& manager, uint64_t id) {
    BuildableEntity* entity = id != 0 ? manager.getEntityById(id) : nullptr;
    if (entity != nullptr && entityIdTag(entity->id) == EntityIdTag::CONVEYOR) {
        static_cast<ConveyorEntity*>(entity)->refreshConveyorType();
    }
}

}  // namespace

void ConveyorSegmentGraph::runDemolitionFollowUp(const DemolitionFollowUp& followUp) {
    switch (followUp.kind) {
        case 1:
            refreshConveyorById(*buildingManager, followUp.values[0]);
            break;
        case 2: {
            BuildableEntity* entity = followUp.values[0] != 0 ? buildingManager->getEntityById(followUp.values[0])
                                                              : nullptr;
            if (entity != nullptr && entityIdTag(entity->id) == EntityIdTag::CONVEYOR) {
                relinkFeedersAfterLoaderRemoval(*static_cast<ConveyorEntity*>(entity));
            }
            break;
        }
        case 3:
            refreshConveyorById(*buildingManager, followUp.values[0]);
            refreshConveyorById(*buildingManager, followUp.values[1]);
            break;
        case 4:
            for (const uint64_t id : followUp.values) {
                if (id == 0) {
                    break;
                }
                refreshConveyorById(*buildingManager, id);
            }
            for (const uint64_t id : followUp.moreConveyorIds) {
                refreshConveyorById(*buildingManager, id);
            }
            break;
        default:
            break;
    }
}
