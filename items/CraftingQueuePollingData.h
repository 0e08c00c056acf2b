#pragma once
#include <cstdint>

// How the host draws a character's crafting queue; filled by
// nativeCraftingQueue_populatePollingData. Little-endian, 142 bytes. Stands alone: the
// host reads the same layout.
#pragma pack(push, 1)
struct CraftingQueuePollingData {
    // Per group (a run of consecutive player actions of one recipe).
    uint64_t actionIds[6];
    uint64_t recipeIds[6];
    int32_t counts[6];
    // 0 when the front player action itself is being crafted.
    uint64_t currentSubActionRecipeId;
    // Distinct sub-actions still owing items to the input through which the current
    // sub-action was reached.
    int32_t pendingSubActionCount;
    int32_t groupCount;
    float progress;
    uint8_t hasMoreGroups;
    uint8_t isBlocked;
};
#pragma pack(pop)
static_assert(sizeof(CraftingQueuePollingData) == 142);
