#include "fluids/FluidBox.h"

#include <algorithm>
#include <bit>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

int signOf(float value) {
    return (value > 0.0f) - (value < 0.0f);
}

uint64_t floatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

uint64_t templateIdOf(const ElementTemplate* element) {
    return element != nullptr ? element->id : 0;
}

// The element of a saved id: none for 0, none with the error for an id not registered.
ElementTemplate* savedElement(uint64_t id, const char* missing) {
    if (id == 0) {
        return nullptr;
    }
    ElementTemplate* element = templateManager_getElementTemplate(id);
    if (element == nullptr) {
        logError("{}", missing);
    }
    return element;
}

bool isShown(const BuildableEntity& entity) {
    return entity.anchoredChunk != nullptr && entity.anchoredChunk->isVisible == 1;
}

}  // namespace

float savedLitres(float litres, const char* errorFormat) {
    if (litres < 0.0f) {
        logErrorText(fmt::format(fmt::runtime(errorFormat), litres));
        return 0.0f;
    }
    return litres;
}

uint32_t elementRunningIdx(const ElementTemplate* element) {
    return element != nullptr ? static_cast<uint32_t>(element->runningIdx) : NO_ELEMENT_RUNNING_IDX;
}

FluidBox::FluidBox(BuildableEntity* parent, int32_t index, float capacity)
    : capacity_l(capacity), parentEntity(parent), ownerId(parent != nullptr ? parent->id : 0), templateDataIdx(index) {}

float FluidBox::addContent(ElementTemplate* element, float litres) {
    if (element == nullptr) {
        logError("FluidBox::addContent: element template is nullptr");
    }
    litres = std::max(litres, 0.0f);
    const bool elementFits = contentElement == nullptr || contentElement == element;
    const bool filterFits = filterElement == nullptr || filterElement == element;
    if (!elementFits || !filterFits) {
        return 0.0f;
    }
    const float added = std::min(litres, roomLeft(capacity_l, content_l));
    if (added > 0.0f) {
        contentElement = element;
        content_l += added;
    }
    return added;
}

float FluidBox::removeContent(ElementTemplate* element, float litres) {
    if (element == nullptr) {
        logError("removeContent::addContent: element template is nullptr");
    }
    litres = std::max(litres, 0.0f);
    if (contentElement == nullptr || content_l <= 0.0f ||
        (element != nullptr && element->id != contentElement->id)) {
        return 0.0f;
    }
    const float removed = std::min(litres, content_l);
    content_l -= removed;
    if (content_l <= 0.0f) {
        contentElement = nullptr;
        content_l = 0.0f;
    }
    return removed;
}

void FluidBox::setFilterTemplate(ElementTemplate* filter) {
    if (filter != nullptr && contentElement != nullptr && contentElement != filter) {
        content_l = 0.0f;
        contentElement = nullptr;
        logWarning("FluidBox::setFilterTemplate: content doesn't match new filter, resetting!");
    }
    filterElement = filter;
    if (parentEntity->buildableObjectTemplate->sendsFluidBoxEvents && isShown(*parentEntity)) {
        sendUpdateEvent();
    }
}

void FluidBox::sendUpdateEvent() const {
    if (!parentEntity->buildableObjectTemplate->sendsFluidBoxEvents) {
        logError("FluidBox::sendUpdateEvent: BOT bool isn't set, seems like misconfiguration!");
    }
    PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::FLUID_BOX_FILTER, parentEntity->id,
                                              static_cast<uint64_t>(templateDataIdx), elementRunningIdx(filterElement),
                                              0);
}

void FluidBox::flowSimStep() {
    if (capacity_l <= 0.0f) {
        return;
    }
    const float own = content_l / capacity_l * 100.0f;
    for (int d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
        const FluidBox* neighbour = neighbourBoxes[d];
        float v = 0.0f;
        const bool otherElement = contentElement != nullptr && neighbour != nullptr &&
                                  neighbour->contentElement != nullptr && neighbour->contentElement != contentElement;
        if (neighbour != nullptr && !otherElement && neighbour->capacity_l > 0.0f) {
            const float l = neighbour->content_l / neighbour->capacity_l * 100.0f - own;
            const float h = flowValueAdjacent[d];
            // A flow that must slow down or turn reacts faster than one that speeds up.
            const float k = signOf(h) == signOf(l) ? 0.09f : 0.12f;
            v = 1.0f * (k * l + h);
            if (v > 0.0f) {
                v = neighbour->content_l <= 0.0f ? 0.0f : std::min(v, neighbour->content_l * FLUID_FLOW_SHARE_LIMIT);
                const float room = capacity_l - content_l;
                v = room <= 0.0f ? 0.0f : std::min(v, room * FLUID_FLOW_SHARE_LIMIT);
            } else if (v < 0.0f) {
                v = content_l <= 0.0f ? 0.0f : -std::min(-v, content_l * FLUID_FLOW_SHARE_LIMIT);
                const float room = neighbour->capacity_l - neighbour->content_l;
                v = room <= 0.0f ? 0.0f : -std::min(-v, room * FLUID_FLOW_SHARE_LIMIT);
            }
            const bool refusedHere = v > 0.0f && filterElement != nullptr && filterElement != neighbour->contentElement;
            const bool refusedThere =
                v <= 0.0f && neighbour->filterElement != nullptr && neighbour->filterElement != contentElement;
            if (refusedHere || refusedThere) {
                v = 0.0f;
            }
        }
        flowValueAdjacent[d] = v;
        moveContent[d] = v;
    }
}

