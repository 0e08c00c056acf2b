/*
 * Balances the energy of one pole grid each tick. beforeBuildingUpdate clears the tick's totals,
 * then producers add offers and consumers add requests, and postPowerConsumptionUpdate settles: it
 * adds the standing demand and the transformer groups' needs, sets the satisfaction level, moves
 * the battery charge and takes the draw out of the offers by priority. Per-type figures live in a
 * list sorted by type that holds entries just for types that were touched. A grid enters the id
 * registry and the manager's map on construction and leaves both at the latest in its destructor.
 */
#include "power/PoleGrid.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/ObjectPool.h"
#include "foundation/SavedValues.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGridManager.h"
#include "power/TransformerEntity.h"

namespace {

// The draw left below this after a group that kept energy is rounding loss.
constexpr fpm POLE_GRID_DRAW_ROUNDING = 1000;
// Short-circuited transformers nearer the local player than this are heard.
constexpr float SHORT_CIRCUIT_AUDIO_RANGE = 25.0f;
constexpr int32_t SHORT_CIRCUIT_AUDIO_CLIP = 0;

void registerPoleGridId(PoleGrid* grid) {
    // try_emplace keeps the grid already stored under the id, so a duplicate is detected without
    // overwriting it.
    if (!poleGridRegistry.try_emplace(grid->id, grid).second) {
        fatalError(fmt::format("Ptr with id{} already exists!", grid->id));
    }
}

void enterManagerMap(PoleGrid* grid) {
    if (energySystemManager != nullptr) {
        energySystemManager->registerPoleGrid(grid);
    }
}

bool priorityFits(uint32_t priorityIdx) {
    // Template content: refused rather than trapped.
    if (priorityIdx >= POWER_PRODUCER_PRIORITY_GROUP_COUNT) {
        logError("pole grid: producer priority index {} out of range", priorityIdx);
        return false;
    }
    return true;
}

size_t typeIndex(int32_t runningIdxAll) {
    // An index of -1 is counted under type 0 and one past the end under the last type, so the
    // result can index the per-type arrays directly.
    return static_cast<size_t>(std::clamp<int32_t>(runningIdxAll, 0, BUILDING_TYPE_ARRAY_SIZE - 1));
}

// a * b / c truncated toward zero through 128 bits.
fpm poleGridMulDiv(fpm a, fpm b, fpm c) {
    if (c == 0) {
        throw std::overflow_error("fpm_div: division by zero.");
    }
    // The product may exceed 64 bits although the quotient fits, so the range is checked after
    // dividing. 5 * 10 / 4 gives 12, and -5 * 10 / 4 gives -12.
    const __int128 value = static_cast<__int128>(a) * b / c;
    if (value > INT64_MAX || value < INT64_MIN) {
        throw std::overflow_error("fpm_mul: overflow");
    }
    return static_cast<fpm>(value);
}

void playShortCircuitAudio(const TransformerEntity& te) {
    const Character* local = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    if (local == nullptr) {
        return;
    }
    const float position[3] = {static_cast<float>(te.aabb.x), static_cast<float>(te.aabb.y),
                               static_cast<float>(te.aabb.z)};
    const float dx = position[0] - local->lastPosition[0];
    const float dy = position[1] - local->lastPosition[1];
    const float dz = position[2] - local->lastPosition[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= SHORT_CIRCUIT_AUDIO_RANGE) {
        // The position array lives on this stack frame, so the pointer is valid only until the
        // callback returns.
        invokeCallback(managedCallbacks.playAudioClipAtPosition, SHORT_CIRCUIT_AUDIO_CLIP,
                       static_cast<const float*>(position));
    }
}

}  // namespace

ObjectPool<PoleGridSlot>* PoleGrid::currentPool() {
    return energySystemManager != nullptr ? energySystemManager->pool_poleGrids.get() : nullptr;
}

void* PoleGrid::operator new(size_t size) {
    quor_assert(size == sizeof(PoleGridSlot));
    // The pool chosen here has to be the one the room goes back to. The constructors therefore
    // note currentPool() in pool_ for the later delete.
    if (ObjectPool<PoleGridSlot>* pool = currentPool()) {
        return pool->acquire();
    }
    return ::operator new(size, std::align_val_t{alignof(PoleGrid)});
}

