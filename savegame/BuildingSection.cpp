#include "savegame/BuildingSection.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "belts/ConveyorConnectionManager.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityFactory.h"
#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "entities/ComponentBasedEntity.h"
#include "entities/GenericEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/QuorInventory.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystemManager.h"
#include "savegame/FluidRecords.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

constexpr BuildingRecordOps STORAGE_RECORDS = buildingRecordOpsOf<StorageEntity, StorageEntityData>();
constexpr BuildingRecordOps PRODUCER_RECORDS = buildingRecordOpsOf<ProducerEntity, ProducerEntityData>();
constexpr BuildingRecordOps WORLD_DECOR_RECORDS = buildingRecordOpsOf<WorldDecorEntity, WorldDecorEntityData>();
constexpr BuildingRecordOps CONVEYOR_RECORDS = buildingRecordOpsOf<ConveyorEntity, ConveyorEntityData>();
// A part's record with the id of the chunk group that holds it.
constexpr BuildingRecordOps buildingPartRecordOps() {
    BuildingRecordOps ops = buildingRecordOpsOf<BuildingPartEntity, BuildingPartEntityData>();
    ops.fill = [](BuildableEntity& entity) -> std::unique_ptr<BuildableEntityData> {
        auto& part = static_cast<BuildingPartEntity&>(entity);
        auto record = std::make_unique<BuildingPartEntityData>();
        part.fillSavegameRecord(*record);
        record->chunkGroupId = part.chunkGroup != nullptr ? part.chunkGroup->id : 0;
        return record;
    };
    return ops;
}
constexpr BuildingRecordOps BUILDING_PART_RECORDS = buildingPartRecordOps();
constexpr BuildingRecordOps POWER_POLE_RECORDS = buildingRecordOpsOf<PowerPoleEntity, PlainBuildingData>();
constexpr BuildingRecordOps LVG_GENERATOR_RECORDS =
    buildingRecordOpsOf<LvgGeneratorEntity, LvgGeneratorEntityData>();
constexpr BuildingRecordOps BURNER_GENERATOR_RECORDS =
    buildingRecordOpsOf<BurnerGeneratorEntity, PlainBuildingData>();
constexpr BuildingRecordOps SOLAR_PANEL_RECORDS = buildingRecordOpsOf<SolarPanelEntity, SolarPanelEntityData>();
constexpr BuildingRecordOps BATTERY_RECORDS = buildingRecordOpsOf<BatteryEntity, PlainBuildingData>();
constexpr BuildingRecordOps TRANSFORMER_RECORDS = buildingRecordOpsOf<TransformerEntity, TransformerEntityData>();
constexpr BuildingRecordOps BASE_STATION_RECORDS = buildingRecordOpsOf<BaseStationEntity, BaseStationEntityData>();
constexpr BuildingRecordOps AUTO_PRODUCER_RECORDS = buildingRecordOpsOf<AutoProducerEntity, AutoProducerEntityData>();
constexpr BuildingRecordOps GREENHOUSE_RECORDS = buildingRecordOpsOf<GreenhouseEntity, GreenhouseEntityData>();
constexpr BuildingRecordOps DISSOLVER_RECORDS = buildingRecordOpsOf<DissolverEntity, DissolverEntityData>();
constexpr BuildingRecordOps LOADER_RECORDS = buildingRecordOpsOf<LoaderEntity, LoaderEntityData>();
constexpr BuildingRecordOps BALANCER_RECORDS =
    buildingRecordOpsOf<ConveyorBalancerEntity, ConveyorBalancerEntityData>();
constexpr BuildingRecordOps AL_START_RECORDS = buildingRecordOpsOf<AL_StartEntity, AL_StartEntityData>();
constexpr BuildingRecordOps AL_RAIL_RECORDS = buildingRecordOpsOf<AL_RailEntity, AL_RailEntityData>();
constexpr BuildingRecordOps AL_PRODUCER_RECORDS = buildingRecordOpsOf<AL_ProducerEntity, AL_ProducerEntityData>();
constexpr BuildingRecordOps AL_END_CONSUMER_RECORDS =
    buildingRecordOpsOf<AL_EndConsumerEntity, AL_EndConsumerEntityData>();
