// The entity model's hooks: what the building base class asks of the power consumers,
// the logistics record and the walkways, each entry handed to its operation.
#include "entities/BuildableEntityHooks.h"
#include "exports/PluginLifeCycle.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"
#include "power/PowerConsumerManager.h"
#include "transport/WalkwayEntity.h"

// Writes the entries of the shared hook table. The lambdas capture nothing and work only on the
// object passed in, so a second run just stores the same functions again. It has to run before
// building code calls through these entries.
void installBuildableEntityHooks() {
    // A reference, so the assignments land in the shared table and not in a local copy.
    BuildableEntityHooks& hooks = buildableEntityHooks;
    // The manager arrives by reference and is not tested, so the caller must already hold an
    // existing one. This goes for the other forwarding entries too.
    hooks.energyGridManager_setParentEnabledState = [](EnergyGridManager& consumer, bool enabled) {
        consumer.setParentEnabledState(enabled);
    };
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
    // Hash and savegame entries mostly take a const reference, which keeps them from changing the
    // manager through it.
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
    // The entry and the method differ in name: this one answers with getPowerSatisfactionFPM, as
    // the energy grid entry above does.
    hooks.poleGridManager_getEnergySatisfactionLevel = [](PoleGridManager& consumer) {
        return consumer.getPowerSatisfactionFPM();
    };
    hooks.poleGridManager_toSavegame = [](const PoleGridManager& consumer) { return consumer.toSavegame(); };
    // The caller's own set is passed by reference, so whatever the manager adds ends up there.
    hooks.fuelManagerSolid_populateDemolitionItems = [](FuelManagerSolid& manager, ItemSet& items) {
        manager.populateDemolitionItems(items);
    };
    // Takes a non-const reference, unlike the elemental counterpart below, so it cannot be called
    // on a const manager.
    hooks.fuelManagerSolid_calculateHash = [](FuelManagerSolid& manager) { return manager.calculateHash(); };
    hooks.fuelManagerSolid_toSavegame = [](const FuelManagerSolid& manager) { return manager.toSavegame(); };
    hooks.fuelManagerElemental_calculateHash = [](const FuelManagerElemental& manager) {
        return manager.calculateHash();
    };
    hooks.fuelManagerElemental_toSavegame = [](const FuelManagerElemental& manager) { return manager.toSavegame(); };
    // The two fuel managers do not mirror each other: this one has an entry for releasing fluid
    // boxes, the solid one has an entry for demolition items.
    hooks.fuelManagerElemental_releaseFluidBoxes = [](FuelManagerElemental& manager) { manager.releaseFluidBoxes(); };
    hooks.powerConsumerManager_hasPower = [](PowerConsumerManager& manager) { return manager.hasPower(); };
    hooks.logisticsEntityManager_deRegisterAll = [](LogisticsEntityManager& manager) { manager.deRegisterAll(); };
    // Also non-const, while the savegame entry that follows accepts a const manager.
    hooks.logisticsEntityManager_computeDesyncHash = [](LogisticsEntityManager& manager) {
        return manager.computeDesyncHash();
    };
    hooks.logisticsEntityManager_toSavegame = [](const LogisticsEntityManager& manager) {
        return manager.toSavegame();
    };
    // Stored directly with no lambda in between, so a change to this function's signature must be
    // matched by the hook's type.
    hooks.walkwayEntity_computeRailingFlags = &WalkwayEntity::computeRailingFlags;
}
