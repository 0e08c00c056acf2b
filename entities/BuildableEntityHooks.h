#pragma once
// What the building base class asks of the subsystems above it: the power consumers, the
// logistics record, the loader interfaces, the walkway railings and the building
// manager's registries. Each entry names the operation it stands for; the life cycle
// fills the table when the library starts. An empty entry answers as a building without
// that part would: nothing is done, nothing is added and 0 is hashed; the simulation
// registration then only sets the building's flag.
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"

class BuildableEntity;
class BuildableEntityWithLockstepUpdate;
class EnergyGridManager;
class FuelManagerElemental;
class FuelManagerSolid;
class ILoaderInterface_Building;
class IPipeLoaderInterface_Building;
class LogisticsEntityManager;
class PoleGridManager;
class PowerConsumerManager;
struct AABB;
struct BuildableObjectTemplate;
struct ItemSet;

struct BuildableEntityHooks {
    // Power grid.
    void (*energyGridManager_setParentEnabledState)(EnergyGridManager& consumer, bool enabled) = nullptr;
    void (*energyGridManager_registerAtNativeEnergySystem)(EnergyGridManager& consumer,
                                                           BuildableObjectTemplate* buildableObjectTemplate) = nullptr;
    void (*energyGridManager_deRegisterFromNativeEnergySystem)(EnergyGridManager& consumer) = nullptr;
    fpm (*energyGridManager_getPowerSatisfactionFPM)(EnergyGridManager& consumer) = nullptr;
    // The energy-grid part of the building's state hash (its accumulate fold).
    uint64_t (*energyGridManager_calculateHash)(const EnergyGridManager& consumer) = nullptr;
    EnergyGridManagerData (*energyGridManager_toSavegame)(const EnergyGridManager& consumer) = nullptr;
    void (*poleGridManager_setParentEnabledState)(PoleGridManager& consumer, bool enabled) = nullptr;
    // Power lines that end here minus the internal connections: what demolition refunds.
    int32_t (*poleGridManager_getRefundedPowerLineCount)(const PoleGridManager& consumer) = nullptr;
    // Releases the building's power lines and its pole grid.
    void (*poleGridManager_buildableEntityDemolishCallback)(PoleGridManager& consumer) = nullptr;
    uint64_t (*poleGridManager_calculateHash)(const PoleGridManager& consumer) = nullptr;
    // The pole grid's energySatisfactionLevel.
    fpm (*poleGridManager_getEnergySatisfactionLevel)(PoleGridManager& consumer) = nullptr;
    PoleGridManagerData (*poleGridManager_toSavegame)(const PoleGridManager& consumer) = nullptr;
    // The items in the fuel and residual slots.
    void (*fuelManagerSolid_populateDemolitionItems)(FuelManagerSolid& manager, ItemSet& items) = nullptr;
    uint64_t (*fuelManagerSolid_calculateHash)(FuelManagerSolid& manager) = nullptr;
    FuelManagerSolidData (*fuelManagerSolid_toSavegame)(const FuelManagerSolid& manager) = nullptr;
    uint64_t (*fuelManagerElemental_calculateHash)(const FuelManagerElemental& manager) = nullptr;
    FuelManagerElementalData (*fuelManagerElemental_toSavegame)(const FuelManagerElemental& manager) = nullptr;
    // Clears the references to the fuel and residual fluid boxes.
    void (*fuelManagerElemental_releaseFluidBoxes)(FuelManagerElemental& manager) = nullptr;
    bool (*powerConsumerManager_hasPower)(PowerConsumerManager& manager) = nullptr;

    // Logistics.
    void (*logisticsEntityManager_deRegisterAll)(LogisticsEntityManager& manager) = nullptr;
    uint64_t (*logisticsEntityManager_computeDesyncHash)(LogisticsEntityManager& manager) = nullptr;
    LogisticsEntityManagerData (*logisticsEntityManager_toSavegame)(const LogisticsEntityManager& manager) = nullptr;

    // Loader interfaces: the fold of the input and output loader states, and the fold of
    // the connected pipe loaders' ids in ascending order.
    uint64_t (*loaderInterface_calculateHash)(ILoaderInterface_Building& loaderInterface) = nullptr;
    uint64_t (*pipeLoaderInterface_calculateHash)(IPipeLoaderInterface_Building& loaderInterface) = nullptr;

    // Transport: the railing mask of a walkway block (WalkwayEntity::computeRailingFlags).
    void (*walkwayEntity_computeRailingFlags)(uint8_t slopeType, uint8_t orientation, const AABB& box,
                                              uint8_t* flags, uint8_t openSides) = nullptr;

    // Building manager: the simulation containers, the registries, the fuel containers.
    void (*registerForSimulation)(BuildableEntityWithLockstepUpdate& entity) = nullptr;
    void (*deRegisterFromSimulation)(BuildableEntityWithLockstepUpdate& entity) = nullptr;
    void (*deRegisterBuildableEntity)(BuildableEntity& entity) = nullptr;
    void (*deRegisterFuelManagerSolid)(uint64_t entityId) = nullptr;
    void (*deRegisterFuelManagerElemental)(uint64_t entityId) = nullptr;
};

extern BuildableEntityHooks buildableEntityHooks;
