// Removing a building and refunding its items into one recipient.
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"

// Works as a dry run: it fills refund and tests the space but moves no items. demolishBuildable
// relies on this to refuse before anything has changed.
bool BuildingManager::validateDemolition(BuildableEntity* entity, Character* character, QuorInventory* inventory,
                                         bool notifyPlayer, ItemSet& refund) {
    if (character == nullptr && inventory == nullptr) {
        return false;
    }
    // The inventory wins when both recipients are given; demolishBuildable picks by the same rule,
    // so the space tested here is the space later filled.
    QuorInventoryInternal* recipient = inventory != nullptr ? static_cast<QuorInventoryInternal*>(inventory)
                                                            : &character->inventory;
    // Earlier contents are dropped first, so a refusal by the custom conditions does not leave the
    // caller a stale list.
    refund = ItemSet{};
    if (!entity->validateCustomDemolitionConditions(character, inventory, notifyPlayer)) {
        return false;
    }
    // A refund the set could not list whole does not fit either: its missing items would be lost.
    if (!entity->populateDemolitionItems(refund) || !recipient->validateAddItemSet(refund)) {
        if (notifyPlayer && character != nullptr) {
            character->sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
        }
        return false;
    }
    return true;
}

void BuildingManager::getBuildableEntityGeneralData(const BuildableEntity& entity,
                                                    BuildableEntityGeneralData& record) const {
    const AABB& box = entity.aabb;
    record.templateId = entity.buildableObjectTemplate->id;
    record.position[0] = box.x;
    record.position[1] = box.y;
    record.position[2] = box.z;
    // The position is the box's lowest corner, the centre lies half an extent further: x = 10 with
    // wx = 3 gives 11.5.
    record.centre[0] = static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f;
    record.centre[1] = static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f;
    record.centre[2] = static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f;
    // A pointer into the entity, not a copy: it must not be used after the entity is deleted.
    record.box = &entity.aabb;
    record.rotation[0] = entity.orientationUnlocked.x;
    record.rotation[1] = entity.orientationUnlocked.y;
    record.rotation[2] = entity.orientationUnlocked.z;
    record.rotation[3] = entity.orientationUnlocked.w;
    record.orientationY = entity.orientationY;
    record.itemMode = entity.itemMode;
}

bool BuildingManager::demolishBuildable(BuildableEntity* entity, Character* character, QuorInventory* inventory,
                                        bool notifyPlayer) {
    if ((character == nullptr) == (inventory == nullptr)) {
        logError("demolishBuildable: critical error, char/inv both null or both set - not allowed.");
    }
    // Without any recipient the refund would be lost: validateDemolition refuses.
    ItemSet refund;
    if (!validateDemolition(entity, character, inventory, notifyPlayer, refund)) {
        return false;
    }
    QuorInventoryInternal* recipient = inventory != nullptr ? static_cast<QuorInventoryInternal*>(inventory)
                                                            : &character->inventory;

    // Has to run while the piece still stands, since both the template and the box are read from
    // the entity.
    separateBeltsBeforePieceChanges(*entity->buildableObjectTemplate, entity->aabb);
    DemolitionFollowUp followUp;
    entity->demolish(character, inventory, followUp);

    // The whole refund was checked against this recipient before the demolition began.
    ItemSets::addToInventory(refund, *recipient);
    if (character != nullptr) {
        ItemSets::sendItemsGainedCallbacks(refund, character);
    }

    // The bounds come from the entity, so they are taken before the delete. Growing them by 2 also
    // refreshes neighbours that stand close without touching.
    AABB bounds;
    BuildableEntity::computeBoundingBox(bounds, *entity);
    refreshEntitiesInAABB(bounds.grownBy(2));
    delete entity;
    // The follow-up is a local record filled by demolish, so it outlives the entity and can run
    // after the delete.
    if (conveyorNetwork != nullptr) {
        conveyorNetwork->runDemolitionFollowUp(followUp);
    }
    return true;
}
