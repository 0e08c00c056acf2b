#pragma once
// A player picking the items off one belt piece into a character's inventory, applied as a
// player event between ticks. The piece is a conveyor's, or one side of a balancer,
// numbered here 0 in-left, 1 in-right, 2 out-left, 3 out-right.
#include <cstdint>

class BuildableEntity;
class Character;

namespace ConveyorItemPickUp {

// Whether an item lies centred on the piece; false for other buildings and sides.
bool hasItemToPickUp(BuildableEntity& entity, uint32_t side);
// Takes the piece's items into the character's inventory, as many as fit.
bool pickUpIntoInventory(BuildableEntity& entity, uint32_t side, Character& character);

}  // namespace ConveyorItemPickUp
