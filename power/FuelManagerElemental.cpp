#include "power/FuelManagerElemental.h"

#include "foundation/HashFold.h"
#include "templates/ElementTemplate.h"

uint64_t FuelManagerElemental::calculateHash() const {
    uint64_t hash = 0;
    for (const fpm value : {preGeneratedKJ_fpm, lastBurntItemKJ_fpm, permanentDemand, tickDemand,
                            energySatisfactionLevel}) {
        hash = hashFold(hash, static_cast<uint64_t>(value));
    }
    return hashFold(hash, ticksSinceLastFilterLockRefresh);
}

FuelManagerElementalData FuelManagerElemental::toSavegame() const {
    FuelManagerElementalData record;
    record.preGeneratedKJ_fpm = preGeneratedKJ_fpm;
    record.lastBurntItemKJ_fpm = lastBurntItemKJ_fpm;
    record.permanentDemand = permanentDemand;
    record.energySatisfactionLevel = energySatisfactionLevel;
    record.ticksSinceLastFilterLockRefresh = ticksSinceLastFilterLockRefresh;
    record.discardResidual = discardResidual != 0;
    record.lockedElementTemplateId = lockedElement != nullptr ? lockedElement->id : 0;
    return record;
}

void FuelManagerElemental::releaseFluidBoxes() {
    fuelBox = nullptr;
    residualBox = nullptr;
}
