#pragma once
// The critters' savegame records ("critterSystemData"). The savegame code packs them as
// maps keyed by these member names, in declaration order.
#include <cstdint>
#include <vector>

#include "entities/SavedFields.h"
#include "foundation/Geometry.h"

// A critter's members saved as they stand, in the order of its record's keys after its id,
// template and chunk.
struct CritterSaved {
    Int3 position;
    Int3 tetherPos;
    // Largest x/z Manhattan distance from tetherPos; a load refuses one beyond 31 bits.
    uint32_t tetherDistance = 0;
    uint64_t lastTickUpdateId = 0;
    // 0 for none.
    uint64_t currentInteractionCharacter = 0;
    int32_t interactionTickTimer = 0;
    // Chats are refused before this tick (the critter is talking).
    uint64_t chatMessageActiveUntilTickId = 0;
    // Oldest first, at most CritterEntity::CHAT_MEMORY.
    std::vector<uint64_t> vec_lastChatInteractionTickIds;
    uint64_t chatDisabledUntilTickId = 0;
    // 0 for none.
    uint64_t currentSpecialInteractionCharacter = 0;
    int32_t specialInteractionTickTimer = 0;
    // 0 for none.
    int32_t specialInteractionType = 0;
    uint8_t specialInteractionUpdateId = 0;
    uint8_t nextVoicelineIdx = 0;
    uint8_t nextAngryVoicelineIdx = 0;
    uint8_t amountAngryVoicelinesPlayedInSuccession = 0;
    uint8_t queuedDistance = 0;
    // 0 +x, 1 +z, 2 -x, 3 -z.
    uint8_t queuedDirection = 0;
    // CritterEntity::ROAMING_FREE or ROAMING_TETHERED.
    uint8_t roamingMode = 0;
    // CritterUpdateType.
    uint8_t lastUpdateType = 0;
    bool isOnTopOfConveyor = false;
    uint8_t amountFailedAttemptsBecausOfTetherDistance = 0;
    uint8_t chatterRunningIdx = 0;

    using Fields = SavedFields<
        Field<"position", &CritterSaved::position, Int3>, Field<"tetherPos", &CritterSaved::tetherPos, Int3>,
        Field<"tetherDistance", &CritterSaved::tetherDistance, uint32_t>,
        Field<"lastTickUpdateId", &CritterSaved::lastTickUpdateId, uint64_t>,
        Field<"currentInteractionCharacter", &CritterSaved::currentInteractionCharacter, uint64_t>,
        Field<"interactionTickTimer", &CritterSaved::interactionTickTimer, int32_t>,
        Field<"chatMessageActiveUntilTickId", &CritterSaved::chatMessageActiveUntilTickId, uint64_t>,
        Field<"vec_lastChatInteractionTickIds", &CritterSaved::vec_lastChatInteractionTickIds, std::vector<uint64_t>>,
        Field<"chatDisabledUntilTickId", &CritterSaved::chatDisabledUntilTickId, uint64_t>,
        Field<"currentSpecialInteractionCharacter", &CritterSaved::currentSpecialInteractionCharacter, uint64_t>,
        Field<"specialInteractionTickTimer", &CritterSaved::specialInteractionTickTimer, int32_t>,
        Field<"specialInteractionType", &CritterSaved::specialInteractionType, int32_t>,
        Field<"specialInteractionUpdateId", &CritterSaved::specialInteractionUpdateId, uint8_t>,
        Field<"nextVoicelineIdx", &CritterSaved::nextVoicelineIdx, uint8_t>,
        Field<"nextAngryVoicelineIdx", &CritterSaved::nextAngryVoicelineIdx, uint8_t>,
        Field<"amountAngryVoicelinesPlayedInSuccession", &CritterSaved::amountAngryVoicelinesPlayedInSuccession,
              uint8_t>,
        Field<"queuedDistance", &CritterSaved::queuedDistance, uint8_t>,
        Field<"queuedDirection", &CritterSaved::queuedDirection, uint8_t>,
        Field<"roamingMode", &CritterSaved::roamingMode, uint8_t>,
        Field<"lastUpdateType", &CritterSaved::lastUpdateType, uint8_t>,
        Field<"isOnTopOfConveyor", &CritterSaved::isOnTopOfConveyor, bool>,
        Field<"amountFailedAttemptsBecausOfTetherDistance", &CritterSaved::amountFailedAttemptsBecausOfTetherDistance,
              uint8_t>,
        Field<"chatterRunningIdx", &CritterSaved::chatterRunningIdx, uint8_t>>;
};

// One critter: its id, its template and chunk by id, and what it saves as it stands.
struct CritterData : CritterSaved {
    uint64_t id = 0;
    uint64_t critterTemplateId = 0;
    uint64_t parentChunkId = 0;
};

struct CritterSystemData {
    // Ascending id.
    std::vector<CritterData> vec_critterData;
    // Ascending chunk id.
    std::vector<uint64_t> vec_enabledChunkIds;
    // In simulation-list order.
    std::vector<uint64_t> vec_enabledCritters;
    int32_t nextCritterVecIdxToUpdate = 0;
};