namespace {

// The heap branch must pass the same alignment that operator new used.
void releaseRoom(void* room, ObjectPool<PoleGridSlot>* pool) {
    if (pool != nullptr) {
        pool->release(static_cast<PoleGridSlot*>(room));
    } else {
        ::operator delete(room, std::align_val_t{alignof(PoleGrid)});
    }
}

}  // namespace

void PoleGrid::operator delete(PoleGrid* grid, std::destroying_delete_t) {
    // A destroying delete has to run the destructor itself, and pool_ must be read before that
    // ends the object's life.
    ObjectPool<PoleGridSlot>* pool = grid->pool_;
    grid->~PoleGrid();
    releaseRoom(grid, pool);
}

// Takes back the room when a constructor throws during a new expression. The grid's pool_ can't be
// relied on then, so the current pool is asked, as operator new did just before.
void PoleGrid::operator delete(void* room) {
    releaseRoom(room, currentPool());
}

// A null first member, or one without an owner entity, gives an empty grid that is still
// registered.
PoleGrid::PoleGrid(PoleGridManager* firstMember) : id(makeEntityId(EntityIdTag::POLE_GRID)), pool_(currentPool()) {
    registerPoleGridId(this);
    if (firstMember != nullptr && firstMember->owner.entity != nullptr) {
        map_gridMgrs[firstMember->owner.id] = firstMember;
        countMember(*firstMember->owner.entity, 1);
    }
    enterManagerMap(this);
}

namespace {

// 2^50 fpm: a grid's batteries and demands far below it, their sums far inside 64 bits.
constexpr fpm MAX_SAVED_GRID_AMOUNT = fpm{1} << 50;

}  // namespace

// Restores the figures and totals from the record without counting members. The member and
// transformer maps start empty here, so running countMember for the same buildings on top would
// count them twice.
PoleGrid::PoleGrid(const PoleGridData& record) : id(record.id), pool_(currentPool()) {
    registerPoleGridId(this);
    gridState = record.gridState;
    energySatisfactionLevel = record.energySatisfactionLevel;
    for (size_t type = 0; type < BUILDING_TYPE_ARRAY_SIZE; ++type) {
        // Summed and taken from each tick: within what a grid can hold, else refused with
        // a new grid's value kept.
        fpm demand = 0;
        takeSavedValue<fpm>(demand, record.permanentEnergyDemand[type], 0, MAX_SAVED_GRID_AMOUNT,
                            "pole grid permanentEnergyDemand", id);
        // A type whose saved figures are all zero gets no entry, which keeps the list short.
        // Readers answer 0 for a missing type, so the result is the same.
        if (record.enabledBuildingsArray[type] != 0 || record.disabledBuildingsArray[type] != 0 || demand != 0) {
            TypeFigures& figures = figuresOf(type);
            figures.enabled = record.enabledBuildingsArray[type];
            figures.disabled = record.disabledBuildingsArray[type];
            figures.permanentDemand = demand;
        }
    }
    takeSavedValue<fpm>(battery_capacity_kj, record.battery_capacity_kj, 0, MAX_SAVED_GRID_AMOUNT,
                        "pole grid battery_capacity_kj", id);
    // Batteries leaving a grid lower its capacity and leave its charge: a charge above the
    // capacity is a state of the game.
    takeSavedValue<fpm>(battery_storedCharge_kj, record.battery_storedCharge_kj, 0, MAX_SAVED_GRID_AMOUNT,
                        "pole grid battery_storedCharge_kj", id);
    energyPerProducerPriorityGroup = record.energyPerProducerPriorityGroup;
    // The saved totals go at the next tick's start, as offers' totals do.
    offeredGroups_ = static_cast<uint16_t>((1U << POWER_PRODUCER_PRIORITY_GROUP_COUNT) - 1);
    energyAvailablePerTick = record.energyAvailablePerTick;
    energyRequestedPerTick = record.energyRequestedPerTick;
    energyDrawnPerTick = record.energyDrawnPerTick;
    maxTotalProducerOutputPerTick_current = record.maxTotalProducerOutputPerTick_current;
    maxTotalProducerOutputPerTick_lastTick = record.maxTotalProducerOutputPerTick_lastTick;
    battery_delta_kj = record.battery_delta_kj;
    enterManagerMap(this);
}

