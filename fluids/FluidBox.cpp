#include "fluids/FluidBox.h"

#include <algorithm>
#include <bit>
#include <span>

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

// The three flow directions are computed side by side in the lanes of one vector: each
// lane does the very single-precision operations the step defines, in the same order, and
// the step's choices become lane selects, so the results keep their bits while a field of
// mixed levels no longer costs a mispredicted branch per choice.
namespace {

using Lanes = float __attribute__((vector_size(16)));
using Mask = int32_t __attribute__((vector_size(16)));

Lanes pick(Mask choose, Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>((choose & reinterpret_cast<Mask>(a)) | (~choose & reinterpret_cast<Mask>(b)));
}

// std::min, lane by lane: the first unless the second is less.
Lanes lesser(Lanes a, Lanes b) {
    return pick(b < a, b, a);
}

Lanes broadcast(float value) {
    return Lanes{value, value, value, value};
}

Mask broadcast(bool value) {
    const int32_t lane = value ? -1 : 0;
    return Mask{lane, lane, lane, lane};
}

// The sign per lane: -1, 0 or 1 (0 for NaN).
Mask signs(Lanes x) {
    return (x < 0.0f) - (x > 0.0f);
}

}  // namespace

void FluidBox::flowSimStep() {
    if (capacity_l <= 0.0f) {
        return;
    }
    const float own = content_l / capacity_l * 100.0f;
    // A direction without a box to flow with keeps harmless inputs and ends as 0.
    struct Side {
        float content = 0.0f;
        float capacity = 1.0f;
        int32_t flows = 0;
        int32_t refusedHere = 0;
        int32_t refusedThere = 0;
    };
    const auto side = [&](size_t d) {
        Side s;
        const FluidBox* neighbour = neighbourBoxes[d];
        if (neighbour == nullptr) {
            return s;
        }
        const bool otherElement = contentElement != nullptr && neighbour->contentElement != nullptr &&
                                  neighbour->contentElement != contentElement;
        s.flows = !otherElement && neighbour->capacity_l > 0.0f ? -1 : 0;
        s.content = neighbour->content_l;
        s.capacity = neighbour->capacity_l;
        s.refusedHere = filterElement != nullptr && filterElement != neighbour->contentElement ? -1 : 0;
        s.refusedThere = neighbour->filterElement != nullptr && neighbour->filterElement != contentElement ? -1 : 0;
        return s;
    };
    static_assert(FLUID_BOX_FLOW_DIRECTIONS == 3);
    // Built from registers: lanes stored one by one and read back whole would stall.
    const Side x = side(0);
    const Side y = side(1);
    const Side z = side(2);
    const Lanes theirContent{x.content, y.content, z.content, 0.0f};
    const Lanes theirCapacity{x.capacity, y.capacity, z.capacity, 1.0f};
    const Mask flows{x.flows, y.flows, z.flows, 0};
    const Mask refusedHere{x.refusedHere, y.refusedHere, z.refusedHere, 0};
    const Mask refusedThere{x.refusedThere, y.refusedThere, z.refusedThere, 0};
    const Lanes previous{flowValueAdjacent[0], flowValueAdjacent[1], flowValueAdjacent[2], 0.0f};
    const Lanes zero{0.0f, 0.0f, 0.0f, 0.0f};
    const Lanes share = broadcast(FLUID_FLOW_SHARE_LIMIT);
    const Lanes l = theirContent / theirCapacity * 100.0f - own;
    const Lanes h = previous;
    // A flow that must slow down or turn reacts faster than one that speeds up.
    const Lanes k = pick(signs(h) == signs(l), broadcast(0.09f), broadcast(0.12f));
    const Lanes v = 1.0f * (k * l + h);
    // Into this box: at most a share of the neighbour's content and of this box's room.
    Lanes in = pick(theirContent <= 0.0f, zero, lesser(v, theirContent * share));
    const float room = capacity_l - content_l;
    in = pick(broadcast(room <= 0.0f), zero, lesser(in, broadcast(room * FLUID_FLOW_SHARE_LIMIT)));
    // Out of this box: at most a share of this box's content and of the neighbour's room.
    Lanes out = pick(broadcast(content_l <= 0.0f), zero, -lesser(-v, broadcast(content_l * FLUID_FLOW_SHARE_LIMIT)));
    const Lanes theirRoom = theirCapacity - theirContent;
    out = pick(theirRoom <= 0.0f, zero, -lesser(-out, theirRoom * share));
    Lanes flow = pick(v > 0.0f, in, pick(v < 0.0f, out, v));
    const Mask refused = ((flow > 0.0f) & refusedHere) | ((flow <= 0.0f) & refusedThere);
    flow = pick(flows & ~refused, flow, zero);
    flowValueAdjacent = {flow[0], flow[1], flow[2]};
    moveFollowsFlow = true;
}

