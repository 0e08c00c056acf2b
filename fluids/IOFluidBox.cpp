/*
 * Moves fluid each tick between a building's ports and whatever their connection slots point at.
 * An input draws from connected fluid boxes, while an output pushes into fluid boxes or into
 * another building's input. A transfer removes from the source first and then adds what was really
 * removed, with room and content capping the amount, and owners that asked for it are told
 * afterwards. Slots hold plain pointers, so a save stores building ids and indices instead.
 * Loading therefore takes two passes: initFromSavegame restores the values with empty slots, and
 * finalizeAfterSavegameLoad links them once the other buildings can be looked up.
 */
#include "fluids/IOFluidBox.h"

#include <algorithm>
#include <cmath>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "fluids/FluidBox.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "foundation/Prefetch.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// Both sides of a transfer are logged when they differ by more than this.
constexpr float TRANSFER_TOLERANCE_L = 0.0001f;
// Divides a rate per second into the share of one tick: 120 litres per second make 2 per tick.
constexpr float TICKS_PER_SECOND = 60.0f;

// The manager of a building named in a saved connection, or null.
FluidBoxManager* savedManager(uint64_t entityId) {
    // No building manager counts the same as an unknown id, so callers have a single null case to
    // handle. The returned manager still belongs to its building.
    BuildableEntity* found = buildingManager != nullptr ? buildingManager->getEntityById(entityId) : nullptr;
    if (found == nullptr || !found->buildableObjectTemplate->hasFluidBoxManager) {
        return nullptr;
    }
    return found->fbm.get();
}

}  // namespace

void FluidBoxElementFilter::setFilter(ElementTemplate* filterElement, bool silent) {
    // This also refuses clearing: a fixed filter keeps its element when null is passed.
    if (isFixed) {
        logWarning("FluidBoxElementFilter::setFilter is called for fixed filter.");
        return;
    }
    // The element changes even when no event follows; silent or a missing owner skips only the
    // announcement.
    element = filterElement;
    if (silent || parentEntity == nullptr) {
        return;
    }
    const chunk_t* chunk = parentEntity->anchoredChunk;
    if (chunk != nullptr && chunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::IO_FLUID_BOX_FILTER, parentEntity->id, filterIdx,
                                                  elementRunningIdx(element), 0);
    }
}

// The manager is reached through the fluid box, so it has to be told before the pointer is
// cleared; otherwise its list would keep a pointer to the owner. A link to another IO box has no
// such list entry, and only this end of it is emptied.
void FluidBoxConnection::disconnect(IOFluidBox* owner) {
    if (fluidBox != nullptr) {
        if (FluidBoxManager* manager = fluidBox->parentEntity->fbm.get()) {
            manager->forgetConnectedIOFluidBox(owner);
        }
        fluidBox = nullptr;
    }
    ioFluidBox = nullptr;
}

// The fluid box is asked first, the same preference pushInto has when it picks the receiver.
float FluidBoxConnection::getFreeCapacity() const {
    if (fluidBox != nullptr) {
        return roomLeft(fluidBox->capacity_l, fluidBox->content_l);
    }
    if (ioFluidBox != nullptr) {
        return roomLeft(ioFluidBox->capacity_l, ioFluidBox->content_l);
    }
    return 0.0f;
}

// Creates one empty slot for each connector of the entry; the box starts without content.
IOFluidBox::IOFluidBox(BuildableEntity* parent, int32_t index, const IOFluidBoxTemplate& entry)
    : id(makeEntityId(EntityIdTag::IO_FLUID_BOX)),
      parentEntity(parent),
      templateIdx(index),
      transferRatePerSecond_l(entry.transferRate),
      vec_connections(entry.vec_connectors.size()),
      capacity_l(entry.capacity_l),
      isInput(entry.isInput),
      type(entry.fuelRole),
      usesSpeedModifier(entry.usesSpeedModifier == 1) {
    filter.parentEntity = parent;
    // The filter keeps its index in one byte, so box indices have to stay within 0 to 255.
    filter.filterIdx = static_cast<uint8_t>(index);
    filter.element = entry.fixedElement;
    filter.isFixed = entry.fixedElement != nullptr;
}

// Until initFromSavegame has run, the box has id 0, no slots and no filter element, so a tick
// would return at once.
IOFluidBox::IOFluidBox(BuildableEntity* parent) : parentEntity(parent) {
    filter.parentEntity = parent;
}

