/*
 * Holds a building's fluid boxes and IO boxes by value in two vectors and carries them from
 * building or loading through linking, the tick passes, hashing and saving. Box i is made from
 * template entry i, and links, lookups and loading rest on that match. Links are pointers into
 * such vectors, so markBoxesRemade is called before a vector is cleared. Loading takes two steps:
 * initFromSavegame makes the boxes, and finalizeSavegameLoad links them once the buildings they
 * name can be looked up. In a tick the flow pass has to run over the managers before the move
 * pass.
 */
#include "fluids/FluidBoxManager.h"

#include <algorithm>
#include <bit>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingParts.h"
#include "foundation/HashFold.h"
#include "foundation/LockstepHashData.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"

namespace {

// Amounts count ten-thousandths of a litre: 25000 is 2.5 l. Above 16777216 units, about 1677.7 l,
// a float no longer holds each step exactly.
float litresOf(const ElementAmount& entry) {
    return static_cast<float>(static_cast<int64_t>(entry.amount)) / 10000.0f;
}

// Whether each amount of the set is within the sum of what measure gives over the ordinary
// (not fuel) IO boxes of one direction filtered to its element; the check holds at most
// MAX_ELEMENTAL_ITEM_SET_ENTRIES amounts (both checks log the same text).
template <typename Measure>
bool eachAmountWithin(const ElementalItemSet& set, std::span<const IOFluidBox> boxes, bool inputs,
                      Measure measure) {
    if (set.size() > MAX_ELEMENTAL_ITEM_SET_ENTRIES) {
        logError("FluidBoxManager::validateAddElementalItemSet: buffer too small");
        return false;
    }
    for (const ElementAmount& entry : set) {
        // Each entry is compared with the total over the matching boxes, not with a single box:
        // with 3 l and 4 l of room, 70000 (7 l) passes and 80000 (8 l) does not. An element no box
        // is filtered to totals 0, so a positive amount of it fails; an empty set passes.
        float within = 0.0f;
        for (const IOFluidBox& box : boxes) {
            if (box.isInput == inputs && box.type == 0 && box.filter.element == entry.elementTemplate) {
                within += measure(box);
            }
        }
        if (litresOf(entry) > within) {
            return false;
        }
    }
    return true;
}

}  // namespace

FluidBoxManager::FluidBoxManager(BuildableEntity* parent) : BuildableEntityComponent(parent), ownerId(parent->id) {}

void FluidBoxManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::FLUID_BOXES, partClassOf<FluidBoxManager>());
}

// --- component slots ---

void FluidBoxManager::markBoxesRemade() {
    if (buildingManager != nullptr) {
        buildingManager->markFluidBoxManagersChanged();
    }
}

void FluidBoxManager::buildFromTemplate() {
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
    markBoxesRemade();
    vec_fluidBoxes.clear();
    vec_ioFluidBoxes.clear();
    // Reserving the full count keeps the boxes at one address while the rest are added. No links
    // are made here: they follow from onSurroundingsChanged or, after a refused record, from
    // finalizeSavegameLoad.
    vec_fluidBoxes.reserve(tmpl.vec_fluidBoxes.size());
    for (size_t i = 0; i < tmpl.vec_fluidBoxes.size(); ++i) {
        vec_fluidBoxes.emplace_back(parentEntity, static_cast<int32_t>(i), tmpl.vec_fluidBoxes[i].capacity_l);
    }
    vec_ioFluidBoxes.reserve(tmpl.vec_ioFluidBoxes.size());
    for (size_t i = 0; i < tmpl.vec_ioFluidBoxes.size(); ++i) {
        vec_ioFluidBoxes.emplace_back(parentEntity, static_cast<int32_t>(i), tmpl.vec_ioFluidBoxes[i]);
    }
}

void FluidBoxManager::initializeNew() {
    buildFromTemplate();
    if (buildingManager != nullptr) {
        buildingManager->registerFluidBoxManager(parentEntity);
    }
}

void FluidBoxManager::registerAfterSavegameLoad(const BuildableEntityData&) {
    if (buildingManager != nullptr) {
        buildingManager->registerFluidBoxManager(parentEntity);
    }
}

void FluidBoxManager::buildableEntityDemolishCallback(Character*, QuorInventory*, DemolitionFollowUp&,
                                                      QuorInventory*) {
    // The connections are ended while these boxes still exist, since the managers across hold
    // pointers to them in vec_connectedIOFluidBoxes.
    for (IOFluidBox& box : vec_ioFluidBoxes) {
        for (FluidBoxConnection& connection : box.vec_connections) {
            connection.disconnect(&box);
        }
    }
    if (buildingManager != nullptr) {
        buildingManager->deRegisterFluidBoxManager(ownerId);
    }
}

