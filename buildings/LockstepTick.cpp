/*
 * Runs one lockstep tick and folds its state into a running hash. lockstepTickUpdate starts the
 * hash at 0, hands it by pointer through the energy, building and platform steps, and returns it.
 * With desync detection on, a record also keeps the hash as it stood after many of the steps,
 * which narrows a mismatch down to the step where it began. The order of the steps is therefore
 * part of the result. lockstepEventLevelActions does the work that is kept out of the hash. The
 * debug text is built by one function and then copied out by another, in that order.
 */
#include "buildings/LockstepTick.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "foundation/HashFold.h"
#include "foundation/IdOrder.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"
#include "items/CharacterManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"
#include "world/ChunkLightInterface.h"
#include "world/ChunkManager.h"
#include "world/ResourceDistributionMap.h"

// Entry points the tick calls in other systems. Each is tested for null where it is used, so an
// unset one skips its call, while a slot that belongs to the step is still written.
LockstepTickHooks lockstepTickHooks;

namespace {

// A snapshot of the running hash into one slot of the desync record.
void writeSlot(LockstepHashData* record, size_t slot, uint64_t runningHash) {
    // The record is null while desync detection is off. Testing that here lets the steps call this
    // unconditionally.
    if (record != nullptr) {
        record->values[slot] = runningHash;
    }
}

// A map walk over any other id-ordered map: ascending ids, the next entry looked up after
// each call, so the call may erase its own entry.
template <typename Map, typename Operation>
void walkById(Map& map, Operation&& operation) {
    auto entry = map.begin();
    while (entry != map.end()) {
        // The id is copied first, since the entry may be gone after the call: erasing 4 while
        // visiting it in {2, 4, 7} still resumes at 7. An entry added during the walk with a
        // higher id is visited as well.
        const uint64_t id = entry->first;
        operation(id, entry->second);
        entry = map.upper_bound(id);
    }
}

// Walks the container itself; tickAndHashSnapshot is the form for kinds whose step must not be
// affected by buildings that join or leave during it.
void tickAndHashAll(SimulationContainer& container, uint64_t tick, uint64_t* runningHash, LockstepHashData* record) {
    container.walk([&](BuildableEntityWithLockstepUpdate& entity) {
        entity.tickUpdateAndHash(tick, runningHash, record);
    });
}

// A snapshot walk: buildings that leave or join the container in this step do not change
// this step's walk.
void tickAndHashSnapshot(SimulationContainer& container, uint64_t tick, uint64_t* runningHash,
                         LockstepHashData* record) {
    // The snapshot holds plain pointers: a building may leave the container during the walk and is
    // still ticked this time, but it must not be freed before the walk ends.
    for (BuildableEntityWithLockstepUpdate* entity : container.snapshot()) {
        entity->tickUpdateAndHash(tick, runningHash, record);
    }
}

// The first half of a power producer's tick. postProcessAndHashAll runs the second half over the
// same three containers, near the end of the tick.
void energyProducersTickAndHash(SimulationContainer& container, uint64_t tick, uint64_t* runningHash,
                                LockstepHashData* record) {
    container.walk([&](BuildableEntityWithLockstepUpdate& entity) {
        entity.energyProducerTickAndHash(tick, runningHash, record);
    });
}

void postProcessAndHashAll(SimulationContainer& container, uint64_t tick, uint64_t* runningHash,
                           LockstepHashData* record) {
    container.walk([&](BuildableEntityWithLockstepUpdate& entity) {
        entity.postProcessAndHash(tick, runningHash, record);
    });
}

// Every fluid-box manager through one of the fluid passes.
template <typename Pass>
void walkFluidBoxManagers(BuildingManager& manager, Pass&& pass) {
    walkById(manager.map_fluidBoxManagers, [&](uint64_t, BuildableEntityComponent* fluidBoxManager) {
        pass(*fluidBoxManager);
    });
}

// Decides whether the item-rendering worker runs this tick. The tick asks once and keeps the
// answer, so that its notify and its wait agree even if the character changes in between.
bool clientCharacterIsSet() {
    return characterManager != nullptr && characterManager->clientCharacter != nullptr;
}

}  // namespace