void FluidBox::moveStep() {
    if (capacity_l <= 0.0f) {
        return;
    }
    // Chosen by reference: the held amounts' line is read only until the first flow step.
    const auto& moves = moveFollowsFlow ? flowValueAdjacent : heldMoveContent;
    for (int d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
        const float m = moves[static_cast<size_t>(d)];
        FluidBox* neighbour = neighbourBoxes[static_cast<size_t>(d)];
        if (m == 0.0f || neighbour == nullptr) {
            continue;
        }
        // The receiving side takes the giver's element, even none.
        // Chosen by mask, not branch: the direction of a move is anyone's guess.
        const uintptr_t intoHere = uintptr_t{0} - static_cast<uintptr_t>(m > 0.0f);
        auto* moved = reinterpret_cast<ElementTemplate*>((reinterpret_cast<uintptr_t>(neighbour->contentElement) & intoHere) |
                                                         (reinterpret_cast<uintptr_t>(contentElement) & ~intoHere));
        contentElement = moved;
        neighbour->contentElement = moved;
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

// The passes over many boxes: each box's step in turn, inlined into the loop. Built twice,
// once for the wider vector instructions the processor may have (chosen at the first call):
// both give the same bits, as no operation is fused or reordered.
namespace {

constexpr size_t STEP_AHEAD = 8;

// The boxes a step reads and writes come from all over memory: the box a few ahead and,
// further on, the boxes it links toward +x, +y, +z are asked for while one works. A
// prefetch of an empty link asks for nothing harmful.
enum class BoxStep { FLOW, MOVE };

template <BoxStep step>
[[gnu::always_inline]] inline void stepEachBox(std::span<FluidBox* const> boxes) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i + 2 * STEP_AHEAD < boxes.size()) {
            __builtin_prefetch(boxes[i + 2 * STEP_AHEAD]);
        }
        if (i + STEP_AHEAD < boxes.size()) {
            const FluidBox& ahead = *boxes[i + STEP_AHEAD];
            for (size_t d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
                __builtin_prefetch(ahead.neighbourBoxes[d]);
            }
        }
        if constexpr (step == BoxStep::FLOW) {
            boxes[i]->flowSimStep();
        } else {
            boxes[i]->moveStep();
        }
    }
}

template <BoxStep step>
[[gnu::flatten]] void stepEachBoxNarrow(std::span<FluidBox* const> boxes) {
    stepEachBox<step>(boxes);
}

template <BoxStep step>
[[gnu::flatten]] __attribute__((target("avx2"))) void stepEachBoxWide(std::span<FluidBox* const> boxes) {
    stepEachBox<step>(boxes);
}

// Asked once, not by an indirect function resolved while the program loads: the thread
// sanitizer's runtime is not up that early.
bool wideStepsAvailable() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

}  // namespace

void FluidBox::flowSimSteps(std::span<FluidBox* const> boxes) {
    if (wideStepsAvailable()) {
        stepEachBoxWide<BoxStep::FLOW>(boxes);
    } else {
        stepEachBoxNarrow<BoxStep::FLOW>(boxes);
    }
}

void FluidBox::moveSteps(std::span<FluidBox* const> boxes) {
    if (wideStepsAvailable()) {
        stepEachBoxWide<BoxStep::MOVE>(boxes);
    } else {
        stepEachBoxNarrow<BoxStep::MOVE>(boxes);
    }
}

uint64_t FluidBox::calculateHash() const {
    uint64_t h = hashFold(0, static_cast<uint64_t>(static_cast<int64_t>(templateDataIdx)));
    for (int d = 0; d < FLUID_BOX_DIRECTIONS; ++d) {
        h = hashFold(h, linkedEntityId(d));
        h = hashFold(h, static_cast<uint32_t>(neighbourBoxIdx[d]));
    }
    h = hashFold(h, templateIdOf(contentElement));
    h = hashFold(h, floatHashBits(content_l));
    h = hashFold(h, floatHashBits(capacity_l));
    const auto moves = moveContent();
    for (int d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
        h = hashFold(h, floatHashBits(flowValueAdjacent[d]));
        h = hashFold(h, floatHashBits(moves[d]));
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
    record.moveContent = moveContent();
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
    setMoveContent(record.moveContent);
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
