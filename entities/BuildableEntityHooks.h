#pragma once
// What the building base class and the entity factory ask of the subsystems above them:
// the power consumers, the logistics record, the loader interfaces, the components those
// subsystems define, the walkway railings and the building manager's registries. Each
// entry names the operation it stands for; the life cycle fills the table when the library
// starts. An empty entry answers as a building without that part would: nothing is done,
// nothing is made, nothing is added and 0 is hashed; the simulation registration then
// only sets the building's flag.
#include <cstdint>
#include <memory>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"

class BuildableEntity;
class BuildableEntityComponent;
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
    // Makes the consumer the template's flags ask for.
    void (*powerConsumerManager_createPowerConsumer)(PowerConsumerManager& manager) = nullptr;
    // The manager's consumer as that kind, or null with the manager's cast warning.
    EnergyGridManager* (*powerConsumerManager_getEGM)(PowerConsumerManager& manager) = nullptr;
    PoleGridManager* (*powerConsumerManager_getPGM)(PowerConsumerManager& manager) = nullptr;
    FuelManagerSolid* (*powerConsumerManager_getFMS)(PowerConsumerManager& manager) = nullptr;

    // The factory's wiring of the power consumers of a new building and of a restored one.
    // A restore given no record (the savegame lacks the entry) wires the part as for a
    // new building.
    void (*energyGridManager_initializeNew)(EnergyGridManager& consumer, BuildableEntity& parent) = nullptr;
    void (*energyGridManager_initFromSavegame)(EnergyGridManager& consumer, BuildableEntity& parent,
                                               const EnergyGridManagerData* record) = nullptr;
    // The building joins a new pole grid of its own.
    void (*poleGridManager_initializeNew)(PoleGridManager& consumer, BuildableEntity& owner) = nullptr;
    void (*poleGridManager_initFromSavegame)(PoleGridManager& consumer, BuildableEntity& owner,
                                             const PoleGridManagerData* record) = nullptr;
    void (*fuelManagerSolid_initializeNew)(FuelManagerSolid& manager, BuildableEntity& parent) = nullptr;
    void (*fuelManagerSolid_initFromSavegame)(FuelManagerSolid& manager, BuildableEntity& parent,
                                              const FuelManagerSolidData* record) = nullptr;
    // Finds the fuel and residual boxes among the building's fluid boxes (they exist by
    // then) and filters them to the template's fuel element.
    void (*fuelManagerElemental_initializeNew)(FuelManagerElemental& manager, BuildableEntity& parent) = nullptr;
    void (*fuelManagerElemental_initFromSavegame)(FuelManagerElemental& manager, BuildableEntity& parent,
                                                  const FuelManagerElementalData* record) = nullptr;

    // Logistics.
    void (*logisticsEntityManager_deRegisterAll)(LogisticsEntityManager& manager) = nullptr;
    uint64_t (*logisticsEntityManager_computeDesyncHash)(LogisticsEntityManager& manager) = nullptr;
    LogisticsEntityManagerData (*logisticsEntityManager_toSavegame)(const LogisticsEntityManager& manager) = nullptr;
    // The interaction point at the centre of the owner's box.
    void (*logisticsEntityManager_updateWorldPosition)(LogisticsEntityManager& manager) = nullptr;
    void (*logisticsEntityManager_loadSavegame)(LogisticsEntityManager& manager,
                                                const LogisticsEntityManagerData& record) = nullptr;

    // The parts of the entity model's own classes (the storage's loader interface, the
    // modular base's logistics record, the module's power consumer manager) that the
    // subsystems above make and free.
    ILoaderInterface_Building* (*createLoaderInterface)(BuildableEntity& owner) = nullptr;
    void (*destroyLoaderInterface)(ILoaderInterface_Building* loaderInterface) = nullptr;
    LogisticsEntityManager* (*createLogisticsEntityManager)(BuildableEntity& owner) = nullptr;
    void (*destroyLogisticsEntityManager)(LogisticsEntityManager* manager) = nullptr;
    PowerConsumerManager* (*createPowerConsumerManager)(BuildableEntity& owner) = nullptr;
    void (*destroyPowerConsumerManager)(PowerConsumerManager* manager) = nullptr;

    // The components the belts and the fluids define, made for a building whose template
    // enables them.
    BuildableEntityComponent* (*createConveyorConnectionManager)(BuildableEntity& parent) = nullptr;
    BuildableEntityComponent* (*createFluidBoxManager)(BuildableEntity& parent) = nullptr;

    // Loader interfaces: the fold of the input and output loader states, and the fold of
    // the connected pipe loaders' ids in ascending order.
    uint64_t (*loaderInterface_calculateHash)(ILoaderInterface_Building& loaderInterface) = nullptr;
    uint64_t (*pipeLoaderInterface_calculateHash)(IPipeLoaderInterface_Building& loaderInterface) = nullptr;

    // Transport: the railing mask of a walkway block (WalkwayEntity::computeRailingFlags).
    void (*walkwayEntity_computeRailingFlags)(uint8_t slopeType, uint8_t orientation, const AABB& box,
                                              uint8_t* flags, uint8_t openSides) = nullptr;

    // Building manager: the simulation containers, the registries, the fuel containers.
    void (*registerBuildableEntity)(BuildableEntity& entity, bool fromSavegame) = nullptr;
    void (*registerFuelManagerSolid)(BuildableEntity& entity) = nullptr;
    void (*registerFuelManagerElemental)(BuildableEntity& entity) = nullptr;
    void (*registerForSimulation)(BuildableEntityWithLockstepUpdate& entity) = nullptr;
    void (*deRegisterFromSimulation)(BuildableEntityWithLockstepUpdate& entity) = nullptr;
    void (*deRegisterBuildableEntity)(BuildableEntity& entity) = nullptr;
    void (*deRegisterFuelManagerSolid)(uint64_t entityId) = nullptr;
    void (*deRegisterFuelManagerElemental)(uint64_t entityId) = nullptr;
};

extern BuildableEntityHooks buildableEntityHooks;

// Frees a part made through the hooks with the hook that frees it.
template <typename T>
struct UpperPartDeleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* part) const {
        if (destroy != nullptr) {
            destroy(part);
        }
    }
};

// A part that one of the entity model's own classes holds but a subsystem above defines;
// null when the hooks are not installed.
template <typename T>
using UpperPart = std::unique_ptr<T, UpperPartDeleter<T>>;

template <typename T>
UpperPart<T> makeUpperPart(T* (*create)(BuildableEntity&), void (*destroy)(T*), BuildableEntity& owner) {
    if (create == nullptr || destroy == nullptr) {
        return UpperPart<T>(nullptr, UpperPartDeleter<T>{destroy});
    }
    return UpperPart<T>(create(owner), UpperPartDeleter<T>{destroy});
}
