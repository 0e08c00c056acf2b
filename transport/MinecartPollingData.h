#pragma once
// The record the host polls a minecart depot with; the exports and the host share it.
#include <cstdint>

#pragma pack(push, 1)
// What minecartDepotEntity_queryPollingData writes (96 bytes; bytes not named are left as
// they were).
struct MinecartDepotPollingData {
    uint8_t header[6] = {};
    uint8_t unused6[2] = {};
    uint64_t outputInventoryId = 0;
    int32_t outputCategoryLock = 0;
    int32_t outputSlotCount = 0;
    int32_t outputUpdateCounter = 0;
    int32_t railMinerCategoryLock = 0;
    int32_t railMinerSlotCount = 0;
    int32_t railMinerUpdateCounter = 0;
    int16_t railMinerLockedItemIdx = -1;
    int16_t railMinerItemIdx = -1;
    int32_t railMinerItemCount = 0;
    uint8_t railMinerIsLocked = 0;
    uint8_t unused49[3] = {};
    int32_t inputCategoryLock = 0;
    int32_t inputSlotCount = 0;
    int32_t inputUpdateCounter = 0;
    int16_t inputLockedItemIdx = -1;
    int16_t inputItemIdx = -1;
    int32_t inputItemCount = 0;
    uint8_t inputIsLocked = 0;
    uint8_t unused73[3] = {};
    int32_t segmentSlotLength = -1;
    int32_t currentState = 0;
    int32_t railMinerState = 0;
    uint8_t transitionInProgress = 0;
    uint8_t displayState = 0;
    uint16_t transitionTickTimer = 0;
    uint8_t railMinerIsDrilling = 0;
    uint8_t railMinerInternalInventoryFull = 0;
    uint8_t transitionState = 0;
    uint8_t missingTracks = 0;
};
#pragma pack(pop)
static_assert(sizeof(MinecartDepotPollingData) == 96, "the host reads 96-byte records");