PoleGrid::~PoleGrid() {
    // What a building keeps of its grid may name this one (SatisfactionLink).
    if (energySystemManager != nullptr) {
        energySystemManager->wiringChanged();
    }
    // The grid owns its transformer groups, whereas the members and transformers in its other maps
    // are merely pointed to.
    for (auto& [lvgId, group] : map_transformerGroupsByLvgId) {
        delete group;
    }
    map_transformerGroupsByLvgId.clear();
    // A grid destroyed without deRegister must not stay among the manager's grids.
    if (energySystemManager != nullptr) {
        const auto found = energySystemManager->map_poleGrids.find(id);
        // Comparing the pointer keeps a different grid stored under the same id from being
        // removed.
        if (found != energySystemManager->map_poleGrids.end() && found->second == this) {
            energySystemManager->map_poleGrids.erase(found);
        }
    }
    if (poleGridRegistry.erase(id) == 0) {
        logError("Ptr with id {} does not exist!", id);
    }
}

// Takes the grid out of the manager's map but leaves its entry in poleGridRegistry, which the
// destructor removes. The transformer groups must be gone before this is called.
void PoleGrid::deRegister() {
    map_gridMgrs.clear();
    map_transformers.clear();
    quor_assert(map_transformerGroupsByLvgId.empty());
    if (energySystemManager != nullptr) {
        quor_assert(energySystemManager->map_poleGrids.find(id) != energySystemManager->map_poleGrids.end());
        energySystemManager->map_poleGrids.erase(id);
    }
}

// Adds a member with sign 1 or takes it out with sign -1. The counter is picked by isEnabled at
// the time of the call, so a building that switches while it is a member must go through
// moveEnabledCount, or its removal would lower the wrong counter. Battery capacity counts whether
// the battery is enabled or not.
void PoleGrid::countMember(const BuildableEntity& entity, int32_t sign) {
    const BuildableObjectTemplate& tmpl = *entity.buildableObjectTemplate;
    TypeFigures& figures = figuresOf(typeIndex(tmpl.runningIdx_all));
    (entity.isEnabled == 1 ? figures.enabled : figures.disabled) += sign;
    if (tmpl.powerRole == POWER_ROLE_BATTERY) {
        battery_capacity_kj += sign * tmpl.typeSpecificData.batteryData.capacity_kj_fpm;
    }
    if (tmpl.powerRole == POWER_ROLE_TRANSFORMER) {
        if (sign > 0) {
            map_transformers[entity.id] = const_cast<BuildableEntity*>(&entity);
        } else {
            map_transformers.erase(entity.id);
        }
    }
}

void PoleGrid::beforeBuildingUpdate() {
    // Must come before the reset below, which would otherwise wipe the value being kept. The
    // stored battery charge is not reset, as it carries over between ticks.
    maxTotalProducerOutputPerTick_lastTick = maxTotalProducerOutputPerTick_current;
    energyAvailablePerTick = 0;
    energyRequestedPerTick = 0;
    energyDrawnPerTick = 0;
    maxTotalProducerOutputPerTick_current = 0;
    battery_delta_kj = 0;
    battery_appliedDelta_kj = 0;
    // Visits just the groups that have their bit set, lowest first, with groups & (groups - 1)
    // dropping the bit just handled. A mask of binary 101 clears groups 0 and 2.
    for (uint32_t groups = offeredGroups_; groups != 0; groups &= groups - 1) {
        const auto group = static_cast<size_t>(std::countr_zero(groups));
        map_energyByProducerId[group].clear();
        energyPerProducerPriorityGroup[group] = 0;
    }
    offeredGroups_ = 0;
    // The flags spare the walk over the type list in ticks where nothing was requested or produced
    // by type.
    if (requestedByType_ || producedByType_) {
        for (TypeFigures& figures : typeFigures_) {
            figures.requested = 0;
            figures.produced = 0;
        }
        requestedByType_ = false;
        producedByType_ = false;
    }
    bookedInRequests_ = false;
    energyProducedPerTick = 0;
}

void PoleGrid::addProducerEnergy(uint64_t producerEntityId, fpm kj, uint32_t priorityIdx) {
    if (!priorityFits(priorityIdx)) {
        return;
    }
    // A producer can offer once per group and tick. The insert comes before the totals are
    // touched, so a refused second offer changes nothing.
    if (!map_energyByProducerId[priorityIdx].insert(producerEntityId, kj)) {
        logFailedAssertion(
            "map_energyByProducerId[priorityIdx].find(entityId) == map_energyByProducerId[priorityIdx].end()");
        return;
    }
    // Without this bit the settlement would skip the group, and the next tick would not clear its
    // offers, so the producer's next insert would be refused.
    offeredGroups_ = static_cast<uint16_t>(offeredGroups_ | (1U << priorityIdx));
    energyPerProducerPriorityGroup[priorityIdx] += kj;
    energyAvailablePerTick += kj;
    maxTotalProducerOutputPerTick_current += kj;
}

