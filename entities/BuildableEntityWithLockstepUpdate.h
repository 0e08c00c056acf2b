#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "entities/BuildableEntity.h"
#include "foundation/PluginManager.h"

// A template's simulationType.
namespace SimulationType {
constexpr int32_t NEVER = 0;
constexpr int32_t ALWAYS = 1;
// Simulated while every bit of the template's sleepStateMask is set.
constexpr int32_t WHILE_SLEEP_STATES_ALLOW = 2;
}  // namespace SimulationType

// The bits of runtimeSleepFlags.
namespace SleepBit {
constexpr uint8_t ENABLED = 1;
constexpr uint8_t FOUNDATION = 2;
// The building has work; each class decides when.
constexpr uint8_t HAS_WORK = 4;
}  // namespace SleepBit

// The sleep bits in the order the membership test scans them.
constexpr std::array<uint8_t, 3> SLEEP_BITS = {SleepBit::ENABLED, SleepBit::FOUNDATION, SleepBit::HAS_WORK};

// The base of every building that works on the lockstep tick. A building of simulation
// type 2 is in its simulation container exactly while every bit of its template's sleep
// mask is set in its runtimeSleepFlags: every change of a bit goes through
// setEntitySimulationState or updateEnabledSleepFlag and is followed at once by
// updateSimulationState, which calls onSimulationStateChanged once per change of
// membership. Idle buildings so leave their containers and cost nothing per tick.
class BuildableEntityWithLockstepUpdate : public BuildableEntity {
public:
    // A new building: outside the simulation list, with the sleep flags its template
    // gives (enabled, unless it is a new modular base; the work bit when the template
    // starts with it).
    BuildableEntityWithLockstepUpdate(uint64_t id, const Int3& position, uint8_t orientationY,
                                      const Quaternion& orientationUnlocked, const Int3& size,
                                      BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                                      int32_t managedCreationData);
    // A restored building keeps the saved membership flag and sleep flags.
    explicit BuildableEntityWithLockstepUpdate(const BuildableEntityData& record);

    void updateEnabledSleepFlag(bool isEnabled) override;
    uint64_t calculateHash(LockstepHashData* record) override;
    void populateBuildableEntityData(BuildableEntityData& record) override;

    // --- the added operations; the three tick operations stop the process unless a class
    // that is ticked through them overrides them ---
    // mayRun: enabled and not missing its foundation.
    virtual void tickUpdate_energyProducer(uint64_t tick, bool mayRun);
    virtual void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record);
    virtual void tickUpdate_postProcess(uint64_t tick, bool mayRun);
    virtual void onSimulationStateChanged(bool isInSimulation);

    // Sets or clears one sleep bit and re-evaluates the membership; a template without
    // sleep states only logs a warning.
    void setEntitySimulationState(uint8_t sleepBit, bool on);
    void updateSimulationState();
    // The tick's call: tickUpdate, then the state hash added to the running hash when the
    // tick-hash selection picks this id.
    void tickUpdateAndHash(uint64_t tick, uint64_t* runningHash, LockstepHashData* record);
    // The same with the id as a walk holds it in its own list: the building's id may lie
    // on a line its tick does not otherwise read. A walk that knows the building's class
    // names it, so that the class's tickUpdate is called without reading the first line.
    template <typename Self = BuildableEntityWithLockstepUpdate>
    [[gnu::always_inline]] void tickUpdateAndHash(uint64_t tick, uint64_t* runningHash, LockstepHashData* record,
                                                  uint64_t heldId) {
        if constexpr (std::is_same_v<Self, BuildableEntityWithLockstepUpdate>) {
            tickUpdate(tick, runningHash, record);
        } else {
            static_cast<Self&>(*this).Self::tickUpdate(tick, runningHash, record);
        }
        if (isSelectedForTickHash(heldId)) {
            *runningHash += calculateHash(record);
        }
    }
    // The same around tickUpdate_energyProducer and tickUpdate_postProcess, which run only
    // while the building may run.
    void energyProducerTickAndHash(uint64_t tick, uint64_t* runningHash, LockstepHashData* record);
    void postProcessAndHash(uint64_t tick, uint64_t* runningHash, LockstepHashData* record);
    // Enabled and standing on its foundation: the active flag of tickUpdate_energyProducer
    // and tickUpdate_postProcess.
    bool mayRun() const { return isEnabled == 1 && isMissingFoundation == 0; }
    // Desync-record folds of the membership and the sleep flags.
    void hashData_addSimulationListFlag(LockstepHashData* record);
    void hashData_addSleepFlags(LockstepHashData* record);

    // 1 while in the simulation container; changed only by the building manager's
    // registerForSimulation and deRegisterFromSimulation.
    uint8_t isInSimulationIterationList = 0;
    uint8_t runtimeSleepFlags = 0;
};
