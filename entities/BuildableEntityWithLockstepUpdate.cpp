/*
 * Decides when a building belongs in its simulation container, and wraps its tick operations so
 * that they also feed the lockstep hash. For simulation type 2 the sleep flags are compared with
 * the template's mask; when the answer differs from the membership flag, the building is
 * registered or deregistered and its class is then told through onSimulationStateChanged. The tick
 * wrappers run the class's operation first and hash afterwards, so the hash covers the state the
 * tick left behind. Membership and sleep flags go into both the hash and the saved record.
 */
#include "entities/BuildableEntityWithLockstepUpdate.h"

#include <fmt/format.h>

#include "entities/BuildableEntityData.h"
#include "entities/BuildingRegistrar.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// The tick operations have no base behaviour: reaching one means a class was put into a
// container whose step calls an operation it lacks.
[[noreturn]] void missingTickOperation(const char* operation, const BuildableEntity& entity) {
    fatalError(fmt::format("{} not overridden for {}", operation, entity.identifier()));
}

}  // namespace

BuildableEntityWithLockstepUpdate::BuildableEntityWithLockstepUpdate(
    uint64_t entityId, const Int3& position, uint8_t orientation, const Quaternion& rotation, const Int3& size,
    BuildableObjectTemplate* tmpl, int32_t mode, int32_t creationData)
    : BuildableEntity(entityId, position, orientation, rotation, size, tmpl, mode, creationData) {
    // tmpl is read without a null check, so a new building needs a template. Only flags are set
    // here: the building stays out of its container until something calls updateSimulationState.
    if (tmpl->simulationType == SimulationType::WHILE_SLEEP_STATES_ALLOW) {
        // A new modular base starts disabled, as its isEnabled does.
        runtimeSleepFlags = isModularBuildingOfKind(*tmpl, ModularBuildingKind::BASE) ? 0 : SleepBit::ENABLED;
        // With mask 5 (enabled and work) and startsAwake, an ordinary building gets 1 | 4 = 5 and
        // qualifies at its first evaluation; a modular base gets 4 and waits for the enabled bit.
        if ((tmpl->sleepStateMask & SleepBit::HAS_WORK) != 0 && tmpl->startsAwake) {
            runtimeSleepFlags |= SleepBit::HAS_WORK;
        }
    }
}

BuildableEntityWithLockstepUpdate::BuildableEntityWithLockstepUpdate(const BuildableEntityData& record)
    : BuildableEntity(record),
      isInSimulationIterationList(record.isInSimulationIterationList),
      runtimeSleepFlags(record.runtimeSleepFlags) {}

// The bit is kept for every simulation type, without the warning of setEntitySimulationState; for
// types other than 2 the membership stays as it is, but the hash still sees the flag.
void BuildableEntityWithLockstepUpdate::updateEnabledSleepFlag(bool enabled) {
    if (enabled) {
        runtimeSleepFlags |= SleepBit::ENABLED;
    } else {
        // The complement is computed as an int, hence the cast back: ~1 becomes 0xFE, and flags 5
        // become 4.
        runtimeSleepFlags &= static_cast<uint8_t>(~SleepBit::ENABLED);
    }
    updateSimulationState();
}

void BuildableEntityWithLockstepUpdate::setEntitySimulationState(uint8_t sleepBit, bool on) {
    if (buildableObjectTemplate->simulationType != SimulationType::WHILE_SLEEP_STATES_ALLOW) {
        logWarning("setEntitySimulationState called for BOT({}) which hasn't sleep states enabled.", identifier());
        return;
    }
    if (on) {
        runtimeSleepFlags |= sleepBit;
    } else {
        runtimeSleepFlags &= static_cast<uint8_t>(~sleepBit);
    }
    updateSimulationState();
}

