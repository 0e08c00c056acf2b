#pragma once
// The common savegame record that opens every building's record, and the records of the
// parts every building may carry. The savegame code packs them as maps keyed by these
// member names, in this order; the building fills them (populateBuildableEntityData) and
// reads them back (its savegame constructor and the entity factory).
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "items/ItemBufferSlotData.h"

// The energy-grid consumer (an entry of vec_egm).
struct EnergyGridManagerData {
    // 0 when no building part is connected.
    uint64_t connectedBuildingPartIdWithGrid = 0;
    bool isRegisteredAtNativeEnergySystem = false;
    int32_t nativeEnergySystemState = 0;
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

// The pole-grid consumer (an entry of vec_pgm); its power lines are in the lines' own
// records.
struct PoleGridManagerData {
    // Always 0; not read back.
    uint64_t connectedBuildingPartIdWithGrid = 0;
    uint64_t poleGridId = 0;
    int64_t poleGrid_permanentDemand_kjPerTick_fpm = 0;
    int64_t desiredPermanentDemand_kjPerTick_fpm = 0;
};

// The logistics record (an entry of vec_lem).
struct LogisticsEntityManagerData {
    Float3 genericInteractionPoint;
    float interactionPointAssignmentDistance = 50.0f;
    int32_t nextAssignedInteractionPoint = 0;
};

// The records that the building's other parts write themselves (populateSavegameData);
// so far they have no members.
struct FluidBoxManagerData {};
struct ConveyorConnectionManagerData {};
struct StrutManagerData {};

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
    uint8_t itemMode = 0;
    uint8_t orientationY = 0;
    Quaternion orientationUnlocked;
    std::array<uint8_t, 3> objectColor{};
    uint64_t buildableObjectTemplateId = 0;
    uint8_t isEnabled = 0;
    uint8_t isMissingFoundation = 0;
    std::vector<EnergyGridManagerData> vec_egm;
    std::vector<PoleGridManagerData> vec_pgm;
    std::vector<FuelManagerSolidData> vec_fuelManagerSolid;
    std::vector<FuelManagerElementalData> vec_fuelManagerElemental;
    std::vector<LoaderStateData> vec_lfb;
    std::vector<uint8_t> vec_intraBuildingWalkwayRailingFlags;
    std::vector<FluidBoxManagerData> vec_fbm;
    std::vector<LogisticsEntityManagerData> vec_lem;
    // Written by the lockstep buildings only.
    uint8_t isInSimulationIterationList = 0;
    uint8_t runtimeSleepFlags = 0;
    // Not written by the building itself.
    uint8_t activeInSimulation_perEntity = 0;
    uint8_t activeInSimulation_enabled = 0;
    std::vector<ConveyorConnectionManagerData> vec_ccm;
    std::vector<StrutManagerData> vec_sm;
};