void FluidBoxManager::onSurroundingsChanged() {
    refreshFluidBoxLinks();
    refreshIOFluidBoxLinks();
}

void FluidBoxManager::sendVisibleEvents() {
    for (const IOFluidBox& box : vec_ioFluidBoxes) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::IO_FLUID_BOX_FILTER, ownerId, box.filter.filterIdx,
                                                  elementRunningIdx(box.filter.element), 0);
    }
    if (parentEntity->buildableObjectTemplate->sendsFluidBoxEvents) {
        for (const FluidBox& box : vec_fluidBoxes) {
            box.sendUpdateEvent();
        }
    }
}

// --- boxes ---

FluidBox* FluidBoxManager::findFluidBox(uint32_t idx) {
    // The index is unsigned, so a negative int32_t that was cast, such as -1, becomes 4294967295
    // and gives null. Null comes back without a log; getFluidBox is the variant that logs.
    return idx < vec_fluidBoxes.size() ? &vec_fluidBoxes[idx] : nullptr;
}

IOFluidBox* FluidBoxManager::findIOFluidBox(uint32_t idx) {
    return idx < vec_ioFluidBoxes.size() ? &vec_ioFluidBoxes[idx] : nullptr;
}

FluidBox* FluidBoxManager::getFluidBox(uint32_t idx) {
    FluidBox* box = findFluidBox(idx);
    if (box == nullptr) {
        logError("FluidBoxManager::getFluidBox: invalid idx ({}/{})", idx, vec_fluidBoxes.size());
    }
    return box;
}

IOFluidBox* FluidBoxManager::getIOFluidBox(uint32_t idx) {
    IOFluidBox* box = findIOFluidBox(idx);
    if (box == nullptr) {
        logError("FluidBoxManager::getIOFluidBox: invalid idx ({}/{})", idx, vec_ioFluidBoxes.size());
    }
    return box;
}

// Takes out one entry only: refreshIOFluidBoxLinks adds one for each connection, so a box joined
// by two stays listed after the first is dropped.
void FluidBoxManager::forgetConnectedIOFluidBox(IOFluidBox* box) {
    const auto found = std::find(vec_connectedIOFluidBoxes.begin(), vec_connectedIOFluidBoxes.end(), box);
    if (found != vec_connectedIOFluidBoxes.end()) {
        vec_connectedIOFluidBoxes.erase(found);
    }
}

// --- the passes and the hash ---

void FluidBoxManager::tickIOFluidBoxes() {
    for (IOFluidBox& box : vec_ioFluidBoxes) {
        box.tickUpdate();
    }
}

// With a record the desync values go into the running hash as well, so peers whose hashes are
// compared must agree on whether one is passed.
void FluidBoxManager::addFlowSimHash(uint64_t* runningHash, LockstepHashData* record) {
    *runningHash += calculateHash();
    if (record != nullptr) {
        *runningHash += addIODesyncValues(*record);
    }
}

void FluidBoxManager::tickUpdate_io(uint64_t* runningHash) {
    tickIOFluidBoxes();
    if (isSelectedForTickHash(ownerId)) {
        *runningHash += calculateHash();
    }
}

// Covers only this building's boxes, so the caller must finish this pass for the managers before
// starting tickUpdate_flowSimPostProcess; a move made in between would change contents that later
// flow steps read. The selection by owner id limits the hash, not the simulation.
void FluidBoxManager::tickUpdate_flowSim(uint64_t* runningHash, LockstepHashData* record) {
    for (FluidBox& box : vec_fluidBoxes) {
        box.flowSimStep();
    }
    if (isSelectedForTickHash(ownerId)) {
        addFlowSimHash(runningHash, record);
    }
}

void FluidBoxManager::tickUpdate_flowSimPostProcess(uint64_t* runningHash) {
    for (FluidBox& box : vec_fluidBoxes) {
        box.moveStep();
    }
    if (isSelectedForTickHash(ownerId)) {
        *runningHash += calculateHash();
    }
}