constexpr BuildingRecordOps AL_MERGER_RECORDS = buildingRecordOpsOf<AL_MergerEntity, AL_MergerEntityData>();
constexpr BuildingRecordOps AL_SPLITTER_RECORDS = buildingRecordOpsOf<AL_SplitterEntity, AL_SplitterEntityData>();
constexpr BuildingRecordOps DRONE_MINER_RECORDS = buildingRecordOpsOf<DroneMinerEntity, DroneMinerEntityData>();
constexpr BuildingRecordOps TRANSPORT_DRONE_PORT_RECORDS =
    buildingRecordOpsOf<TransportDronePortEntity, TransportDronePortEntityData>();
constexpr BuildingRecordOps CONSTRUCTION_DRONE_PORT_RECORDS =
    buildingRecordOpsOf<ConstructionDronePortEntity, ConstructionDronePortEntityData>();
constexpr BuildingRecordOps CONSTRUCTION_WAREHOUSE_RECORDS =
    buildingRecordOpsOf<ConstructionWarehouseEntity, ConstructionWarehouseEntityData>();
constexpr BuildingRecordOps DRONE_TRANSPORT_RECORDS =
    buildingRecordOpsOf<DroneTransportEntity, DroneTransportEntityData>();
constexpr BuildingRecordOps ORE_VEIN_MINER_RECORDS = buildingRecordOpsOf<OreVeinMinerEntity, OreVeinMinerEntityData>();
constexpr BuildingRecordOps GENERIC_RECORDS = buildingRecordOpsOf<GenericEntity, PlainBuildingData>();
constexpr BuildingRecordOps COMPONENT_BASED_RECORDS = buildingRecordOpsOf<ComponentBasedEntity, PlainBuildingData>();
constexpr BuildingRecordOps MANAGED_GENERIC_RECORDS =
    buildingRecordOpsOf<ManagedGenericEntity, ManagedGenericEntityData>();
constexpr BuildingRecordOps GEOLOGICAL_SCANNER_RECORDS =
    buildingRecordOpsOf<GeologicalScannerEntity, GeologicalScannerEntityData>();
constexpr BuildingRecordOps GENERIC_SUPER_BUILDING_RECORDS =
    buildingRecordOpsOf<GenericSuperBuildingEntity, GenericSuperBuildingEntityData>();
constexpr BuildingRecordOps MODULE_RECORDS = buildingRecordOpsOf<ModularEntityModule, ModularEntityModuleData>();
constexpr BuildingRecordOps GENERIC_MODULAR_RECORDS =
    buildingRecordOpsOf<GenericModularBuildingEntity, GenericModularBuildingEntityData>();
constexpr BuildingRecordOps BLAST_FURNACE_RECORDS = buildingRecordOpsOf<BlastFurnaceEntity, BlastFurnaceEntityData>();
constexpr BuildingRecordOps RESOURCE_CONVERTER_RECORDS =
    buildingRecordOpsOf<ResourceConverterEntity, ResourceConverterEntityData>();
constexpr BuildingRecordOps MODULAR_FLUID_TANK_RECORDS =
    buildingRecordOpsOf<ModularFluidTankEntity, ModularFluidTankEntityData>();
constexpr BuildingRecordOps FRACKING_TOWER_RECORDS =
    buildingRecordOpsOf<FrackingTowerEntity, FrackingTowerEntityData>();
constexpr BuildingRecordOps PUMPJACK_RECORDS = buildingRecordOpsOf<PumpjackEntity, PumpjackEntityData>();
constexpr BuildingRecordOps PIPE_RECORDS = buildingRecordOpsOf<PipeEntity, PipeEntityData>();
constexpr BuildingRecordOps TANK_RECORDS = buildingRecordOpsOf<TankEntity, TankEntityData>();
constexpr BuildingRecordOps PUMP_RECORDS = buildingRecordOpsOf<PumpEntity, PumpEntityData>();
constexpr BuildingRecordOps PIPE_INTAKE_RECORDS = buildingRecordOpsOf<PipeIntakeEntity, PipeIntakeEntityData>();
constexpr BuildingRecordOps PIPE_LOADER_RECORDS = buildingRecordOpsOf<PipeLoaderEntity, PipeLoaderEntityData>();
constexpr BuildingRecordOps BOILER_RECORDS = buildingRecordOpsOf<BoilerEntity, BoilerEntityData>();

