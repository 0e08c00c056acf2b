// The entity factory's class table: the building class of every type code. The classes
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

// Codes 6, 9, 11, 26 (the single terrain block, which construction writes itself), 27 and
// 51 have no class.
void registerBuildingClasses() {
    add<DroneMinerEntity>(0);
    add<ProducerEntity>(1);
    add<LoaderEntity>(2);
    add<StorageEntity>(3);
    add<ConveyorEntity>(4);
    add<BuildingPartEntity>(5);
    add<BatteryEntity>(7);
    add<GenericEntity>(8);
    add<PipeIntakeEntity>(10);
    add<PipeEntity>(12);
    add<WorldDecorEntity>(13);
    add<SolarPanelEntity>(14);
    add<PipeLoaderEntity>(15);
    add<TankEntity>(16);
    add<PowerPoleEntity>(17);
    add<TransformerEntity>(18);
    add<LightEntity>(19);
    add<LvgGeneratorEntity>(20);
    add<ConveyorBalancerEntity>(21);
    add<ResearchLabEntity>(22);
    add<PumpjackEntity>(23);
    add<BurnerGeneratorEntity>(24);
    add<GenericSuperBuildingEntity>(25);
    add<MinecartDepotEntity>(28);
    add<MinecartTracksEntity>(29);
    add<FreightElevatorEntity>(30);
    add<DoorEntity>(31);
    add<ElevatorStationEntity>(32);
    add<ManagedGenericEntity>(33);
    add<GeologicalScannerEntity>(34);
    add<BlastFurnaceEntity>(35);
    add<ModularEntityModule>(36);
    add<WalkwayEntity>(37);
    add<SignEntity>(38);
    add<ResourceConverterEntity>(39);
    add<ComponentBasedEntity>(40);
    add<ConstructionDronePortEntity>(41);
    add<TrainLoadingStationEntity>(42);
    add<AL_StartEntity>(43);
    add<AL_RailEntity>(44);
    add<AL_ProducerEntity>(45);
    add<AL_EndConsumerEntity>(46);
    add<AL_SplitterEntity>(47);
    add<AL_MergerEntity>(48);
    add<BaseStationEntity>(49);
    add<PumpEntity>(50);
    add<ResearchEntity>(52);
    add<EscalatorEntity>(53);
    add<AutoProducerEntity>(54);
    add<OreVeinMinerEntity>(55);
    add<FrackingTowerEntity>(56);
    add<ModularFluidTankEntity>(57);
    add<BoilerEntity>(58);
    add<DroneTransportEntity>(59);
    add<DissolverEntity>(60);
    add<RadioTowerEntity>(61);
    add<ConstructionWarehouseEntity>(62);
    add<GreenhouseEntity>(63);
    add<TransportDronePortEntity>(64);
    add<SalesItemWarehouseEntity>(65);
    add<SalesCurrencyWarehouseEntity>(66);
    add<BuddyKennelEntity>(67);
    add<GenericModularBuildingEntity>(68);
    add<EmergencyBeaconEntity>(69);
    add<ScanningEntity>(70);
}
