/*
 * Passes the managed side's critter events and questions on to the critter manager and its
 * critters. Nearly every call goes through critterForExport, which needs the manager first and
 * then the critter; enabling chunks needs the manager alone. State such as the running interaction
 * and the chat ticks lives in the critter, so later queries see what earlier events left there.
 */
#include "exports/CritterExports.h"

#include "exports/ExportChecks.h"
#include "progression/CritterEntity.h"
#include "progression/CritterManager.h"

namespace {

// Logs a missing manager but still returns the null, so callers must test the result.
CritterManager* critterManagerForExport(const char* exportName) {
    if (critterManager == nullptr) {
        logError("{}: the critter manager does not exist", exportName);
    }
    return critterManager;
}

CritterEntity* critterForExport(const char* exportName, uint64_t critterId) {
    const CritterManager* manager = critterManagerForExport(exportName);
    // An unknown critter yields null without a log entry here, unlike a missing manager.
    return manager != nullptr ? manager->findCritter(critterId) : nullptr;
}

}  // namespace

void enableCritterSimulationEvent_process(uint64_t tickId, int32_t worldX, int32_t worldZ) {
    if (CritterManager* manager = critterManagerForExport("enableCritterSimulationEvent_process")) {
        // Turns block coordinates into chunk coordinates of 32 blocks. The shift rounds down, so
        // 70 gives 2 and -1 gives -1; dividing by 32 would put -1 into chunk 0.
        manager->setChunkAsEnabledForCritterSimulation(tickId, worldX >> 5, worldZ >> 5);
    }
}

void critterInteractionEvent_process(uint64_t characterId, uint64_t critterId, int32_t tickTimer,
                                     int32_t specialInteractionType) {
    if (CritterEntity* critter = critterForExport("critterInteractionEvent_process", critterId)) {
        critter->interact(characterId, tickTimer, specialInteractionType);
    }
}

uint64_t getCritterInteractionTarget(uint64_t critterId) {
    const CritterEntity* critter = critterForExport("getCritterInteractionTarget", critterId);
    return critter != nullptr ? critter->currentInteractionCharacter : 0;
}

bool getCritterSpecialInteractionTarget(uint64_t critterId, uint64_t* character, int32_t* type, uint8_t* updateId) {
    const char* name = "getCritterSpecialInteractionTarget";
    const CritterEntity* critter = critterForExport(name, critterId);
    // Type 0 means no special interaction and is tested before the pointers, so a null output is
    // reported only while one runs.
    if (critter == nullptr || critter->specialInteractionType == 0 ||
        !pointersGiven(name, {character, type, updateId}, "output")) {
        return false;
    }
    *character = critter->currentSpecialInteractionCharacter;
    *type = critter->specialInteractionType;
    *updateId = critter->specialInteractionUpdateId;
    return true;
}

int32_t critterChatEvent_process(uint64_t critterId, uint64_t, uint64_t tickId, int32_t voicelineCount,
                                 int32_t angryVoicelineCount, int32_t* voicelineIdx) {
    const char* name = "critterChatEvent_process";
    CritterEntity* critter = critterForExport(name, critterId);
    if (critter == nullptr || !pointerGiven(name, voicelineIdx, "voice line index")) {
        return CritterChatResult::REFUSED;
    }
    // The index is handed over by reference, so chat writes straight into the host's variable.
    return critter->chat(tickId, voicelineCount, angryVoicelineCount, *voicelineIdx);
}

void critterManager_getCritterInfo(uint64_t critterId, uint64_t tickId, uint64_t* chatDisabledUntil,
                                   bool* nextChatIsAngry, uint64_t* chatMessageActiveUntil) {
    const char* name = "critterManager_getCritterInfo";
    const CritterEntity* critter = critterForExport(name, critterId);
    if (critter == nullptr || !pointersGiven(name, {chatDisabledUntil, nextChatIsAngry, chatMessageActiveUntil}, "output")) {
        return;
    }
    *chatDisabledUntil = critter->chatDisabledUntilTickId;
    *nextChatIsAngry = critter->nextChatIsAngry(tickId);
    *chatMessageActiveUntil = critter->chatMessageActiveUntilTickId;
}

void critterManager_setCritterTalking(uint64_t critterId, uint64_t untilTickId) {
    if (CritterEntity* critter = critterForExport("critterManager_setCritterTalking", critterId)) {
        // Overwrites the previous end tick, so an earlier tick shortens a talk that is still
        // running.
        critter->chatMessageActiveUntilTickId = untilTickId;
    }
}
