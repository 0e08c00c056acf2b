#include "power/PoleGridManager.h"

#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PowerLine.h"

bool PoleGridManager::isPowered(bool* notFull) {
    *notFull = false;
    return false;
}

fpm PoleGridManager::getPowerSatisfactionFPM() {
    return poleGrid.ptr != nullptr ? poleGrid->energySatisfactionLevel : 0;
}

void PoleGridManager::consumeEnergy(fpm, BuildableObjectTemplate*) {}

void PoleGridManager::consumeEnergy(fpm) {}

void PoleGridManager::setPermanentPowerDemand(fpm) {}

void PoleGridManager::initializeNew(BuildableEntity* ownerEntity) {
    owner = BuildableEntityPtr(ownerEntity);
    BuildableEntityPtr::lookup(owner.id);
    auto* grid = new PoleGrid(this);
    poleGrid = {grid->id, grid};
    poleGrid.validate();
}

void PoleGridManager::initFromSavegame(BuildableEntity* ownerEntity, const PoleGridManagerData* record) {
    if (record == nullptr) {
        initializeNew(ownerEntity);
        return;
    }
    PoleGrid* grid = nullptr;
    if (energySystemManager != nullptr) {
        const auto found = energySystemManager->map_poleGrids.find(record->poleGridId);
        grid = found != energySystemManager->map_poleGrids.end() ? found->second : nullptr;
    }
    if (grid == nullptr) {
        // Its hash reads the grid: a consumer without one must not exist.
        logError("PoleGridManager::initFromSavegame: missing pole grid {} of entity {}", record->poleGridId,
                 ownerEntity->id);
        initializeNew(ownerEntity);
        return;
    }
    owner = BuildableEntityPtr(ownerEntity);
    BuildableEntityPtr::lookup(owner.id);
    poleGrid = {grid->id, grid};
    grid->map_gridMgrs[owner.id] = this;
    poleGrid_permanentDemand_kjPerTick_fpm = record->poleGrid_permanentDemand_kjPerTick_fpm;
    desiredPermanentDemand_kjPerTick_fpm = record->desiredPermanentDemand_kjPerTick_fpm;
}

void PoleGridManager::setParentEnabledState(bool) {}

PoleGridManagerData PoleGridManager::toSavegame() const {
    PoleGridManagerData record;
    record.poleGridId = poleGrid.id;
    record.poleGrid_permanentDemand_kjPerTick_fpm = poleGrid_permanentDemand_kjPerTick_fpm;
    record.desiredPermanentDemand_kjPerTick_fpm = desiredPermanentDemand_kjPerTick_fpm;
    return record;
}

int32_t PoleGridManager::getRefundedPowerLineCount() const {
    return static_cast<int32_t>(map_powerLines.size()) - internalConnectionCount;
}

void PoleGridManager::buildableEntityDemolishCallback() {
    while (!map_powerLines.empty()) {
        PowerLine* line = map_powerLines.begin()->second;
        if (line->isInternalConnection) {
            logWarning("PoleGridManager.buildableEntityDemolishCallback: internal connection still exists, most likely "
                       "an error.");
        }
        line->disconnect();
        // Gone from this manager even when its ends do not name it.
        map_powerLines.erase(line->id);
        delete line;
    }
    if (poleGrid.ptr != nullptr) {
        poleGrid->deRegister();
        delete poleGrid.ptr;
        poleGrid = {};
    }
}

uint64_t PoleGridManager::calculateHash() const {
    uint64_t hash = hashFold(0, owner->id);
    hash = hashFold(hash, poleGrid->id);
    hash = hashFold(hash, static_cast<uint64_t>(poleGrid_permanentDemand_kjPerTick_fpm));
    hash = hashFold(hash, static_cast<uint64_t>(desiredPermanentDemand_kjPerTick_fpm));
    for (const auto& [lineId, line] : map_powerLines) {
        uint64_t lineHash = hashFold(0, lineId);
        for (const PowerLineBlock& block : line->vec_blocks) {
            lineHash += block.stateHash;
        }
        lineHash = hashFold(lineHash, line->firstEnd != nullptr ? line->firstEnd->id : 0);
        lineHash = hashFold(lineHash, line->secondEnd != nullptr ? line->secondEnd->id : 0);
        hash += lineHash;
    }
    return hash;
}

void PoleGridManager::sendPowerLineEvents(BuildableEntity& firstEnd, bool visible) {
    for (const auto& [lineId, line] : map_powerLines) {
        if (line->firstEnd != &firstEnd) {
            continue;
        }
        if (visible) {
            PollingManager::pushPowerLineEvent(line->id, line->renderPointCount,
                                               Int3{firstEnd.aabb.x, firstEnd.aabb.y, firstEnd.aabb.z}, 1);
        } else {
            PollingManager::pushPowerLineEvent(line->id, 0, Int3{}, 0);
        }
    }
}

void PoleGridManager::collectPowerLineEnds(std::vector<uint64_t>& otherEndIds) const {
    for (const auto& [lineId, line] : map_powerLines) {
        if (line->isInternalConnection) {
            continue;
        }
        const BuildableEntity* other = line->firstEnd == owner.entity ? line->secondEnd : line->firstEnd;
        if (other != nullptr) {
            otherEndIds.push_back(other->id);
        }
    }
}

void PoleGridManager::collectPowerLineBlockIds(std::set<uint64_t>& blockIds) const {
    for (const auto& [lineId, line] : map_powerLines) {
        for (const PowerLineBlock& block : line->vec_blocks) {
            blockIds.insert(block.id);
        }
    }
}

bool PoleGridManager::tryConnectEntities(BuildableEntity& other) {
    PoleGridManager* otherConsumer = PoleGridManager::of(other.getPGM());
    BuildableEntity* self = owner.entity;
    if (otherConsumer == nullptr || otherConsumer == this || self == nullptr) {
        return false;
    }
    for (const auto& [lineId, line] : map_powerLines) {
        if (line->firstEnd == &other || line->secondEnd == &other) {
            return false;
        }
    }
    auto* line = new PowerLine{makeEntityId(EntityIdTag::POWER_LINE), self, 0, &other};
    map_powerLines[line->id] = line;
    otherConsumer->map_powerLines[line->id] = line;
    return true;
}
