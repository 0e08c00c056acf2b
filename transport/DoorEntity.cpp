/*
 * Runs a door as a single state number. Interactions change it, and the same number goes into the
 * tick hash, the savegame record and the update event for the host. A record is checked by
 * acceptsSavegameRecord, since initFromSavegame copies the state as it stands.
 */
#include "transport/DoorEntity.h"

#include "entities/records/RecordOps.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "transport/TransportRecords.h"
#include "world/Chunk.h"

void DoorEntity::interactableObjectCallback(uint32_t interactionKind, Character* character, uint64_t) {
    switch (interactionKind) {
        case USE:
            if (doorState == LOCKED) {
                if (character != nullptr) {
                    character->sendPlayerMessage(DOOR_LOCKED_MESSAGE);
                }
                return;
            }
            // The locked state has returned above, so this only swaps closed and open.
            doorState = doorState == CLOSED ? OPEN : CLOSED;
            break;
        case LOCK:
            // An open door can be locked directly; unlocking then leaves it closed, as the earlier
            // state is not remembered.
            doorState = doorState == LOCKED ? CLOSED : LOCKED;
            break;
        default:
            logWarning("MISSING IMPLEMENTATION!");
            break;
    }
    // Reached by an unknown interaction too, which sends the unchanged state again; a locked
    // door's refusal has already returned.
    if (anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::DOOR_STATE, id, doorState, 0, 0);
    }
}

void DoorEntity::initFromSavegame(const BuildableEntityData& record) {
    if (const auto* own = dynamic_cast<const DoorEntityData*>(&record)) {
        doorState = static_cast<uint32_t>(own->state);
    }
}

bool DoorEntity::acceptsSavegameRecord(const DoorEntityData& record) {
    // The signed value is tested before its conversion to unsigned, where -1 would become
    // 4294967295.
    if (record.state < 0 || record.state > static_cast<int32_t>(LOCKED)) {
        logError("DoorEntity::initFromSavegame: door {} refused: no door state {}", record.id, record.state);
        return false;
    }
    return true;
}

uint64_t DoorEntity::calculateHash_entitySpecific() {
    return hashFold(0, doorState);
}

void DoorEntity::fillSavegameRecord(DoorEntityData& record) {
    populateBuildableEntityData(record);
    record.state = static_cast<int32_t>(doorState);
}

const RecordOps DOOR_RECORD = recordOpsOf<DoorEntity, DoorEntityData>();
