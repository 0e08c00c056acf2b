#pragma once
// The lockstep tick: the two calls the host makes per tick (the event-level actions, then
// the tick that folds the 64-bit state hash) and the desync record and text read after it.
// Every participant runs the same steps over the same id-ordered containers, so the order
// of the steps is part of the simulation's definition.
#include <cstdint>

struct LockstepHashData;
class BuildableEntity;
class BuildableEntityComponent;
class BuildableEntityWithLockstepUpdate;
class BuildingManager;
class ConveyorSegment;
class ElevatorSegment;
class WorldDecorEntity;

// What the tick asks of the subsystems above the building manager; the life cycle in
// exports/ fills the hooks. An empty hook is a step whose system is not built yet: the
// step does nothing and adds nothing to the hash.
struct LockstepTickHooks {
    // Around the building manager's tick.
    void (*researchManager_resetTickSums)() = nullptr;
    void (*energySystemManager_beforeBuildingUpdates)(uint64_t* runningHash, LockstepHashData* record) = nullptr;
    void (*skyPlatformManager_tickUpdate)(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) = nullptr;
    void (*critterManager_tickUpdate)(uint64_t tick) = nullptr;

    // The belts: a queued segment's id, and its merge, which clears its merge mark first
    // and may queue segments again.
    uint64_t (*conveyorSegment_id)(const ConveyorSegment& segment) = nullptr;
    void (*mergeConveyorSegment)(BuildingManager& manager, ConveyorSegment& segment) = nullptr;
    void (*conveyorSegment_advanceBeltLine)(ConveyorSegment& segment) = nullptr;

    // The neighbours' steps inside the building manager's tick.
    void (*trainSystemManager_tickUpdate)() = nullptr;
    void (*fluidBoxManager_tickUpdateIo)(BuildableEntityComponent& fluidBoxManager, uint64_t* runningHash) = nullptr;
    void (*fluidBoxManager_tickUpdateFlowSim)(BuildableEntityComponent& fluidBoxManager, uint64_t* runningHash,
                                              LockstepHashData* record) = nullptr;
    void (*fluidBoxManager_tickUpdateFlowSimPostProcess)(BuildableEntityComponent& fluidBoxManager,
                                                         uint64_t* runningHash) = nullptr;
    void (*researchManager_contributeAutoResearch)(int64_t amount_fpm) = nullptr;
    void (*elevatorSegment_tickUpdate)(ElevatorSegment& segment, uint64_t* runningHash) = nullptr;
    // True once the decor has finished growing.
    bool (*worldDecor_advanceGrowthTimer)(WorldDecorEntity& decor) = nullptr;
    void (*energySystemManager_postPowerConsumption)(uint64_t* runningHash, LockstepHashData* record) = nullptr;
    void (*fuelManagerSolid_tickUpdate)(BuildableEntity& entity) = nullptr;
    void (*fuelManagerElemental_tickUpdate)(BuildableEntity& entity) = nullptr;
    // slot is null without a desync record.
    void (*logisticsSystemManager_tickUpdate)(uint64_t* runningHash, uint64_t* slot) = nullptr;

    // The event-level pass.
    void (*elevatorSegment_eventLevelActions)(ElevatorSegment& segment) = nullptr;
    // Completes the port's target construction when its pending-finish flag is set.
    void (*constructionDronePort_finishPendingConstruction)(BuildableEntityWithLockstepUpdate& port) = nullptr;
    void (*emergencyBeacon_preSimulationUpdate)(BuildableEntityWithLockstepUpdate& beacon) = nullptr;
};
extern LockstepTickHooks lockstepTickHooks;

// One tick: clears the desync record and texts (desync detection on), makes the tick-hash
// selection, runs the characters, the energy update before the buildings, the building
// manager's tick, the sky platform and the critters, and answers the running hash.
uint64_t lockstepTickUpdate(uint64_t tick);

// The event-level actions before a tick: the benchmark-factory and resource-map steps,
// the tick-hash selection, the building manager's event-level pass and the chunk
// generation loop.
void lockstepEventLevelActions(uint64_t tick);

// Assembles the desync text from the three desync texts when the desync debug text is on
// and answers its length with the terminator (1 when off).
int32_t generateDesyncDebugString();
// Copies the assembled text and its terminator into the buffer and answers the bytes
// written; a buffer too small for them gets nothing and the answer 0, with the error.
int32_t copyDesyncDebugString(char* buffer, int32_t bufferLength);
