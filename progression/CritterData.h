#pragma once
// The critters' savegame records ("critterSystemData"). The savegame code packs them as
// maps keyed by these member names, in declaration order.
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

// One critter.
struct CritterData {
    uint64_t id = 0;
    uint64_t critterTemplateId = 0;
    uint64_t parentChunkId = 0;
    Int3 position;
    Int3 tetherPos;
    uint32_t tetherDistance = 0;
    uint64_t lastTickUpdateId = 0;
    // 0 for none.
    uint64_t currentInteractionCharacter = 0;
    int32_t interactionTickTimer = 0;
    uint64_t chatMessageActiveUntilTickId = 0;
    std::vector<uint64_t> vec_lastChatInteractionTickIds;
    uint64_t chatDisabledUntilTickId = 0;
    // 0 for none.
    uint64_t currentSpecialInteractionCharacter = 0;
    int32_t specialInteractionTickTimer = 0;
    int32_t specialInteractionType = 0;
    uint8_t specialInteractionUpdateId = 0;
    uint8_t nextVoicelineIdx = 0;
    uint8_t nextAngryVoicelineIdx = 0;
    uint8_t amountAngryVoicelinesPlayedInSuccession = 0;
    uint8_t queuedDistance = 0;
    uint8_t queuedDirection = 0;
    uint8_t roamingMode = 0;
    uint8_t lastUpdateType = 0;
    bool isOnTopOfConveyor = false;
    uint8_t amountFailedAttemptsBecausOfTetherDistance = 0;
    uint8_t chatterRunningIdx = 0;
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
