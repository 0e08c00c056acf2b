/*
 * Ties a building to its owner through the saved ownerType and relatedEntityId. The type picks the
 * refusal a player reads and whether changes nearby are passed on to the owner's strut manager.
 * The owner is held by id, not by pointer, and looked up when needed.
 */
#include "entities/ManagedGenericEntity.h"

#include "entities/BuildingRegistry.h"
#include "entities/StrutManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

constexpr int32_t MANAGED_GENERIC_MESSAGE_OWNED = 2004;
constexpr int32_t MANAGED_GENERIC_MESSAGE_PART_OF_BUILDING = 2006;

}  // namespace

void ManagedGenericEntity::initFromSavegame(const BuildableEntityData& record) {
    if (const auto* managedRecord = dynamic_cast<const ManagedGenericEntityData*>(&record)) {
        ManagedGenericSaved::Fields::copy(*this, *managedRecord);
    }
}

bool ManagedGenericEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*,
                                                              bool reportToPlayer) {
    if (character == nullptr) {
        return true;
    }
    // The flag only decides whether the refusal is reported; the answer stays false. An owner type
    // of 3, say, sends no message and is logged for a client character only.
    if (reportToPlayer) {
        if (ownerType == 1) {
            character->sendPlayerMessage(MANAGED_GENERIC_MESSAGE_OWNED);
        } else if (ownerType == 0 || ownerType == 2) {
            character->sendPlayerMessage(MANAGED_GENERIC_MESSAGE_PART_OF_BUILDING);
        } else if (character->isClientCharacter) {
            logError("ManagedGenericEntity::validateCustomDemolitionConditions: MISSING IMPLEMENTATION!");
        }
    }
    return false;
}

uint64_t ManagedGenericEntity::calculateHash_entitySpecific() {
    return hashFold(hashFold(0xABCDEF, ownerType), relatedEntityId);
}

void ManagedGenericEntity::onSurroundingsChanged() {
    if (ownerType != 2) {
        return;
    }
    const auto owner = buildingRegistry.find(relatedEntityId);
    // The end test must come first, since the other two read through the iterator.
    if (owner == buildingRegistry.end() || !owner->second->buildableObjectTemplate->hasStrutManager ||
        !owner->second->sm) {
        return;
    }
    owner->second->sm.component()->onSurroundingsChanged();
}