#define SECTION_ROW(key, kind, rank, ops) \
    BuildingClassRow { key, EntityIdTag::kind, BuildableTypeCode::kind, rank, ops }

}  // namespace

// Ranks: the order in which a load creates the classes, which later classes rely on
// (storages and conveyors before what links to them, modules last).
constexpr std::array<BuildingClassRow, SECTION_CLASS_ROWS + EXTRA_CLASS_ROWS> BUILDING_CLASS_ROWS = {{
    SECTION_ROW("vec_buildingParts", BUILDING_PART, 1, &BUILDING_PART_RECORDS),
    SECTION_ROW("vec_producers", PRODUCER, 5, &PRODUCER_RECORDS),
    SECTION_ROW("vec_storages", STORAGE, 2, &STORAGE_RECORDS),
    SECTION_ROW("vec_lvgGenerators", LVG_GENERATOR, 18, &LVG_GENERATOR_RECORDS),
    SECTION_ROW("vec_worldDecor", WORLD_DECOR, 21, &WORLD_DECOR_RECORDS),
    SECTION_ROW("vec_conveyors", CONVEYOR, 3, &CONVEYOR_RECORDS),
    SECTION_ROW("vec_loaders", LOADER, 8, &LOADER_RECORDS),
    SECTION_ROW("vec_pipeLoaders", PIPE_LOADER, 13, &PIPE_LOADER_RECORDS),
    SECTION_ROW("vec_powerPoles", POWER_POLE, 15, &POWER_POLE_RECORDS),
    SECTION_ROW("vec_transformers", TRANSFORMER, 16, &TRANSFORMER_RECORDS),
    SECTION_ROW("vec_solarPanels", SOLAR_PANEL, 12, &SOLAR_PANEL_RECORDS),
    SECTION_ROW("vec_batteries", BATTERY, 9, &BATTERY_RECORDS),
    SECTION_ROW("vec_pipes", PIPE, 11, &PIPE_RECORDS),
    SECTION_ROW("vec_generics", GENERIC, 10, &GENERIC_RECORDS),
    SECTION_ROW("vec_pumpjacks", PUMPJACK, 19, &PUMPJACK_RECORDS),
    SECTION_ROW("vec_tanks", TANK, 14, &TANK_RECORDS),
    SECTION_ROW("vec_burnerGenerators", BURNER_GENERATOR, 20, &BURNER_GENERATOR_RECORDS),
    SECTION_ROW("vec_doors", DOOR, 28, nullptr),
    SECTION_ROW("vec_lights", LIGHT, 17, nullptr),
    SECTION_ROW("vec_genericSuperBuildings", GENERIC_SUPER_BUILDING, 23, &GENERIC_SUPER_BUILDING_RECORDS),
    SECTION_ROW("vec_researchLabs", RESEARCH_LAB, 22, nullptr),
    SECTION_ROW("vec_conveyor_balancers", CONVEYOR_BALANCER, 4, &BALANCER_RECORDS),
    SECTION_ROW("vec_droneMiners", DRONE_MINER, 7, &DRONE_MINER_RECORDS),
    SECTION_ROW("vec_geologicalScanners", GEOLOGICAL_SCANNER, 27, &GEOLOGICAL_SCANNER_RECORDS),
    SECTION_ROW("vec_freightElevators", FREIGHT_ELEVATOR, 26, nullptr),
    SECTION_ROW("vec_minecartTracks", MINECART_TRACKS, 24, nullptr),
    SECTION_ROW("vec_minecartDepots", MINECART_DEPOT, 25, nullptr),
    SECTION_ROW("vec_modularEntityModules", MODULAR_ENTITY_MODULE, 64, &MODULE_RECORDS),
    SECTION_ROW("vec_blastFurnaces", BLAST_FURNACE, 32, &BLAST_FURNACE_RECORDS),
    SECTION_ROW("vec_walkways", WALKWAY, 29, nullptr),
    SECTION_ROW("vec_signs", SIGN, 30, nullptr),
    SECTION_ROW("vec_resourceConverter", RESOURCE_CONVERTER, 33, &RESOURCE_CONVERTER_RECORDS),
    SECTION_ROW("vec_componentBasedEntities", COMPONENT_BASED, 34, &COMPONENT_BASED_RECORDS),
    SECTION_ROW("vec_trainLoadingStations", TRAIN_LOADING_STATION, 35, nullptr),
    SECTION_ROW("vec_assemblyLines_startEntities", AL_START, 36, &AL_START_RECORDS),
    SECTION_ROW("vec_assemblyLines_railEntities", AL_RAIL, 37, &AL_RAIL_RECORDS),
    SECTION_ROW("vec_assemblyLines_producerEntities", AL_PRODUCER, 38, &AL_PRODUCER_RECORDS),
    SECTION_ROW("vec_assemblyLines_endConsumer", AL_END_CONSUMER, 39, &AL_END_CONSUMER_RECORDS),
    SECTION_ROW("vec_assemblyLines_merger", AL_MERGER, 41, &AL_MERGER_RECORDS),
    SECTION_ROW("vec_assemblyLines_splitter", AL_SPLITTER, 40, &AL_SPLITTER_RECORDS),
    SECTION_ROW("vec_baseStations", BASE_STATION, 42, &BASE_STATION_RECORDS),
    SECTION_ROW("vec_pumps", PUMP, 43, &PUMP_RECORDS),
    SECTION_ROW("vec_researchEntities", RESEARCH, 44, nullptr),
    SECTION_ROW("vec_escalators", ESCALATOR, 45, nullptr),
    SECTION_ROW("vec_autoProducers", AUTO_PRODUCER, 6, &AUTO_PRODUCER_RECORDS),
    SECTION_ROW("vec_oreVeinMinerData", ORE_VEIN_MINER, 46, &ORE_VEIN_MINER_RECORDS),
    SECTION_ROW("vec_frackingTowerData", FRACKING_TOWER, 47, &FRACKING_TOWER_RECORDS),
    SECTION_ROW("vec_managedGenericEntities", MANAGED_GENERIC, 31, &MANAGED_GENERIC_RECORDS),
    SECTION_ROW("vec_modularFluidTanks", MODULAR_FLUID_TANK, 48, &MODULAR_FLUID_TANK_RECORDS),
    SECTION_ROW("vec_boilerData", BOILER, 49, &BOILER_RECORDS),
    SECTION_ROW("vec_pipeIntakeData", PIPE_INTAKE, 50, &PIPE_INTAKE_RECORDS),
    SECTION_ROW("vec_dissolverData", DISSOLVER, 51, &DISSOLVER_RECORDS),
    SECTION_ROW("vec_greenhouses", GREENHOUSE, 57, &GREENHOUSE_RECORDS),
    // "extraData02"
    SECTION_ROW("vec_radioTowers", RADIO_TOWER, 53, nullptr),
    SECTION_ROW("vec_droneTransports", DRONE_TRANSPORT, 55, &DRONE_TRANSPORT_RECORDS),
    SECTION_ROW("vec_constructionWarehouses", CONSTRUCTION_WAREHOUSE, 54, &CONSTRUCTION_WAREHOUSE_RECORDS),
    SECTION_ROW("vec_constructionDronePorts", CONSTRUCTION_DRONE_PORT, 52, &CONSTRUCTION_DRONE_PORT_RECORDS),
    SECTION_ROW("vec_transportDronePorts", TRANSPORT_DRONE_PORT, 56, &TRANSPORT_DRONE_PORT_RECORDS),
    SECTION_ROW("vec_salesItemWarehouses", SALES_ITEM_WAREHOUSE, 58, nullptr),
    SECTION_ROW("vec_salesCurrencyWarehouses", SALES_CURRENCY_WAREHOUSE, 59, nullptr),
    SECTION_ROW("vec_genericModularBuildingData", GENERIC_MODULAR_BUILDING, 63, &GENERIC_MODULAR_RECORDS),
    SECTION_ROW("vec_buddyKennels", BUDDY_KENNEL, 60, nullptr),
    SECTION_ROW("vec_emergencyBeacons", EMERGENCY_BEACON, 61, nullptr),
    SECTION_ROW("vec_scanningEntities", SCANNING, 62, nullptr),
}};

