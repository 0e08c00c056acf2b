// The entity model's hooks: what the building base class and the entity factory ask of
// the power consumers, the logistics record, the loader interfaces, the components of the
// belts and the fluids, the walkways and the building manager, each entry handed to its
// operation.
#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderInterfaces.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityHooks.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "fluids/FluidBox.h"
#include "fluids/PipeLoaderInterface.h"
#include "foundation/HashFold.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"
#include "power/PowerConsumerManager.h"
#include "simulation/PluginLifeCycle.h"
#include "transport/WalkwayEntity.h"

namespace {

// The parts the power consumers, the logistics record and the loader interfaces bring.
void installPartHooks(BuildableEntityHooks& hooks) {
    // Creation takes no owner: the manager got its building when createPowerConsumerManager below
    // constructed it.
    hooks.powerConsumerManager_createPowerConsumer = [](PowerConsumerManager& manager) {
        manager.createPowerConsumer();
    };
    hooks.powerConsumerManager_getEGM = [](PowerConsumerManager& manager) { return manager.getEGM(); };
    hooks.powerConsumerManager_getPGM = [](PowerConsumerManager& manager) { return manager.getPGM(); };
    hooks.powerConsumerManager_getFMS = [](PowerConsumerManager& manager) { return manager.getFMS(); };
    // The entity model passes references while the managers take pointers, so this entry and the
    // similar ones below take the address. The callee receives the caller's own building, not a
    // copy.
    hooks.energyGridManager_initializeNew = [](EnergyGridManager& consumer, BuildableEntity& parent) {
        consumer.initializeNew(&parent);
    };
    // The savegame counterpart of initializeNew. The record goes on as the pointer it came as,
    // with no null check here, so whether it may be null is decided by the manager's
    // initFromSavegame.
    hooks.energyGridManager_initFromSavegame = [](EnergyGridManager& consumer, BuildableEntity& parent,
                                                  const EnergyGridManagerData* record) {
        consumer.initFromSavegame(&parent, record);
    };
    hooks.poleGridManager_initializeNew = [](PoleGridManager& consumer, BuildableEntity& owner) {
        consumer.initializeNew(&owner);
    };
    hooks.poleGridManager_initFromSavegame = [](PoleGridManager& consumer, BuildableEntity& owner,
                                                const PoleGridManagerData* record) {
        consumer.initFromSavegame(&owner, record);
    };
    hooks.fuelManagerSolid_initializeNew = [](FuelManagerSolid& manager, BuildableEntity& parent) {
        manager.initializeNew(&parent);
    };
    hooks.fuelManagerSolid_initFromSavegame = [](FuelManagerSolid& manager, BuildableEntity& parent,
                                                 const FuelManagerSolidData* record) {
        manager.initFromSavegame(&parent, record);
    };
    hooks.fuelManagerElemental_initializeNew = [](FuelManagerElemental& manager, BuildableEntity& parent) {
        manager.initializeNew(&parent);
    };
    hooks.fuelManagerElemental_initFromSavegame = [](FuelManagerElemental& manager, BuildableEntity& parent,
                                                     const FuelManagerElementalData* record) {
        manager.initFromSavegame(&parent, record);
    };
    hooks.logisticsEntityManager_updateWorldPosition = [](LogisticsEntityManager& manager) {
        manager.updateWorldPosition();
    };
    // Unlike the grid and fuel managers' records, this one is a reference, so the caller needs an
    // existing record before it calls.
    hooks.logisticsEntityManager_loadSavegame = [](LogisticsEntityManager& manager,
                                                   const LogisticsEntityManagerData& record) {
        manager.loadSavegame(record);
    };
    hooks.loaderInterface_calculateHash = [](ILoaderInterface_Building& loaderInterface) {
        // The inner call runs first: the input state is folded into 0, then the output state into
        // that result. Peers compare these hashes to detect a desync, so they must fold the same
        // states in the same order.
        return hashFold(hashFold(0, loaderInterface.inputLoaderState), loaderInterface.outputLoaderState);
    };
    // Folds only the ids of the connected pipe loaders, in the map's iteration order; the loaders
    // themselves are not read. A building with no pipe loader connected gives 0.
    hooks.pipeLoaderInterface_calculateHash = [](IPipeLoaderInterface_Building& loaderInterface) {
        uint64_t hash = 0;
        // With the ids 5 and 9 met in that order, the result is hashFold(hashFold(0, 5), 9). The
        // map's order is therefore part of the hash and has to be the same on each peer.
        for (const auto& [loaderId, loader] : loaderInterface.map_connectedPipeLoaders) {
            hash = hashFold(hash, loaderId);
        }
        return hash;
    };
    // The parts of the entity model's own classes.
    hooks.createLoaderInterface = [](BuildableEntity& owner) -> ILoaderInterface_Building* {
        // The template is instantiated for the base class BuildableEntity, and the object leaves
        // as its interface pointer. The caller owns it and gives it back through
        // destroyLoaderInterface.
        return new LoaderInterface_Building<BuildableEntity>(&owner);
    };
    // Deletes through the interface type, which depends on ILoaderInterface_Building having a
    // virtual destructor. Null is harmless, as delete ignores it.
    hooks.destroyLoaderInterface = [](ILoaderInterface_Building* loaderInterface) { delete loaderInterface; };
    // Returns an owning raw pointer; the destroy entry that follows is its counterpart, so memory
    // from new is released by delete on the same side of the hook table.
    hooks.createLogisticsEntityManager = [](BuildableEntity& owner) { return new LogisticsEntityManager(&owner); };
    hooks.destroyLogisticsEntityManager = [](LogisticsEntityManager* manager) { delete manager; };
    hooks.createPowerConsumerManager = [](BuildableEntity& owner) { return new PowerConsumerManager(&owner); };
    hooks.destroyPowerConsumerManager = [](PowerConsumerManager* manager) { delete manager; };
    // The return type is spelled out so that the lambda yields the component base pointer the
    // entry expects. No destroy entry is paired with this one or with the fluid boxes' below,
    // unlike the three parts above.
    hooks.createConveyorConnectionManager = [](BuildableEntity& parent) -> BuildableEntityComponent* {
        return new ConveyorConnectionManager(&parent);
    };
    hooks.createFluidBoxManager = [](BuildableEntity& parent) -> BuildableEntityComponent* {
        return new FluidBoxManager(&parent);
    };
}

// The building manager's registries; a building made while no manager exists (a test's
// own world) is registered nowhere.
void installBuildingManagerHooks(BuildableEntityHooks& hooks) {
    // The global manager is looked up on each call rather than captured at installation, so a
    // manager created or replaced later is the one used. fromSavegame is handed through unchanged.
    hooks.registerBuildableEntity = [](BuildableEntity& entity, bool fromSavegame) {
        if (buildingManager != nullptr) {
            buildingManager->registerBuildableEntity(&entity, fromSavegame);
        }
    };
    hooks.deRegisterBuildableEntity = [](BuildableEntity& entity) {
        if (buildingManager != nullptr) {
            buildingManager->deRegisterBuildableEntity(&entity);
        }
    };
    // Unlike the plain registration above, this one has an effect without a manager too, because
    // the entity carries its own membership flag.
    hooks.registerForSimulation = [](BuildableEntityWithLockstepUpdate& entity) {
        if (buildingManager != nullptr) {
            buildingManager->registerForSimulation(&entity);
        } else {
            // With no manager to file the building, the flag is set by hand. The building's tick
            // hash reads this flag, so it has to say that the building takes part even when no
            // container holds it.
            entity.isInSimulationIterationList = 1;
        }
    };
    hooks.deRegisterFromSimulation = [](BuildableEntityWithLockstepUpdate& entity) {
        if (buildingManager != nullptr) {
            buildingManager->deRegisterFromSimulation(&entity);
        } else {
            // Mirrors the registration's fallback: without a manager, clearing the flag is all
            // that leaving the simulation means.
            entity.isInSimulationIterationList = 0;
        }
    };
    // Files the building under its solid fuel manager, so that the fuel step of the tick, which
    // walks that list and not the buildings, can burn for it.
    hooks.registerFuelManagerSolid = [](BuildableEntity& entity) {
        if (buildingManager != nullptr) {
            buildingManager->registerFuelManagerSolid(&entity);
        }
    };
    // Removal needs only the id, so the caller does not have to pass the building itself. It has
    // to be the id of the building that was registered.
    hooks.deRegisterFuelManagerSolid = [](uint64_t entityId) {
        if (buildingManager != nullptr) {
            buildingManager->deRegisterFuelManagerSolid(entityId);
        }
    };
    // The elemental fuel managers have a list of their own, walked by a separate step after the
    // solid one, so a building has to be filed in the list that matches its manager.
    hooks.registerFuelManagerElemental = [](BuildableEntity& entity) {
        if (buildingManager != nullptr) {
            buildingManager->registerFuelManagerElemental(&entity);
        }
    };
    hooks.deRegisterFuelManagerElemental = [](uint64_t entityId) {
        if (buildingManager != nullptr) {
            buildingManager->deRegisterFuelManagerElemental(entityId);
        }
    };
}

}  // namespace

