// The tick's hooks: the steps of the subsystems above the building manager, each handed
// to its singleton or its building's part.
#include "buildings/LockstepTick.h"
#include "entities/BuildableEntity.h"
#include "exports/PluginLifeCycle.h"
#include "fluids/FluidBox.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/LogisticsSystemManager.h"
#include "power/EnergySystemManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "progression/CritterManager.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/ResearchManager.h"
#include "progression/SkyPlatformManager.h"
#include "progression/WorldDecorEntity.h"
#include "transport/TrainSystemManager.h"
#include "transport/TransportEntities.h"

// Fills the global lockstepTickHooks table, through which the tick calls these subsystems. The
// lambdas capture nothing and read the manager singletons when they run, not when they are
// installed. The table can therefore be filled before the managers exist, but each manager must
// exist by the time its hook is called, since the pointers are used without a test.
void installLockstepTickHooks() {
    LockstepTickHooks& hooks = lockstepTickHooks;
    // Count and amount are cleared together, so both cover the same span of contributions.
    hooks.researchManager_resetTickSums = [] {
        researchManager->tickContributionCount = 0;
        researchManager->tickContributionAmount = 0;
    };
    // The running hash is handed on by pointer. Steps that update it work on one shared value, so
    // changing the order in which the hooks are called can change the tick's hash.
    hooks.energySystemManager_beforeBuildingUpdates = [](uint64_t* runningHash, LockstepHashData* record) {
        energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(runningHash, record);
    };
    hooks.skyPlatformManager_tickUpdate = [](uint64_t tick, uint64_t* runningHash, LockstepHashData* record) {
        skyPlatformManager->lockstep_tickUpdate(tick, runningHash, record);
    };
    // Gets the tick but no hash pointer, so this call gives the critter step no direct way into
    // the running hash.
    hooks.critterManager_tickUpdate = [](uint64_t tick) { critterManager->lockstep_tickUpdate(tick); };

    hooks.trainSystemManager_tickUpdate = [] { trainSystemManager->lockstep_tickUpdate(); };
    // The fluid-box manager registry holds only fluid-box managers.
    hooks.fluidBoxManager_tickUpdateIo = [](BuildableEntityComponent& manager, uint64_t* runningHash) {
        // The hook's signature names only the base class. static_cast makes no check at run time,
        // so passing another kind of component would be undefined behaviour.
        static_cast<FluidBoxManager&>(manager).tickUpdate_io(runningHash);
    };
    hooks.fluidBoxManager_tickUpdateFlowSim = [](BuildableEntityComponent& manager, uint64_t* runningHash,
                                                 LockstepHashData* record) {
        static_cast<FluidBoxManager&>(manager).tickUpdate_flowSim(runningHash, record);
    };
    // The fluid phases are separate hooks, which leaves it to the tick what runs between them; of
    // the three, the flow phase alone also receives the desync record.
    hooks.fluidBoxManager_tickUpdateFlowSimPostProcess = [](BuildableEntityComponent& manager, uint64_t* runningHash) {
        static_cast<FluidBoxManager&>(manager).tickUpdate_flowSimPostProcess(runningHash);
    };
    // The hook returns nothing, so the tick does not learn from it whether the contribution was
    // accepted.
    hooks.researchManager_contributeAutoResearch = [](int64_t amount) {
        researchManager->tryContributeScienceProgress(amount);
    };
    hooks.elevatorSegment_tickUpdate = [](ElevatorSegment& segment, uint64_t* runningHash) {
        segment.lockstep_tickUpdate(runningHash);
    };
    // The timer's result goes back to the caller instead of being handled here.
    hooks.worldDecor_advanceGrowthTimer = [](WorldDecorEntity& decor) { return decor.advanceGrowthTimer(); };
    hooks.energySystemManager_postPowerConsumption = [](uint64_t* runningHash, LockstepHashData* record) {
        energySystemManager->lockstep_tickUpdate_postPowerConsumption(runningHash, record);
    };
    // Only buildings whose consumer holds that fuel manager are in the two maps.
    hooks.fuelManagerSolid_tickUpdate = [](BuildableEntity& entity) {
        // The getter's pointer is tested, so an entity that answers null is skipped rather than
        // dereferenced.
        if (FuelManagerSolid* fuel = entity.getFMS()) {
            fuel->lockstep_tickUpdate();
        }
    };
    hooks.fuelManagerElemental_tickUpdate = [](BuildableEntity& entity) {
        if (FuelManagerElemental* fuel = entity.getFME()) {
            fuel->lockstep_tickUpdate();
        }
    };
    // Receives a single slot rather than the whole record, so the caller decides where the
    // logistics value is stored.
    hooks.logisticsSystemManager_tickUpdate = [](uint64_t* runningHash, uint64_t* slot) {
        logisticsSystemManager->lockstep_tickUpdate(runningHash, slot);
    };

    hooks.elevatorSegment_eventLevelActions = [](ElevatorSegment& segment) { segment.eventLevelActions(); };
    // The container of the tag holds construction drone ports only. Their target sites
    // and the finish of a construction come with modular construction.
    hooks.constructionDronePort_finishPendingConstruction = [](BuildableEntityWithLockstepUpdate& entity) {
        auto& port = static_cast<ConstructionDronePortEntity&>(entity);
        if (port.triggerFinishOnNextEventLevelActions == 1) {
            port.triggerFinishOnNextEventLevelActions = 0;
        }
    };
    // The entity must be an emergency beacon, because this downcast is as unchecked as those of
    // the fluid hooks.
    hooks.emergencyBeacon_preSimulationUpdate = [](BuildableEntityWithLockstepUpdate& entity) {
        static_cast<EmergencyBeaconEntity&>(entity).preSimulationUpdate();
    };
}