fpm PoleGrid::getProducerEnergy(uint64_t producerEntityId, uint32_t priorityIdx) const {
    if (!priorityFits(priorityIdx)) {
        return 0;
    }
    // Before the settlement this is the full offer. Afterwards it is what was not drawn, since
    // postPowerConsumptionUpdate lowers the cells in place.
    const auto found = map_energyByProducerId[priorityIdx].find(producerEntityId);
    return found != map_energyByProducerId[priorityIdx].end() ? found->second : 0;
}

void PoleGrid::addRequest(fpm kj, int32_t runningIdxAll) {
    energyRequestedPerTick += kj;
    figuresOf(typeIndex(runningIdxAll)).requested += kj;
    requestedByType_ = true;
}

void PoleGrid::addProduced(size_t type, fpm kj) {
    figuresOf(std::min(type, BUILDING_TYPE_ARRAY_SIZE - 1)).produced += kj;
    producedByType_ = true;
}

// Has to run before permanentDemand is changed. While bookedInRequests_ is set, the standing
// demand is part of this tick's requests without being written into requested. Writing it there
// now fixes the tick's figure: with 15 requested and 40 standing, requested becomes 55 and stays
// so when the standing demand then rises to 60.
void PoleGrid::beforeBookedDemandChanges() {
    if (bookedInRequests_) {
        for (TypeFigures& figures : typeFigures_) {
            figures.requested += figures.permanentDemand;
        }
        requestedByType_ = true;
        bookedInRequests_ = false;
    }
    // Makes the next settlement sum the standing demand anew instead of using the cached total.
    bookedSummed_ = false;
}

void PoleGrid::addPermanentDemand(fpm kjPerTick, int32_t runningIdxAll) {
    beforeBookedDemandChanges();
    figuresOf(typeIndex(runningIdxAll)).permanentDemand += kjPerTick;
}

void PoleGrid::removePermanentDemand(fpm kjPerTick, int32_t runningIdxAll) {
    beforeBookedDemandChanges();
    fpm& demand = figuresOf(typeIndex(runningIdxAll)).permanentDemand;
    // Removals must match earlier additions in amount and type, so the standing demand does not
    // fall below zero.
    quor_assert(demand >= kjPerTick);
    demand -= kjPerTick;
}

void PoleGrid::moveEnabledCount(int32_t runningIdxAll, bool nowEnabled) {
    TypeFigures& figures = figuresOf(typeIndex(runningIdxAll));
    // The references pick the counters by direction, so the sum of enabled and disabled stays the
    // same.
    int32_t& from = nowEnabled ? figures.disabled : figures.enabled;
    int32_t& to = nowEnabled ? figures.enabled : figures.disabled;
    quor_assert(from > 0);
    --from;
    ++to;
}

// Adds the other grid's building counts and standing demand to this one. The other grid is left
// unchanged, and its requested and produced amounts of the tick, its battery values and its
// members are not carried over here.
void PoleGrid::absorbTypeFigures(const PoleGrid& other) {
    beforeBookedDemandChanges();
    for (const TypeFigures& theirs : other.typeFigures_) {
        TypeFigures& figures = figuresOf(theirs.type);
        figures.enabled += theirs.enabled;
        figures.disabled += theirs.disabled;
        figures.permanentDemand += theirs.permanentDemand;
    }
}

// Gives the position of the type, or the position where it would have to be inserted. With types
// 2, 5 and 9 in the list, asking for 7 gives 2, so callers must compare the type found there.
size_t PoleGrid::slotOfType(size_t type) const {
    // Repeated calls for one type skip the search. The remembered position may be out of date
    // after an insert, which is why both its range and its type are checked.
    if (lastFigures_ < typeFigures_.size() && typeFigures_[lastFigures_].type == type) {
        return lastFigures_;
    }
    const auto at = std::lower_bound(typeFigures_.begin(), typeFigures_.end(), type,
                                     [](const TypeFigures& figures, size_t value) { return figures.type < value; });
    return static_cast<size_t>(at - typeFigures_.begin());
}