#undef SECTION_ROW

// One row per tag, so that no class is written twice.
static_assert([] {
    for (size_t i = 0; i < BUILDING_CLASS_ROWS.size(); ++i) {
        for (size_t j = i + 1; j < BUILDING_CLASS_ROWS.size(); ++j) {
            if (BUILDING_CLASS_ROWS[i].typeTag == BUILDING_CLASS_ROWS[j].typeTag ||
                BUILDING_CLASS_ROWS[i].loadRank == BUILDING_CLASS_ROWS[j].loadRank) {
                return false;
            }
        }
    }
    return true;
}());

BuildingManagerData::BuildingManagerData() {
    for (size_t i = 0; i < classLists.size(); ++i) {
        classLists[i].row = &BUILDING_CLASS_ROWS[i];
    }
}

BuildingManagerExtraData::BuildingManagerExtraData() {
    for (size_t i = 0; i < classLists.size(); ++i) {
        classLists[i].row = &BUILDING_CLASS_ROWS[SECTION_CLASS_ROWS + i];
    }
}

BuildingRecordList* BuildingManagerData::classList(std::string_view key) {
    for (BuildingRecordList& list : classLists) {
        if (key == list.row->key) {
            return &list;
        }
    }
    for (BuildingRecordList& list : extraData02.classLists) {
        if (key == list.row->key) {
            return &list;
        }
    }
    return nullptr;
}

