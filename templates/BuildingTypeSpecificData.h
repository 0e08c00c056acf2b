#pragma once
// The parameters each building type carries beyond the common template members. Every
// template holds one record of each type side by side; only its own type's record is
// filled (by that type's templateManager_botTypeSpecific_* exports), the others keep
// their defaults. Ids are resolved by post-processing unless a member says otherwise.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "templates/BuildingComponentTemplates.h"
#include "templates/CraftingRecipe.h"

struct BuildableObjectTemplate;
struct CraftingRecipe;
struct ElementTemplate;
struct ItemTemplate;
struct SplineDataContainerTemplate;
struct TerrainBlockType;

constexpr uint32_t NO_SOUND_CLIP = 0xFFFFFFFFu;
// Train loading stations and spline containers come in four quarter-turn variants.
constexpr uint32_t ORIENTATION_VARIANT_COUNT = 4;

// Where a drone or a worker stands to use a warehouse or an assembly-line end consumer.
struct InteractionPoint {
    Int3 position{};
    float value = 0.0f;
    Int3 direction{};
    uint32_t kind = 0;
};

// The two ends of an assembly-line building's input or output.
struct AssemblyLineConnection {
    Int3 pointA{};
    Int3 pointB{};
};

struct BuildingTypeSpecificData {
    struct TerrainBlock {
        uint64_t terrainBlockTypeId = 0;
        TerrainBlockType* terrainBlockType = nullptr;
    };
    struct Producer {
        // 1: a new producer takes the fixed recipe at once.
        int32_t usesFixedRecipe = 0;
        // 10000 = normal; a recipe's production time is divided by it.
        uint64_t craftingSpeed_fpm = 0;
        uint64_t fixedRecipeId = 0;
        // A producer with a fixed recipe refuses every change of recipe.
        CraftingRecipe* fixedRecipe = nullptr;
        uint32_t finishSoundClip = NO_SOUND_CLIP;
        // A recipe may be set only when one of its tag hashes is listed.
        std::vector<uint64_t> vec_acceptedTagHashes;
    };
    struct AutoProducer {
        uint64_t craftingSpeed_fpm = 0;
        int32_t finishSoundClip = -1;
        // Picks the recipe for an input item from the item's auto-producer recipes.
        uint64_t craftingTagId = 0;
    };
    struct Dissolver {
        float fluidDissolveRatePerSecond = 0.0f;
        uint64_t itemDissolveTime_fpm = 0;
        // true: dissolves the fluid of its fluid box; false: items one at a time.
        bool dissolvesFluid = false;
    };
    struct Storage {
        int32_t slotCount = 0;
    };
    struct LvgGenerator {
        uint64_t fuelItemId = 0;
        // Locks the solid-fuel slot of a new generator to this item.
        ItemTemplate* fuelItem = nullptr;
        uint64_t outputPerSecond_kj_fpm = 0;
        fpm fuelEnergyMultiplier_fpm = 10000;
    };
    struct DroneTransport {
        // What the building's loader interface answers to loader_isInputByDefault.
        bool inputByDefault = false;
        uint64_t tripEnergyFactor_fpm = 0;
        uint64_t chargeRatePerSecond_fpm = 0;
        float verticalSpeedPerSecond = 10.0f;
        float turnRatePerSecond = 6.0f;
        int32_t droneObjectKind = 0;
        float droneHeightOffset = 0.0f;
    };
    struct Conveyor {
        bool isSlopeConveyor = false;
        uint64_t upgradeTemplateId = 0;
        BuildableObjectTemplate* upgradeTemplate = nullptr;
        uint32_t speed = 1;
    };
    struct Loader {
        Int3 connectionOffset{};
        // Ticks between two items at full power.
        int32_t ticksPerItem = 0;
        uint64_t idlePowerPerSecond_kj_fpm = 0;
        bool isFilterLoader = false;
    };
    struct PipeLoader {
        uint64_t pipeLoaderParam1 = 0;
        uint64_t idlePowerPerSecond_kj_fpm = 0;
        std::vector<uint64_t> vec_allowedPipeGroups;
        Int3 pipeLoaderOffset1{};
        Int3 pipeLoaderOffset2{};
        Int3 pipeLoaderOffset3{};
    };
    struct Battery {
        fpm capacity_kj_fpm = 0;
    };
    struct Transformer {
        fpm transmissionPerSecond_kj_fpm = 0;
    };
    struct SolarPanel {
        uint64_t peakOutputPerSecond_kj_fpm = 0;
        // The output at both ends of the daylight ramps.
        uint64_t minOutputPerSecond_kj_fpm = 0;
        // true: the peak output during the whole daylight window.
        bool constantOutput = false;
    };
    struct Pipe {
        bool hasFlowAnimation = false;
        int32_t flowAnimationFluidBoxIdx = 0;
    };
    struct Pumpjack {
        uint64_t yieldPerSecond_fpm = 0;
        Int3 drillOffset{};
        // 0 or less finds nothing.
        int32_t maxDrillDepth = 0;
    };
    struct BurnerGenerator {
        uint64_t outputPerSecond_kj_fpm = 0;
        fpm fuelEnergyMultiplier_fpm = 10000;
    };
    struct SuperBuildingLevel {
        std::vector<ItemAmount> vec_requirements;
        int32_t levelValue = 0;
    };
    struct SuperBuilding {
        std::vector<SuperBuildingLevel> vec_levels;
        // Loaders bind to a super building only at these cells.
        std::vector<Int3> vec_allowedLoaderPositions;
        // Demolition also returns the requirements of every level reached.
        bool refundsLevelItems = true;
    };
    struct ResearchLab {
        ItemTemplate* sciencePackItem = nullptr;
    };
    struct ResearchEntity {
        std::vector<ItemTemplate*> vec_scienceItems;
        uint64_t powerPerSecond_kj_fpm = 0;
    };
    struct SpecialDrop {
        ItemTemplate* itemTemplate = nullptr;
        int32_t count = 0;
        // Percent, fixed point.
        fpm chance = 0;
    };
    struct WorldDecor {
        bool spawnsVisualWhenBlownUp = false;
        std::vector<ItemAmount> vec_miningYields;
        std::vector<SpecialDrop> vec_specialDrops;
        bool needsPlantableGround = false;
        int32_t growthTimeSeconds = 0;
        float growthScaleOffset = 0.0f;
        // Given when a growing decor's scaled yields give nothing.
        ItemTemplate* decorItem = nullptr;
        std::vector<uint64_t> vec_growableTerrainBlockTypes;
    };
    struct DroneMiner {
        int32_t miningRange = 0;
        int32_t orePerTrip = 0;
        uint64_t miningSpeedPerSecond_fpm = 0;
        uint64_t tripEnergy_kj_fpm = 0;
        int32_t droneCount = 0;
        Int3 droneMinerOffset1{};
        Int3 droneMinerOffset2{};
        std::vector<Int3> vec_allowedBlocks;
    };
    struct FreightElevator {
        int32_t travelSpeedPerTick = 0;
        // Two freight elevators pair only when their templates carry the same key.
        uint64_t pairingKey = 0;
    };
    struct MinecartTracks {
        Int3 row0Block{};
        Int3 row1Block{};
        int32_t row0Direction = 0;
        int32_t row1Direction = 0;
        uint32_t trackSlotLength = 0;
    };
    struct MinecartDepot {
        Int3 connectionBlock{};
        int32_t connectionDirection = 0;
        int32_t outputSlotCount = 0;
        int32_t depotValue3 = 0;
        ItemTemplate* trackItem = nullptr;
    };
    struct ElevatorStation {
        uint64_t segmentTemplateId = 0;
        BuildableObjectTemplate* segmentTemplate = nullptr;
    };
    struct BlastFurnace {
        uint64_t baseConversionSpeed_fpm = 0;
        uint64_t outputBufferFactor_fpm = 0;
        uint64_t maximumTemperature_fpm = 0;
        uint64_t minimumWorkingTemperature_fpm = 0;
        int32_t shutdownBaseSeconds = 0;
        int32_t shutdownSecondsAtMaximumTemperature = 0;
        uint64_t contentPerTower_fpm = 0;
        uint64_t speedBonusPerExtraTower_fpm = 0;
        uint64_t towerModuleBOTId = 0;
        uint64_t gasExhaustDrainModuleBOTId = 0;
        uint64_t hotAirElementId = 0;
        ElementTemplate* elementTemplate_hotAir = nullptr;
        BuildableObjectTemplate* towerModuleBOT = nullptr;
        BuildableObjectTemplate* gasExhaustDrainModuleBOT = nullptr;
        uint64_t hotAirIncreasePerExtraTower_fpm = 0;
        uint64_t hotAirPerTick_l_fpm = 0;
        uint64_t temperatureLossWithoutHotAir_fpm = 0;
        uint64_t temperatureGainPerTick_fpm = 0;
        uint64_t minimumConversionSpeed_fpm = 0;
    };
    struct SpeedBonusModule {
        uint64_t moduleTemplateId = 0;
        BuildableObjectTemplate* moduleTemplate = nullptr;
        uint64_t bonus_fpm = 0;
        int32_t freeCount = 0;
    };
    struct ResourceConverter {
        std::vector<ElementAmount> vec_elementInputs;
        std::vector<ElementAmount> vec_elementOutputs;
        std::vector<SpeedBonusModule> vec_speedBonusModules;
        uint64_t converterAdjacencyBonus_fpm = 0;
        bool converterAdjacencyEnabled = false;
        uint8_t converterAdjacencyAlongZ = 0;
        uint64_t converterPowerPerTick_fpm = 0;
    };
    struct CompatibleTrack {
        uint64_t trackTemplateId = 0;
        // Per station orientation variant, the track orientations that fit.
        std::array<std::vector<uint32_t>, ORIENTATION_VARIANT_COUNT> vec_orientationsByVariant;
    };
    struct TrainLoadingStation {
        uint8_t stationKind = 0;
        Int3 stationOffset1{};
        Int3 stationOffset2{};
        std::vector<CompatibleTrack> vec_compatibleTracks;
    };
    // The start station's and the rail's piece: alValue1 its slot length, alValue2 its
    // speed in slot units per tick (1 to 1125); a connection's pointA is the local block the
    // rail leaves from (output) or is entered from (input), pointB the block it leads into.
    struct AlStart {
        int32_t alValue1 = 0;
        int32_t alValue2 = 0;
        AssemblyLineConnection output;
        // The energy of one started item, kJ fixed point.
        uint64_t alStartParam = 0;
        SplineDataContainerTemplate* sdc = nullptr;
    };
    struct AlRail {
        int32_t alValue1 = 0;
        int32_t alValue2 = 0;
        AssemblyLineConnection input;
        AssemblyLineConnection output;
        SplineDataContainerTemplate* sdc = nullptr;
    };
    struct AlProducer {
        // 0 or 1.
        uint32_t machineType = 0;
        int32_t alValue1 = 0;
        int32_t alValue2 = 0;
        int32_t alValue3 = 0;
        AssemblyLineConnection input;
        AssemblyLineConnection output;
        SplineDataContainerTemplate* sdc_input = nullptr;
        SplineDataContainerTemplate* sdc_output = nullptr;
    };
    struct AlMerger {
        std::array<int32_t, 8> alValues{};
        AssemblyLineConnection input1;
        AssemblyLineConnection input2;
        AssemblyLineConnection input3;
        AssemblyLineConnection output;
        SplineDataContainerTemplate* sdc_input1 = nullptr;
        SplineDataContainerTemplate* sdc_input2 = nullptr;
        SplineDataContainerTemplate* sdc_input3 = nullptr;
        SplineDataContainerTemplate* sdc_input1_internal = nullptr;
        SplineDataContainerTemplate* sdc_input2_internal = nullptr;
        SplineDataContainerTemplate* sdc_input3_internal = nullptr;
        SplineDataContainerTemplate* sdc_output = nullptr;
    };
    struct AlSplitter {
        std::array<int32_t, 5> alValues{};
        AssemblyLineConnection input;
        AssemblyLineConnection output1;
        AssemblyLineConnection output2;
        AssemblyLineConnection output3;
        SplineDataContainerTemplate* sdc_output1 = nullptr;
        SplineDataContainerTemplate* sdc_output2 = nullptr;
        SplineDataContainerTemplate* sdc_output3 = nullptr;
        SplineDataContainerTemplate* sdc_input = nullptr;
    };
    struct Escalator {
        std::vector<uint8_t> vec_escalatorBytes;
        int32_t escalatorValue = 0;
    };
    struct BaseStation {
        std::vector<uint64_t> vec_craftingRecipeIds;
    };
    // Distances in 1/1000 blocks, line values in slot units (1000 = one block).
    struct OreVeinMiner {
        // Stored, not read by the simulation.
        int32_t unreadValue = 0;
        int32_t railMinerWaitingDistance = 0;
        int32_t railMinerSpeed = 0;
        // Power-satisfaction sum one mined unit costs (10000 = one tick at full power).
        uint64_t miningWorkPerBlock_fpm = 0;
        int32_t minecartCapacity = 0;
        int32_t minecartSpeed = 0;
        int32_t loadedMinecartSpacing = 0;
        int32_t emptyMinecartSpacing = 0;
        int32_t depotDeadZone = 0;
        int32_t minerDeadZone = 0;
        // Lateral offsets of the two tracks in blocks, for drawing only.
        float loadedTrackOffset = 0.0f;
        float emptyTrackOffset = 0.0f;
        uint64_t permanentPowerDemand_fpm = 0;
        uint64_t energyPerMiningTick_kj_fpm = 0;
    };
    struct FrackingTower {
        Int3 drillOffset{};
        int32_t maxSearchDepth = 0;
        float ratePerModulePerSecond = 0.0f;
        uint64_t pumpModuleTemplateId = 0;
        uint32_t powerCostPercentPerModule = 50;
    };
    struct ModularFluidTank {
        float baseCapacityLitres = 0.0f;
        uint64_t capacityModuleTemplateId = 0;
        // Capacity 0 while no module of this template is attached.
        uint64_t requiredModuleTemplateId = 0;
        float capacityPerModuleLitres = 0.0f;
    };
    struct Boiler {
        uint64_t boilerParam1 = 0;
        uint64_t boilerParam2 = 0;
        float boilerRate = 0.0f;
        float boilerValue = 0.0f;
    };
    struct ConstructionDronePort {
        uint64_t portParam1 = 0;
        int32_t portValue1 = 0;
        float portValue2 = 0.0f;
        float portValue3 = 280.0f;
        float portValue4 = 10.0f;
        float portValue5 = 6.0f;
        uint64_t portParam2 = 100000000;
        uint64_t portParam3 = 1000000;
        uint64_t portParam4 = 100000;
    };
    struct TransportDronePort {
        int32_t droneManagedGoType = 0;
        // One drone per offset.
        std::vector<Int3> vec_droneOffsets;
        int32_t droneItemCapacity = 25;
        float droneTravelHeight = 280.0f;
        float droneTravelSpeed_mPerSec = 10.0f;
        float droneRotationSpeedDegreePerSec = 6.0f;
    };
    struct ConstructionWarehouse {
        std::vector<InteractionPoint> vec_interactionPoints;
        // Upper bound of the items one transfer step takes.
        int32_t warehouseValue = 0;
        uint64_t powerPerSecond_kj_fpm = 0;
    };
    struct SalesWarehouse {
        std::vector<InteractionPoint> vec_interactionPoints;
        // The fixed maximum of the slot locked to the sales item or currency.
        int32_t slotCapacity = 0;
    };
    struct AlEndConsumer {
        int32_t alValue1 = 0;
        std::vector<InteractionPoint> vec_interactionPoints;
        int32_t alValue2 = 0;
        int32_t alValue3 = 0;
        AssemblyLineConnection input;
        SplineDataContainerTemplate* sdc = nullptr;
    };
    struct GreenhouseElementInput {
        ElementTemplate* elementTemplate = nullptr;
        fpm amount = 0;
    };
    struct Greenhouse {
        // In the unit of a recipe's craftingTime.
        int32_t growthTime = 0;
        int32_t doubleYieldChancePercent = 0;
        int32_t finishSoundClip = -1;
        std::vector<ItemAmount> vec_itemInputs;
        std::vector<GreenhouseElementInput> vec_elementInputs;
    };
    struct EmergencyBeacon {
        int32_t objectKind = 0;
        // Demolishing a deployed beacon gives this item instead of the template's.
        uint64_t deployedDemolitionItemId = 0;
    };
    struct BuddyKennel {
        uint64_t critterTemplateId = 0;
        Int3 critterOffset{};
    };
    struct Scanning {
        int32_t baseScanRange = 2;
        int32_t scanTimeSeconds = 30;
        int32_t rangePerRangeModule = 2;
        int32_t speedPercentPerSpeedModule = 50;
        uint64_t speedModuleTemplateId = 0;
        uint64_t rangeModuleTemplateId = 0;
        uint32_t powerCostPercentPerModule = 50;
    };

