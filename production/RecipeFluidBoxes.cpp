/*
 * Reports the recipe fluid boxes of a crafting building for polling and makes its IO boxes notify
 * their owner. Both functions walk the building's own box list and do nothing when it has no fluid
 * box manager.
 */
#include "production/RecipeFluidBoxes.h"

#include "entities/BuildableEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/Log.h"
#include "production/ProducerEntity.h"
#include "templates/ElementTemplate.h"

void populateRecipeFluidBoxPolling(BuildableEntity& building, ProducerFluidBoxPollingData* entries, int32_t count,
                                   const char* tooSmallText) {
    FluidBoxManager* boxes = building.fbm.get();
    if (entries == nullptr || count <= 0 || boxes == nullptr) {
        return;
    }
    // Advances only for boxes that are not fuel boxes, so entries stay dense: fuel, A, B fills
    // entry 0 with A and entry 1 with B. Entries left over keep their old content.
    int32_t next = 0;
    for (IOFluidBox& box : boxes->vec_ioFluidBoxes) {
        if (box.type != IOFluidBoxFuelRole::NONE) {
            continue;
        }
        if (next >= count) {
            logError("{}", tooSmallText);
            continue;
        }
        entries[next].content_l = box.content_l;
        entries[next].filterRunningIdx =
            box.filter.element != nullptr ? static_cast<uint16_t>(box.filter.element->runningIdx) : uint16_t{0xFFFF};
        ++next;
    }
}

void setIOBoxesNotifyingOwner(BuildableEntity& building) {
    if (FluidBoxManager* boxes = building.fbm.get()) {
        for (IOFluidBox& box : boxes->vec_ioFluidBoxes) {
            box.notifiesOwnerOfTransfers = true;
        }
    }
}
