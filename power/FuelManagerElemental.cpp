/*
 * Turns fluid from a building's fuel box into stored energy, batch by batch, and puts the residual
 * fluid into a second box. Plain consumers go through lockstep_tickUpdate and burnFuel, which take
 * the demand out of the store at once; generators go through burnFuelToStore, which fills the
 * store and leaves the deduction to FuelGeneratorEntity. Both paths drive the same counter, which
 * lets an unlocked fuel box adopt a new element from its pipe. The box pointers are found when the
 * manager is initialized and dropped by releaseFluidBoxes, so the code tests them for null before
 * use.
 */
#include "power/FuelManagerElemental.h"

#include <algorithm>

#include "entities/BuildableEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/BuildingComponentTemplates.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"

// The parent must be set before the boxes are searched, because the search goes through the
// parent's fluid box manager.
void FuelManagerElemental::initializeNew(BuildableEntity* parent) {
    parentEntity = parent;
    _assignFluidBoxPtrs();
    ElementTemplate* fuel = parent->buildableObjectTemplate->fixedFuelElement;
    if (fuel == nullptr) {
        return;
    }
    // Locked even if there is no fuel box. A locked element stops advanceFilterLockCounter from
    // refreshing the filter later on.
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
    // Normalized to 0 or 1.
    discardResidual = record->discardResidual ? 1 : 0;
    lockedElement = nullptr;
    // Id 0 stands for no lock, as toSavegame writes it. An id whose template is gone is logged and
    // also leaves the manager unlocked, so the fuel box goes back to following its pipe.
    if (record->lockedElementTemplateId != 0) {
        lockedElement = templateManager_getElementTemplate(record->lockedElementTemplateId);
        if (lockedElement == nullptr) {
            logError("FuelManagerElemental::initFromSavegame: missing locked element template");
        }
    }
}

void FuelManagerElemental::_assignFluidBoxPtrs() {
    // Reset first, so that a repeated search cannot keep a pointer to an earlier box.
    fuelBox = nullptr;
    residualBox = nullptr;
    int32_t fuelBoxes = 0;
    int32_t residualBoxes = 0;
    if (FluidBoxManager* boxes = parentEntity->fbm.get()) {
        for (IOFluidBox& box : boxes->vec_ioFluidBoxes) {
            if (box.type == IOFluidBoxFuelRole::FUEL_INPUT) {
                // The pointer refers to an entry of the manager's own list, so it has to be looked
                // up again if that list is rebuilt.
                fuelBox = &box;
                ++fuelBoxes;
            } else if (box.type == IOFluidBoxFuelRole::RESIDUAL_OUTPUT) {
                residualBox = &box;
                ++residualBoxes;
            }
        }
    }
    // Logging does not undo the assignment: with two fuel boxes the manager works on with the last
    // one found.
    if (fuelBoxes != 1 || residualBoxes > 1) {
        logError("FuelManagerElemental::_assignFluidBoxPtrs: fluid box error, BOT is not correctly configured!");
    }
}

namespace {

// Element templates' flag bit 0: the element burns.
constexpr uint32_t ELEMENT_IS_FUEL = 1;

// Litres as fixed point, truncated in single precision.
fpm litresToFpm(float litres) {
    // For example, 1.25 litres become 12500.
    return static_cast<fpm>(litres * 10000.0f);
}

uint16_t runningIdxOrNone(const ElementTemplate* element) {
    return element != nullptr ? static_cast<uint16_t>(element->runningIdx) : uint16_t{0xFFFF};
}

// Changing the element and emptying the box go together, since content left behind would count as
// litres of the new element.
void setEmptyFilter(IOFluidBox& box, ElementTemplate* element) {
    box.filter.setFilter(element, false);
    box.content_l = 0.0f;
}

}  // namespace