// Box hashes are added with wraparound, so the order of the boxes does not affect the sum; within
// an IO box the folds run in a fixed order, and changing it changes the hash that peers compare.
uint64_t FluidBoxManager::calculateHash() {
    uint64_t sum = 0;
    for (const FluidBox& box : vec_fluidBoxes) {
        sum += box.calculateHash();
    }
    for (const IOFluidBox& box : vec_ioFluidBoxes) {
        uint64_t h = hashFold(hashFold(hashFold(0, box.id), signExtended(box.templateIdx)),
                              floatHashBits(box.transferRatePerSecond_l));
        for (const FluidBoxConnection& connection : box.vec_connections) {
            h += IOFluidBox::connectionHash(connection);
        }
        const uint64_t f =
            hashFold(hashFold(hashFold(0, box.filter.element != nullptr ? box.filter.element->id : 0),
                              box.filter.filterIdx),
                     box.filter.isFixed ? 1 : 0);
        uint64_t u = hashFold(f + h, box.isInput ? 1 : 0);
        u = hashFold(u, floatHashBits(box.content_l));
        u = hashFold(u, floatHashBits(box.capacity_l));
        sum += u;
    }
    return sum;
}

// The slots run on from one manager to the next: each fold starts from the value already there, so
// managers must be visited in the same order on each peer. The answer is the sum of the four slots
// as they then stand, not this building's share: slots at 10, 20, 30 and 40 and no IO boxes give
// 100.
uint64_t FluidBoxManager::addIODesyncValues(LockstepHashData& record) const {
    uint64_t& rates = record[DesyncSlot::FLUID_IO_TRANSFER_RATES];
    uint64_t& contents = record[DesyncSlot::FLUID_IO_CONTENTS];
    uint64_t& capacities = record[DesyncSlot::FLUID_IO_CAPACITIES];
    uint64_t& connections = record[DesyncSlot::FLUID_IO_CONNECTIONS];
    for (const IOFluidBox& box : vec_ioFluidBoxes) {
        rates = hashFold(rates, floatHashBits(box.transferRatePerSecond_l)) + rates;
        contents = contents + hashFold(contents, floatHashBits(box.content_l));
        capacities = hashFold(capacities, floatHashBits(box.capacity_l)) + capacities;
        for (const FluidBoxConnection& connection : box.vec_connections) {
            connections += IOFluidBox::connectionHash(connection);
        }
    }
    return rates + contents + connections + capacities;
}

// --- element sets ---

bool FluidBoxManager::validateAddElementalItemSet(const ElementalItemSet& set) const {
    return eachAmountWithin(set, vec_ioFluidBoxes, false,
                            [](const IOFluidBox& box) { return box.capacity_l - box.content_l; });
}

bool FluidBoxManager::validateRemoveElementalItemSet(const ElementalItemSet& set) const {
    return eachAmountWithin(set, vec_ioFluidBoxes, true, [](const IOFluidBox& box) { return box.content_l; });
}

// Drains the ordinary input boxes in order: for 5 l from boxes holding 3 l and 4 l of the element,
// the first gives 3, the second 2. It answers true even if the boxes ran short, so the amount has
// to be checked beforehand with validateRemoveElementalItemSet.
bool FluidBoxManager::removeElementalItemSet(const ElementalItemSet& set) {
    for (const ElementAmount& entry : set) {
        float left = litresOf(entry);
        for (IOFluidBox& box : vec_ioFluidBoxes) {
            if (!box.isInput || box.type != 0) {
                continue;
            }
            left -= box.removeContent(entry.elementTemplate, left);
            if (left <= 0.0f) {
                break;
            }
        }
    }
    return true;
}

// --- savegame ---

FluidBoxManagerData FluidBoxManager::toSavegame() const {
    FluidBoxManagerData record;
    for (const FluidBox& box : vec_fluidBoxes) {
        record.vec_fluidBoxes.push_back(box.toSavegame());
    }
    for (const IOFluidBox& box : vec_ioFluidBoxes) {
        record.vec_ioFluidBoxes.push_back(box.toSavegame());
    }
    return record;
}

void FluidBoxManager::populateSavegameData(BuildableEntityData& record) {
    record.vec_fbm.push_back(toSavegame());
}

