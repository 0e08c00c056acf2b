#pragma once
// The common savegame record that opens every building's record, and the records of the
// parts every building may carry. The savegame code packs them as maps keyed by these
// member names, in this order; the building fills them (populateBuildableEntityData) and
// reads them back (its savegame constructor and the entity factory).
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"
#include "items/ItemBufferSlotData.h"

// The energy-grid consumer (an entry of vec_egm).
struct EnergyGridManagerData {
    // 0 when no building part is connected; signed as the document has it.
    int64_t connectedBuildingPartIdWithGrid = 0;
    bool isRegisteredAtNativeEnergySystem = false;
    uint32_t nativeEnergySystemState = 0;
    int64_t nativeEnergySystem_permanentDemand_kjPerTick_fpm = 0;
    int64_t desiredPermanentDemand_kjPerTick_fpm = 0;
    bool hasGridConnection = false;
};

// The elemental-fuel manager (an entry of vec_fuelManagerElemental).
struct FuelManagerElementalData {
    int64_t preGeneratedKJ_fpm = 0;
    int64_t lastBurntItemKJ_fpm = 0;
    int64_t permanentDemand = 0;
    int64_t energySatisfactionLevel = 0;
    uint32_t ticksSinceLastFilterLockRefresh = 0;
    bool discardResidual = false;
    // 0 for none.
    uint64_t lockedElementTemplateId = 0;
};

// The solid-fuel manager (an entry of vec_fuelManagerSolid): one slot record each.
struct FuelManagerSolidData {
    std::vector<ItemBufferSlotData> itemBuffer_fuel;
    std::vector<ItemBufferSlotData> itemBuffer_residual;
    int64_t preGeneratedKJ_fpm = 0;
    int64_t lastBurnItemKJ_fpm = 0;
    int64_t permanentDemand = 0;
    int64_t energySatisfactionLevel = 0;
};

// A building's two loader states (an entry of vec_lfb, keys "state_input", "state_output").
struct LoaderStateData {
    bool state_input = false;
    bool state_output = false;
};

// One item filter of a building (a loader's "filterInterfaceData").
struct ItemFilterData {
    uint32_t filterIdx = 0;
    // 0 for an open filter.
    uint64_t itemTemplateId = 0;
    bool isFixed = false;
};

// A savegame list whose element records are not kept yet: written empty, and a loaded one
// only counted, so that its owner can say what it left out.
struct PendingRecords {
    uint32_t skippedCount = 0;
};

// One cell of a power line (an entry of a line's vec_powerLineBlocks).
struct PowerLineBlockData {
    AABBData aabb;
    uint64_t id = 0;
    uint64_t parentPowerLineId = 0;
};

// A power line, saved by its first end's pole-grid consumer.
struct PowerLineData {
    uint64_t id = 0;
    std::vector<PowerLineBlockData> vec_powerLineBlocks;
    // Signed as the document has them; a negative one names no building.
    int64_t entity1Id = 0;
    int64_t entity2Id = 0;
    // x, y, z of each render point.
    std::vector<float> vec_renderPoints;
    bool isInternalConnection = false;
};

// The pole-grid consumer (an entry of vec_pgm) with the lines whose first end it is.
struct PoleGridManagerData {
    // Always 0; not read back, so any value is taken.
    int64_t connectedBuildingPartIdWithGrid = 0;
    uint64_t poleGridId = 0;
    std::vector<PowerLineData> vec_powerLines;
    int64_t poleGrid_permanentDemand_kjPerTick_fpm = 0;
    int64_t desiredPermanentDemand_kjPerTick_fpm = 0;
};

// A landing place of the transport drones at a building.
struct LogisticsInteractionPoint {
    Float3 interactionPosition;
    bool useTargetRotation = false;
    // Yaw in degrees.
    float targetRotationY = 0.0f;
    int32_t postInteractionIdleTicks = 0;
    // Ticks between two descents; 0 or less: no limit.
    int32_t landingPermissionTimerTicks = 0;
    bool usePostInteractionTransition = false;
    Float3 postInteractionPosition;
    int32_t postInteractionTransitionTicks = 0;
    uint64_t lastDescentTickId = 0;
    bool operator==(const LogisticsInteractionPoint&) const = default;
};

// The logistics record (an entry of vec_lem).
struct LogisticsEntityManagerData {
    Float3 genericInteractionPoint;
    float interactionPointAssignmentDistance = 50.0f;
    uint32_t nextAssignedInteractionPoint = 0;
    std::vector<LogisticsInteractionPoint> vec_interactionPoints;
    // The ids of the party's provider infos, delivery requests, active provider tasks and
    // storage slot infos; empty until logistics keeps them.
    std::vector<uint64_t> vec_providerInfoPerItemTemplateId;
    std::vector<uint64_t> vec_deliveryRequestsPerItemTemplateId;
    std::vector<uint64_t> vec_activeProviderTasksPerItemTemplateId;
    std::vector<uint64_t> vec_storageSlotInfoPerEntityIdentifier;
};

// One fluid box (an entry of vec_fluidBoxes). Per direction 0 to 5 (+x, +y, +z, -x, -y,
// -z): the linked building's id (0 for none) and its box's index.
struct FluidBoxData {
    int32_t templateDataIdx = 0;
    std::array<std::pair<uint64_t, uint8_t>, 6> connectedFluidBoxesAbsolutePos{};
    // 0 for none.
    uint64_t content_elementTemplateId = 0;
    float content_l = 0.0f;
    float capacity_l = 0.0f;
    std::array<float, 3> flowValueAdjacent{};
    std::array<float, 3> moveContent{};
    // 0 for none.
    uint64_t filterTemplateId = 0;
};

