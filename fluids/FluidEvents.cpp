/*
 * Turns an entity id into its building and fluid-box manager, then reads or changes the boxes for
 * the debug, emptying, preview and handheld calls. Each entry point goes through
 * registeredBuilding and fluidBoxesOf, so an unknown id, an absent building manager or a template
 * without fluid boxes ends as null and the call gives up early. That check has to come before the
 * segment calls, since the walk needs a start that has fluid boxes.
 */
#include "fluids/FluidEvents.h"


#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"

namespace {

// The fluid-box manager of a registered building whose template enables one, or null.
FluidBoxManager* fluidBoxesOf(BuildableEntity* entity) {
    if (entity == nullptr || !entity->buildableObjectTemplate->hasFluidBoxManager) {
        return nullptr;
    }
    return entity->fbm.get();
}

BuildableEntity* registeredBuilding(uint64_t entityId) {
    return buildingManager != nullptr ? buildingManager->getEntityById(entityId) : nullptr;
}

}  // namespace

void debugFillPipe(uint64_t entityId, uint64_t elementTemplateId) {
    BuildableEntity* entity = registeredBuilding(entityId);
    FluidBoxManager* boxes = fluidBoxesOf(entity);
    // A non-null boxes implies a non-null entity, so the template can be read here without a test
    // of its own.
    if (boxes == nullptr || entity->buildableObjectTemplate->typeCode != BuildableTypeCode::PIPE) {
        logWarning("DebugFillPipe: invalid entity");
        return;
    }
    ElementTemplate* element = templateManager_getElementTemplate(elementTemplateId);
    if (element == nullptr) {
        logWarning("DebugFillPipe: invalid element template");
        return;
    }
    if (FluidBox* box = boxes->getFluidBox(0)) {
        box->addContent(element, roomLeft(box->capacity_l, box->content_l));
    }
}

bool queryFluidBoxDebugData(uint64_t entityId, uint32_t boxIdx, FluidBoxDebugData& data) {
    FluidBoxManager* boxes = fluidBoxesOf(registeredBuilding(entityId));
    const FluidBox* box = boxes != nullptr ? boxes->getFluidBox(boxIdx) : nullptr;
    if (box == nullptr) {
        return false;
    }
    // A box of capacity 200 holding 50 gives 50 / 200 * 100 = 25.
    data.fillPercent = box->content_l / box->capacity_l * 100.0f;
    data.litres = box->content_l;
    data.flowValues = box->flowValueAdjacent;
    return true;
}

bool emptyFluidBoxEntity(uint64_t entityId, uint64_t elementTemplateId) {
    BuildableEntity* entity = registeredBuilding(entityId);
    if (fluidBoxesOf(entity) == nullptr) {
        return false;
    }
    // The result is dropped: true from this function means the building has fluid boxes, even when
    // none of them matched the element.
    FluidBoxManager::emptyBuilding(*entity, elementTemplateId);
    return true;
}

bool emptyFluidBoxSegment(uint64_t entityId, uint64_t elementTemplateId, int32_t& count) {
    BuildableEntity* entity = registeredBuilding(entityId);
    if (fluidBoxesOf(entity) == nullptr) {
        return false;
    }
    count = 0;
    // The list is complete before the first box is emptied, so emptying cannot change which
    // buildings are visited.
    for (BuildableEntity* building : FluidBoxManager::collectFluidSegmentById(entity)) {
        if (FluidBoxManager::emptyBuilding(*building, elementTemplateId)) {
            ++count;
        }
    }
    return true;
}

bool collectSegmentPreview(uint64_t entityId, size_t capacity, std::vector<uint64_t>& ids, int32_t& size) {
    BuildableEntity* entity = registeredBuilding(entityId);
    if (fluidBoxesOf(entity) == nullptr) {
        return false;
    }
    std::vector<BuildableEntity*> segment;
    FluidBoxManager::collectFluidSegment(entity, segment);
    // Taken before the cut to capacity: a segment of 10 with capacity 4 gives size 10 and 4 ids.
    size = static_cast<int32_t>(segment.size());
    ids.clear();
    for (size_t i = 0; i < segment.size() && i < capacity; ++i) {
        ids.push_back(segment[i]->id);
    }
    return true;
}

bool queryFluidHandheldData(uint64_t entityId, FluidHandheldData& data) {
    BuildableEntity* entity = registeredBuilding(entityId);
    FluidBoxManager* boxes = fluidBoxesOf(entity);
    if (boxes == nullptr) {
        return false;
    }
    data = {};
    ElementTemplate* first = nullptr;
    std::vector<const ElementTemplate*> others;
    // The element of the first call stays the first one for the whole read; all others share one
    // litre sum, and the list serves only to count each of them once. Calls of A 10, B 5, A 3, B 2
    // give 13 litres first, 7 litres other and a count of 1.
    const auto add = [&](ElementTemplate* element, float litres) {
        if (first == nullptr || first == element) {
            first = element;
            data.firstElement_l += litres;
            return;
        }
        data.otherElements_l += litres;
        bool seen = false;
        for (const ElementTemplate* other : others) {
            seen = seen || other == element;
        }
        if (!seen) {
            others.push_back(element);
            data.otherElementCount += 1;
        }
    };
    // Plain boxes go before the IO boxes, so an IO box names the first element only when no plain
    // box holds anything. The null test matters because add reads a null first as "none yet".
    for (const FluidBox& box : boxes->vec_fluidBoxes) {
        if (box.contentElement != nullptr && box.content_l > 0.0f) {
            add(box.contentElement, box.content_l);
        }
    }
    for (const IOFluidBox& io : boxes->vec_ioFluidBoxes) {
        // For an IO box the litres are counted under the element of its filter.
        if (io.filter.element != nullptr && io.content_l > 0.0f) {
            add(io.filter.element, io.content_l);
        }
    }
    // The figures above cover this building alone; these cover its whole segment.
    data.segmentElementCount =
        FluidBoxManager::countSegmentElements(entity, &data.segmentElementIds[0], &data.segmentElementIds[1]);
    data.firstElementId = first != nullptr ? first->id : 0;
    return true;
}