namespace {

std::vector<BuildingRecordList*> allClassLists(BuildingManagerData& section) {
    std::vector<BuildingRecordList*> lists;
    for (BuildingRecordList& list : section.classLists) {
        lists.push_back(&list);
    }
    for (BuildingRecordList& list : section.extraData02.classLists) {
        lists.push_back(&list);
    }
    return lists;
}

// --- saving ---

void logCorruptEntries(const BuildingManager& manager) {
    for (const auto& [key, entity] : manager.map_buildableEntities) {
        if (key != entity->id) {
            logError("Entity is corrupt: id = {}, entityId = {}, identifier = {}", key, entity->id,
                     entity->identifier());
        }
    }
}

void populateClassArrays(BuildingManager& manager, BuildingManagerData& section) {
    std::array<std::vector<BuildableEntity*>, 256> byTag;
    for (const auto* map : {&manager.map_buildingParts, &manager.map_buildableEntities}) {
        for (const auto& [id, entity] : *map) {
            byTag[entityIdTag(entity->id)].push_back(entity);
        }
    }
    for (BuildingRecordList* list : allClassLists(section)) {
        const BuildingRecordOps* ops = list->row->ops;
        std::vector<BuildableEntity*>& buildings = byTag[list->row->typeTag];
        if (ops == nullptr) {
            continue;
        }
        list->records.reserve(buildings.size());
        for (BuildableEntity* entity : buildings) {
            list->records.push_back(ops->fill(*entity));
        }
        buildings.clear();
    }
    for (size_t tag = 0; tag < byTag.size(); ++tag) {
        if (!byTag[tag].empty()) {
            logError("Unhandled serialization for entity type: {}", tag);
        }
    }
}

// --- loading ---

// One warning per key whose records a load does not restore yet.
void warnOfSkippedRecords(const char* key, uint32_t count) {
    if (count > 0) {
        logWarning("BuildingManager::initFromSavegame: {} records of \"{}\" skipped: they are not restored from "
                   "savegames yet",
                   count, key);
    }
}

void loadReservedAreas(BuildingManager& manager, const std::vector<ReservedAreaData>& records) {
    for (const ReservedAreaData& record : records) {
        const AABBData& box = record.aabbData;
        const auto fits = [](int32_t position, int32_t size) {
            return size >= 0 && static_cast<int64_t>(position) + size <= INT32_MAX;
        };
        if (!fits(box.x0, box.wx) || !fits(box.y0, box.wy) || !fits(box.z0, box.wz)) {
            logError("BuildingManager::initFromSavegame: reserved area {} lies beyond the block range", record.id);
            continue;
        }
        if (manager.map_reservedAreas.count(record.id) != 0) {
            logError("BuildingManager::initFromSavegame: reserved area {} saved twice", record.id);
            continue;
        }
        ReservedArea* area = manager.acquireReservedArea();
        area->id = record.id;
        area->aabb.set(box.x0, box.y0, box.z0, box.wx, box.wy, box.wz);
        area->aabb.next = nullptr;
        manager.insertReservedArea(area);
    }
}

void createBuildings(BuildingManagerData& section, std::unordered_map<uint64_t, const BuildableEntityData*>& loaded) {
    std::vector<BuildingRecordList*> lists = allClassLists(section);
    std::sort(lists.begin(), lists.end(), [](const BuildingRecordList* a, const BuildingRecordList* b) {
        return a->row->loadRank < b->row->loadRank;
    });
    for (BuildingRecordList* list : lists) {
        const BuildingClassRow& row = *list->row;
        warnOfSkippedRecords(row.key, list->skippedCount);
        for (const auto& record : list->records) {
            if (!row.ops->accepts(*record)) {
                continue;
            }
            BuildableEntity* entity = EntityFactory::createEntityFromSavegame(*record, row.typeCode);
            if (entity != nullptr) {
                loaded.emplace(entity->id, record.get());
            }
        }
    }
}

void finalizeBuildings(BuildingManager& manager,
                       const std::unordered_map<uint64_t, const BuildableEntityData*>& loaded) {
    for (const auto& [id, entity] : manager.map_buildableEntities) {
        const auto record = loaded.find(id);
        if (record == loaded.end()) {
            logError("getTempSavegameLoadDataForEntity: missing data!");
        }
        entity->finalizeSavegameLoad_components(0, 0, 0);
        // Belt connection points take their belts from the record: no neighbour is placed on
        // a load to make them look again.
        if (record != loaded.end() && entity->buildableObjectTemplate->hasConveyorConnectionManager && entity->ccm) {
            entity->ccm->finalizeSavegameLoad(*record->second);
        }
        // Fluid links and IO connections name other buildings: restored once all exist.
        if (record != loaded.end() && entity->buildableObjectTemplate->hasFluidBoxManager && entity->fbm) {
            entity->fbm->finalizeSavegameLoad(*record->second);
        }
    }
}

void finalizeLoaders(BuildingManager& manager, const BuildingRecordList& loaders) {
    for (const auto& record : loaders.records) {
        auto* loader = dynamic_cast<LoaderEntity*>(manager.getEntityById(record->id));
        // A record the factory refused left no loader behind.
        if (loader == nullptr) {
            logError("BuildingManager::initFromSavegame: vec_loaders entity {} not found", record->id);
            continue;
        }
        loader->finalizeAfterSavegameLoad(static_cast<const LoaderEntityData&>(*record));
    }
}

// The modular classes' arrays, in the order their bases are finalized.
constexpr const char* MODULAR_BASE_ARRAYS[] = {"vec_blastFurnaces",     "vec_resourceConverter",
                                                "vec_frackingTowerData", "vec_modularFluidTanks",
                                                "vec_genericModularBuildingData", "vec_radioTowers",
                                                "vec_scanningEntities"};

// The bases, array after array, then the modules. A building a record did not bring back
// is skipped; a module whose base is missing is removed, as nothing could ever take it
// away again.
void finalizeModularBuildings(BuildingManager& manager, BuildingManagerData& section) {
    for (const char* key : MODULAR_BASE_ARRAYS) {
        for (const auto& record : section.classList(key)->records) {
            auto* base = dynamic_cast<ModularEntityBase*>(manager.getEntityById(record->id));
            if (base == nullptr) {
                logError("BuildingManager::initFromSavegame: {} entity {} not found", key, record->id);
                continue;
            }
            base->finalizeSavegameLoad(static_cast<const ModularEntityBaseData&>(*record));
        }
    }
    std::vector<ModularEntityModule*> orphans;
    for (const auto& record : section.classList("vec_modularEntityModules")->records) {
        auto* module = dynamic_cast<ModularEntityModule*>(manager.getEntityById(record->id));
        if (module == nullptr) {
            logError("BuildingManager::initFromSavegame: vec_modularEntityModules entity {} not found", record->id);
            continue;
        }
        if (!module->finalizeSavegameLoad(static_cast<const ModularEntityModuleData&>(*record))) {
            orphans.push_back(module);
        }
    }
    // Links to a module about to go are cut first.
    if (!orphans.empty()) {
        const std::set<BuildableEntity*> gone(orphans.begin(), orphans.end());
        for (const auto& [id, entity] : manager.map_buildableEntities) {
            if (!entity->buildableObjectTemplate->isModularBuilding) {
                continue;
            }
            if (ModularEntityData* links = entity->getMED()) {
                for (BuildableEntity*& node : links->vec_connectionNodes) {
                    node = gone.count(node) != 0 ? nullptr : node;
                }
            }
        }
    }
    for (ModularEntityModule* module : orphans) {
        // Its refund goes with the scratch inventory.
        QuorInventory scratch;
        scratch.addSlots(8);
        manager.demolishBuildable(module, nullptr, &scratch, false);
    }
}

// Once the sites exist: each port's saved target.
void finalizeConstructionDronePorts(BuildingManager& manager, const BuildingRecordList& ports) {
    for (const auto& record : ports.records) {
        auto* port = dynamic_cast<ConstructionDronePortEntity*>(manager.getEntityById(record->id));
        if (port == nullptr) {
            continue;
        }
        port->finalizeSavegameLoad(static_cast<const ConstructionDronePortEntityData&>(*record).currentConstructionTargetId);
    }
}

// The ships' queues and targets name other stations.
void finalizeDroneTransports(BuildingManager& manager, const BuildingRecordList& stations) {
    for (const auto& record : stations.records) {
        auto* station = dynamic_cast<DroneTransportEntity*>(manager.getEntityById(record->id));
        if (station == nullptr) {
            logError("BuildingManager::initFromSavegame: vec_droneTransports entity {} not found", record->id);
            continue;
        }
        station->finalizeSavegameLoad(static_cast<const DroneTransportEntityData&>(*record));
    }
}

void loadConstructionSites(BuildingManager& manager, const std::vector<uint64_t>& ids) {
    for (const uint64_t id : ids) {
        auto* site = dynamic_cast<ModularEntityBase*>(manager.getEntityById(id));
        // A site the load does not have would stay in the map as null for every later user.
        if (site == nullptr) {
            logError("BuildingManager::initFromSavegame: construction site {} not found", id);
            continue;
        }
        manager.map_activeConstructionSites.insert_or_assign(id, site);
    }
}

void loadAnalytics(BuildingManager& manager, const std::vector<int32_t>& counters) {
    const size_t copied = std::min(counters.size(), manager.constructionCountByCategory.size());
    std::copy_n(counters.begin(), copied, manager.constructionCountByCategory.begin());
    for (size_t i = 0; i < manager.constructionCountByCategory.size(); ++i) {
        manager.constructionCountByCategory[i] =
            std::max(manager.constructionCountByCategory[i], manager.registrationCountByCategory[i]);
    }
}

}  // namespace

