/*
 * Keeps one elevator station's name, height and door position, and passes calls on to the
 * ElevatorSegment behind relatedSegment. A new station either creates that segment or joins one
 * found by id, and demolishing the station destroys the segment with it. relatedSegment may be
 * null, so the methods that read through it test it first. Restoring from a savegame fills the
 * station's own fields and leaves relatedSegment as it was.
 */
#include "transport/ElevatorStationEntity.h"

#include <algorithm>
#include <cstring>

#include "buildings/BuildingManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "items/Character.h"
#include "power/PowerLine.h"
#include "transport/ElevatorSegment.h"

void ElevatorStationEntity::setName(const uint8_t* bytes, int32_t length) {
    stationNameLength = elevatorNameLength(length);
    // Clearing the whole array first leaves no tail of a longer earlier name behind a shorter new
    // one.
    stationName.fill(0);
    if (bytes != nullptr) {
        std::memcpy(stationName.data(), bytes, static_cast<size_t>(stationNameLength));
    }
}

std::string ElevatorStationEntity::nameText() const {
    return std::string(reinterpret_cast<const char*>(stationName.data()),
                       static_cast<size_t>(elevatorNameLength(stationNameLength)));
}

// additionalData01 is 0 for a station that starts a segment of its own, otherwise the id of the
// segment it joins.
void ElevatorStationEntity::initializeNew(uint64_t additionalData01) {
    if (!pluginManager.interopStrings.empty()) {
        const InteropString& name = pluginManager.interopStrings[0];
        // A length that reads negative as a signed word counts as the whole 64 bytes.
        const auto length = static_cast<int32_t>(name.length);
        setName(reinterpret_cast<const uint8_t*>(name.text), length < 0 ? ELEVATOR_STATION_NAME_BYTES : length);
    }
    // Name and height are set before createFromStation() is handed this station.
    stationHeight = aabb.y;
    if (additionalData01 == 0) {
        relatedSegment = ElevatorSegment::createFromStation(*this);
        // The station that founds a segment starts with its door open; one that joins a segment
        // keeps the door position it has.
        stationDoor_slotPosition = stationDoorOpenPosition;
        return;
    }
    const auto found = buildingManager->map_elevatorSegments.find(additionalData01);
    relatedSegment = found != buildingManager->map_elevatorSegments.end() ? found->second : nullptr;
    if (relatedSegment == nullptr) {
        logError("ElevatorStation.initializeNew: relatedSegment is null! additionalData01: {}", additionalData01);
    }
}

void ElevatorStationEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const ElevatorStationEntityData*>(&record);
    if (own == nullptr) {
        return;
    }
    // This only reports the odd length; the value is brought into range where stationNameLength is
    // assigned below.
    if (own->stationNameLength < 0 || own->stationNameLength > ELEVATOR_STATION_NAME_BYTES) {
        logWarning("ElevatorStationEntity: stationNameLength {} of station {} kept to 0 to {}",
                   own->stationNameLength, own->id, ELEVATOR_STATION_NAME_BYTES);
    }
    stationName = own->stationName;
    stationNameLength = elevatorNameLength(own->stationNameLength);
    stationHeight = own->stationHeight;
    stationDoor_slotPosition = own->stationDoor_slotPosition;
}

void ElevatorStationEntity::fillSavegameRecord(ElevatorStationEntityData& record) {
    populateBuildableEntityData(record);
    record.stationName = stationName;
    record.stationNameLength = stationNameLength;
    record.stationHeight = stationHeight;
    record.stationDoor_slotPosition = stationDoor_slotPosition;
}

bool ElevatorStationEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*,
                                                               bool reportToPlayer) {
    // A station without a segment has nothing that could be busy, so it may go.
    if (relatedSegment == nullptr || relatedSegment->state == ElevatorState::IDLE) {
        return true;
    }
    // The refusal holds whether or not a message is sent; a call with reportToPlayer false just
    // asks.
    if (reportToPlayer && character != nullptr) {
        character->sendPlayerMessage(DEMOLITION_REFUSED_BUSY);
    }
    return false;
}

void ElevatorStationEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (relatedSegment != nullptr) {
        // The local pointer still reaches the segment for the delete after relatedSegment has been
        // cleared.
        ElevatorSegment* segment = relatedSegment;
        segment->destroy(this);
        relatedSegment = nullptr;
        delete segment;
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

void ElevatorStationEntity::interactableObjectCallback(uint32_t, Character*, uint64_t) {
    if (relatedSegment != nullptr) {
        relatedSegment->enqueueStation(this);
    }
}

// The name is not part of the hash; a missing segment counts as id 0.
uint64_t ElevatorStationEntity::calculateHash_entitySpecific() {
    uint64_t h = hashFold(0, signExtended(stationHeight));
    h = hashFold(h, relatedSegment != nullptr ? relatedSegment->id : 0);
    return hashFold(h, signExtended(stationDoor_slotPosition));
}

void ElevatorStationEntity::queryPollingData(ElevatorStationPollingData& record) {
    record.header[0] = isEnabled;
    record.header[1] = isMissingFoundation;
    record.header[4] = 0;
    record.header[5] = 0;
    poleGridManager.populatePollingData(record.header);
    // Both values become floats before the division, as an integer division would give 0 until the
    // door is fully open. Half way gives 0.5.
    record.doorOpening =
        static_cast<float>(stationDoor_slotPosition) / static_cast<float>(stationDoorOpenPosition);
    record.segmentState = relatedSegment != nullptr ? relatedSegment->state : 0;
    record.cabinState = relatedSegment != nullptr ? relatedSegment->cabinState : 0;
    record.stationHeight = stationHeight;
    record.hasExternalPowerLine = 0;
    // One line that is not an internal connection settles the flag, so the search stops there.
    for (const auto& [lineId, line] : poleGridManager.map_powerLines) {
        if (!line->isInternalConnection) {
            record.hasExternalPowerLine = 1;
            break;
        }
    }
}
