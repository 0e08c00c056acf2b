#include "power/EnergyGridManager.h"

#include "entities/BuildingPartEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "foundation/HashFold.h"

namespace {

// Folded in place of the connected building part's id when there is none.
constexpr uint64_t NO_BUILDING_PART_HASH = 8606204;

uint64_t accumulate(uint64_t hash, uint64_t value) {
    return hash + hashFold(hash, value);
}

}  // namespace

bool EnergyGridManager::isPowered(bool* notFull) {
    *notFull = standInSatisfactionFPM < 10000;
    return standInSatisfactionFPM > 0;
}

fpm EnergyGridManager::getPowerSatisfactionFPM() {
    return standInSatisfactionFPM;
}

void EnergyGridManager::consumeEnergy(fpm, BuildableObjectTemplate*) {}

void EnergyGridManager::consumeEnergy(fpm) {}

void EnergyGridManager::setPermanentPowerDemand(fpm) {}

void EnergyGridManager::initializeNew(BuildableEntity* parent) {
    parentEntity = parent;
}

void EnergyGridManager::initFromSavegame(BuildableEntity* parent, const EnergyGridManagerData* record) {
    parentEntity = parent;
    if (record == nullptr) {
        return;
    }
    connectedBuildingPart = nullptr;
    const uint64_t partId = record->connectedBuildingPartIdWithGrid;
    const auto found = buildingRegistry.find(partId);
    if (partId != 0 && entityId_hasTypeTag(partId, EntityIdTag::BUILDING_PART) && found != buildingRegistry.end()) {
        connectedBuildingPart = static_cast<BuildingPartEntity*>(found->second);
    }
    isRegisteredAtNativeEnergySystem = record->isRegisteredAtNativeEnergySystem ? 1 : 0;
    nativeEnergySystemState = record->nativeEnergySystemState;
    nativeEnergySystem_permanentDemand_kjPerTick_fpm = record->nativeEnergySystem_permanentDemand_kjPerTick_fpm;
    desiredPermanentDemand_kjPerTick_fpm = record->desiredPermanentDemand_kjPerTick_fpm;
    hasGridConnection = record->hasGridConnection ? 1 : 0;
}

void EnergyGridManager::registerAtNativeEnergySystem(BuildableObjectTemplate*) {}

void EnergyGridManager::deRegisterFromNativeEnergySystem() {}

void EnergyGridManager::setParentEnabledState(bool) {}

uint64_t EnergyGridManager::calculateHash() const {
    uint64_t hash = hashFold(0, parentEntity != nullptr ? parentEntity->id : 0);
    hash = accumulate(hash, connectedBuildingPart != nullptr ? connectedBuildingPart->id : NO_BUILDING_PART_HASH);
    hash = accumulate(hash, hasGridConnection);
    hash = accumulate(hash, isRegisteredAtNativeEnergySystem);
    hash = accumulate(hash, static_cast<uint32_t>(nativeEnergySystemState));
    hash = accumulate(hash, static_cast<uint64_t>(nativeEnergySystem_permanentDemand_kjPerTick_fpm));
    return accumulate(hash, static_cast<uint64_t>(desiredPermanentDemand_kjPerTick_fpm));
}

EnergyGridManagerData EnergyGridManager::toSavegame() const {
    EnergyGridManagerData record;
    record.connectedBuildingPartIdWithGrid = connectedBuildingPart != nullptr ? connectedBuildingPart->id : 0;
    record.isRegisteredAtNativeEnergySystem = isRegisteredAtNativeEnergySystem != 0;
    record.nativeEnergySystemState = nativeEnergySystemState;
    record.nativeEnergySystem_permanentDemand_kjPerTick_fpm = nativeEnergySystem_permanentDemand_kjPerTick_fpm;
    record.desiredPermanentDemand_kjPerTick_fpm = desiredPermanentDemand_kjPerTick_fpm;
    record.hasGridConnection = hasGridConnection != 0;
    return record;
}
