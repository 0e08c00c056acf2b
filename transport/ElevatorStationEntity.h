#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "power/PoleGridManager.h"
#include "entities/KindProcs.h"
#include "transport/ElevatorRecords.h"

class ElevatorSegment;

// A stop of an elevator: its name and floor level, its door and its shaft. The first
// station a player places makes the shaft (ElevatorSegment); every further one is made by
// the shaft's construction mode, which names it and joins it to its neighbours through
// internal power lines of its pole-grid consumer. Demolishing any station takes the whole
// elevator; it is refused (2003) while the elevator moves or is rebuilt. It has no tick of
// its own and no record array: its shaft saves and restores it.
class ElevatorStationEntity : public BuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::ELEVATOR_STATION;
    using BuildableEntity::BuildableEntity;

    static constexpr int32_t DEMOLITION_REFUSED_BUSY = 2003;

    PoleGridManager* getPGM() override { return &poleGridManager; }
    void onStateChange(bool) override {}
    // additionalData01: the shaft to join, 0 for a new elevator. The name is interop string
    // 0 (at most 64 bytes), the floor the station's own y.
    void initializeNew(uint64_t additionalData01) override;
    // Name, length (clamped to 0 to 64, warned), floor and door; the shaft joins it after.
    void initFromSavegame(const BuildableEntityData& record) override;
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    // The whole elevator goes with it (only this station's refund reaches the player).
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // Any use calls the cabin here; a station without a shaft does nothing.
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    uint64_t calculateHash_entitySpecific() override;
    void onSurroundingsChanged() override {}
    void onSurroundingsChanged_sendUpdates() override {}

    void fillSavegameRecord(ElevatorStationEntityData& record);
    // The polling record; a station without a shaft writes its shaft's fields 0.
    void queryPollingData(ElevatorStationPollingData& record);
    // Copies at most 64 bytes of the name and takes the length clamped to 0 to 64; the
    // bytes behind the name are zero.
    void setName(const uint8_t* bytes, int32_t length);
    // The name's bytes as text, for the log.
    std::string nameText() const;

    // Not saved.
    int32_t stationDoorOpenPosition = 1000;
    int32_t stationDoorSpeed = 11;
    std::array<uint8_t, ELEVATOR_STATION_NAME_BYTES> stationName{};
    int32_t stationNameLength = 0;
    // The block level of the station's lowest block.
    int32_t stationHeight = 0;
    ElevatorSegment* relatedSegment = nullptr;
    // 0 closed to stationDoorOpenPosition.
    int32_t stationDoor_slotPosition = 0;
    PoleGridManager poleGridManager;
};

// A name length as stations keep it: 0 to 64.
inline int32_t elevatorNameLength(int64_t length) {
    return length < 0 ? 0
                      : (length > ELEVATOR_STATION_NAME_BYTES ? ELEVATOR_STATION_NAME_BYTES
                                                              : static_cast<int32_t>(length));
}

// Its row in the list of kinds (simulation/KindList.cpp): its stations are saved inside the
// elevator segments, which restore them.
inline constexpr KindProcs ELEVATOR_STATION_KIND = kindRow<ElevatorStationEntity>();
