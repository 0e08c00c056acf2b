#include "fluids/FluidBox.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <span>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "foundation/Prefetch.h"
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
    // NaN and infinities would reach the flow's divisions and the casts of the machines.
    if (!(litres >= 0.0f) || !std::isfinite(litres)) {
        logErrorTextOfKind(errorFormat, fmt::format(fmt::runtime(errorFormat), litres));
        return 0.0f;
    }
    return litres;
}

float savedContentLitres(float content, float capacity, const char* caller, uint64_t ownerId) {
    // What the adds leave: at most a rounding step above the capacity.
    if (content > capacity * (1.0f + FLT_EPSILON) + FLT_MIN) {
        logError("{}: content {} l of {} exceeds its capacity {} l", caller, content, ownerId, capacity);
        return 0.0f;
    }
    return content;
}

std::array<float, FLUID_BOX_FLOW_DIRECTIONS> savedFlows(const std::array<float, FLUID_BOX_FLOW_DIRECTIONS>& flows,
                                                       float capacity, const char* caller, uint64_t ownerId) {
    // A flow moves a share of a box's content or room, never more than a box holds.
    std::array<float, FLUID_BOX_FLOW_DIRECTIONS> kept{};
    for (size_t d = 0; d < flows.size(); ++d) {
        if (std::isfinite(flows[d]) && std::fabs(flows[d]) <= capacity) {
            kept[d] = flows[d];
        } else {
            logError("{}: flow {} l of {} refused", caller, flows[d], ownerId);
        }
    }
    return kept;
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

// The three flow directions of a box are computed side by side in the lanes of a vector,
// and the steps of two boxes side by side in one twice as wide: each lane does the very
// single-precision operations the step defines, in the same order, and the step's choices
// become lane selects, so the results keep their bits while a field of mixed levels no
// longer costs a mispredicted branch per choice. Flow steps read no other box's flows and
// write their own box alone, so two boxes may take theirs together. Vectors stay inside
// one inlined body: passed between functions, the wide ones would change the calling
// convention where the processor lacks them.
namespace {

// Two boxes of three directions and a spare lane each.
using Lanes = float __attribute__((vector_size(32)));
using Mask = int32_t __attribute__((vector_size(32)));

// What a box's flow step reads, as scalars. A direction without a box to flow with keeps
// harmless inputs and ends as 0; so does the lane after the three directions.
struct FlowSide {
    float content = 0.0f;
    float capacity = 1.0f;
    int32_t flows = 0;
    int32_t refusedHere = 0;
    int32_t refusedThere = 0;
};

struct FlowInputs {
    std::array<FlowSide, FLUID_BOX_FLOW_DIRECTIONS> sides;
    std::array<float, FLUID_BOX_FLOW_DIRECTIONS> previous;
    float own = 0.0f;
    float roomShare = 0.0f;
    float contentShare = 0.0f;
    int32_t roomEmpty = 0;
    int32_t contentEmpty = 0;
};

[[gnu::always_inline]] inline FlowInputs flowInputsOf(const FluidBox& box) {
    FlowInputs in;
    for (size_t d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
        const FluidBox* neighbour = box.neighbourBoxes[d];
        if (neighbour == nullptr) {
            continue;
        }
        FlowSide& s = in.sides[d];
        const bool otherElement = box.contentElement != nullptr && neighbour->contentElement != nullptr &&
                                  neighbour->contentElement != box.contentElement;
        s.flows = !otherElement && neighbour->capacity_l > 0.0f ? -1 : 0;
        s.content = neighbour->content_l;
        // A neighbour without capacity takes no flow; its lane keeps the harmless 1.
        s.capacity = neighbour->capacity_l > 0.0f ? neighbour->capacity_l : 1.0f;
        s.refusedHere = box.filterElement != nullptr && box.filterElement != neighbour->contentElement ? -1 : 0;
        s.refusedThere =
            neighbour->filterElement != nullptr && neighbour->filterElement != box.contentElement ? -1 : 0;
    }
    in.previous = box.flowValueAdjacent;
    // A box without capacity keeps its values: its lanes are computed, not stored.
    in.own = box.capacity_l > 0.0f ? box.content_l / box.capacity_l * 100.0f : 0.0f;
    const float room = box.capacity_l - box.content_l;
    in.roomShare = room * FLUID_FLOW_SHARE_LIMIT;
    in.roomEmpty = room <= 0.0f ? -1 : 0;
    in.contentShare = box.content_l * FLUID_FLOW_SHARE_LIMIT;
    in.contentEmpty = box.content_l <= 0.0f ? -1 : 0;
    return in;
}

// The flow steps of two boxes (or of one box twice); a box without capacity keeps its
// values.
[[gnu::always_inline]] inline void flowSimStepsOfTwo(FluidBox& first, FluidBox& second) {
    static_assert(FLUID_BOX_FLOW_DIRECTIONS == 3);
    const std::array<FluidBox*, 2> boxes{&first, &second};
    const std::array<FlowInputs, 2> in{flowInputsOf(first), flowInputsOf(second)};
    // Built from registers: lanes stored one by one and read back whole would stall.
    const auto& a = in[0].sides;
    const auto& c = in[1].sides;
    const FlowInputs& p = in[0];
    const FlowInputs& q = in[1];
    const Lanes theirContent{a[0].content, a[1].content, a[2].content, 0.0f,
                             c[0].content, c[1].content, c[2].content, 0.0f};
    const Lanes theirCapacity{a[0].capacity, a[1].capacity, a[2].capacity, 1.0f,
                              c[0].capacity, c[1].capacity, c[2].capacity, 1.0f};
    const Lanes previous{p.previous[0], p.previous[1], p.previous[2], 0.0f,
                         q.previous[0], q.previous[1], q.previous[2], 0.0f};
    const Lanes own{p.own, p.own, p.own, p.own, q.own, q.own, q.own, q.own};
    const Lanes roomShare{p.roomShare, p.roomShare, p.roomShare, p.roomShare,
                          q.roomShare, q.roomShare, q.roomShare, q.roomShare};
    const Lanes contentShare{p.contentShare, p.contentShare, p.contentShare, p.contentShare,
                             q.contentShare, q.contentShare, q.contentShare, q.contentShare};
    const Mask flows{a[0].flows, a[1].flows, a[2].flows, 0, c[0].flows, c[1].flows, c[2].flows, 0};
    const Mask refusedHere{a[0].refusedHere, a[1].refusedHere, a[2].refusedHere, 0,
                           c[0].refusedHere, c[1].refusedHere, c[2].refusedHere, 0};
    const Mask refusedThere{a[0].refusedThere, a[1].refusedThere, a[2].refusedThere, 0,
                            c[0].refusedThere, c[1].refusedThere, c[2].refusedThere, 0};
    const Mask roomEmpty{p.roomEmpty, p.roomEmpty, p.roomEmpty, p.roomEmpty,
                         q.roomEmpty, q.roomEmpty, q.roomEmpty, q.roomEmpty};
    const Mask contentEmpty{p.contentEmpty, p.contentEmpty, p.contentEmpty, p.contentEmpty,
                            q.contentEmpty, q.contentEmpty, q.contentEmpty, q.contentEmpty};
    // A mask lane is -1 or 0, so "mask ? a : b" selects a lane of a or of b; std::min(a, b)
    // is "b < a ? b : a".
    const Lanes zero{};
    const Lanes l = theirContent / theirCapacity * 100.0f - own;
    const Lanes h = previous;
    // A flow that must slow down or turn reacts faster than one that speeds up. The signs
    // per lane: -1, 0 or 1 (0 for NaN).
    const Mask signH = (h < 0.0f) - (h > 0.0f);
    const Mask signL = (l < 0.0f) - (l > 0.0f);
    const Lanes k = signH == signL ? zero + 0.09f : zero + 0.12f;
    const Lanes v = 1.0f * (k * l + h);
    // Into the box: at most a share of the neighbour's content and of the box's room.
    const Lanes theirShare = theirContent * FLUID_FLOW_SHARE_LIMIT;
    Lanes inflow = theirContent <= 0.0f ? zero : (theirShare < v ? theirShare : v);
    inflow = roomEmpty ? zero : (roomShare < inflow ? roomShare : inflow);
    // Out of the box: at most a share of the box's content and of the neighbour's room.
    Lanes outflow = contentEmpty ? zero : -(contentShare < -v ? contentShare : -v);
    const Lanes theirRoom = theirCapacity - theirContent;
    const Lanes theirRoomShare = theirRoom * FLUID_FLOW_SHARE_LIMIT;
    outflow = theirRoom <= 0.0f ? zero : -(theirRoomShare < -outflow ? theirRoomShare : -outflow);
    Lanes flow = v > 0.0f ? inflow : (v < 0.0f ? outflow : v);
    const Mask refused = ((flow > 0.0f) & refusedHere) | ((flow <= 0.0f) & refusedThere);
    flow = (flows & ~refused) ? flow : zero;
    for (size_t b = 0; b < boxes.size(); ++b) {
        FluidBox& box = *boxes[b];
        if (box.capacity_l > 0.0f) {
            box.flowValueAdjacent = {flow[4 * b], flow[4 * b + 1], flow[4 * b + 2]};
            box.moveFollowsFlow = true;
        }
    }
}

}  // namespace

void FluidBox::flowSimStep() {
    flowSimStepsOfTwo(*this, *this);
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

// The passes over many boxes: the steps inlined into the loop, the flow steps two boxes at
// a time. Built twice, once for the wider vector instructions the processor may have
// (chosen at the first call): both give the same bits, as no operation is fused or
// reordered.
namespace {

constexpr size_t STEP_AHEAD = 8;

enum class BoxStep { FLOW, MOVE };

// The boxes a step reads and writes come from all over memory: the box a few ahead and,
// further on, the boxes it links toward +x, +y, +z are asked for while one works. A
// prefetch of an empty link asks for nothing harmful.
[[gnu::always_inline]] inline void prefetchAhead(std::span<FluidBox* const> boxes, size_t i) {
    if (i + 2 * STEP_AHEAD < boxes.size()) {
        prefetchLine(boxes[i + 2 * STEP_AHEAD]);
    }
    if (i + STEP_AHEAD < boxes.size()) {
        const FluidBox& ahead = *boxes[i + STEP_AHEAD];
        for (size_t d = 0; d < FLUID_BOX_FLOW_DIRECTIONS; ++d) {
            prefetchLine(ahead.neighbourBoxes[d]);
        }
    }
}

template <BoxStep step>
[[gnu::always_inline]] inline void stepEachBox(std::span<FluidBox* const> boxes) {
    size_t i = 0;
    if constexpr (step == BoxStep::FLOW) {
        // A box left over goes with itself.
        for (; i + 1 < boxes.size(); i += 2) {
            prefetchAhead(boxes, i);
            prefetchAhead(boxes, i + 1);
            flowSimStepsOfTwo(*boxes[i], *boxes[i + 1]);
        }
        if (i < boxes.size()) {
            flowSimStepsOfTwo(*boxes[i], *boxes[i]);
        }
    } else {
        for (; i < boxes.size(); ++i) {
            prefetchAhead(boxes, i);
            boxes[i]->moveStep();
        }
    }
}

template <BoxStep step>
[[gnu::flatten]] void stepEachBoxNarrow(std::span<FluidBox* const> boxes) {
    stepEachBox<step>(boxes);
}

#if defined(__x86_64__)
template <BoxStep step>
[[gnu::flatten]] __attribute__((target("avx2"))) void stepEachBoxWide(std::span<FluidBox* const> boxes) {
    stepEachBox<step>(boxes);
}

// The processor is asked once, not by an indirect function resolved while the program
// loads: the thread sanitizer's runtime is not up that early.
template <BoxStep step>
void stepEachBoxOnThisProcessor(std::span<FluidBox* const> boxes) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        stepEachBoxWide<step>(boxes);
    } else {
        stepEachBoxNarrow<step>(boxes);
    }
}
#else
// Elsewhere the one loop, which gives the same bits as the wide one.
template <BoxStep step>
void stepEachBoxOnThisProcessor(std::span<FluidBox* const> boxes) {
    stepEachBoxNarrow<step>(boxes);
}
#endif

}  // namespace

void FluidBox::flowSimSteps(std::span<FluidBox* const> boxes) {
    stepEachBoxOnThisProcessor<BoxStep::FLOW>(boxes);
}

void FluidBox::moveSteps(std::span<FluidBox* const> boxes) {
    stepEachBoxOnThisProcessor<BoxStep::MOVE>(boxes);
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
    const float content = savedLitres(record.content_l, "FluidBox::initFromSavegame: content_l is {}");
    capacity_l = savedLitres(record.capacity_l, "FluidBox::initFromSavegame: capacity_l is {}");
    content_l = savedContentLitres(content, capacity_l, "FluidBox::initFromSavegame", ownerId);
    flowValueAdjacent = savedFlows(record.flowValueAdjacent, capacity_l, "FluidBox::initFromSavegame", ownerId);
    setMoveContent(savedFlows(record.moveContent, capacity_l, "FluidBox::initFromSavegame", ownerId));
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