// Makes a zeroed entry when the type has none. The reference is valid until another type is
// inserted, since that can move the vector's elements.
PoleGrid::TypeFigures& PoleGrid::figuresOf(size_t type) {
    const size_t slot = slotOfType(type);
    if (slot == typeFigures_.size() || typeFigures_[slot].type != type) {
        TypeFigures made;
        made.type = static_cast<uint32_t>(type);
        // Inserting at the found position keeps the types ascending, which both the binary search
        // and foldTypeFigures depend on.
        typeFigures_.insert(typeFigures_.begin() + static_cast<std::ptrdiff_t>(slot), made);
    }
    lastFigures_ = slot;
    return typeFigures_[slot];
}

// Unlike figuresOf it adds no entry, so queries leave the list as it is and get null for an
// unknown type.
const PoleGrid::TypeFigures* PoleGrid::findFigures(size_t type) const {
    const size_t slot = slotOfType(type);
    if (slot == typeFigures_.size() || typeFigures_[slot].type != type) {
        return nullptr;
    }
    lastFigures_ = slot;
    return &typeFigures_[slot];
}

int32_t PoleGrid::enabledOfType(int32_t runningIdxAll) const {
    const TypeFigures* figures = findFigures(typeIndex(runningIdxAll));
    return figures != nullptr ? figures->enabled : 0;
}

int32_t PoleGrid::disabledOfType(int32_t runningIdxAll) const {
    const TypeFigures* figures = findFigures(typeIndex(runningIdxAll));
    return figures != nullptr ? figures->disabled : 0;
}

fpm PoleGrid::permanentDemandOfType(int32_t runningIdxAll) const {
    const TypeFigures* figures = findFigures(typeIndex(runningIdxAll));
    return figures != nullptr ? figures->permanentDemand : 0;
}

fpm PoleGrid::requestedOfType(int32_t runningIdxAll) const {
    const TypeFigures* figures = findFigures(typeIndex(runningIdxAll));
    if (figures == nullptr) {
        return 0;
    }
    return requestsOf(*figures);
}

// The four arrays must each have room for BUILDING_TYPE_ARRAY_SIZE values. They are zeroed first
// because the list has no entries for untouched types.
void PoleGrid::copyTypeFigures(int32_t* enabled, int32_t* disabled, int64_t* requested, int64_t* produced) const {
    std::fill_n(enabled, BUILDING_TYPE_ARRAY_SIZE, 0);
    std::fill_n(disabled, BUILDING_TYPE_ARRAY_SIZE, 0);
    std::fill_n(requested, BUILDING_TYPE_ARRAY_SIZE, 0);
    std::fill_n(produced, BUILDING_TYPE_ARRAY_SIZE, 0);
    for (const TypeFigures& figures : typeFigures_) {
        enabled[figures.type] = figures.enabled;
        disabled[figures.type] = figures.disabled;
        requested[figures.type] = requestsOf(figures);
        produced[figures.type] = figures.produced;
    }
}

fpm PoleGrid::producedOfType(int32_t runningIdxAll) const {
    const TypeFigures* figures = findFigures(typeIndex(runningIdxAll));
    return figures != nullptr ? figures->produced : 0;
}

void PoleGrid::shortCircuit(TransformerGroup& group, uint64_t otherGridId) {
    // The enabled transformers of both grids are gathered first, so no map of enabled transformers
    // is being walked here while transformers are switched off.
    std::vector<TransformerEntity*> transformers;
    for (const auto& [teId, te] : group.map_transformers_enabled) {
        transformers.push_back(te);
    }
    const auto other = energySystemManager->map_poleGrids.find(otherGridId);
    if (other != energySystemManager->map_poleGrids.end()) {
        const auto otherGroup = other->second->map_transformerGroupsByLvgId.find(group.lvgId);
        if (otherGroup != other->second->map_transformerGroupsByLvgId.end()) {
            for (const auto& [teId, te] : otherGroup->second->map_transformers_enabled) {
                transformers.push_back(te);
            }
        }
    }
    for (TransformerEntity* te : transformers) {
        te->setEnabled(false);
        te->lastDisableWasShortCircuit = true;
        te->showShortCircuitMessage = true;
        playShortCircuitAudio(*te);
    }
}