// Returns the litres really taken in, which can be fewer than offered: with room for 5, an offer
// of 10 adds 5 and returns 5. The caller has to account for the rest.
float IOFluidBox::addContent(ElementTemplate* element, float litres) {
    // Null is only logged here. The filter test below then refuses it with 0, whether or not the
    // filter holds an element.
    if (element == nullptr) {
        logError("IOFluidBox::addContent: element template is nullptr");
    }
    // A negative amount becomes 0, so adding can't drain the box.
    litres = std::max(litres, 0.0f);
    if (filter.element == nullptr || element != filter.element) {
        return 0.0f;
    }
    const float added = std::min(litres, roomLeft(capacity_l, content_l));
    content_l += added;
    return added;
}

// Mirrors addContent and returns what was really taken; another element than the filter's yields
// 0.
float IOFluidBox::removeContent(ElementTemplate* element, float litres) {
    if (element == nullptr) {
        logError("IOFluidBox::removeContent: element template is nullptr");
    }
    litres = std::max(litres, 0.0f);
    if (filter.element == nullptr || element != filter.element) {
        return 0.0f;
    }
    // Taking no more than the content keeps it from going below 0: asking 10 of a box with 4 gives
    // 4 and leaves exactly 0.
    const float removed = litres < content_l ? litres : content_l;
    content_l -= removed;
    return removed;
}

void IOFluidBox::tickUpdate() {
    ElementTemplate* element = filter.element;
    if (element == nullptr) {
        return;
    }
    float factor = 1.0f;
    if (usesSpeedModifier) {
        // The owner is asked on each tick, so a changed modifier counts from the next step on. A
        // factor of 0 ends the step before any connection is looked at.
        factor = parentEntity->iofb_getTransmissionSpeedModifierFPM(templateIdx);
        if (factor == 0.0f) {
            return;
        }
    }
    // With a rate of 600 and a factor of 0.5 this is 5 litres, so three connections can move up to
    // 15 in one tick. Slot order matters when fluid is short: an output holding 3 with 2 per tick
    // gives its first slot 2 and its second 1.
    const float perTick = factor * transferRatePerSecond_l / TICKS_PER_SECOND;
    // Each connection is served in turn with its own full amount.
    for (FluidBoxConnection& connection : vec_connections) {
        if (isInput) {
            // An input passes over slots that lead to another IO box, because the output at the
            // other end does that push in its own step. A fluid box holding something else, or
            // nothing, is passed over too.
            if (connection.fluidBox != nullptr && connection.fluidBox->contentElement == element) {
                pullFrom(*connection.fluidBox, element, perTick);
            }
        } else {
            pushInto(connection, element, perTick);
        }
    }
}

// The order of the boxes affects the result, since an earlier box can use up fluid or room that a
// later one shares. The prefetches change only the timing.
void IOFluidBox::tickUpdates(std::span<IOFluidBox* const> boxes) {
    // The boxes lie apart, each with its connection slots elsewhere: a box is asked for
    // some steps ahead, and its slots once the box is at hand.
    constexpr size_t BOX_AHEAD = 8;
    // Has to be smaller than BOX_AHEAD: finding the slots reads the box itself, which was asked
    // for four steps earlier.
    constexpr size_t SLOTS_AHEAD = 4;
    const size_t count = boxes.size();
    for (size_t i = 0; i < count; ++i) {
        // Keeps the look-ahead inside the span: with 10 boxes, only steps 0 and 1 ask ahead, for
        // boxes 8 and 9.
        if (i + BOX_AHEAD < count) {
            const auto* line = reinterpret_cast<const char*>(boxes[i + BOX_AHEAD]);
            prefetchLine(line);
            // The box may reach into a further cache line, so the line of its last byte is asked
            // for as well.
            prefetchLine(line + sizeof(IOFluidBox) - 1);
        }
        if (i + SLOTS_AHEAD < count) {
            prefetchLine(boxes[i + SLOTS_AHEAD]->vec_connections.data());
        }
        boxes[i]->tickUpdate();
    }
}

void IOFluidBox::pullFrom(FluidBox& box, ElementTemplate* element, float perTick) {
    // Capping by the own room first means no more is asked of the source than this box can hold.
    const float amount = std::min(perTick, roomLeft(capacity_l, content_l));
    // The returned amount, not the requested one, is what gets added, as the source may hold less
    // than was asked for.
    const float removed = box.removeContent(element, amount);
    if (removed <= 0.0f) {
        return;
    }
    const float added = addContent(element, removed);
    if (std::fabs(added - removed) > TRANSFER_TOLERANCE_L) {
        logWarning("IOFluidBox::tickUpdate: input math seems wrong: {},{}", added, removed);
    }
    // A positive amount tells the owner that fluid came in; the index tells it through which port.
    if (notifiesOwnerOfTransfers) {
        parentEntity->iofbModificationCallback(templateIdx, element, removed);
    }
}

