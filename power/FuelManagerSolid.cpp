#include "power/FuelManagerSolid.h"

void FuelManagerSolid::populateDemolitionItems(ItemSet&) {}

uint64_t FuelManagerSolid::calculateHash() {
    return 0;
}

FuelManagerSolidData FuelManagerSolid::toSavegame() const {
    return {};
}