bool FuelManagerElemental::isPowered(bool* notFull) {
    *notFull = energySatisfactionLevel < QZ_FPM_BASE;
    return preGeneratedKJ_fpm > 0 ||
           (fuelBox != nullptr && fuelBox->filter.element != nullptr && fuelBox->content_l >= 1.0f);
}

fpm FuelManagerElemental::getPowerSatisfactionFPM() {
    if (parentEntity != nullptr && parentEntity->isEnabled == 0) {
        logWarning("FuelManagerElemental::getPowerSatisfactionFPM: method is called but parent is disabled.");
    }
    return energySatisfactionLevel;
}

// The demand is read and cleared at the start, so anything drawn after this step counts towards
// the next one. With no demand nothing is burnt, and the satisfaction is full or zero depending on
// whether fuel or energy is there.
void FuelManagerElemental::lockstep_tickUpdate() {
    const fpm demand = permanentDemand + tickDemand;
    tickDemand = 0;
    advanceFilterLockCounter();
    if (demand == 0) {
        bool notFull = false;
        energySatisfactionLevel = isPowered(&notFull) ? QZ_FPM_BASE : 0;
    } else {
        energySatisfactionLevel = burnFuel(demand);
    }
}

// With 200 stored, a demand of 600 and batches worth 500, one batch lifts the store to 700; 600
// are consumed, 100 stay for the next tick and the satisfaction is full. With 300 stored and no
// fuel, all 300 are consumed and the satisfaction is half the base.
fpm FuelManagerElemental::burnFuel(fpm demand) {
    if (demand <= 0) {
        // Nothing was asked for, so it counts as met; this also keeps a zero demand away from the
        // division at the end.
        return QZ_FPM_BASE;
    }
    while (fuelBox != nullptr && preGeneratedKJ_fpm - demand < 0) {
        ElementTemplate* element = fuelBox->filter.element;
        if (element == nullptr) {
            break;
        }
        const float batch = element->litresPerBatch;
        // A box holding exactly one batch still burns it here, unlike in burnFuelToStore.
        if (batch > fuelBox->content_l) {
            break;
        }
        ElementTemplate* residual = element->residualElement;
        // When the residual is discarded or there is no box for it, the fuel burns without storing
        // any.
        if (residual != nullptr && discardResidual == 0 && residualBox != nullptr) {
            if (residualBox->filter.element != residual) {
                // Fluid of another element blocks burning until that box is emptied; an empty box
                // is switched to the new residual instead.
                if (residualBox->filter.element != nullptr && residualBox->content_l > 0.0f) {
                    break;
                }
                setEmptyFilter(*residualBox, residual);
            }
            // The clamp gives a box filled beyond its capacity a room of zero and not a negative
            // one.
            const float room = std::max(residualBox->capacity_l - residualBox->content_l, 0.0f);
            const float need = element->residualLitresPerBurntLitre * batch;
            // Tested before any fuel is removed, so a batch whose residual does not fit stays in
            // the fuel box. A batch of 2 litres at 0.5 residual litres per litre needs 1 litre of
            // room.
            if (need > room) {
                break;
            }
            residualBox->addContent(residual, need);
        }
        // An element of 2 kJ per litre (20000) and a batch of 1.5 litres (15000) give 30000, or 3
        // kJ.
        const fpm energy = fpm_mulRounded(element->energyPerLitre_kj_fpm, litresToFpm(batch));
        preGeneratedKJ_fpm += energy;
        lastBurntItemKJ_fpm = energy;
        fuelBox->removeContent(element, batch);
    }
    // Taking no more than is stored keeps the store from going below zero when the fuel runs out.
    const fpm consumed = std::min(preGeneratedKJ_fpm, demand);
    preGeneratedKJ_fpm -= consumed;
    return fpm_div(consumed, demand);
}