void IOFluidBox::pushInto(FluidBoxConnection& connection, ElementTemplate* element, float perTick) {
    FluidBox* box = connection.fluidBox;
    IOFluidBox* input = connection.ioFluidBox;
    // A filter on the fluid box decides alone, so one set to another element refuses even when the
    // box is empty. Without a filter, the box takes its present element, or anything while it has
    // none.
    const bool boxTakes =
        box != nullptr && (box->filterElement == element ||
                           (box->filterElement == nullptr &&
                            (box->contentElement == element || box->contentElement == nullptr)));
    // The other port must be an input with the same element selected; two outputs exchange
    // nothing, and an input without an element takes nothing.
    const bool inputTakes = input != nullptr && input->isInput && input->filter.element == element;
    if (!boxTakes && !inputTakes) {
        return;
    }
    const float amount = std::min(perTick, connection.getFreeCapacity());
    // The own content is the third limit: with 10 per tick, room for 6 and 4 in the box, 4 litres
    // move.
    const float removed = removeContent(element, amount);
    if (removed <= 0.0f) {
        return;
    }
    const float added = boxTakes ? box->addContent(element, removed) : input->addContent(element, removed);
    if (std::fabs(added - removed) > TRANSFER_TOLERANCE_L) {
        logWarning("IOFluidBox::tickUpdate: output math seems wrong: {},{},{}", added, removed,
                   connection.getFreeCapacity());
    }
    if (notifiesOwnerOfTransfers) {
        // The sign is from this owner's view: fluid that leaves is negative.
        parentEntity->iofbModificationCallback(templateIdx, element, -removed);
    }
    // The receiving input ignores this connection in its own tick, so its owner can only hear of
    // the transfer from here, with a positive amount.
    if (inputTakes && input->notifiesOwnerOfTransfers) {
        input->parentEntity->iofbModificationCallback(input->templateIdx, element, removed);
    }
}

void IOFluidBox::resetForPumpCleanUp() {
    // Any other owner is only logged; the reset below still takes place.
    if (parentEntity->buildableObjectTemplate->typeCode != BuildableTypeCode::PUMP) {
        logError("IOFluidBox::resetForPumpCleanUp: not called for pump!");
    }
    // The litres are those of the filter's element, so they go together with it; setFilter would
    // leave them.
    content_l = 0.0f;
    filter.setFilter(nullptr, false);
}

// Folds the owner's id and the box index rather than the pointers, whose values differ between
// runs. The index is sign-extended to 64 bits before it is folded.
uint64_t IOFluidBox::connectionHash(const FluidBoxConnection& connection) {
    uint64_t c = 0;
    if (connection.fluidBox != nullptr) {
        c = hashFold(hashFold(0, connection.fluidBox->parentEntity->id),
                     static_cast<uint64_t>(static_cast<int64_t>(connection.fluidBox->templateDataIdx)));
    }
    if (connection.ioFluidBox != nullptr) {
        c = hashFold(hashFold(c, connection.ioFluidBox->parentEntity->id),
                     static_cast<uint64_t>(static_cast<int64_t>(connection.ioFluidBox->templateIdx)));
    }
    return c;
}

IOFluidBoxData IOFluidBox::toSavegame() const {
    IOFluidBoxData record;
    record.id = id;
    record.type = type;
    record.templateIdx = templateIdx;
    record.isInput = isInput;
    record.content_l = content_l;
    record.capacity_l = capacity_l;
    record.transferRatePerSecond_l = transferRatePerSecond_l;
    // An id of 0 stands for no element, and initFromSavegame reads it back that way.
    record.filterData.elementTemplateId = filter.element != nullptr ? filter.element->id : 0;
    record.filterData.templateDataIdx = filter.filterIdx;
    record.filterData.isFixed = filter.isFixed;
    // Empty slots are written too, so that entry i still belongs to slot i when the links are
    // restored.
    for (const FluidBoxConnection& connection : vec_connections) {
        FluidBoxConnectionData saved;
        if (connection.fluidBox != nullptr) {
            saved = {connection.fluidBox->parentEntity->id, FluidBoxConnectionType::FLUID_BOX,
                     static_cast<uint8_t>(connection.fluidBox->templateDataIdx)};
        } else if (connection.ioFluidBox != nullptr) {
            saved = {connection.ioFluidBox->parentEntity->id, FluidBoxConnectionType::IO_FLUID_BOX,
                     static_cast<uint8_t>(connection.ioFluidBox->templateIdx)};
        }
        record.vec_connections.push_back(saved);
    }
    return record;
}