// Adds to the grid's requests what its transformer groups may pass on to their energy systems. It
// has to run before the satisfaction level is worked out, because that level is based on the
// raised total.
void PoleGrid::feedTransformerGroups(fpm available) {
    for (auto& [lvgId, group] : map_transformerGroupsByLvgId) {
        // Reset ahead of the skips below, so a group that is passed over does not keep last tick's
        // amounts.
        group->grantedEnergyPerTick = 0;
        group->lvgDemandPerTick = 0;
        group->deliveredEnergyPerTick = 0;
        if (group->map_transformers_enabled.empty()) {
            continue;
        }
        const auto found = energySystemManager->map_energySystems.find(lvgId);
        if (found == energySystemManager->map_energySystems.end()) {
            continue;
        }
        EnergySystem& system = *found->second;
        // A nonzero id means another grid has already claimed this system as its supply. A grid
        // without energy neither claims a system nor causes a short circuit.
        if (system.suppliedByPoleGridId != 0 && available > 0) {
            shortCircuit(*group, system.suppliedByPoleGridId);
            continue;
        }
        group->grantedEnergyPerTick = system.energyRequestedPerTick;
        if (available > 0) {
            system.suppliedByPoleGridId = id;
        }
        const fpm calculated = group->recomputeCapacity();
        // A mismatch is only logged, and the cached capacity stays in use below.
        if (calculated != group->transmissionCapacity) {
            logWarning("transmission capacity mismatch, tgLVGid: {}, calc: {}, cache: {}", lvgId, calculated,
                       group->transmissionCapacity);
        }
        // The full demand is kept apart from the capped grant, because supplyEnergySystems needs
        // both. A demand of 500 through a capacity of 300 leaves lvgDemandPerTick at 500, while
        // 300 is granted and added to the grid's requests.
        group->lvgDemandPerTick = group->grantedEnergyPerTick;
        group->grantedEnergyPerTick = std::min(group->grantedEnergyPerTick, group->transmissionCapacity);
        energyRequestedPerTick += group->grantedEnergyPerTick;
    }
}

// Passes the grid's satisfaction on to the energy systems, lowered further where a group's
// transformers are the bottleneck. It needs the satisfaction level of this tick and the demand
// stored by feedTransformerGroups.
void PoleGrid::supplyEnergySystems() {
    for (auto& [lvgId, group] : map_transformerGroupsByLvgId) {
        if (group->map_transformers_enabled.empty()) {
            continue;
        }
        fpm factor = energySatisfactionLevel;
        if (group->lvgDemandPerTick > group->transmissionCapacity) {
            // With demand 500, capacity 300 and the grid half satisfied, the ratio is 0.6 and the
            // factor 0.3. That delivers 150, the same as half of the 300 granted.
            const fpm ratio = poleGridMulDiv(QZ_FPM_BASE, group->transmissionCapacity, group->lvgDemandPerTick);
            factor = fpm_mul(ratio, energySatisfactionLevel);
        }
        const auto found = energySystemManager->map_energySystems.find(lvgId);
        if (found != energySystemManager->map_energySystems.end()) {
            EnergySystem& system = *found->second;
            system.energySatisfactionLevel = factor;
            // The same scale as the grid's own state: 2 for full supply, 1 for partial and 0 for
            // none.
            system.gridState = factor == QZ_FPM_BASE ? 2 : (factor > 0 ? 1 : 0);
        }
        group->deliveredEnergyPerTick = fpm_mulRounded(group->lvgDemandPerTick, factor);
    }
}