// Returns the whole store, including any surplus, without deducting anything. With a target of
// 1000, 400 stored and batches worth 500, it burns twice and returns 1400. A store that already
// reaches the target burns nothing.
fpm FuelManagerElemental::burnFuelToStore(fpm target_fpm, fpm multiplier_fpm) {
    advanceFilterLockCounter();
    while (fuelBox != nullptr && preGeneratedKJ_fpm < target_fpm) {
        ElementTemplate* element = fuelBox->filter.element;
        if (element == nullptr) {
            break;
        }
        const float batch = element->litresPerBatch;
        // Content equal to one batch is not burnt: with a batch of 1 litre, a box holding 1 litre
        // stops the loop.
        if (batch >= fuelBox->content_l) {
            break;
        }
        ElementTemplate* residual = element->residualElement;
        if (residual != nullptr && residualBox != nullptr) {
            // The residual box is switched over only if it has no element or no content. If it
            // still holds another fluid, the test below ends the burning with the fuel untouched.
            if (residualBox->filter.element != residual &&
                (residualBox->filter.element == nullptr || residualBox->content_l <= 0.0f)) {
                setEmptyFilter(*residualBox, residual);
            }
            if (residualBox->filter.element != residual) {
                break;
            }
            const float room = std::max(residualBox->capacity_l - residualBox->content_l, 0.0f);
            const float need = batch * element->residualLitresPerBurntLitre;
            if (room < need) {
                break;
            }
            residualBox->addContent(residual, need);
        }
        fuelBox->removeContent(element, batch);
        // The multiplier is applied per litre, before the batch size. The minimum of 1 keeps a
        // small product from vanishing: 3 times a multiplier of 0.1 would round to 0.
        const fpm perLitre = std::max<fpm>(fpm_mulRounded(element->energyPerLitre_kj_fpm, multiplier_fpm), 1);
        const fpm energy = fpm_mulRounded(perLitre, litresToFpm(batch));
        preGeneratedKJ_fpm += energy;
        lastBurntItemKJ_fpm = energy;
    }
    return preGeneratedKJ_fpm;
}

// Both burning methods call this once per run, before their loops, so an element adopted now can
// be burnt in the same tick.
void FuelManagerElemental::advanceFilterLockCounter() {
    // Without a fuel box there is no filter to follow the pipes.
    if (lockedElement != nullptr || fuelBox == nullptr) {
        return;
    }
    // Starting from 0, sixty calls count up to 60 and the 61st refreshes. The reset and the
    // increment below then leave 1, so further refreshes come 60 calls apart.
    if (ticksSinceLastFilterLockRefresh >= 60) {
        refreshFilterLock();
        ticksSinceLastFilterLockRefresh = 0;
    }
    ++ticksSinceLastFilterLockRefresh;
}

// Call this only while no element is locked, since it clears the filter of an empty fuel box
// without looking at lockedElement.
void FuelManagerElemental::refreshFilterLock() {
    if (fuelBox == nullptr) {
        return;
    }
    // Done before the fuel box is examined, because the method returns early while fuel remains
    // and the empty residual box should be released even then.
    if (residualBox != nullptr && residualBox->filter.element != nullptr && residualBox->content_l <= 0.0f) {
        setEmptyFilter(*residualBox, nullptr);
    }
    if (fuelBox->filter.element != nullptr) {
        // Remaining fuel pins the element, so a box does not switch fluids until it has run dry.
        if (fuelBox->content_l > 0.0f) {
            return;
        }
        setEmptyFilter(*fuelBox, nullptr);
    }
    if (fuelBox->vec_connections.empty()) {
        return;
    }
    // Just the first connection is consulted; fuel arriving at another one does not set the
    // filter.
    const FluidBoxConnection& connection = fuelBox->vec_connections.front();
    ElementTemplate* delivered = nullptr;
    float amount = 0.0f;
    if (connection.fluidBox != nullptr) {
        delivered = connection.fluidBox->contentElement;
        amount = connection.fluidBox->content_l;
    } else if (connection.ioFluidBox != nullptr) {
        delivered = connection.ioFluidBox->filter.element;
        amount = connection.ioFluidBox->content_l;
    } else {
        return;
    }
    // The neighbour must actually hold some of the element, the element must burn, and one shared
    // category bit is enough: bits 2 match a mask of 6, bits 1 do not. On failure the filter stays
    // empty and both burning loops stop at the null element.
    if (delivered != nullptr && amount > 0.0f && (delivered->flags & ELEMENT_IS_FUEL) != 0 &&
        (delivered->fuelCategoryBits & parentEntity->buildableObjectTemplate->fuelCategoryMask) != 0) {
        setEmptyFilter(*fuelBox, delivered);
    }
}