void FluidBox::moveStep() {
    if (capacity_l <= 0.0f) {
        return;
    }
    for (int d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
        const float m = moveContent[d];
        FluidBox* neighbour = neighbourBoxes[d];
        if (m == 0.0f || neighbour == nullptr) {
            continue;
        }
        // The receiving side takes the giver's element, even none.
        if (m > 0.0f) {
            contentElement = neighbour->contentElement;
        } else {
            neighbour->contentElement = contentElement;
        }
        neighbour->content_l -= m;
        content_l += m;
        if (neighbour->content_l < 0.0f) {
            neighbour->content_l = 0.0f;
        }
        if (content_l < 0.0f) {
            content_l = 0.0f;
        }
    }
}

uint64_t FluidBox::calculateHash() const {
    uint64_t h = hashFold(0, static_cast<uint64_t>(static_cast<int64_t>(templateDataIdx)));
    for (int d = 0; d < FLUID_BOX_DIRECTIONS; ++d) {
        h = hashFold(h, linkedEntityId(d));
        h = hashFold(h, static_cast<uint32_t>(neighbourBoxIdx[d]));
    }
    h = hashFold(h, templateIdOf(contentElement));
    h = hashFold(h, floatBits(content_l));
    h = hashFold(h, floatBits(capacity_l));
    for (int d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
        h = hashFold(h, floatBits(flowValueAdjacent[d]));
        h = hashFold(h, floatBits(moveContent[d]));
    }
    return h;
}

void FluidBox::setLink(int d, FluidBox* neighbour, int32_t neighbourIdx) {
    neighbourBoxes[d] = neighbour;
    neighbourBoxIdx[d] = neighbourIdx;
    linkedEntityIds[d] = neighbour != nullptr ? neighbour->ownerId : 0;
}

BuildableEntity* FluidBox::linkedEntity(int d) const {
    return neighbourBoxes[d] != nullptr ? neighbourBoxes[d]->parentEntity : nullptr;
}

uint64_t FluidBox::linkedEntityId(int d) const {
    return linkedEntityIds[d];
}

FluidBoxData FluidBox::toSavegame() const {
    FluidBoxData record;
    record.templateDataIdx = templateDataIdx;
    for (int d = 0; d < FLUID_BOX_DIRECTIONS; ++d) {
        const uint64_t id = linkedEntityId(d);
        if (id != 0) {
            const BuildableEntity* found = buildingManager != nullptr ? buildingManager->getEntityById(id) : nullptr;
            if (found == nullptr) {
                logError("FluidBox::toSavegame: Entity {} is not in building manager.", id);
            } else if (!found->buildableObjectTemplate->hasFluidBoxManager) {
                logError("FluidBox::toSavegame: Entity {} does not have FBM.", id);
            }
        }
        record.connectedFluidBoxesAbsolutePos[static_cast<size_t>(d)] = {id,
                                                                         static_cast<uint8_t>(neighbourBoxIdx[d])};
    }
    record.content_elementTemplateId = templateIdOf(contentElement);
    record.content_l = content_l;
    record.capacity_l = capacity_l;
    record.flowValueAdjacent = flowValueAdjacent;
    record.moveContent = moveContent;
    record.filterTemplateId = templateIdOf(filterElement);
    return record;
}

void FluidBox::initFromSavegame(const FluidBoxData& record, BuildableEntity* owner) {
    parentEntity = owner;
    ownerId = owner->id;
    templateDataIdx = record.templateDataIdx;
    contentElement =
        savedElement(record.content_elementTemplateId, "FluidBox::initFromSavegame: missing element template");
    content_l = savedLitres(record.content_l, "FluidBox::initFromSavegame: content_l is {}");
    capacity_l = savedLitres(record.capacity_l, "FluidBox::initFromSavegame: capacity_l is {}");
    flowValueAdjacent = record.flowValueAdjacent;
    moveContent = record.moveContent;
    filterElement = savedElement(record.filterTemplateId, "FluidBox::initFromSavegame: invalid filter template id!");
    neighbourBoxes = {};
    neighbourBoxIdx = {};
    linkedEntityIds = {};
}

void FluidBox::finalizeAfterSavegameLoad(const FluidBoxData& record) {
    for (int d = 0; d < FLUID_BOX_DIRECTIONS; ++d) {
        const auto& [id, savedIdx] = record.connectedFluidBoxesAbsolutePos[static_cast<size_t>(d)];
        setLink(d, nullptr, savedIdx);
        if (id == 0) {
            continue;
        }
        BuildableEntity* found = buildingManager != nullptr ? buildingManager->getEntityById(id) : nullptr;
        if (found == nullptr) {
            logError("Fluid box saved entity with id {} but this entity does not exist.", id);
            logError("FluidBox::finalizeAfterSavegameLoad: missing link");
            continue;
        }
        if (!found->buildableObjectTemplate->hasFluidBoxManager) {
            logError("Fluid box is referencing an entity of type {} which is does not have a FBM.",
                     found->identifier());
            continue;
        }
        // The flow step reads the box behind the saved index: one the building does not
        // have leaves the link empty.
        FluidBox* neighbour = found->fbm ? found->fbm->findFluidBox(savedIdx) : nullptr;
        if (neighbour == nullptr) {
            logError("FluidBox::finalizeAfterSavegameLoad: missing link");
            continue;
        }
        setLink(d, neighbour, savedIdx);
    }
}
