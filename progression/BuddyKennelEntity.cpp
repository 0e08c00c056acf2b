/*
 * Gives a kennel one critter, spawned in a cell the template places relative to the building and
 * tethered to that cell. The kennel holds the critter by id, not by pointer, and looks it up
 * through the critter manager; id 0 means it has none. Demolishing destroys the critter before the
 * base class takes the building down, and interaction kind 0 brings it back to the spawn cell.
 */
#include "progression/BuddyKennelEntity.h"

#include "foundation/Log.h"
#include "progression/CritterEntity.h"
#include "progression/CritterManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/WorldTemplates.h"

Int3 BuddyKennelEntity::spawnCell() const {
    return transformLocalToWorldPos(buildableObjectTemplate->typeSpecificData.buddyKennelData.critterOffset);
}

void BuddyKennelEntity::initializeNew(uint64_t) {
    CritterTemplate* critterTemplate =
        templateManager_getCritterTemplate(buildableObjectTemplate->typeSpecificData.buddyKennelData.critterTemplateId);
    if (critterTemplate == nullptr) {
        return;
    }
    const Int3 cell = spawnCell();
    CritterEntity* critter = CritterEntity::initNew(*critterTemplate, cell);
    if (critter == nullptr) {
        return;
    }
    // The tether cell has to be the spawn cell itself: a critter's tick skips the occupied-cell
    // check only on tetherPos, and in any other occupied cell it would be moved out as stuck.
    critter->tetherPos = cell;
    critter->tetherDistance = TETHER_DISTANCE;
    critter->roamingMode = CritterEntity::ROAMING_TETHERED;
    critterId = critter->id;
}

void BuddyKennelEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* saved = dynamic_cast<const BuddyKennelEntityData*>(&record);
    // A record of another type, or one with id 0, leaves the kennel without a critter.
    if (saved == nullptr || saved->critterId == 0) {
        return;
    }
    // The critters are loaded before the buildings.
    if (critterManager == nullptr || critterManager->findCritter(saved->critterId) == nullptr) {
        logError("BuddyKennelEntity::initFromSavegame: kennel {} names no critter {}; it keeps none", id,
                 saved->critterId);
        return;
    }
    critterId = saved->critterId;
}

void BuddyKennelEntity::fillSavegameRecord(BuddyKennelEntityData& record) {
    populateBuildableEntityData(record);
    record.critterId = critterId;
}

void BuddyKennelEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (critterId != 0 && critterManager != nullptr) {
        critterManager->destroyCritter(critterId);
    }
    critterId = 0;
    BuildableEntity::demolish(character, inventory, followUp);
}

void BuddyKennelEntity::interactableObjectCallback(uint32_t interactionKind, Character*, uint64_t) {
    if (interactionKind != 0 || critterManager == nullptr) {
        return;
    }
    if (CritterEntity* critter = critterManager->findCritter(critterId)) {
        critter->teleportTo(spawnCell());
    }
}
