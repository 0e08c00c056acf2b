// The per-type simulation containers the tick walks.
#include <array>
#include <utility>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/EntityIdTags.h"
#include "foundation/Log.h"

namespace {

using Container = SimulationContainer BuildingManager::*;
namespace Tag = EntityIdTag;

// In declaration order, each with the type tag that selects it.
constexpr std::array<std::pair<uint8_t, Container>, 41> CONTAINERS = {{
    {Tag::LOADER, &BuildingManager::map_sim_loaders},
    {Tag::PRODUCER, &BuildingManager::map_sim_producers},
    {Tag::LVG_GENERATOR, &BuildingManager::map_sim_biomassBurners},
    {Tag::BURNER_GENERATOR, &BuildingManager::map_sim_burnerGenerators},
    {Tag::SOLAR_PANEL, &BuildingManager::map_sim_solarPanels},
    {Tag::PUMPJACK, &BuildingManager::map_sim_pumpJacks},
    {Tag::PIPE_LOADER, &BuildingManager::map_sim_pipeLoaders},
    {Tag::CONVEYOR_BALANCER, &BuildingManager::map_sim_conveyorBalancers},
    {Tag::GENERIC_SUPER_BUILDING, &BuildingManager::map_sim_genericSuperBuildings},
    {Tag::RESEARCH_LAB, &BuildingManager::map_sim_researchLabs},
    {Tag::DRONE_MINER, &BuildingManager::map_sim_droneMiners},
    {Tag::FREIGHT_ELEVATOR, &BuildingManager::map_sim_freightElevators},
    {Tag::MINECART_DEPOT, &BuildingManager::map_sim_minecartDepots},
    {Tag::BLAST_FURNACE, &BuildingManager::map_sim_blastFurnaces},
    {Tag::FRACKING_TOWER, &BuildingManager::map_sim_frackingTowers},
    {Tag::RESOURCE_CONVERTER, &BuildingManager::map_sim_resourceConverters},
    {Tag::TRAIN_LOADING_STATION, &BuildingManager::map_sim_trainLoadingStations},
    {Tag::AL_START, &BuildingManager::map_sim_alStarters},
    {Tag::AL_PRODUCER, &BuildingManager::map_sim_alProducers},
    {Tag::AL_END_CONSUMER, &BuildingManager::map_sim_alEndConsumers},
    {Tag::AL_SPLITTER, &BuildingManager::map_sim_alSplitters},
    {Tag::AL_MERGER, &BuildingManager::map_sim_alMergers},
    {Tag::BASE_STATION, &BuildingManager::map_sim_baseStations},
    {Tag::PUMP, &BuildingManager::map_sim_pumps},
    {Tag::RESEARCH, &BuildingManager::map_sim_researchEntities},
    {Tag::AUTO_PRODUCER, &BuildingManager::map_sim_autoProducers},
    {Tag::ORE_VEIN_MINER, &BuildingManager::map_sim_oreVeinMiners},
    {Tag::BOILER, &BuildingManager::map_sim_boilers},
    {Tag::PIPE_INTAKE, &BuildingManager::map_sim_pipeIntakes},
    {Tag::DISSOLVER, &BuildingManager::map_sim_dissolvers},
    {Tag::CONSTRUCTION_DRONE_PORT, &BuildingManager::map_sim_constructionDronePorts},
    {Tag::DRONE_TRANSPORT, &BuildingManager::map_sim_droneTransports},
    {Tag::RADIO_TOWER, &BuildingManager::map_sim_radioTowers},
    {Tag::CONSTRUCTION_WAREHOUSE, &BuildingManager::map_sim_constructionWarehouses},
    {Tag::TRANSPORT_DRONE_PORT, &BuildingManager::map_sim_transportDronePorts},
    {Tag::GREENHOUSE, &BuildingManager::map_sim_greenhouses},
    {Tag::SALES_ITEM_WAREHOUSE, &BuildingManager::map_sim_salesItemWarehouses},
    {Tag::SALES_CURRENCY_WAREHOUSE, &BuildingManager::map_sim_salesCurrencyWarehouses},
    {Tag::BUDDY_KENNEL, &BuildingManager::map_sim_buddyKennels},
    {Tag::EMERGENCY_BEACON, &BuildingManager::map_sim_emergencyBeacons},
    {Tag::SCANNING, &BuildingManager::map_sim_scanningEntities},
}};

// The tag's index into CONTAINERS, -1 without one.
constexpr std::array<int8_t, 256> CONTAINER_INDEX_BY_TAG = [] {
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (size_t i = 0; i < CONTAINERS.size(); ++i) {
        index[CONTAINERS[i].first] = static_cast<int8_t>(i);
    }
    return index;
}();

// Both modular classes are ticked through the lockstep base but were left without a
// container; their templates' simulation type is content, so they must not stop the
// process: they are treated like component-based buildings, with one error.
bool isFlagOnly(uint8_t tag, const BuildableEntityWithLockstepUpdate& entity) {
    if (tag == Tag::COMPONENT_BASED) {
        return true;
    }
    if (tag == Tag::MODULAR_FLUID_TANK || tag == Tag::GENERIC_MODULAR_BUILDING) {
        logError("BuildingManager: no simulation container for {} (tag {:#x}); only its flag is set",
                 entity.identifier(), tag);
        return true;
    }
    return false;
}

}  // namespace

const std::array<std::pair<uint8_t, SimulationContainer BuildingManager::*>, 41>&
BuildingManager::simulationContainers() {
    return CONTAINERS;
}

SimulationContainer* BuildingManager::simulationContainerOfTag(uint8_t tag) {
    const int8_t index = CONTAINER_INDEX_BY_TAG[tag];
    return index < 0 ? nullptr : &(this->*CONTAINERS[static_cast<size_t>(index)].second);
}

void BuildingManager::registerForSimulation(BuildableEntityWithLockstepUpdate* entity) {
    const uint8_t tag = static_cast<uint8_t>(entity->id >> 56);
    if (SimulationContainer* container = simulationContainerOfTag(tag)) {
        container->insert_or_assign(entity->id, entity);
    } else if (!isFlagOnly(tag, *entity)) {
        fatalError("MISSING IMPLEMENTATION");
    }
    entity->isInSimulationIterationList = 1;
}

void BuildingManager::deRegisterFromSimulation(BuildableEntityWithLockstepUpdate* entity) {
    const uint8_t tag = static_cast<uint8_t>(entity->id >> 56);
    if (SimulationContainer* container = simulationContainerOfTag(tag)) {
        container->erase(entity->id);
    } else if (!isFlagOnly(tag, *entity)) {
        fatalError("MISSING IMPLEMENTATION");
    }
    entity->isInSimulationIterationList = 0;
}

void BuildingManager::logEntityNotLockstep(const char* identifier) {
    logError(
        "Entity with identifier {} does not inherit from BuildableEntityWithLockstepUpdate but is attempting to "
        "register for simulation.",
        identifier);
}