void populateBuildingManagerSection(BuildingManager& manager, BuildingManagerData& section) {
    section.vec_reservedAreas.reserve(manager.map_reservedAreas.size());
    for (const auto& [id, area] : manager.map_reservedAreas) {
        section.vec_reservedAreas.push_back({id, area->aabb.toData()});
    }
    if (extraConsistencyChecks) {
        logCorruptEntries(manager);
    }
    populateClassArrays(manager, section);
    // In id order: a save of the same game is the same document.
    section.vec_conveyorSegments.reserve(conveyorSegmentGraph->map_conveyorSegments.size());
    for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        section.vec_conveyorSegments.push_back(segment->toSavegame());
    }
    section.vec_conveyorSegmentIds_markedForMerge = conveyorSegmentGraph->conveyorSegmentMergeQueueIds();
    section.vec_assemblyLineItems.reserve(assemblyLineSystem->map_assemblyLineItems.size());
    for (const auto& [id, item] : assemblyLineSystem->map_assemblyLineItems) {
        section.vec_assemblyLineItems.push_back(item->toSavegame());
    }
    section.vec_assemblyLineSegments.reserve(assemblyLineSystem->map_assemblyLineSegments.size());
    for (const auto& [id, segment] : assemblyLineSystem->map_assemblyLineSegments) {
        section.vec_assemblyLineSegments.push_back(segment->toSavegame());
    }
    section.droneMiner_pathfindingCallsPerFrame = manager.droneMiner_pathfindingCallsPerFrame;
    BuildingManagerExtraData& extra = section.extraData02;
    extra.isAutoResearchEnabled = manager.isAutoResearchEnabled != 0;
    extra.cheapModularBuildings = manager.cheapModularBuildings != 0;
    extra.analyticsData.vec_trackingIdCountArray.assign(manager.constructionCountByCategory.begin(),
                                                        manager.constructionCountByCategory.end());
    for (const auto& [id, site] : manager.map_activeConstructionSites) {
        extra.vec_constructionSites.push_back(id);
    }
}

