/*
 * Feeds a pipe network from the liquid in the intake's own cell. The entity observes that cell
 * through the liquid system; OnLiquidChanged reads the cell and sets both the element and the
 * filter of IO box 0, and the tick then fills that box at its transfer rate. The element is saved,
 * while the observer registration is made anew on load and ended on demolition.
 */
#include "fluids/PipeIntakeEntity.h"

#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/WorldTemplates.h"
#include "world/LiquidIntakeExample.h"

namespace {

constexpr float INTAKE_TICKS_PER_SECOND = 60.0f;

// May return null, so callers test the result before using it.
LiquidSystem* liquidSystem() {
    return SystemManager::getSystem<LiquidSystem>("LiquidSystem");
}

}  // namespace

IOFluidBox* PipeIntakeEntity::productionBox() {
    return fbm ? fbm->findIOFluidBox(0) : nullptr;
}

void PipeIntakeEntity::registerObserver() {
    if (LiquidSystem* system = liquidSystem()) {
        // Watches a volume of one cell at the corner of the intake's bounds.
        liquidSystemRegistration = system->registerObserver(this, aabb.x, aabb.y, aabb.z, 1, 1, 1);
    }
}

void PipeIntakeEntity::initializeNew(uint64_t) {
    registerObserver();
    // Reads the cell right away, so a new intake doesn't have to wait for the first change.
    OnLiquidChanged(liquidSystem());
}

void PipeIntakeEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type leaves the element as it is.
    if (const auto* saved = dynamic_cast<const PipeIntakeEntityData*>(&record)) {
        element = saved->elementTemplateId != 0 ? templateManager_getElementTemplate(saved->elementTemplateId) : nullptr;
    }
    // The cell isn't read again here: OnLiquidChanged would set the content to 0 and lose the
    // restored litres.
    registerObserver();
}

void PipeIntakeEntity::fillSavegameRecord(PipeIntakeEntityData& record) {
    populateBuildableEntityData(record);
    record.elementTemplateId = element != nullptr ? element->id : 0;
}

void PipeIntakeEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // The system was given a pointer to this entity, so the registration ends before the
    // demolition goes on.
    if (liquidSystemRegistration != nullptr) {
        if (LiquidSystem* system = liquidSystem()) {
            system->unregisterObserver(&liquidSystemRegistration);
        }
        liquidSystemRegistration = nullptr;
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

uint64_t PipeIntakeEntity::calculateHash_entitySpecific() {
    // The element decides what the tick produces, so it belongs in the hash; 0 stands for none.
    return hashFold(0, element != nullptr ? element->id : 0);
}

void PipeIntakeEntity::OnLiquidChanged(LiquidSystem*) {
    // If the cell turns out to hold no liquid, this stops production, while the box keeps its
    // filter and the litres it has.
    element = nullptr;
    IOFluidBox* box = productionBox();
    // Both corners are the same, so the callback sees a single cell; its returns leave only the
    // callback.
    forEachLiquidCell({aabb.x, aabb.y, aabb.z}, {aabb.x, aabb.y, aabb.z},
                      [&](uint64_t chunkId, int32_t x, int32_t y, int32_t z) {
                          uint8_t liquidIdx = 0;
                          uint8_t amount = 0;
                          if (!tryGetLiquidCellContents(chunkId, x, y, z, &liquidIdx, &amount)) {
                              return;
                          }
                          // The index comes from the host: an unknown liquid is refused.
                          const LiquidTemplate* liquid =
                              templateManager != nullptr ? templateManager->liquidTemplatesByIdx[liquidIdx] : nullptr;
                          if (liquid == nullptr || liquid->element == nullptr) {
                              logError("PipeIntakeEntity: unknown liquid index {}", liquidIdx);
                              return;
                          }
                          element = liquid->element;
                          if (box != nullptr) {
                              box->filter.setFilter(element, false);
                              // setFilter doesn't touch the content, and litres from before would
                              // otherwise count as the new element.
                              box->content_l = 0.0f;
                          }
                      });
}

void PipeIntakeEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    IOFluidBox* box = productionBox();
    if (element == nullptr || box == nullptr || box->capacity_l - box->content_l <= 0.0f) {
        return;
    }
    // At a rate of 600 this offers 10 litres per tick. addContent caps it to the room left, and
    // what doesn't fit needs no handling, as nothing was taken out of the cell.
    box->addContent(element, box->transferRatePerSecond_l / INTAKE_TICKS_PER_SECOND);
}

void PipeIntakeEntity::populatePollingData(PipeIntakePollingData* record) {
    *record = {};
    record->header[0] = isEnabled;
    record->header[1] = isMissingFoundation;
}