// Needs parentEntity set beforehand, because the template entries are read through it.
void IOFluidBox::initFromSavegame(const IOFluidBoxData& record) {
    // The slot count comes from the record, and the slots stay empty until
    // finalizeAfterSavegameLoad fills them.
    vec_connections.assign(record.vec_connections.size(), FluidBoxConnection{});
    id = record.id;
    type = record.type;
    templateIdx = record.templateIdx;
    isInput = record.isInput;
    const float content = savedLitres(record.content_l, "IOFluidBox::initFromSavegame: content_l is {}");
    // The capacity has to be settled before the content, which is checked against it on the next
    // line.
    capacity_l = savedLitres(record.capacity_l, "IOFluidBox::initFromSavegame: capacity_l is {}");
    content_l = savedContentLitres(content, capacity_l, "IOFluidBox::initFromSavegame", parentEntity->id);
    filter.parentEntity = parentEntity;
    // Written directly rather than through setFilter, so no event goes out. An id that finds no
    // template leaves the filter empty and the box idle.
    filter.element = nullptr;
    if (record.filterData.elementTemplateId != 0) {
        filter.element = templateManager_getElementTemplate(record.filterData.elementTemplateId);
        if (filter.element == nullptr) {
            logError("FluidBoxElementFilter::initFromSavegame: invalid element template");
        }
    }
    filter.filterIdx = record.filterData.templateDataIdx;
    filter.isFixed = record.filterData.isFixed;
    const auto& entries = parentEntity->buildableObjectTemplate->vec_ioFluidBoxes;
    // The index comes from the record, so it is checked for negative and too large values before
    // it picks an entry.
    const bool entryExists = templateIdx >= 0 && static_cast<size_t>(templateIdx) < entries.size();
    transferRatePerSecond_l = record.transferRatePerSecond_l;
    // NaN or infinite, like none: the template's rate.
    if (!(record.transferRatePerSecond_l > 0.0f) || !std::isfinite(record.transferRatePerSecond_l)) {
        if (entryExists) {
            transferRatePerSecond_l = entries[static_cast<size_t>(templateIdx)].transferRate;
        } else {
            logError("IOFluidBox::initFromSavegame({}): transferRatePerSecond_l cannot be read as idx {} is out of "
                     "bounds (size: {})",
                     parentEntity->id, templateIdx, entries.size());
            // The saved rate stays, a number the transfers can compute with.
            transferRatePerSecond_l = std::isfinite(record.transferRatePerSecond_l) ? record.transferRatePerSecond_l
                                                                                    : 0.0f;
        }
    }
    // An owner that relies on the callbacks has to set this again after a load.
    notifiesOwnerOfTransfers = false;
    // Not saved: a restored box follows its template entry as a new one does.
    usesSpeedModifier = entryExists && entries[static_cast<size_t>(templateIdx)].usesSpeedModifier == 1;
}

// Runs after initFromSavegame with the same record, and once the buildings named in it can be
// found by id. It should run once per load, since each run adds this box to the managers' lists
// again.
void IOFluidBox::finalizeAfterSavegameLoad(const IOFluidBoxData& record) {
    const size_t slots = std::min(record.vec_connections.size(), vec_connections.size());
    for (size_t i = 0; i < slots; ++i) {
        const FluidBoxConnectionData& saved = record.vec_connections[i];
        FluidBoxConnection& slot = vec_connections[i];
        switch (saved.type) {
            case FluidBoxConnectionType::NONE:
                break;
            case FluidBoxConnectionType::FLUID_BOX:
            case FluidBoxConnectionType::IO_FLUID_BOX: {
                // A building without fluid boxes, or without the saved box, leaves the slot
                // empty as a missing one does.
                const bool toFluidBox = saved.type == FluidBoxConnectionType::FLUID_BOX;
                FluidBoxManager* manager = savedManager(saved.entityId);
                // At most one of the two lookups is made, so a slot ends up with a single kind of
                // target.
                FluidBox* box = manager != nullptr && toFluidBox ? manager->findFluidBox(saved.fbIdx) : nullptr;
                IOFluidBox* ioBox = manager != nullptr && !toFluidBox ? manager->findIOFluidBox(saved.fbIdx) : nullptr;
                if (box == nullptr && ioBox == nullptr) {
                    logError("IOFluidBox::finalizeAfterSavegameLoad: invalid entity loaded {}.", saved.type);
                    // Leaves only the switch; the remaining slots are still linked.
                    break;
                }
                slot.fluidBox = box;
                slot.ioFluidBox = ioBox;
                if (box != nullptr) {
                    // Makes the list entry that disconnect later has removed; links between two IO
                    // boxes have none.
                    manager->vec_connectedIOFluidBoxes.push_back(this);
                }
                break;
            }
            default:
                logError("IOFluidBox::finalizeAfterSavegameLoad: MISSING IMPLEMENTATION!");
                break;
        }
    }
}
