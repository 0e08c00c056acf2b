// The entity factory's class table, filled from the list of building kinds: the classes
// live in their subsystems' folders, above the entity model that holds the factory, so
// the table is filled from here, the one layer that sees them all.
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
#include "entities/EntityFactory.h"
#include "entities/EntityIdTags.h"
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
#include "simulation/PluginLifeCycle.h"
#include "transport/DoorEntity.h"
#include "transport/ElevatorStationEntity.h"
#include "transport/EscalatorEntity.h"
#include "transport/FreightElevatorEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTracksEntity.h"
#include "transport/TrainLoadingStationEntity.h"
#include "transport/WalkwayEntity.h"

namespace {

template <typename T>
void add(int32_t typeCode) {
    EntityFactory::registerBuildingClass(typeCode, buildingClassOf<T>());
}

}  // namespace

// Every kind's class under its type code; codes without a kind (6, 9, 11, 26 the single
// terrain block, which construction writes itself, 27 and 51) have no class.
void registerBuildingClasses() {
#define VORLUND_KIND_CLASS(name, tag, typeCode, Class, container)                           \
    static_assert(Class::TYPE_TAG == EntityIdTag::name, #Class " names another kind's tag"); \
    add<Class>(typeCode);
    VORLUND_BUILDING_KINDS(VORLUND_KIND_CLASS)
#undef VORLUND_KIND_CLASS
}
