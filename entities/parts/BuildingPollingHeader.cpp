/*
 * Fills the front of a polling record from the building's own flags, then lets a grid consumer
 * write its bytes over the defaults.
 */
#include "entities/parts/BuildingPollingHeader.h"

#include "entities/BuildableEntity.h"
#include "entities/BuildingParts.h"

void populateBuildingPollingHeader(const BuildableEntity& building, PowerConsumerInterface* consumer,
                                   uint8_t* header) {
    header[0] = building.isEnabled;
    header[1] = building.isMissingFoundation;
    // Cleared before the consumer is asked, so a null, fuel or drainless consumer leaves zeros
    // here.
    header[4] = 0;
    header[5] = 0;
    if (consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::ENERGY_GRID) {
        static_cast<EnergyGridConsumer*>(consumer)->populatePollingData(header);
    }
    if (consumer != nullptr && consumer->getPowerConsumerType() == PowerConsumerType::POLE_GRID) {
        static_cast<PoleGridConsumer*>(consumer)->populatePollingData(header);
    }
}
