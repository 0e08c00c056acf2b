/*
 * Finds the buildings joined into one fluid network and works on what they hold. A breadth-first
 * walk starts at one building and spreads through linked fluid boxes and through the pumps
 * attached to them. The id-sorted list and the element count both build on that walk, while
 * emptying touches a single building. The walk leaves marks in the managers themselves, so one
 * walk must finish before another begins.
 */
#include <algorithm>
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

// The output vector doubles as the walk's queue, and whatever it held is dropped. The start must
// be non-null and have a fluid box manager, since neither is checked.
void FluidBoxManager::collectFluidSegment(BuildableEntity* start, std::vector<BuildableEntity*>& walkOrder) {
    // Walks are numbered; a manager carrying the walk's number was reached already.
    static uint64_t lastWalk = 0;
    const uint64_t walk = ++lastWalk;
    walkOrder.clear();
    walkOrder.push_back(start);
    start->fbm->segmentWalkMark = walk;
    const auto visit = [&](BuildableEntity* next) {
        // Marking when a building is queued, not when it is processed, keeps one with two queued
        // neighbours from entering twice.
        if (next != nullptr && next->fbm && next->fbm->segmentWalkMark != walk) {
            next->fbm->segmentWalkMark = walk;
            walkOrder.push_back(next);
        }
    };
    // Indexed because visit appends to the vector during the loop, which would invalidate
    // iterators.
    for (size_t head = 0; head < walkOrder.size(); ++head) {
        BuildableEntity* building = walkOrder[head];
        FluidBoxManager& boxes = *building->fbm.get();
        // A pump is left through its connections. Another building's input or output box is
        // followed only if that building is a pump too, so ordinary consumers end the walk.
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

std::vector<BuildableEntity*> FluidBoxManager::collectFluidSegmentById(BuildableEntity* start) {
    std::vector<BuildableEntity*> segment;
    collectFluidSegment(start, segment);
    // The walk order depends on the start and the order of links; sorting by id removes both
    // influences.
    std::sort(segment.begin(), segment.end(),
              [](const BuildableEntity* a, const BuildableEntity* b) { return a->id < b->id; });
    return segment;
}

// Counts distinct elements. Boxes holding ids 7, 3 and 7 give a count of 2, first 3 and second 7;
// a missing entry is reported as 0.
int32_t FluidBoxManager::countSegmentElements(BuildableEntity* start, uint64_t* first, uint64_t* second) {
    std::vector<BuildableEntity*> segment;
    collectFluidSegment(start, segment);
    // Ordered: the two reported are the lowest ids, the same on every peer.
    std::set<uint64_t> elements;
    for (BuildableEntity* building : segment) {
        for (const FluidBox& box : building->fbm->vec_fluidBoxes) {
            if (box.contentElement != nullptr) {
                elements.insert(box.contentElement->id);
            }
        }
        if (isPump(building)) {
            for (const IOFluidBox& io : building->fbm->vec_ioFluidBoxes) {
                // A pump's filter can name an element while the box is empty, so only a box with
                // content counts.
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

// Id 0 matches every element. A box without an element matches any id, so the result can be true
// although nothing was held.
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
        box.setMoveContent({});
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
