#include "power/FuelManagerSolid.h"

bool FuelManagerSolid::isPowered(bool* notFull) {
    *notFull = energySatisfactionLevel < QZ_FPM_BASE;
    return preGeneratedKJ_fpm > 0;
}

void FuelManagerSolid::consumeEnergy(fpm kj, BuildableObjectTemplate*) {
    tickDemand += kj;
}

void FuelManagerSolid::consumeEnergy(fpm kj) {
    tickDemand += kj;
}

bool FuelManagerSolid::hasPower() {
    bool notFull = false;
    return isPowered(&notFull);
}

void FuelManagerSolid::populateDemolitionItems(ItemSet&) {}

uint64_t FuelManagerSolid::calculateHash() {
    return 0;
}

FuelManagerSolidData FuelManagerSolid::toSavegame() const {
    return {};
}