void FluidBoxManager::initFromSavegame(const BuildableEntityData& record) {
    markBoxesRemade();
    vec_fluidBoxes.clear();
    vec_ioFluidBoxes.clear();
    // Cleared so that a refusal in an earlier load does not carry over. An entity without a record
    // is left with no boxes.
    linksFromWorldAfterLoad_ = false;
    if (record.vec_fbm.empty()) {
        return;
    }
    const FluidBoxManagerData& saved = record.vec_fbm.front();
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
    // Every box reads its template entry by its index (links, rates): a record whose index
    // is not its position, or lies beyond the template, is refused as a whole.
    for (size_t i = 0; i < saved.vec_fluidBoxes.size(); ++i) {
        const int32_t idx = saved.vec_fluidBoxes[i].templateDataIdx;
        // Record 1 naming entry 2 is refused, and so is a third record when the template has two
        // entries. Fewer records than entries pass, and the manager then has just those boxes.
        if (idx != static_cast<int32_t>(i) || i >= tmpl.vec_fluidBoxes.size()) {
            logError("FluidBoxManager::initFromSavegame: fluid box record {} of entity {} names template entry {} of "
                     "{}, its boxes are built from the template",
                     i, ownerId, idx, tmpl.vec_fluidBoxes.size());
            linksFromWorldAfterLoad_ = true;
        }
    }
    for (size_t i = 0; i < saved.vec_ioFluidBoxes.size(); ++i) {
        const int32_t idx = saved.vec_ioFluidBoxes[i].templateIdx;
        if (idx != static_cast<int32_t>(i) || i >= tmpl.vec_ioFluidBoxes.size()) {
            logError("FluidBoxManager::initFromSavegame: IO fluid box record {} of entity {} names template entry {} "
                     "of {}, its boxes are built from the template",
                     i, ownerId, idx, tmpl.vec_ioFluidBoxes.size());
            linksFromWorldAfterLoad_ = true;
        }
    }
    // One bad record of either kind drops the saved content of both, since buildFromTemplate
    // starts all boxes afresh. The flag stays set so that finalizeSavegameLoad takes the links
    // from the world rather than from the record.
    if (linksFromWorldAfterLoad_) {
        buildFromTemplate();
        return;
    }
    vec_fluidBoxes.reserve(saved.vec_fluidBoxes.size());
    for (const FluidBoxData& box : saved.vec_fluidBoxes) {
        vec_fluidBoxes.emplace_back(parentEntity, 0, 0.0f).initFromSavegame(box, parentEntity);
    }
    vec_ioFluidBoxes.reserve(saved.vec_ioFluidBoxes.size());
    for (const IOFluidBoxData& box : saved.vec_ioFluidBoxes) {
        vec_ioFluidBoxes.emplace_back(parentEntity).initFromSavegame(box);
    }
}

void FluidBoxManager::finalizeSavegameLoad(const BuildableEntityData& record) {
    if (linksFromWorldAfterLoad_) {
        linksFromWorldAfterLoad_ = false;
        refreshFluidBoxLinks();
        refreshIOFluidBoxLinks();
        return;
    }
    if (record.vec_fbm.empty()) {
        return;
    }
    const FluidBoxManagerData& saved = record.vec_fbm.front();
    const auto exists = [](uint64_t id) { return buildingManager != nullptr && buildingManager->getEntityById(id); };
    bool missing = false;
    for (const FluidBoxData& box : saved.vec_fluidBoxes) {
        for (const auto& [id, idx] : box.connectedFluidBoxesAbsolutePos) {
            // Id 0 means unlinked and is not looked up. One id that cannot be found is enough to
            // give up the saved links of all fluid boxes and search the world again; the IO boxes
            // below still take theirs from the record.
            missing = missing || (id != 0 && !exists(id));
        }
    }
    if (missing) {
        logWarning("FluidBoxManager::finalizeSavegameLoad: Missing entity detected. Refreshing pipe links!");
        refreshFluidBoxLinks();
    } else {
        // initFromSavegame made box i from record i: the index is the position.
        for (const FluidBoxData& box : saved.vec_fluidBoxes) {
            if (FluidBox* restored = findFluidBox(static_cast<uint32_t>(box.templateDataIdx))) {
                restored->finalizeAfterSavegameLoad(box);
            }
        }
    }
    const size_t ioBoxes = std::min(saved.vec_ioFluidBoxes.size(), vec_ioFluidBoxes.size());
    for (size_t i = 0; i < ioBoxes; ++i) {
        vec_ioFluidBoxes[i].finalizeAfterSavegameLoad(saved.vec_ioFluidBoxes[i]);
    }
}

void FluidBoxManager::collectModuleConnectionPoints(std::vector<ModuleConnectionPoint*>& points) {
    // The pointers lead into vec_ioFluidBoxes, so they go stale when the boxes are remade; points
    // is added to, not cleared.
    for (IOFluidBox& box : vec_ioFluidBoxes) {
        points.push_back(&box);
    }
}
