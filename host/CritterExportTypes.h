#pragma once
// Signatures of the critter exports and the kennel's per-type data, as the host calls them by
// name (host/Critters.cpp, host/SampleContent.cpp).
#include <cstdint>

namespace native {
using BotBuddyKennelFn = void (*)(uint64_t id, uint64_t critterTemplateId, const int32_t* critterOffset);
using EnableCritterSimulationFn = void (*)(uint64_t tickId, int32_t worldX, int32_t worldZ);
using CritterInteractionFn = void (*)(uint64_t characterId, uint64_t critterId, int32_t tickTimer,
                                      int32_t specialInteractionType);
using CritterInteractionTargetFn = uint64_t (*)(uint64_t critterId);
using CritterChatFn = int32_t (*)(uint64_t critterId, uint64_t unused, uint64_t tickId, int32_t voicelineCount,
                                  int32_t angryVoicelineCount, int32_t* voicelineIdx);
using CritterInfoFn = void (*)(uint64_t critterId, uint64_t tickId, uint64_t* chatDisabledUntil, bool* nextChatIsAngry,
                               uint64_t* chatMessageActiveUntil);
using CritterTalkingFn = void (*)(uint64_t critterId, uint64_t untilTickId);
}  // namespace native
