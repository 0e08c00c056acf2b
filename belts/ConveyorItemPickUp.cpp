/*
 * Moves items from one belt piece to a character's inventory. The building and side are resolved
 * to a piece, the piece's segment finds the items centred on it, and the inventory is asked what
 * fits before anything changes. The inventory is filled first and the belt emptied after it, by
 * index, so both sides must work from the same count of items.
 */
#include "belts/ConveyorItemPickUp.h"

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "items/ItemSet.h"

namespace {

// The piece a player picks from, or null for other buildings and sides and for a piece
// that belongs to no segment yet.
BeltLineTemplate* pickUpPiece(BuildableEntity& entity, uint32_t side) {
    BeltLineTemplate* piece = nullptr;
    // The id tag decides which cast is valid. A conveyor ignores side, while a balancer has pieces
    // only for sides 0 to 3.
    switch (entityIdTag(entity.id)) {
        case EntityIdTag::CONVEYOR:
            piece = &static_cast<ConveyorEntity&>(entity).beltLineTemplate;
            break;
        case EntityIdTag::CONVEYOR_BALANCER: {
            auto& balancer = static_cast<ConveyorBalancerEntity&>(entity);
            BeltLineTemplate* const sides[] = {&balancer.beltLineTemplate_inLeft, &balancer.beltLineTemplate_inRight,
                                               &balancer.beltLineTemplate_outLeft,
                                               &balancer.beltLineTemplate_outRight};
            piece = side < 4 ? sides[side] : nullptr;
            break;
        }
        default:
            break;
    }
    return piece != nullptr && piece->relatedSegment != nullptr ? piece : nullptr;
}

}  // namespace

// Returns true only if at least one item moved; an empty piece gives false without a message to
// the player.
bool ConveyorSegment::pickUpItemsIntoInventory(uint64_t beltLineTemplateId, Character& character) {
    int32_t before = 0;
    int32_t on = 0;
    ConveyorItemNode* first = getConveyorItemNodeForPickUp(beltLineTemplateId, before, on);
    if (first == nullptr) {
        return false;
    }
    ItemSet items;
    ConveyorItemNode* node = first;
    // This pass also proves that the list holds all the counted items, so the partial pass below
    // can follow links.next without a null check.
    for (int32_t i = 0; i < on; ++i, node = node->links.next) {
        if (node == nullptr) {
            logError("ConveyorItemPickupEvent: ERROR 01");
            return false;
        }
        ItemSets::addItem(items, node->itemTemplate, 1);
    }
    QuorInventory& inventory = character.inventory;
    int32_t taken = on;
    if (!inventory.validateAddItemSet(items)) {
        // As many as fit, in belt order: the front items leave first.
        items = ItemSet{};
        taken = 0;
        // Each item is added on trial and taken out again if the set no longer fits. With three
        // items and room for two, taken ends at 2. The first item that does not fit ends the pass,
        // even if a later one would fit.
        for (node = first; taken < on; node = node->links.next, ++taken) {
            ItemSets::addItem(items, node->itemTemplate, 1);
            if (!inventory.validateAddItemSet(items)) {
                ItemSets::removeItem(items, node->itemTemplate, 1);
                break;
            }
        }
        if (taken == 0) {
            character.sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
            return false;
        }
    }
    ItemSets::addToInventory(items, inventory);
    // Each removal moves the next item on the piece up to the same index.
    for (int32_t i = 0; i < taken; ++i) {
        beltLine.removeItemByIdx(before);
    }
    return true;
}

namespace ConveyorItemPickUp {

bool hasItemToPickUp(BuildableEntity& entity, uint32_t side) {
    BeltLineTemplate* piece = pickUpPiece(entity, side);
    int32_t before = 0;
    int32_t on = 0;
    return piece != nullptr &&
           piece->relatedSegment->getConveyorItemNodeForPickUp(piece->id, before, on) != nullptr;
}

bool pickUpIntoInventory(BuildableEntity& entity, uint32_t side, Character& character) {
    BeltLineTemplate* piece = pickUpPiece(entity, side);
    return piece != nullptr && piece->relatedSegment->pickUpItemsIntoInventory(piece->id, character);
}

}  // namespace ConveyorItemPickUp