void BuildableEntityWithLockstepUpdate::updateSimulationState() {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    if (tmpl.simulationType != SimulationType::WHILE_SLEEP_STATES_ALLOW) {
        return;
    }
    bool wanted = true;
    // Bits outside the mask are ignored: mask 5 with flags 1 passes bit 1, skips bit 2 and fails
    // at bit 4. A mask of 0 always wants the building in.
    for (const uint8_t bit : SLEEP_BITS) {
        if ((tmpl.sleepStateMask & bit) != 0 && (runtimeSleepFlags & bit) == 0) {
            wanted = false;
            break;
        }
    }
    // Setting a bit that changes nothing ends here, which keeps a building from being registered
    // twice.
    if (wanted == (isInSimulationIterationList != 0)) {
        return;
    }
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    if (registrar == nullptr) {
        // Without an active registrar there is no container to enter, so the flag is set directly
        // and still matches the sleep bits.
        isInSimulationIterationList = wanted ? 1 : 0;
    } else if (wanted) {
        registrar->registerForSimulation(this);
    } else {
        registrar->deRegisterFromSimulation(this);
    }
    onSimulationStateChanged(wanted);
}

void BuildableEntityWithLockstepUpdate::tickUpdateAndHash(uint64_t tick, uint64_t* runningHash,
                                                          LockstepHashData* record) {
    tickUpdateAndHash(tick, runningHash, record, id);
}

void BuildableEntityWithLockstepUpdate::energyProducerTickAndHash(uint64_t tick, uint64_t* runningHash,
                                                                  LockstepHashData* record) {
    // The operation is called even when mayRun() is false; the override gets the answer as an
    // argument and has to act on it.
    tickUpdate_energyProducer(tick, mayRun());
    if (isSelectedForTickHash(id)) {
        *runningHash += calculateHash(record);
    }
}

void BuildableEntityWithLockstepUpdate::postProcessAndHash(uint64_t tick, uint64_t* runningHash,
                                                           LockstepHashData* record) {
    tickUpdate_postProcess(tick, mayRun());
    if (isSelectedForTickHash(id)) {
        *runningHash += calculateHash(record);
    }
}

uint64_t BuildableEntityWithLockstepUpdate::calculateHash(LockstepHashData* record) {
    // These folds reach only the returned hash; the desync slots for the same two values are
    // filled by the hashData_ functions below.
    uint64_t hash = BuildableEntity::calculateHash(record);
    hash = hashFold(hash, isInSimulationIterationList);
    return hashFold(hash, runtimeSleepFlags);
}

void BuildableEntityWithLockstepUpdate::populateBuildableEntityData(BuildableEntityData& record) {
    BuildableEntity::populateBuildableEntityData(record);
    record.isInSimulationIterationList = isInSimulationIterationList;
    record.runtimeSleepFlags = runtimeSleepFlags;
}

void BuildableEntityWithLockstepUpdate::hashData_addSimulationListFlag(LockstepHashData* record) {
    // A null record means no desync data is wanted. Otherwise the value is folded onto what the
    // slot already holds, so buildings sharing a record accumulate in one slot.
    if (record != nullptr) {
        uint64_t& slot = (*record)[DesyncSlot::DRONE_MINER_SIMULATION_FLAGS];
        slot = hashFold(slot, isInSimulationIterationList);
    }
}

void BuildableEntityWithLockstepUpdate::hashData_addSleepFlags(LockstepHashData* record) {
    if (record != nullptr) {
        uint64_t& slot = (*record)[DesyncSlot::DRONE_MINER_SLEEP_FLAGS];
        slot = hashFold(slot, runtimeSleepFlags);
    }
}

void BuildableEntityWithLockstepUpdate::tickUpdate_energyProducer(uint64_t, bool) {
    missingTickOperation("tickUpdate_energyProducer", *this);
}

void BuildableEntityWithLockstepUpdate::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    missingTickOperation("tickUpdate", *this);
}

void BuildableEntityWithLockstepUpdate::tickUpdate_postProcess(uint64_t, bool) {
    missingTickOperation("tickUpdate_postProcess", *this);
}

// Reacting to a membership change is optional, so the default does nothing instead of stopping the
// process.
void BuildableEntityWithLockstepUpdate::onSimulationStateChanged(bool) {}