// Fills the shared hook table the entity model calls through. It has to run before the first
// building uses an entry. The two helpers and the assignments below set different entries, so
// their order among themselves does not matter.
void installBuildableEntityHooks() {
    BuildableEntityHooks& hooks = buildableEntityHooks;
    installPartHooks(hooks);
    installBuildingManagerHooks(hooks);
    hooks.energyGridManager_setParentEnabledState = [](EnergyGridManager& consumer, bool enabled) {
        consumer.setParentEnabledState(enabled);
    };
    // Hands the template pointer on as it is; deRegisterFromNativeEnergySystem below is the
    // counterpart and needs no template.
    hooks.energyGridManager_registerAtNativeEnergySystem = [](EnergyGridManager& consumer,
                                                              BuildableObjectTemplate* tmpl) {
        consumer.registerAtNativeEnergySystem(tmpl);
    };
    hooks.energyGridManager_deRegisterFromNativeEnergySystem = [](EnergyGridManager& consumer) {
        consumer.deRegisterFromNativeEnergySystem();
    };
    hooks.energyGridManager_getPowerSatisfactionFPM = [](EnergyGridManager& consumer) {
        return consumer.getPowerSatisfactionFPM();
    };
    // The hash and savegame entries take the manager as const, so neither can go through a method
    // that changes the simulation.
    hooks.energyGridManager_calculateHash = [](const EnergyGridManager& consumer) { return consumer.calculateHash(); };
    hooks.energyGridManager_toSavegame = [](const EnergyGridManager& consumer) { return consumer.toSavegame(); };
    hooks.poleGridManager_setParentEnabledState = [](PoleGridManager& consumer, bool enabled) {
        consumer.setParentEnabledState(enabled);
    };
    hooks.poleGridManager_getRefundedPowerLineCount = [](const PoleGridManager& consumer) {
        return consumer.getRefundedPowerLineCount();
    };
    hooks.poleGridManager_buildableEntityDemolishCallback = [](PoleGridManager& consumer) {
        consumer.buildableEntityDemolishCallback();
    };
    hooks.poleGridManager_calculateHash = [](const PoleGridManager& consumer) { return consumer.calculateHash(); };
    // The entry's name speaks of a satisfaction level, but the value is what
    // getPowerSatisfactionFPM returns, the method of the same name that the energy grid entry
    // above calls.
    hooks.poleGridManager_getEnergySatisfactionLevel = [](PoleGridManager& consumer) {
        return consumer.getPowerSatisfactionFPM();
    };
    hooks.poleGridManager_toSavegame = [](const PoleGridManager& consumer) { return consumer.toSavegame(); };
    // The set is passed by reference and handed to the manager itself, so the result arrives in
    // the caller's own set rather than as a return value.
    hooks.fuelManagerSolid_populateDemolitionItems = [](FuelManagerSolid& manager, ItemSet& items) {
        manager.populateDemolitionItems(items);
    };
    // Takes the manager as non-const, unlike the elemental entry below, so a caller needs mutable
    // access even to hash it.
    hooks.fuelManagerSolid_calculateHash = [](FuelManagerSolid& manager) { return manager.calculateHash(); };
    hooks.fuelManagerSolid_toSavegame = [](const FuelManagerSolid& manager) { return manager.toSavegame(); };
    hooks.fuelManagerElemental_calculateHash = [](const FuelManagerElemental& manager) {
        return manager.calculateHash();
    };
    hooks.fuelManagerElemental_toSavegame = [](const FuelManagerElemental& manager) { return manager.toSavegame(); };
    hooks.fuelManagerElemental_releaseFluidBoxes = [](FuelManagerElemental& manager) { manager.releaseFluidBoxes(); };
    hooks.powerConsumerManager_hasPower = [](PowerConsumerManager& manager) { return manager.hasPower(); };
    hooks.logisticsEntityManager_deRegisterAll = [](LogisticsEntityManager& manager) { manager.deRegisterAll(); };
    hooks.logisticsEntityManager_computeDesyncHash = [](LogisticsEntityManager& manager) {
        return manager.computeDesyncHash();
    };
    hooks.logisticsEntityManager_toSavegame = [](const LogisticsEntityManager& manager) {
        return manager.toSavegame();
    };
    // The function goes in directly, without a lambda, so its signature must fit the entry's type;
    // changing a parameter in WalkwayEntity stops this line from compiling.
    hooks.walkwayEntity_computeRailingFlags = &WalkwayEntity::computeRailingFlags;
}
