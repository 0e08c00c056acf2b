#include "power/FuelManagerElemental.h"

#include "entities/BuildableEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/BuildingComponentTemplates.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"

void FuelManagerElemental::initializeNew(BuildableEntity* parent) {
    parentEntity = parent;
    _assignFluidBoxPtrs();
    ElementTemplate* fuel = parent->buildableObjectTemplate->fixedFuelElement;
    if (fuel == nullptr) {
        return;
    }
    lockedElement = fuel;
    if (fuelBox == nullptr) {
        return;
    }
    fuelBox->filter.setFilter(fuel, false);
    fuelBox->content_l = 0.0f;
    if (fuel->residualElement != nullptr && residualBox != nullptr) {
        residualBox->filter.setFilter(fuel->residualElement, false);
        residualBox->content_l = 0.0f;
    }
}

void FuelManagerElemental::initFromSavegame(BuildableEntity* parent, const FuelManagerElementalData* record) {
    parentEntity = parent;
    _assignFluidBoxPtrs();
    if (record == nullptr) {
        lockedElement = parent->buildableObjectTemplate->fixedFuelElement;
        return;
    }
    preGeneratedKJ_fpm = record->preGeneratedKJ_fpm;
    lastBurntItemKJ_fpm = record->lastBurntItemKJ_fpm;
    permanentDemand = record->permanentDemand;
    energySatisfactionLevel = record->energySatisfactionLevel;
    ticksSinceLastFilterLockRefresh = record->ticksSinceLastFilterLockRefresh;
    discardResidual = record->discardResidual ? 1 : 0;
    lockedElement = nullptr;
    if (record->lockedElementTemplateId != 0) {
        lockedElement = templateManager_getElementTemplate(record->lockedElementTemplateId);
        if (lockedElement == nullptr) {
            logError("FuelManagerElemental::initFromSavegame: missing locked element template");
        }
    }
}

void FuelManagerElemental::_assignFluidBoxPtrs() {
    fuelBox = nullptr;
    residualBox = nullptr;
    int32_t fuelBoxes = 0;
    int32_t residualBoxes = 0;
    if (FluidBoxManager* boxes = parentEntity->fbm.get()) {
        for (IOFluidBox& box : boxes->vec_ioFluidBoxes) {
            if (box.type == IOFluidBoxFuelRole::FUEL_INPUT) {
                fuelBox = &box;
                ++fuelBoxes;
            } else if (box.type == IOFluidBoxFuelRole::RESIDUAL_OUTPUT) {
                residualBox = &box;
                ++residualBoxes;
            }
        }
    }
    if (fuelBoxes != 1 || residualBoxes > 1) {
        logError("FuelManagerElemental::_assignFluidBoxPtrs: fluid box error, BOT is not correctly configured!");
    }
}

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
