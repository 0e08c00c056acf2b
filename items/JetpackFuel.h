#pragma once
#include <cstdint>

class QuorInventoryInternal;
struct ItemTemplate;

// Inventory items burnt as jetpack fuel: items with both the solid-fuel and the
// jetpack-fuel flag. Burning one unit may leave a residue (the item's linked item).
namespace JetpackFuel {

bool isFuel(const ItemTemplate& item);
// Whether some slot holds fuel whose residue would fit.
bool hasAvailable(const QuorInventoryInternal& inventory);
// Burns one unit of the first usable fuel and stores its residue; false when none.
bool consume(QuorInventoryInternal& inventory, uint64_t& fuelValue);
// The fuel value of every fuel item held.
uint64_t totalValue(const QuorInventoryInternal& inventory);

}  // namespace JetpackFuel
