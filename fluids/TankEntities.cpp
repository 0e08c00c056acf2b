/*
 * Fills the polling records of the plain and the modular tank, and keeps the modular tank's fluid,
 * capacity and saved state in step with its connected modules. A module change recomputes the
 * capacity from the counts of towers and tops. Without a top the box holds nothing, and its fluid
 * waits in a backup pair of element and litres until a top returns. That pair is saved, loaded and
 * hashed with the tank.
 */
#include <algorithm>
#include <bit>

#include "fluids/FluidBoxManager.h"
#include "fluids/ModularFluidTankEntity.h"
#include "fluids/TankEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"

void TankEntity::populatePollingData(TankPollingData* record) {
    *record = {};
    record->isEnabled = isEnabled;
    record->isMissingFoundation = isMissingFoundation;
    const FluidBox* box = fbm ? fbm->findFluidBox(0) : nullptr;
    record->elementRunningIdx =
        static_cast<uint16_t>(box != nullptr ? elementRunningIdx(box->contentElement) : NO_ELEMENT_RUNNING_IDX);
    record->content_l = box != nullptr ? box->content_l : 0.0f;
}

// --- the modular tank ---

FluidBox* ModularFluidTankEntity::tankBox() {
    return fbm ? fbm->findFluidBox(0) : nullptr;
}

// The base is restored even when the record is of another kind; the tank's own fields then stay as
// they were. A backup amount is taken over only with its element, and a negative one becomes 0.
void ModularFluidTankEntity::initFromSavegame(const BuildableEntityData& record) {
    initModularBaseFromSavegame(record);
    const auto* tank = dynamic_cast<const ModularFluidTankEntityData*>(&record);
    if (tank == nullptr) {
        return;
    }
    ModularFluidTankSaved::Fields::copy(*this, *tank);
    backupElement = nullptr;
    backup_content_l = 0.0f;
    if (tank->backup_elementTemplateId != 0) {
        backupElement = templateManager_getElementTemplate(tank->backup_elementTemplateId);
        if (backupElement == nullptr) {
            // The fluid set aside is lost with its element; nothing else depends on it.
            logError("ModularFluidTankEntity::initFromSavegame: missing element template {}",
                     tank->backup_elementTemplateId);
        }
    }
    if (backupElement != nullptr) {
        backup_content_l = std::max(tank->backup_content_l, 0.0f);
    }
}

void ModularFluidTankEntity::fillSavegameRecord(ModularFluidTankEntityData& record) {
    populateModularEntityBaseData(record);
    ModularFluidTankSaved::Fields::copy(record, *this);
    // Id 0 stands for no fluid set aside, as initFromSavegame reads it.
    record.backup_elementTemplateId = backupElement != nullptr ? backupElement->id : 0;
    record.backup_content_l = backup_content_l;
}

uint64_t ModularFluidTankEntity::calculateHash_entitySpecific() {
    uint64_t hash = calculateModularBaseHash();
    hash = hashFold(hash, tankIsCurrentlyOperational ? 1 : 0);
    hash = hashFold(hash, backupElement != nullptr ? backupElement->id : 0);
    hash = hashFold(hash, std::bit_cast<uint32_t>(backup_content_l));
    hash = hashFold(hash, amountTowers);
    return hashFold(hash, amountTops);
}

bool ModularFluidTankEntity::validateDisable(uint16_t* code, const ModularEnableOuts& outs) {
    logError("ModularFluidTankEntity::validateDisable called but this is not intended!");
    return ModularEntityBase::validateDisable(code, outs);
}

// Logs the unintended call, yet still sets the flag.
void ModularFluidTankEntity::enableModularEntity() {
    logError("ModularFluidTankEntity::enableModularEntity called but this is not intended!");
    setEnabled(true);
}

void ModularFluidTankEntity::disableModularEntity() {
    logError("ModularFluidTankEntity::disableModularEntity called but this is not intended!");
    setEnabled(false);
}

void ModularFluidTankEntity::onModulesChanged(const BuildableObjectTemplate&, bool) {
    recalculateCapacity();
    updateMissingModuleConnectionFlag();
}

// Example: with a base of 1000 l, 500 l per tower and 3 towers, a topped tank holds 2500 l. With
// 2000 l inside, losing the top sets those aside and empties the box; losing two towers next cuts
// them to 1500 l, which return with the next top.
void ModularFluidTankEntity::recalculateCapacity() {
    const auto& data = buildableObjectTemplate->typeSpecificData.modularFluidTankData;
    const auto countOf = [this](uint64_t moduleTemplateId) {
        const auto found = map_connectedModules.find(moduleTemplateId);
        const int32_t count = found != map_connectedModules.end() ? found->second : 0;
        // The counts are kept in a byte: 300 modules count as 255, also for the capacity.
        return static_cast<uint8_t>(std::clamp(count, 0, 255));
    };
    const bool wasOperational = tankIsCurrentlyOperational;
    amountTowers = countOf(data.capacityModuleTemplateId);
    amountTops = countOf(data.requiredModuleTemplateId);
    FluidBox* box = tankBox();
    const float fullCapacity = data.baseCapacityLitres + static_cast<float>(amountTowers) * data.capacityPerModuleLitres;
    float capacity = 0.0f;
    if (amountTops > 0) {
        capacity = fullCapacity;
        tankIsCurrentlyOperational = true;
    } else {
        // Only the step from working to not working takes the box's fluid; a later module change
        // would otherwise overwrite the backup with the emptied box. It must come before the box
        // is cut to its new capacity below.
        if (wasOperational && box != nullptr) {
            backupElement = box->contentElement;
            backup_content_l = box->content_l;
        }
        if (backupElement != nullptr && backup_content_l > 0.0f) {
            backup_content_l = std::min(fullCapacity, backup_content_l);
        }
        tankIsCurrentlyOperational = false;
    }
    if (box == nullptr) {
        return;
    }
    box->capacity_l = std::max(capacity, 0.0f);
    if (box->contentElement != nullptr) {
        box->content_l = std::min(box->content_l, box->capacity_l);
        // At capacity 0 this empties the box, and an empty box keeps no element.
        if (box->content_l <= 0.0f) {
            box->contentElement = nullptr;
            box->content_l = 0.0f;
        }
    }
    // Needs the new capacity already set on the box. Clearing the backup afterwards keeps the same
    // fluid from being held twice.
    if (tankIsCurrentlyOperational && !wasOperational && backupElement != nullptr && backup_content_l > 0.0f) {
        box->addContent(backupElement, std::min(capacity, backup_content_l));
        backupElement = nullptr;
        backup_content_l = 0.0f;
    }
}

void ModularFluidTankEntity::populatePollingData(ModularFluidTankPollingData* record) {
    *record = {};
    record->isEnabled = isEnabled;
    record->isMissingFoundation = isMissingFoundation;
    const FluidBox* box = tankBox();
    record->content_l = box != nullptr ? box->content_l : 0.0f;
    record->capacity_l = box != nullptr ? box->capacity_l : 0.0f;
    record->elementRunningIdx =
        static_cast<uint16_t>(box != nullptr ? elementRunningIdx(box->contentElement) : NO_ELEMENT_RUNNING_IDX);
    record->filterElementRunningIdx =
        static_cast<uint16_t>(box != nullptr ? elementRunningIdx(box->filterElement) : NO_ELEMENT_RUNNING_IDX);
    record->amountTowers = amountTowers;
    record->amountTops = amountTops;
}
