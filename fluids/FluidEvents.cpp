#include "fluids/FluidEvents.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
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
    data.fillPercent = box->content_l / box->capacity_l * 100.0f;
    data.litres = box->content_l;
    data.flowValues = box->flowValueAdjacent;
    return true;
}
