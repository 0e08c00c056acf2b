#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

struct DoorEntityData : BuildableEntityData {
    int32_t state = 0;
};

// A door the characters use: use opens a closed door and closes an open one, lock locks
// it and unlocks a locked one to closed. A locked door refuses the use: the local player
// hears why (1012).
class DoorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DOOR;
    using InertBuildableEntity::InertBuildableEntity;

    static constexpr uint32_t CLOSED = 0;
    static constexpr uint32_t OPEN = 1;
    static constexpr uint32_t LOCKED = 2;
    // The interactions.
    static constexpr uint32_t USE = 0;
    static constexpr uint32_t LOCK = 1;
    // Message to the local player.
    static constexpr int32_t DOOR_LOCKED_MESSAGE = 1012;

    void initFromSavegame(const BuildableEntityData& record) override;
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    uint64_t calculateHash_entitySpecific() override;
    SpawnStateData getSpawnStateData() const override { return {static_cast<int32_t>(doorState), 0}; }
    void fillSavegameRecord(DoorEntityData& record);
    // A saved state that is none of the three is refused (logged).
    static bool acceptsSavegameRecord(const DoorEntityData& record);

    uint32_t doorState = CLOSED;
};

extern const RecordOps DOOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs DOOR_KIND = kindRow<DoorEntity>({
    .record = &DOOR_RECORD,
    .sectionKey = {"vec_doors", SectionPart::MAIN, 18},
    .loadRank = 28,
});
