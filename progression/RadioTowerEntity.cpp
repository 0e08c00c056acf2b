/*
 * Runs a radio tower: each tick works out a power state from the power module's consumer and draws
 * the template's energy. The state is kept between ticks for the hash, the savegame and the host's
 * polling, while the polled percentage is read from the consumer afresh. The modular base does its
 * part first in loading, saving, hashing and enabling.
 */
#include "progression/RadioTowerEntity.h"

#include <algorithm>
#include <cmath>

#include "entities/ModularEntityModule.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "entities/parts/PowerConsumerManager.h"
#include "foundation/Callbacks.h"
#include "foundation/HashFold.h"
#include "foundation/StringHash.h"
#include "power/PowerConsumers.h"
#include "templates/BuildableObjectTemplate.h"

void RadioTowerEntity::initFromSavegame(const BuildableEntityData& record) {
    initModularBaseFromSavegame(record);
    if (const auto* own = dynamic_cast<const RadioTowerEntityData*>(&record)) {
        RadioTowerSaved::Fields::copy(*this, *own);
    }
}

void RadioTowerEntity::fillSavegameRecord(RadioTowerEntityData& record) {
    populateModularEntityBaseData(record);
    RadioTowerSaved::Fields::copy(record, *this);
}

uint64_t RadioTowerEntity::calculateHash_entitySpecific() {
    return hashFold(calculateModularBaseHash(), state);
}

void RadioTowerEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    // Set first, so that a tower without a power module leaves the tick as unpowered.
    state = RadioTowerState::NO_POWER;
    PowerConsumerInterface* consumer = powerModuleConsumerOf(*this);
    if (consumer == nullptr) {
        return;
    }
    const fpm satisfaction = consumer->getPowerSatisfactionFPM();
    // Drawn whatever the satisfaction.
    consumer->consumeEnergy(buildableObjectTemplate->energyDemand_kjPerTick_fpm, buildableObjectTemplate);
    // Satisfaction counts in ten-thousandths: 5000 is exactly half and still low power, 5001 is
    // operational.
    if (satisfaction > 5000) {
        state = RadioTowerState::OPERATIONAL;
    } else if (satisfaction > 0) {
        state = RadioTowerState::LOW_POWER;
    }
}

void RadioTowerEntity::enableModularEntity() {
    ModularEntityBase::enableModularEntity();
    invokeCallback(managedCallbacks.unlockNarrativeTrigger, caseInsensitiveStringHash("_NT_ENABLED_RADIO_TOWER"));
}

void RadioTowerEntity::populatePollingData(RadioTowerPollingData* record) const {
    PowerConsumerInterface* consumer = powerModuleConsumerOf(*this);
    populateBuildingPollingHeader(*this, consumer, record->header);
    record->state = state;
    const float percent =
        consumer != nullptr ? std::round(static_cast<float>(consumer->getPowerSatisfactionFPM()) / 10000.0f * 100.0f)
                            : 0.0f;
    // Clamped before the cast, as a float outside the byte's range has no defined conversion. A
    // satisfaction of 6667 gives 66.67, rounded to 67.
    record->powerPercent = static_cast<uint8_t>(std::clamp(percent, 0.0f, 100.0f));
    record->powerModuleId = pcmModule != nullptr ? pcmModule->id : 0;
}