void loadBuildingManagerSection(BuildingManager& manager, BuildingManagerData& section) {
    // Lines left from an earlier load are not this one's to attach: forgotten here, they
    // stay registered until the game ends.
    if (energySystemManager != nullptr && !energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId.empty()) {
        logWarning(
            "BuildingManager.initFromSavegame: energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId not "
            "empty!");
        energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId.clear();
    }
    loadReservedAreas(manager, section.vec_reservedAreas);
    restoreConveyorSegments(section.vec_conveyorSegments);
    assemblyLineSystem->restoreItems(section.vec_assemblyLineItems);
    assemblyLineSystem->restoreSegments(section.vec_assemblyLineSegments);
    assemblyLineSystem->restoreItemParents(section.vec_assemblyLineItems);
    warnOfSkippedRecords("vec_elevatorSegments", section.vec_elevatorSegments.skippedCount);
    std::unordered_map<uint64_t, const BuildableEntityData*> loaded;
    createBuildings(section, loaded);
    finalizeBuildings(manager, loaded);
    if (energySystemManager != nullptr) {
        energySystemManager->finalizePowerLinesLoad();
    }
    assemblyLineSystem->restoreSegmentLinks(section.vec_assemblyLineSegments);
    finalizeLoaders(manager, *section.classList("vec_loaders"));
    finalizeModularBuildings(manager, section);
    finalizeConstructionDronePorts(manager, *section.classList("vec_constructionDronePorts"));
    finalizeDroneTransports(manager, *section.classList("vec_droneTransports"));
    dissolveConveyorSegmentsWithMissingPieces();
    conveyorSegmentGraph->loadConveyorSegmentMergeQueue(section.vec_conveyorSegmentIds_markedForMerge);
    manager.droneMiner_pathfindingCallsPerFrame = section.droneMiner_pathfindingCallsPerFrame;
    const BuildingManagerExtraData& extra = section.extraData02;
    manager.isAutoResearchEnabled = extra.isAutoResearchEnabled ? 1 : 0;
    manager.cheapModularBuildings = extra.cheapModularBuildings ? 1 : 0;
    loadConstructionSites(manager, extra.vec_constructionSites);
    loadAnalytics(manager, extra.analyticsData.vec_trackingIdCountArray);
}
