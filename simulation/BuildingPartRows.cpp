// The rows of the parts the subsystems define for the buildings of the entity model, and
// the walkways' railing rule, entered when the library starts.
#include "belts/ConveyorConnectionManager.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "fluids/FluidBoxManager.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumers.h"
#include "simulation/PluginLifeCycle.h"
#include "transport/WalkwayEntity.h"

void registerBuildingParts() {
    PowerConsumerManager::registerPartClass();
    registerPowerConsumerClasses();
    LogisticsEntityManager::registerPartClass();
    ILoaderInterface_Building::registerPartClass();
    ConveyorConnectionManager::registerPartClass();
    FluidBoxManager::registerPartClass();
    WalkwayEntity::installRailingRule();
}