// Empty boxes leave their fields as the caller prepared them, and applyUpgradeData reads a null
// element as nothing to carry over.
void FuelManagerElemental::getUpgradeData(FuelUpgradeData& data) const {
    if (fuelBox != nullptr && fuelBox->filter.element != nullptr && fuelBox->content_l > 0.0f) {
        data.fuelElement = fuelBox->filter.element;
        data.fuelContent_l = fuelBox->content_l;
    }
    if (residualBox != nullptr && residualBox->filter.element != nullptr && residualBox->content_l > 0.0f) {
        data.residualElement = residualBox->filter.element;
        data.residualContent_l = residualBox->content_l;
    }
    data.elementalPreGeneratedKJ_fpm = preGeneratedKJ_fpm;
    data.elementalLastBurntItemKJ_fpm = lastBurntItemKJ_fpm;
}

void FuelManagerElemental::applyUpgradeData(const FuelUpgradeData& data) {
    if (data.fuelElement != nullptr && fuelBox != nullptr) {
        // The filter is set and the box emptied first, so the carried litres replace the content
        // of the new building's box and are not added to it.
        setEmptyFilter(*fuelBox, data.fuelElement);
        fuelBox->addContent(data.fuelElement, data.fuelContent_l);
    }
    if (data.residualElement != nullptr && residualBox != nullptr) {
        setEmptyFilter(*residualBox, data.residualElement);
        residualBox->addContent(data.residualElement, data.residualContent_l);
    }
    // Copied even when no fluid was carried, so stored energy survives an upgrade with empty
    // boxes.
    preGeneratedKJ_fpm = data.elementalPreGeneratedKJ_fpm;
    lastBurntItemKJ_fpm = data.elementalLastBurntItemKJ_fpm;
}

void FuelManagerElemental::populatePollingData(FuelManagerElementalPollingData* record) const {
    record->preGeneratedKJ_fpm = preGeneratedKJ_fpm;
    record->lastBurntItemKJ_fpm = lastBurntItemKJ_fpm;
    record->fuelContent_l = fuelBox != nullptr ? fuelBox->content_l : 0.0f;
    record->fuelElementRunningIdx = runningIdxOrNone(fuelBox != nullptr ? fuelBox->filter.element : nullptr);
    record->residualContent_l = residualBox != nullptr ? residualBox->content_l : 0.0f;
    record->residualElementRunningIdx = runningIdxOrNone(residualBox != nullptr ? residualBox->filter.element : nullptr);
}

uint64_t FuelManagerElemental::calculateHash() const {
    uint64_t hash = 0;
    // The pending tickDemand is part of the fold, so the result depends on whether it is taken
    // before or after the tick step. The locked element, discardResidual and the boxes' contents
    // are not folded in here.
    for (const fpm value : {preGeneratedKJ_fpm, lastBurntItemKJ_fpm, permanentDemand, tickDemand,
                            energySatisfactionLevel}) {
        hash = hashFold(hash, static_cast<uint64_t>(value));
    }
    return hashFold(hash, ticksSinceLastFilterLockRefresh);
}

// The boxes' contents and the pending tickDemand are not written to this record.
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

// With both pointers null the burning loops end at once and the filter refresh does nothing, while
// energy already stored stays usable.
void FuelManagerElemental::releaseFluidBoxes() {
    fuelBox = nullptr;
    residualBox = nullptr;
}