    TerrainBlock terrainBlockData;
    Producer producerData;
    AutoProducer autoProducerData;
    Dissolver dissolverData;
    Storage storageData;
    LvgGenerator lvgGeneratorData;
    DroneTransport droneTransportData;
    Conveyor conveyorData;
    Loader loaderData;
    PipeLoader pipeLoaderData;
    Battery batteryData;
    Transformer transformerData;
    SolarPanel solarPanelData;
    Pipe pipeData;
    Pumpjack pumpjackData;
    BurnerGenerator burnerGeneratorData;
    SuperBuilding superBuildingData;
    ResearchLab researchLabData;
    ResearchEntity researchEntityData;
    WorldDecor worldDecorData;
    DroneMiner droneMinerData;
    FreightElevator freightElevatorData;
    MinecartTracks minecartTracksData;
    MinecartDepot minecartDepotData;
    ElevatorStation elevatorStationData;
    ModularBuildingData modularBuildingData;
    BlastFurnace blastFurnaceData;
    ResourceConverter resourceConverterData;
    TrainLoadingStation trainLoadingStationData;
    AlStart alStartData;
    AlRail alRailData;
    AlProducer alProducerData;
    AlMerger alMergerData;
    AlSplitter alSplitterData;
    Escalator escalatorData;
    BaseStation baseStationData;
    OreVeinMiner oreVeinMinerData;
    FrackingTower frackingTowerData;
    ModularFluidTank modularFluidTankData;
    Boiler boilerData;
    ConstructionDronePort constructionDronePortData;
    TransportDronePort transportDronePortData;
    ConstructionWarehouse constructionWarehouseData;
    SalesWarehouse salesItemWarehouseData;
    SalesWarehouse salesCurrencyWarehouseData;
    AlEndConsumer alEndConsumerData;
    Greenhouse greenhouseData;
    EmergencyBeacon emergencyBeaconData;
    BuddyKennel buddyKennelData;
    Scanning scanningData;
};
