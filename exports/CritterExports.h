#pragma once
// The critters as the managed side drives them: the chunks it simulates around its
// players, a character's interactions and chats, and what it asks of a critter. An id that
// names no critter answers 0 or false and changes nothing; a null out-pointer is refused
// (logged) and nothing is written.
#include <cstdint>

#include "exports/Export.h"

// Enables critter simulation in the loaded chunks of 11 x 11 around the world column
// until tickId + 3600.
NATIVE_EXPORT void enableCritterSimulationEvent_process(uint64_t tickId, int32_t worldX, int32_t worldZ);
// Type 0 holds the critter still for tickTimer ticks unless another character does; any
// other type starts a special interaction unless one runs.
NATIVE_EXPORT void critterInteractionEvent_process(uint64_t characterId, uint64_t critterId, int32_t tickTimer,
                                                   int32_t specialInteractionType);
// The character holding the critter still; 0 for none.
NATIVE_EXPORT uint64_t getCritterInteractionTarget(uint64_t critterId);
// False while no special interaction runs.
NATIVE_EXPORT bool getCritterSpecialInteractionTarget(uint64_t critterId, uint64_t* character, int32_t* type,
                                                      uint8_t* updateId);
// 1: a voice line (its index, below voicelineCount, into voicelineIdx); 2: an angry one
// (below angryVoicelineCount); 3: chatting is disabled for 18000 ticks (index 0); 0: refused
// while the critter talks or chatting is disabled, or when the branch's count is not
// positive (logged). The second argument is not read.
NATIVE_EXPORT int32_t critterChatEvent_process(uint64_t critterId, uint64_t unused, uint64_t tickId,
                                               int32_t voicelineCount, int32_t angryVoicelineCount,
                                               int32_t* voicelineIdx);
NATIVE_EXPORT void critterManager_getCritterInfo(uint64_t critterId, uint64_t tickId, uint64_t* chatDisabledUntil,
                                                 bool* nextChatIsAngry, uint64_t* chatMessageActiveUntil);
// Chats are refused before untilTickId.
NATIVE_EXPORT void critterManager_setCritterTalking(uint64_t critterId, uint64_t untilTickId);
