// The list of kinds: every kind's row, in the order of the type codes. The rows live in
// the kinds' own folders; this file, on the floor that sees every folder, names them all
// (explicitly: a row that registered itself would be dropped with its object file when a
// program links the library's archive) and hands the list to the floors below.
#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_MergerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_RailEntity.h"
#include "belts/AL_SplitterEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/LoaderEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/ComponentBasedEntity.h"
#include "entities/GenericEntity.h"
#include "entities/GenericModularBuildingEntity.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/ModularEntityModule.h"
#include "entities/StorageEntity.h"
#include "fluids/BoilerEntity.h"
#include "fluids/FrackingTowerEntity.h"
#include "fluids/ModularFluidTankEntity.h"
#include "fluids/PipeEntity.h"
#include "fluids/PipeIntakeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PumpEntity.h"
#include "fluids/PumpjackEntity.h"
#include "fluids/TankEntity.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/ConstructionWarehouseEntity.h"
#include "logistics/DroneTransportEntity.h"
#include "logistics/TransportDronePortEntity.h"
#include "power/BatteryEntity.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PowerPoleEntity.h"
#include "power/SolarPanelEntity.h"
#include "power/TransformerEntity.h"
#include "production/AutoProducerEntity.h"
#include "production/BaseStationEntity.h"
#include "production/BlastFurnaceEntity.h"
#include "production/DissolverEntity.h"
#include "production/DroneMinerEntity.h"
#include "production/GreenhouseEntity.h"
#include "production/OreVeinMinerEntity.h"
#include "production/ProducerEntity.h"
#include "production/ResourceConverterEntity.h"
#include "progression/BuddyKennelEntity.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/LightEntity.h"
#include "progression/RadioTowerEntity.h"
#include "progression/ResearchEntity.h"
#include "progression/ResearchLabEntity.h"
#include "progression/SalesCurrencyWarehouseEntity.h"
#include "progression/SalesItemWarehouseEntity.h"
#include "progression/ScanningEntity.h"
#include "progression/SignEntity.h"
#include "progression/WorldDecorEntity.h"
#include "transport/DoorEntity.h"
#include "transport/ElevatorStationEntity.h"
#include "transport/EscalatorEntity.h"
#include "transport/FreightElevatorEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"
#include "transport/TrainLoadingStationEntity.h"
#include "transport/WalkwayEntity.h"
#include "entities/KindProcs.h"
#include "templates/BuildingKinds.h"

namespace {

constexpr const KindProcs* KIND_ROWS[] = {
    &DRONE_MINER_KIND,
    &PRODUCER_KIND,
    &LOADER_KIND,
    &STORAGE_KIND,
    &CONVEYOR_KIND,
    &BUILDING_PART_KIND,
    &BATTERY_KIND,
    &GENERIC_KIND,
    &PIPE_INTAKE_KIND,
    &PIPE_KIND,
    &WORLD_DECOR_KIND,
    &SOLAR_PANEL_KIND,
    &PIPE_LOADER_KIND,
    &TANK_KIND,
    &POWER_POLE_KIND,
    &TRANSFORMER_KIND,
    &LIGHT_KIND,
    &LVG_GENERATOR_KIND,
    &CONVEYOR_BALANCER_KIND,
    &RESEARCH_LAB_KIND,
    &PUMPJACK_KIND,
    &BURNER_GENERATOR_KIND,
    &GENERIC_SUPER_BUILDING_KIND,
    &MINECART_DEPOT_KIND,
    &MINECART_TRACKS_KIND,
    &FREIGHT_ELEVATOR_KIND,
    &DOOR_KIND,
    &ELEVATOR_STATION_KIND,
    &MANAGED_GENERIC_KIND,
    &GEOLOGICAL_SCANNER_KIND,
    &BLAST_FURNACE_KIND,
    &MODULAR_ENTITY_MODULE_KIND,
    &WALKWAY_KIND,
    &SIGN_KIND,
    &RESOURCE_CONVERTER_KIND,
    &COMPONENT_BASED_KIND,
    &CONSTRUCTION_DRONE_PORT_KIND,
    &TRAIN_LOADING_STATION_KIND,
    &AL_START_KIND,
    &AL_RAIL_KIND,
    &AL_PRODUCER_KIND,
    &AL_END_CONSUMER_KIND,
    &AL_SPLITTER_KIND,
    &AL_MERGER_KIND,
    &BASE_STATION_KIND,
    &PUMP_KIND,
    &RESEARCH_KIND,
    &ESCALATOR_KIND,
    &AUTO_PRODUCER_KIND,
    &ORE_VEIN_MINER_KIND,
    &FRACKING_TOWER_KIND,
    &MODULAR_FLUID_TANK_KIND,
    &BOILER_KIND,
    &DRONE_TRANSPORT_KIND,
    &DISSOLVER_KIND,
    &RADIO_TOWER_KIND,
    &CONSTRUCTION_WAREHOUSE_KIND,
    &GREENHOUSE_KIND,
    &TRANSPORT_DRONE_PORT_KIND,
    &SALES_ITEM_WAREHOUSE_KIND,
    &SALES_CURRENCY_WAREHOUSE_KIND,
    &BUDDY_KENNEL_KIND,
    &GENERIC_MODULAR_BUILDING_KIND,
    &EMERGENCY_BEACON_KIND,
    &SCANNING_KIND,
};

// One row per kind of the list of kinds, in its order, and no two sharing a section key,
// a place in the section or a load rank.
static_assert(kindListFault(KIND_ROWS, BUILDING_KINDS) == KindListFault::NONE,
              "the rows do not match the list of building kinds (templates/BuildingKinds.h)");

}  // namespace

constinit const KindList kindList = makeKindList(KIND_ROWS);