void PoleGrid::postPowerConsumptionUpdate() {
    // The sum is kept across ticks and redone only after beforeBookedDemandChanges has marked it
    // stale.
    if (!bookedSummed_) {
        bookedTotal_ = 0;
        for (const TypeFigures& figures : typeFigures_) {
            bookedTotal_ += figures.permanentDemand;
        }
        bookedSummed_ = true;
    }
    energyRequestedPerTick += bookedTotal_;
    // From here the standing demand counts as part of the tick's requests, which
    // beforeBookedDemandChanges has to respect.
    bookedInRequests_ = true;
    // The stored charge counts as available, so a charged battery can keep the grid fully
    // satisfied without any producer.
    const fpm available = battery_storedCharge_kj + energyAvailablePerTick;
    if (energySystemManager != nullptr) {
        feedTransformerGroups(available);
    }

    if (available <= 0) {
        // A grid with no energy is in state 0 even when nothing is requested.
        gridState = 0;
        energySatisfactionLevel = 0;
    } else if (energyRequestedPerTick > available) {
        gridState = 1;
        // With 60 available and 80 requested this is 0.75. The branch condition ensures that the
        // quotient does not exceed 1.
        energySatisfactionLevel = fpm_div(available, energyRequestedPerTick);
        quor_assert(energySatisfactionLevel <= QZ_FPM_BASE);
    } else {
        gridState = 2;
        energySatisfactionLevel = QZ_FPM_BASE;
    }

    if (battery_capacity_kj > 0) {
        battery_delta_kj = energyAvailablePerTick - energyRequestedPerTick;
    }
    fpm draw = energyRequestedPerTick;
    if (battery_delta_kj > 0) {
        // Limited by the room left: capacity 100, charge 90 and a surplus of 30 store 10, which
        // the producers must deliver on top of the requests. A charge above the capacity makes
        // this negative, so the store drops to the capacity and the producers are asked for that
        // much less.
        const fpm charge = std::min(battery_capacity_kj - battery_storedCharge_kj, battery_delta_kj);
        battery_storedCharge_kj += charge;
        battery_appliedDelta_kj = charge;
        draw = energyRequestedPerTick + charge;
    } else if (battery_delta_kj < 0 && battery_storedCharge_kj > 0) {
        // With 50 offered, 100 requested and 20 stored, the delta is -50 and the battery gives its
        // 20. That leaves a draw of 80 for the producers.
        const fpm take = std::min(battery_storedCharge_kj, -battery_delta_kj);
        battery_storedCharge_kj -= take;
        battery_appliedDelta_kj = -take;
        draw = energyRequestedPerTick - take;
    }

    if (draw > 0) {
        // The group with the highest index is drained first, and lower ones cover what it could
        // not. A draw of 150 on two groups offering 100 each takes all of the higher group and
        // half of the lower.
        for (int32_t g = POWER_PRODUCER_PRIORITY_GROUP_COUNT - 1; g >= 0; --g) {
            if ((offeredGroups_ & (1U << g)) == 0) {
                continue;
            }
            // This is the sum as offered. The loop lowers the single cells but not the group
            // total, so the total still shows the offer after settling.
            const fpm total = energyPerProducerPriorityGroup[static_cast<size_t>(g)];
            if (total <= 0) {
                continue;
            }
            // The producers of a group give the same fraction of their offers, at most all of it.
            const fpm share = std::min<fpm>(fpm_div(draw, total), QZ_FPM_BASE);
            bool energyLeft = false;
            for (auto& [producerId, cell] : map_energyByProducerId[static_cast<size_t>(g)]) {
                // What stays in the cell is the producer's unused energy, as getProducerEnergy
                // reports it.
                const fpm taken = fpm_mulRounded(cell, share);
                draw -= taken;
                cell -= taken;
                if (cell > 0) {
                    energyLeft = true;
                } else if (cell < 0) {
                    cell = 0;
                }
            }
            // When the group still has energy, the draw should have been covered, so a tiny rest
            // comes from rounding each cell. Setting it to 0 keeps lower groups from being tapped
            // for it.
            if (draw < POLE_GRID_DRAW_ROUNDING && energyLeft) {
                draw = 0;
            }
        }
    }
    // Whatever is still in draw was not met. Continuing the case of 100 requested, 20 from the
    // battery and 50 from producers, draw ends at 30 and 70 is recorded, battery included. Energy
    // that goes into charging is not part of the figure.
    energyDrawnPerTick = energyRequestedPerTick - draw;

    // Comes last because it hands on the satisfaction level set above. Without available energy
    // the groups keep the delivered amount of 0 that feedTransformerGroups gave them.
    if (available > 0 && energySystemManager != nullptr) {
        supplyEnergySystems();
    }
}

// Hashes the sparse list as if it were full arrays with zeros for missing types, so an entry of
// zeros and no entry give the same result. Requested and produced amounts are left out.
uint64_t PoleGrid::foldTypeFigures(uint64_t hash) const {
    // A fold of 0 turns the hash right by 7 bits: a type without figures, three of them.
    constexpr int32_t TURN_PER_TYPE = 21;
    const auto turnPast = [&hash](size_t types) {
        // Turning by 64 bits changes nothing, so just the remainder is used: four missing types
        // are 84 bits, a turn of 20.
        hash = std::rotr(hash, static_cast<int32_t>((types * TURN_PER_TYPE) % 64));
    };
    size_t next = 0;
    for (const TypeFigures& figures : typeFigures_) {
        // The gap since the last entry is unsigned, so the types must be in ascending order.
        turnPast(figures.type - next);
        hash = hashFold(hash, signExtended(figures.enabled));
        hash = hashFold(hash, signExtended(figures.disabled));
        hash = hashFold(hash, signExtended(figures.permanentDemand));
        next = figures.type + 1;
    }
    turnPast(BUILDING_TYPE_ARRAY_SIZE - next);
    return hash;
}