// An IO fluid box's element filter.
struct FluidBoxElementFilterData {
    // 0 for none.
    uint64_t elementTemplateId = 0;
    // The filter's index: its IO box's templateIdx.
    uint8_t templateDataIdx = 0;
    bool isFixed = false;
};

// What one connection slot of an IO fluid box holds.
namespace FluidBoxConnectionType {
constexpr uint8_t NONE = 0;
constexpr uint8_t FLUID_BOX = 1;
constexpr uint8_t IO_FLUID_BOX = 2;
}  // namespace FluidBoxConnectionType

struct FluidBoxConnectionData {
    // The connected box's owner; 0 for an empty slot.
    uint64_t entityId = 0;
    uint8_t type = FluidBoxConnectionType::NONE;
    // The connected box's index in its owner's fluid boxes or IO fluid boxes.
    uint8_t fbIdx = 0;
};

// One IO fluid box (an entry of vec_ioFluidBoxes). A record without a rate reads as
// below 0, which takes the template's rate.
struct IOFluidBoxData {
    uint64_t id = 0;
    uint8_t type = 0;
    int32_t templateIdx = 0;
    bool isInput = false;
    float content_l = 0.0f;
    float capacity_l = 0.0f;
    float transferRatePerSecond_l = -100.0f;
    FluidBoxElementFilterData filterData;
    std::vector<FluidBoxConnectionData> vec_connections;
};

// The fluid-box component (the one entry of vec_fbm).
struct FluidBoxManagerData {
    std::vector<FluidBoxData> vec_fluidBoxes;
    std::vector<IOFluidBoxData> vec_ioFluidBoxes;
};

// One item on a belt or in a building's belt queue, front first in its list.
struct ConveyorItemNodeData {
    uint64_t id = 0;
    uint64_t itemTemplateId = 0;
    int32_t emptySlotsAfterItem = 0;
};

// The belt connection points of a building (the one entry of vec_ccm): per connection, its
// blocks, the belt building it was linked to (0 for none) with that building's belt side
// and the index the belt side kept, and an output's item queue.
struct BeltQueueSaveData {
    int32_t slotLength = 90;
    int32_t emptySlotsInFront = 0;
    int32_t slotsPerTick = 0;
    std::vector<ConveyorItemNodeData> vec_itemNodes;
};

struct ConveyorConnectionSaveData {
    uint64_t id = 0;
    bool isInput = false;
    Int3 conveyorPos;
    Int3 localConnectionPos;
    uint64_t relatedBeltInterfaceId = 0;
    uint32_t relatedBeltLI_idx = 0;
    uint32_t relatedBeltInterfaceConnectionIdx = 0;
    BeltQueueSaveData outputBeltQueueData;
};

struct ConveyorConnectionManagerData {
    std::vector<ConveyorConnectionSaveData> vec_connectionData;
};

// The strut pillars under a building (the one entry of vec_sm): per pillar its top layer
// and per block column of it the top block and the ids of the struts built there.
struct StrutColumnData {
    std::array<int32_t, 3> worldPosTop{};
    std::vector<uint64_t> vec_builtStruts;
};

struct StrutPillarData {
    AABBData aabb_worldSpaceTopLayer;
    std::vector<StrutColumnData> vec_columns;
};

struct StrutManagerData {
    std::vector<StrutPillarData> vec_strutPillars;
    uint8_t lastState = 0;
};

// A building class with a record of its own derives it from this one; the class's restore
// finds its part by a dynamic cast, so a bare common record can never be read as more.
struct BuildableEntityData {
    BuildableEntityData() = default;
    virtual ~BuildableEntityData() = default;
    BuildableEntityData(const BuildableEntityData&) = default;
    BuildableEntityData(BuildableEntityData&&) = default;
    BuildableEntityData& operator=(const BuildableEntityData&) = default;
    BuildableEntityData& operator=(BuildableEntityData&&) = default;

    uint64_t id = 0;
    // The main box first, then the chained boxes in chain order.
    std::vector<AABBData> aabb;
    // The entity keeps one byte of it.
    int32_t itemMode = 0;
    uint8_t orientationY = 0;
    // A record read without them holds zeros and white, as the reader promises.
    Quaternion orientationUnlocked{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<uint8_t, 3> objectColor{255, 255, 255};
    uint64_t buildableObjectTemplateId = 0;
    bool isEnabled = false;
    bool isMissingFoundation = false;
    std::vector<EnergyGridManagerData> vec_egm;
    std::vector<PoleGridManagerData> vec_pgm;
    std::vector<FuelManagerSolidData> vec_fuelManagerSolid;
    std::vector<FuelManagerElementalData> vec_fuelManagerElemental;
    std::vector<LoaderStateData> vec_lfb;
    std::vector<uint8_t> vec_intraBuildingWalkwayRailingFlags;
    std::vector<FluidBoxManagerData> vec_fbm;
    std::vector<LogisticsEntityManagerData> vec_lem;
    // Written by the lockstep buildings only.
    bool isInSimulationIterationList = false;
    uint8_t runtimeSleepFlags = 0;
    // Not written by the building itself.
    bool activeInSimulation_perEntity = false;
    bool activeInSimulation_enabled = false;
    std::vector<ConveyorConnectionManagerData> vec_ccm;
    std::vector<StrutManagerData> vec_sm;
};

// The record of the classes that keep all they save in the common record: a map of the
// one key "BuildableEntityData".
struct PlainBuildingData : BuildableEntityData {};
