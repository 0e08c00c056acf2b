#include <set>

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "fluids/FluidBoxManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"

namespace {

bool isPump(const BuildableEntity* entity) {
    return entityIdTag(entity->id) == EntityIdTag::PUMP;
}

}  // namespace

void FluidBoxManager::collectFluidSegment(BuildableEntity* start, std::map<uint64_t, BuildableEntity*>& segment,
                                          std::vector<uint64_t>* walkOrder, size_t maxListed) {
    // The result map doubles as the visited set: a building enters it when queued.
    std::vector<BuildableEntity*> queue{start};
    segment.emplace(start->id, start);
    const auto visit = [&](BuildableEntity* next) {
        if (next != nullptr && next->fbm && segment.emplace(next->id, next).second) {
            queue.push_back(next);
        }
    };
    for (size_t head = 0; head < queue.size(); ++head) {
        BuildableEntity* building = queue[head];
        if (walkOrder != nullptr && walkOrder->size() < maxListed) {
            walkOrder->push_back(building->id);
        }
        FluidBoxManager& boxes = *building->fbm.get();
        if (isPump(building)) {
            for (const IOFluidBox& io : boxes.vec_ioFluidBoxes) {
                for (const FluidBoxConnection& connection : io.vec_connections) {
                    if (connection.fluidBox != nullptr) {
                        visit(connection.fluidBox->parentEntity);
                    } else if (connection.ioFluidBox != nullptr && isPump(connection.ioFluidBox->parentEntity)) {
                        visit(connection.ioFluidBox->parentEntity);
                    }
                }
            }
            continue;
        }
        for (const FluidBox& box : boxes.vec_fluidBoxes) {
            for (int d = 0; d < FLUID_BOX_DIRECTIONS; ++d) {
                const FluidBox* linked = box.neighbourBoxes[d];
                if (linked != nullptr && linked->parentEntity != building) {
                    visit(linked->parentEntity);
                }
            }
        }
        for (const IOFluidBox* io : boxes.vec_connectedIOFluidBoxes) {
            if (isPump(io->parentEntity)) {
                visit(io->parentEntity);
            }
        }
    }
}

int32_t FluidBoxManager::countSegmentElements(BuildableEntity* start, uint64_t* first, uint64_t* second) {
    std::map<uint64_t, BuildableEntity*> segment;
    collectFluidSegment(start, segment, nullptr, 0);
    std::set<uint64_t> elements;
    for (const auto& [id, building] : segment) {
        for (const FluidBox& box : building->fbm->vec_fluidBoxes) {
            if (box.contentElement != nullptr) {
                elements.insert(box.contentElement->id);
            }
        }
        if (isPump(building)) {
            for (const IOFluidBox& io : building->fbm->vec_ioFluidBoxes) {
                if (io.filter.element != nullptr && io.content_l > 0.0f) {
                    elements.insert(io.filter.element->id);
                }
            }
        }
    }
    auto it = elements.begin();
    *first = it != elements.end() ? *it++ : 0;
    *second = it != elements.end() ? *it : 0;
    return static_cast<int32_t>(elements.size());
}

bool FluidBoxManager::emptyBuilding(BuildableEntity& building, uint64_t elementTemplateId) {
    const auto matches = [elementTemplateId](const ElementTemplate* element) {
        return element == nullptr || elementTemplateId == 0 || element->id == elementTemplateId;
    };
    bool emptied = false;
    FluidBoxManager& boxes = *building.fbm.get();
    for (FluidBox& box : boxes.vec_fluidBoxes) {
        if (!matches(box.contentElement)) {
            continue;
        }
        box.content_l = 0.0f;
        box.contentElement = nullptr;
        box.flowValueAdjacent = {};
        box.moveContent = {};
        emptied = true;
    }
    if (building.buildableObjectTemplate->typeCode == BuildableTypeCode::PUMP) {
        for (IOFluidBox& io : boxes.vec_ioFluidBoxes) {
            if (matches(io.filter.element)) {
                io.resetForPumpCleanUp();
                emptied = true;
            }
        }
    }
    return emptied;
}
