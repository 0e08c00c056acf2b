#include "power/PoleGrid.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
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
    return static_cast<size_t>(std::clamp<int32_t>(runningIdxAll, 0, BUILDING_TYPE_ARRAY_SIZE - 1));
}

// a * b / c truncated toward zero through 128 bits.
fpm poleGridMulDiv(fpm a, fpm b, fpm c) {
    if (c == 0) {
        throw std::overflow_error("fpm_div: division by zero.");
    }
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
        invokeCallback(managedCallbacks.playAudioClipAtPosition, SHORT_CIRCUIT_AUDIO_CLIP,
                       static_cast<const float*>(position));
    }
}

}  // namespace

PoleGrid::PoleGrid(PoleGridManager* firstMember) : id(makeEntityId(EntityIdTag::POLE_GRID)) {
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

PoleGrid::PoleGrid(const PoleGridData& record) : id(record.id) {
    registerPoleGridId(this);
    gridState = record.gridState;
    energySatisfactionLevel = record.energySatisfactionLevel;
    enabledBuildingsArray = record.enabledBuildingsArray;
    disabledBuildingsArray = record.disabledBuildingsArray;
    // Summed and taken from each tick: within what a grid can hold, else refused with a
    // new grid's value kept.
    for (size_t i = 0; i < permanentEnergyDemand.size(); ++i) {
        takeSavedValue<fpm>(permanentEnergyDemand[i], record.permanentEnergyDemand[i], 0, MAX_SAVED_GRID_AMOUNT,
                            "pole grid permanentEnergyDemand", id);
    }
    takeSavedValue<fpm>(battery_capacity_kj, record.battery_capacity_kj, 0, MAX_SAVED_GRID_AMOUNT,
                        "pole grid battery_capacity_kj", id);
    // Batteries leaving a grid lower its capacity and leave its charge: a charge above the
    // capacity is a state of the game.
    takeSavedValue<fpm>(battery_storedCharge_kj, record.battery_storedCharge_kj, 0, MAX_SAVED_GRID_AMOUNT,
                        "pole grid battery_storedCharge_kj", id);
    energyPerProducerPriorityGroup = record.energyPerProducerPriorityGroup;
    energyAvailablePerTick = record.energyAvailablePerTick;
    energyRequestedPerTick = record.energyRequestedPerTick;
    energyDrawnPerTick = record.energyDrawnPerTick;
    maxTotalProducerOutputPerTick_current = record.maxTotalProducerOutputPerTick_current;
    maxTotalProducerOutputPerTick_lastTick = record.maxTotalProducerOutputPerTick_lastTick;
    battery_delta_kj = record.battery_delta_kj;
    enterManagerMap(this);
}

PoleGrid::~PoleGrid() {
    for (auto& [lvgId, group] : map_transformerGroupsByLvgId) {
        delete group;
    }
    map_transformerGroupsByLvgId.clear();
    // A grid destroyed without deRegister must not stay among the manager's grids.
    if (energySystemManager != nullptr) {
        const auto found = energySystemManager->map_poleGrids.find(id);
        if (found != energySystemManager->map_poleGrids.end() && found->second == this) {
            energySystemManager->map_poleGrids.erase(found);
        }
    }
    if (poleGridRegistry.erase(id) == 0) {
        logError("Ptr with id {} does not exist!", id);
    }
}

void PoleGrid::deRegister() {
    map_gridMgrs.clear();
    map_transformers.clear();
    quor_assert(map_transformerGroupsByLvgId.empty());
    if (energySystemManager != nullptr) {
        quor_assert(energySystemManager->map_poleGrids.find(id) != energySystemManager->map_poleGrids.end());
        energySystemManager->map_poleGrids.erase(id);
    }
}

void PoleGrid::countMember(const BuildableEntity& entity, int32_t sign) {
    const BuildableObjectTemplate& tmpl = *entity.buildableObjectTemplate;
    const size_t type = typeIndex(tmpl.runningIdx_all);
    (entity.isEnabled == 1 ? enabledBuildingsArray : disabledBuildingsArray)[type] += sign;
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
    maxTotalProducerOutputPerTick_lastTick = maxTotalProducerOutputPerTick_current;
    energyAvailablePerTick = 0;
    energyRequestedPerTick = 0;
    energyDrawnPerTick = 0;
    maxTotalProducerOutputPerTick_current = 0;
    battery_delta_kj = 0;
    battery_appliedDelta_kj = 0;
    for (ProducerOffers& offers : map_energyByProducerId) {
        offers.clear();
    }
    energyPerProducerPriorityGroup.fill(0);
    requestedTypes_.clearMarked(energyRequestedPerBuildingType);
    producedTypes_.clearMarked(energyProducedPerBuildingType);
    energyProducedPerTick = 0;
}

void PoleGrid::addProducerEnergy(uint64_t producerEntityId, fpm kj, uint32_t priorityIdx) {
    if (!priorityFits(priorityIdx)) {
        return;
    }
    if (!map_energyByProducerId[priorityIdx].insert(producerEntityId, kj)) {
        logFailedAssertion(
            "map_energyByProducerId[priorityIdx].find(entityId) == map_energyByProducerId[priorityIdx].end()");
        return;
    }
    energyPerProducerPriorityGroup[priorityIdx] += kj;
    energyAvailablePerTick += kj;
    maxTotalProducerOutputPerTick_current += kj;
}

fpm PoleGrid::getProducerEnergy(uint64_t producerEntityId, uint32_t priorityIdx) const {
    if (!priorityFits(priorityIdx)) {
        return 0;
    }
    const auto found = map_energyByProducerId[priorityIdx].find(producerEntityId);
    return found != map_energyByProducerId[priorityIdx].end() ? found->second : 0;
}

void PoleGrid::addRequest(fpm kj, int32_t runningIdxAll) {
    const size_t type = typeIndex(runningIdxAll);
    energyRequestedPerTick += kj;
    energyRequestedPerBuildingType[type] += kj;
    requestedTypes_.mark(type);
}

void PoleGrid::addPermanentDemand(fpm kjPerTick, int32_t runningIdxAll) {
    permanentEnergyDemand[typeIndex(runningIdxAll)] += kjPerTick;
    permanentDemand_.changed();
}

void PoleGrid::removePermanentDemand(fpm kjPerTick, int32_t runningIdxAll) {
    fpm& demand = permanentEnergyDemand[typeIndex(runningIdxAll)];
    quor_assert(demand >= kjPerTick);
    demand -= kjPerTick;
    permanentDemand_.changed();
}

void PoleGrid::shortCircuit(TransformerGroup& group, uint64_t otherGridId) {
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

void PoleGrid::feedTransformerGroups(fpm available) {
    for (auto& [lvgId, group] : map_transformerGroupsByLvgId) {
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
        if (system.suppliedByPoleGridId != 0 && available > 0) {
            shortCircuit(*group, system.suppliedByPoleGridId);
            continue;
        }
        group->grantedEnergyPerTick = system.energyRequestedPerTick;
        if (available > 0) {
            system.suppliedByPoleGridId = id;
        }
        const fpm calculated = group->recomputeCapacity();
        if (calculated != group->transmissionCapacity) {
            logWarning("transmission capacity mismatch, tgLVGid: {}, calc: {}, cache: {}", lvgId, calculated,
                       group->transmissionCapacity);
        }
        group->lvgDemandPerTick = group->grantedEnergyPerTick;
        group->grantedEnergyPerTick = std::min(group->grantedEnergyPerTick, group->transmissionCapacity);
        energyRequestedPerTick += group->grantedEnergyPerTick;
    }
}

void PoleGrid::supplyEnergySystems() {
    for (auto& [lvgId, group] : map_transformerGroupsByLvgId) {
        if (group->map_transformers_enabled.empty()) {
            continue;
        }
        fpm factor = energySatisfactionLevel;
        if (group->lvgDemandPerTick > group->transmissionCapacity) {
            const fpm ratio = poleGridMulDiv(QZ_FPM_BASE, group->transmissionCapacity, group->lvgDemandPerTick);
            factor = fpm_mul(ratio, energySatisfactionLevel);
        }
        const auto found = energySystemManager->map_energySystems.find(lvgId);
        if (found != energySystemManager->map_energySystems.end()) {
            EnergySystem& system = *found->second;
            system.energySatisfactionLevel = factor;
            system.gridState = factor == QZ_FPM_BASE ? 2 : (factor > 0 ? 1 : 0);
        }
        group->deliveredEnergyPerTick = fpm_mulRounded(group->lvgDemandPerTick, factor);
    }
}

void PoleGrid::postPowerConsumptionUpdate() {
    if (!permanentDemand_.isSummed()) {
        permanentDemand_.sum([this](auto&& visit) { visit(permanentEnergyDemand); });
    }
    permanentDemand_.addTo(energyRequestedPerTick, energyRequestedPerBuildingType, requestedTypes_);
    const fpm available = battery_storedCharge_kj + energyAvailablePerTick;
    if (energySystemManager != nullptr) {
        feedTransformerGroups(available);
    }

    if (available <= 0) {
        gridState = 0;
        energySatisfactionLevel = 0;
    } else if (energyRequestedPerTick > available) {
        gridState = 1;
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
        const fpm charge = std::min(battery_capacity_kj - battery_storedCharge_kj, battery_delta_kj);
        battery_storedCharge_kj += charge;
        battery_appliedDelta_kj = charge;
        draw = energyRequestedPerTick + charge;
    } else if (battery_delta_kj < 0 && battery_storedCharge_kj > 0) {
        const fpm take = std::min(battery_storedCharge_kj, -battery_delta_kj);
        battery_storedCharge_kj -= take;
        battery_appliedDelta_kj = -take;
        draw = energyRequestedPerTick - take;
    }

    if (draw > 0) {
        for (int32_t g = POWER_PRODUCER_PRIORITY_GROUP_COUNT - 1; g >= 0; --g) {
            const fpm total = energyPerProducerPriorityGroup[static_cast<size_t>(g)];
            if (total <= 0) {
                continue;
            }
            const fpm share = std::min<fpm>(fpm_div(draw, total), QZ_FPM_BASE);
            bool energyLeft = false;
            for (auto& [producerId, cell] : map_energyByProducerId[static_cast<size_t>(g)]) {
                const fpm taken = fpm_mulRounded(cell, share);
                draw -= taken;
                cell -= taken;
                if (cell > 0) {
                    energyLeft = true;
                } else if (cell < 0) {
                    cell = 0;
                }
            }
            if (draw < POLE_GRID_DRAW_ROUNDING && energyLeft) {
                draw = 0;
            }
        }
    }
    energyDrawnPerTick = energyRequestedPerTick - draw;

    if (available > 0 && energySystemManager != nullptr) {
        supplyEnergySystems();
    }
}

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
    for (size_t i = 0; i < BUILDING_TYPE_ARRAY_SIZE; ++i) {
        h = hashFold(h, signExtended(enabledBuildingsArray[i]));
        h = hashFold(h, signExtended(disabledBuildingsArray[i]));
        h = hashFold(h, signExtended(permanentEnergyDemand[i]));
    }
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

void PoleGrid::dumpDesyncData(std::string& text) const {
    appendFormatted(text, ">>[PG:{}, state:{}, satis:{}, vec_gridMgrs:{}, map_transf:{}, connectedBuildings:\n", id,
                    gridState, energySatisfactionLevel, map_gridMgrs.size(), map_transformers.size());
    for (const auto& [entityId, consumer] : map_gridMgrs) {
        appendFormatted(text, "[{}-{}]", entityId, consumer->poleGrid.id);
    }
    uint64_t arrays = 0;
    for (size_t i = 0; i < BUILDING_TYPE_ARRAY_SIZE; ++i) {
        arrays = hashFold(arrays, signExtended(enabledBuildingsArray[i]));
        arrays = hashFold(arrays, signExtended(disabledBuildingsArray[i]));
        arrays = hashFold(arrays, signExtended(permanentEnergyDemand[i]));
    }
    appendFormatted(text, "{}", arrays);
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
    record.enabledBuildingsArray = enabledBuildingsArray;
    record.disabledBuildingsArray = disabledBuildingsArray;
    record.permanentEnergyDemand = permanentEnergyDemand;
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