void BuildingManager::lockstepSimulation_tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) {
    NATIVE_PROFILE_SCOPE("BuildingManager_lockstepSimulation_tickUpdate");
    const LockstepTickHooks& hooks = lockstepTickHooks;
    // A reference to the caller's value, not a copy: the steps change it through runningHash, and
    // writeSlot then reads the new value through this name.
    uint64_t& hash = *runningHash;

    // Counts per tick, whatever the name says: it restarts here, before any building is stepped.
    droneMiner_pathfindingCallsPerFrame = 0;
    // The count is narrowed to 32 bits and sign-extended before the fold. Up to 2,147,483,647 this
    // changes nothing, but 2,147,483,648 would be folded as 0xFFFFFFFF80000000, so dropping a cast
    // would alter the hash for such counts.
    hash = hashFold(hash, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(map_buildingParts.size()))));
    writeSlot(record, 3, hash);

    {
        NATIVE_PROFILE_SCOPE("mergeConveyorSegments");
        // The list gives the order of merging and the map the lookup by id for the same segments,
        // so both have to change together.
        quor_assert(list_conveyorSegments_markedForMerge.size() == map_conveyorSegments_markedForMerge.size());
        // The number of merges is fixed before the loop: with 10 segments queued and a limit of 4,
        // this tick merges 4, and whatever a merge adds to the queue does not lengthen the loop.
        const int32_t merges = std::min(numberOfSegmentsToMergePerTick,
                                        static_cast<int32_t>(list_conveyorSegments_markedForMerge.size()));
        if (hooks.conveyorSegment_id != nullptr && hooks.mergeConveyorSegment != nullptr) {
            for (int32_t i = 0; i < merges; ++i) {
                ConveyorSegment* segment = list_conveyorSegments_markedForMerge.front();
                list_conveyorSegments_markedForMerge.pop_front();
                // The segment leaves both the list and the map before it is merged, so the merge
                // finds it no longer marked, and its id is read while the segment is still
                // untouched.
                map_conveyorSegments_markedForMerge.erase(hooks.conveyorSegment_id(*segment));
                hooks.mergeConveyorSegment(*this, *segment);
            }
        }
    }
    {
        NATIVE_PROFILE_SCOPE("biomassBurners");
        energyProducersTickAndHash(map_sim_biomassBurners, tick, runningHash, record);
        writeSlot(record, 4, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("solarPanels");
        energyProducersTickAndHash(map_sim_solarPanels, tick, runningHash, record);
        writeSlot(record, 5, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("burnerGenerators");
        energyProducersTickAndHash(map_sim_burnerGenerators, tick, runningHash, record);
        writeSlot(record, 6, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("loaders");
        // The same walk as tickAndHashSnapshot, written out so that taking the snapshot is timed
        // on its own. The pointer may outlive the inner block because snapshot() returns a
        // reference, not a temporary.
        const std::vector<BuildableEntityWithLockstepUpdate*>* loaders = nullptr;
        {
            NATIVE_PROFILE_SCOPE("get_temp_vec");
            loaders = &map_sim_loaders.snapshot();
        }
        for (BuildableEntityWithLockstepUpdate* loader : *loaders) {
            loader->tickUpdateAndHash(tick, runningHash, record);
        }
        writeSlot(record, 7, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("freightElevators");
        tickAndHashAll(map_sim_freightElevators, tick, runningHash, record);
        writeSlot(record, 8, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("minecartDepots");
        tickAndHashAll(map_sim_minecartDepots, tick, runningHash, record);
        writeSlot(record, 9, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("oreVeinMiners");
        tickAndHashAll(map_sim_oreVeinMiners, tick, runningHash, record);
        // A slot number names a step, not its position: 41 is written between 9 and 10. To find
        // the first step that differs, follow the order of the calls here rather than the index.
        writeSlot(record, 41, hash);
    }
    // Stands after the merges and before the belts advance, so a rebuild requested by an earlier
    // step of this tick takes effect in the loop below, which follows the raw pointers in the
    // array.
    if (conveyorSystemIterationArray.rebuildFlag != 0) {
        rebuildConveyorSystemIterationArray();
    }
    {
        NATIVE_PROFILE_SCOPE("advanceBeltSegment");
        if (hooks.conveyorSegment_advanceBeltLine != nullptr) {
            for (int32_t i = 0; i < conveyorSystemIterationArray.count(); ++i) {
                // The hook is not given the hash and no slot follows, so a difference in belt
                // movement shows only once a later step hashes something that depends on it.
                hooks.conveyorSegment_advanceBeltLine(*conveyorSystemIterationArray.items[static_cast<size_t>(i)]);
            }
        }
    }
    {
        NATIVE_PROFILE_SCOPE("conveyorBalancerEntities");
        tickAndHashAll(map_sim_conveyorBalancers, tick, runningHash, record);
        writeSlot(record, 10, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("assemblyLines_starter");
        tickAndHashAll(map_sim_alStarters, tick, runningHash, record);
        writeSlot(record, 28, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("assemblyLines_producers");
        tickAndHashAll(map_sim_alProducers, tick, runningHash, record);
        writeSlot(record, 29, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("assemblyLines_splitters");
        tickAndHashAll(map_sim_alSplitters, tick, runningHash, record);
        writeSlot(record, 31, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("assemblyLines_mergers");
        tickAndHashAll(map_sim_alMergers, tick, runningHash, record);
        writeSlot(record, 32, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("assemblyLines_endConsumers");
        tickAndHashAll(map_sim_alEndConsumers, tick, runningHash, record);
        writeSlot(record, 30, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("trains");
        if (hooks.trainSystemManager_tickUpdate != nullptr) {
            hooks.trainSystemManager_tickUpdate();
        }
        // The loading stations fold into the hash but have no slot of their own. Their share first
        // shows in slot 33, mixed with that of the drone transports.
        tickAndHashAll(map_sim_trainLoadingStations, tick, runningHash, record);
    }
    {
        NATIVE_PROFILE_SCOPE("drone_transports");
        tickAndHashAll(map_sim_droneTransports, tick, runningHash, record);
        writeSlot(record, 33, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("resourceConverters");
        tickAndHashAll(map_sim_resourceConverters, tick, runningHash, record);
        writeSlot(record, 26, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("blastFurnaces");
        tickAndHashSnapshot(map_sim_blastFurnaces, tick, runningHash, record);
        writeSlot(record, 27, hash);
    }
    // Every step that moves what the worker draws comes before it starts.
    const bool itemRenderingStarted = clientCharacterIsSet();
    {
        NATIVE_PROFILE_SCOPE("startConveyorItemRenderingJobs");
        if (itemRenderingStarted) {
            // The tick number has to be in place before the worker is woken, or it could start
            // with the number of an earlier tick.
            itemRenderingTick = tick;
            itemRenderingStart.notify();
        }
    }
    {
        NATIVE_PROFILE_SCOPE("baseStations");
        tickAndHashAll(map_sim_baseStations, tick, runningHash, record);
        writeSlot(record, 53, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("emergencyBeacons");
        tickAndHashAll(map_sim_emergencyBeacons, tick, runningHash, record);
        writeSlot(record, 54, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("producers");
        tickAndHashSnapshot(map_sim_producers, tick, runningHash, record);
        writeSlot(record, 11, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("autoProducers");
        tickAndHashSnapshot(map_sim_autoProducers, tick, runningHash, record);
        writeSlot(record, 40, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("greenhouses");
        tickAndHashAll(map_sim_greenhouses, tick, runningHash, record);
        writeSlot(record, 49, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("dissolvers");
        tickAndHashAll(map_sim_dissolvers, tick, runningHash, record);
        writeSlot(record, 45, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("droneMiners");
        // The four extra calls receive the record but not the running hash, so they can add detail
        // for a comparison without being handed the value that lockstepTickUpdate returns. The
        // record may be null here, so they have to accept that.
        map_sim_droneMiners.walk([&](BuildableEntityWithLockstepUpdate& miner) {
            miner.tickUpdateAndHash(tick, runningHash, record);
            miner.hashData_addSimulationListFlag(record);
            miner.hashData_addSleepFlags(record);
            miner.hashData_addEGM(record);
            miner.hashData_addLoaderInterface(record);
        });
        writeSlot(record, 12, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("pumpJacks");
        tickAndHashAll(map_sim_pumpJacks, tick, runningHash, record);
        writeSlot(record, 13, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("frackingTowers");
        tickAndHashAll(map_sim_frackingTowers, tick, runningHash, record);
        writeSlot(record, 42, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("pipeLoaders");
        tickAndHashSnapshot(map_sim_pipeLoaders, tick, runningHash, record);
        writeSlot(record, 14, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("fluidBoxManagers_io");
        if (hooks.fluidBoxManager_tickUpdateIo != nullptr) {
            walkFluidBoxManagers(*this, [&](BuildableEntityComponent& fluidBoxManager) {
                hooks.fluidBoxManager_tickUpdateIo(fluidBoxManager, runningHash);
            });
        }
        writeSlot(record, 34, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("fluidBoxManagers_flowSim");
        // Each of the three fluid passes covers all managers before the next begins, so the flow
        // pass starts when input and output are done everywhere, and the post-process when every
        // flow is done. Joining the loops would let a manager with a low id run ahead of the
        // others.
        if (hooks.fluidBoxManager_tickUpdateFlowSim != nullptr) {
            walkFluidBoxManagers(*this, [&](BuildableEntityComponent& fluidBoxManager) {
                hooks.fluidBoxManager_tickUpdateFlowSim(fluidBoxManager, runningHash, record);
            });
        }
        writeSlot(record, 15, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("fluidBoxManagers_flowSim_postProcess");
        if (hooks.fluidBoxManager_tickUpdateFlowSimPostProcess != nullptr) {
            walkFluidBoxManagers(*this, [&](BuildableEntityComponent& fluidBoxManager) {
                hooks.fluidBoxManager_tickUpdateFlowSimPostProcess(fluidBoxManager, runningHash);
            });
        }
        writeSlot(record, 16, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("pipeIntakes");
        tickAndHashAll(map_sim_pipeIntakes, tick, runningHash, record);
        writeSlot(record, 44, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("pumps");
        tickAndHashAll(map_sim_pumps, tick, runningHash, record);
        writeSlot(record, 35, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("boilers");
        tickAndHashAll(map_sim_boilers, tick, runningHash, record);
        writeSlot(record, 43, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("researchEntity");
        tickAndHashAll(map_sim_researchEntities, tick, runningHash, record);
        writeSlot(record, 17, hash);
    }
    // Comes after the research buildings have stepped and slot 17 is taken. The hook is not given
    // the hash, so the contribution is not folded in at this point.
    if (isAutoResearchEnabled == 1 && hooks.researchManager_contributeAutoResearch != nullptr) {
        hooks.researchManager_contributeAutoResearch(100000000000);
    }
    {
        NATIVE_PROFILE_SCOPE("genericSuperBuildingEntities");
        tickAndHashAll(map_sim_genericSuperBuildings, tick, runningHash, record);
        writeSlot(record, 18, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("radioTowers");
        tickAndHashAll(map_sim_radioTowers, tick, runningHash, record);
        writeSlot(record, 47, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("elevatorSegments");
        // Elevator segments are no simulation container but an id-ordered map, so they go through
        // walkById, which keeps their order of hashing by ascending id.
        if (hooks.elevatorSegment_tickUpdate != nullptr) {
            walkById(map_elevatorSegments, [&](uint64_t, ElevatorSegment* segment) {
                hooks.elevatorSegment_tickUpdate(*segment, runningHash);
            });
        }
        writeSlot(record, 19, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("constructionDronePorts");
        tickAndHashAll(map_sim_constructionDronePorts, tick, runningHash, record);
        writeSlot(record, 46, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("transportDronePorts");
        tickAndHashAll(map_sim_transportDronePorts, tick, runningHash, record);
        writeSlot(record, 50, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("constructionWarehouses");
        tickAndHashAll(map_sim_constructionWarehouses, tick, runningHash, record);
        writeSlot(record, 48, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("salesItemWarehouses");
        tickAndHashAll(map_sim_salesItemWarehouses, tick, runningHash, record);
        writeSlot(record, 51, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("currencyItemWarehouses");
        tickAndHashAll(map_sim_salesCurrencyWarehouses, tick, runningHash, record);
        writeSlot(record, 52, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("scanningEntities");
        tickAndHashAll(map_sim_scanningEntities, tick, runningHash, record);
        writeSlot(record, 59, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("worldDecorGrowings");
        if (hooks.worldDecor_advanceGrowthTimer != nullptr) {
            walkById(map_growingWorldDecorEntities, [&](uint64_t id, WorldDecorEntity* decor) {
                // True means the decor is done growing and leaves the map. Erasing it in the
                // middle of the walk is allowed because walkById looks up the next entry by id
                // afterwards.
                if (hooks.worldDecor_advanceGrowthTimer(*decor)) {
                    map_growingWorldDecorEntities.erase(id);
                }
            });
        }
    }
    // Stands between the building steps and the second half of the power producers' tick, so that
    // what it settles is in place when they post-process below.
    if (hooks.energySystemManager_postPowerConsumption != nullptr) {
        hooks.energySystemManager_postPowerConsumption(runningHash, record);
    }
    {
        NATIVE_PROFILE_SCOPE("biomassBurnersPostProcess");
        postProcessAndHashAll(map_sim_biomassBurners, tick, runningHash, record);
        writeSlot(record, 23, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("solarPanelsPostProcess");
        postProcessAndHashAll(map_sim_solarPanels, tick, runningHash, record);
        writeSlot(record, 24, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("burnerGeneratorsPostProcess");
        postProcessAndHashAll(map_sim_burnerGenerators, tick, runningHash, record);
        writeSlot(record, 25, hash);
    }
    {
        NATIVE_PROFILE_SCOPE("fuelManagerSolid");
        if (hooks.fuelManagerSolid_tickUpdate != nullptr) {
            walkById(map_fuelManagerSolidEntities, [&](uint64_t, BuildableEntity* entity) {
                // The test is made for each entity on each tick, so a building that is switched
                // off stays in the map and resumes once it is enabled. Neither fuel loop passes on
                // the hash or writes a slot.
                if (entity->isEnabled == 1) {
                    hooks.fuelManagerSolid_tickUpdate(*entity);
                }
            });
        }
    }
    {
        NATIVE_PROFILE_SCOPE("fuelManagerElemental");
        if (hooks.fuelManagerElemental_tickUpdate != nullptr) {
            walkById(map_fuelManagerElementalEntities, [&](uint64_t, BuildableEntity* entity) {
                if (entity->isEnabled == 1) {
                    hooks.fuelManagerElemental_tickUpdate(*entity);
                }
            });
        }
    }
    if (hooks.logisticsSystemManager_tickUpdate != nullptr) {
        // This hook gets a pointer to slot 60 instead of the whole record. The null case is
        // handled apart because forming the address of a slot through a null record is undefined
        // behaviour.
        hooks.logisticsSystemManager_tickUpdate(runningHash, record != nullptr ? &record->values[60] : nullptr);
    }
    // Lights whose power connection changed: a building demolished since is skipped.
    for (const uint64_t id : vec_lightStateRefreshQueue) {
        BuildableEntity* entity = getEntityById(id);
        // The pointers are tested before isVisible is read through them. A light whose chunk is
        // not visible is passed over, and its request is dropped with the rest by the clear below,
        // not kept for a later tick.
        if (entity != nullptr && entity->buildableObjectTemplate->hasLightInterface &&
            entity->chunkLightInterface != nullptr && entity->anchoredChunk != nullptr &&
            entity->anchoredChunk->isVisible == 1) {
            entity->chunkLightInterface->updateLightState();
        }
    }
    vec_lightStateRefreshQueue.clear();
    // One chunk of the streaming window per kind and tick.
    if (chunkManager != nullptr) {
        chunkManager->refreshChunkLightInterfaceStates();
        chunkManager->refreshLoaderPanelStates();
        chunkManager->refreshPipeFlowAnimations();
    }
    {
        NATIVE_PROFILE_SCOPE("finishConveyorItemRenderingJobs");
        if (itemRenderingStarted) {
            // Pairs with the notify above and must be skipped when that was, since no work was
            // started to wait for. Until this point the worker runs beside the building steps;
            // waiting here keeps its drawing inside the tick that started it.
            itemRenderingDone.wait();
        }
    }
}

void BuildingManager::lockstep_eventLevelActions() {
    // None of the three hooks below is given the tick, the hash or the record, so what they change
    // can reach the hash only through a later tick that reads it.
    const LockstepTickHooks& hooks = lockstepTickHooks;
    if (hooks.elevatorSegment_eventLevelActions != nullptr) {
        walkById(map_elevatorSegments,
                 [&](uint64_t, ElevatorSegment* segment) { hooks.elevatorSegment_eventLevelActions(*segment); });
    }
    if (hooks.constructionDronePort_finishPendingConstruction != nullptr) {
        map_sim_constructionDronePorts.walk([&](BuildableEntityWithLockstepUpdate& port) {
            hooks.constructionDronePort_finishPendingConstruction(port);
        });
    }
    if (hooks.emergencyBeacon_preSimulationUpdate != nullptr) {
        map_sim_emergencyBeacons.walk([&](BuildableEntityWithLockstepUpdate& beacon) {
            hooks.emergencyBeacon_preSimulationUpdate(beacon);
        });
    }
}

uint64_t lockstepTickUpdate(uint64_t tick) {
    NATIVE_PROFILE_SCOPE("native_lockstep_tickUpdate");
    // Housekeeping, not simulation state: the clock block reads stamp resident terrain with.
    chunks_refreshTerrainClock();
    const LockstepTickHooks& hooks = lockstepTickHooks;
    LockstepHashData* record = nullptr;
    if (pluginManager.desyncDetectionEnabled) {
        // The record belongs to pluginManager, so it can still be read after the tick returns.
        // Record and texts are emptied first, so that nothing from an earlier tick remains in a
        // slot that this one does not write. With detection off they keep their last contents.
        record = &pluginManager.lockstepHashData;
        *record = LockstepHashData{};
        pluginManager.manualDebuggingStr.clear();
        pluginManager.energySystem_lvg_beforeBuildingUpdates.clear();
        pluginManager.energySystem_hvg_beforeBuildingUpdates.clear();
    }
    uint64_t runningHash = 0;
    // Set before anything is folded into the hash. Only the low 32 bits of the tick are passed, so
    // tick 4,294,967,296 arrives as 0.
    lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
    if (characterManager != nullptr) {
        characterManager->tickUpdate(runningHash);
    }
    // Written without a character manager as well; the slot then holds 0, the value the hash
    // starts from.
    writeSlot(record, 0, runningHash);
    if (hooks.researchManager_resetTickSums != nullptr) {
        hooks.researchManager_resetTickSums();
    }
    // The energy system is called twice in a tick: here before any building is stepped, and
    // through energySystemManager_postPowerConsumption inside the building manager's tick.
    if (hooks.energySystemManager_beforeBuildingUpdates != nullptr) {
        hooks.energySystemManager_beforeBuildingUpdates(&runningHash, record);
    }
    if (buildingManager != nullptr) {
        buildingManager->lockstepSimulation_tickUpdate(tick, &runningHash, record);
    }
    if (hooks.skyPlatformManager_tickUpdate != nullptr) {
        hooks.skyPlatformManager_tickUpdate(tick, &runningHash, record);
    }
    if (hooks.critterManager_tickUpdate != nullptr) {
        // The hook gets the tick but not the hash, so a difference between critters does not alter
        // the value returned for this tick.
        hooks.critterManager_tickUpdate(tick);
    }
    return runningHash;
}

void lockstepEventLevelActions(uint64_t tick) {
    int32_t& benchmarkStep = pluginManager.benchmarkFactoryRequest.step;
    // Steps 0 and 4 do nothing here. Any other step is handed on, and the result is stored through
    // the reference as the step for the next call, which spreads the work over several calls.
    if (benchmarkStep != 0 && benchmarkStep != 4 && buildingManager != nullptr) {
        benchmarkStep = buildingManager->benchmarkFactory_step(benchmarkStep);
    }
    ResourceMapRequest& resourceMap = pluginManager.resourceMapRequest;
    // A step of 0 means there is no request. Otherwise one call does one stage and returns the
    // next step, so the request goes on until that is 0.
    if (resourceMap.step != 0 && chunkManager != nullptr) {
        resourceMap.step = ResourceDistributionMap::process(resourceMap.step, resourceMap);
    }
    lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
    if (buildingManager != nullptr) {
        buildingManager->lockstep_eventLevelActions();
    }
    if (chunkManager != nullptr) {
        chunkManager->chunkGenerationMainLoop();
    }
}

int32_t generateDesyncDebugString() {
    // The text stays in pluginManager for copyDesyncDebugString to read. The length returned
    // includes the terminator: "abc" would give 4, and with the debug text disabled the result is
    // 1.
    std::string& text = pluginManager.desyncDebugString;
    text.clear();
    if (pluginManager.desyncDebugTextEnabled) {
        text += "==[CPP/DESYNCDATA/LP]==";
        text += "\n##manualDebuggingStr:\n";
        text += pluginManager.manualDebuggingStr;
        text += "\n##energySystem_lvg_beforeBuildingUpdates:\n";
        text += pluginManager.energySystem_lvg_beforeBuildingUpdates;
        text += "\n##energySystem_hvg_beforeBuildingUpdates:\n";
        text += pluginManager.energySystem_hvg_beforeBuildingUpdates;
    }
    // Up to the first zero byte, as the host reads it.
    return static_cast<int32_t>(std::strlen(text.c_str())) + 1;
}

// The sign of bufferLength is tested before the cast, because -1 as a size_t is the largest value
// there is and would pass the size test.
int32_t copyDesyncDebugString(char* buffer, int32_t bufferLength) {
    const std::string& text = pluginManager.desyncDebugString;
    // Measured as in generateDesyncDebugString, so length + 1 equals what that call returned as
    // long as the text has not changed since.
    const size_t length = std::strlen(text.c_str());
    // The host sized the buffer from the generate call; a smaller one is its fault and
    // gets nothing rather than a write past its end.
    if (bufferLength < 0 || static_cast<size_t>(bufferLength) < length + 1) {
        logError("quor_assert failed: strLenWithTerminator <= bufferLength");
        // Zero cannot be mistaken for a copy, since even an empty text returns 1 for its
        // terminator.
        return 0;
    }
    std::memcpy(buffer, text.c_str(), length + 1);
    return static_cast<int32_t>(length + 1);
}