// The result depends on the order of the folds, so moving, adding or dropping one changes the hash
// for the same state. Of the transformers just the number goes in, and battery_appliedDelta_kj is
// not included.
uint64_t PoleGrid::calculateHash() const {
    uint64_t h = hashFold(0, id);
    h = hashFold(h, signExtended(gridState));
    h = hashFold(h, signExtended(energySatisfactionLevel));
    h = hashFold(h, map_gridMgrs.size());
    for (const auto& [entityId, consumer] : map_gridMgrs) {
        h = hashFold(h, entityId);
        h = hashFold(h, consumer->poleGrid.id);
    }
    h = hashFold(h, map_transformers.size());
    h = foldTypeFigures(h);
    h = hashFold(h, signExtended(battery_capacity_kj));
    h = hashFold(h, signExtended(battery_storedCharge_kj));
    for (const fpm total : energyPerProducerPriorityGroup) {
        h = hashFold(h, signExtended(total));
    }
    for (const fpm value : {energyAvailablePerTick, energyRequestedPerTick, energyDrawnPerTick,
                            maxTotalProducerOutputPerTick_current, maxTotalProducerOutputPerTick_lastTick,
                            battery_delta_kj}) {
        h = hashFold(h, signExtended(value));
    }
    return h;
}

// Writes out the values that calculateHash folds, in the same order, so two dumps can be compared
// to find where the states part. The per-type figures appear as a single hash.
void PoleGrid::dumpDesyncData(std::string& text) const {
    appendFormatted(text, ">>[PG:{}, state:{}, satis:{}, vec_gridMgrs:{}, map_transf:{}, connectedBuildings:\n", id,
                    gridState, energySatisfactionLevel, map_gridMgrs.size(), map_transformers.size());
    for (const auto& [entityId, consumer] : map_gridMgrs) {
        appendFormatted(text, "[{}-{}]", entityId, consumer->poleGrid.id);
    }
    appendFormatted(text, "{}", foldTypeFigures(0));
    appendFormatted(text, "\n{}, {}, ppgroups:\n", battery_capacity_kj, battery_storedCharge_kj);
    for (size_t g = 0; g < POWER_PRODUCER_PRIORITY_GROUP_COUNT; ++g) {
        appendFormatted(text, "{}:{}|", g, energyPerProducerPriorityGroup[g]);
    }
    appendFormatted(text, "\n{}, {}, {}, {}, {}, {}]<<\n\n", energyAvailablePerTick,
                    energyRequestedPerTick, energyDrawnPerTick, maxTotalProducerOutputPerTick_current,
                    maxTotalProducerOutputPerTick_lastTick, battery_delta_kj);
}

PoleGridData PoleGrid::toSavegame() const {
    PoleGridData record;
    record.id = id;
    record.gridState = gridState;
    record.energySatisfactionLevel = energySatisfactionLevel;
    // Types without an entry keep the record's own initial values. The type is a valid index
    // because the callers of figuresOf clamp it or loop within the array size.
    for (const TypeFigures& figures : typeFigures_) {
        record.enabledBuildingsArray[figures.type] = figures.enabled;
        record.disabledBuildingsArray[figures.type] = figures.disabled;
        record.permanentEnergyDemand[figures.type] = figures.permanentDemand;
    }
    record.battery_capacity_kj = battery_capacity_kj;
    record.battery_storedCharge_kj = battery_storedCharge_kj;
    record.energyPerProducerPriorityGroup = energyPerProducerPriorityGroup;
    record.energyAvailablePerTick = energyAvailablePerTick;
    record.energyRequestedPerTick = energyRequestedPerTick;
    record.energyDrawnPerTick = energyDrawnPerTick;
    record.maxTotalProducerOutputPerTick_current = maxTotalProducerOutputPerTick_current;
    record.maxTotalProducerOutputPerTick_lastTick = maxTotalProducerOutputPerTick_lastTick;
    record.battery_delta_kj = battery_delta_kj;
    for (const auto& [lvgId, group] : map_transformerGroupsByLvgId) {
        record.map_transformerGroups[lvgId] = group->toSavegame();
    }
    return record;
}
