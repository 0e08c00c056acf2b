/*
 * Attaches a module to the carrier found at its template's probe position, hands it to the base
 * that carrier belongs to, and takes it out again on demolition. initializeNew finishes its checks
 * before it writes a link, so a refused module has neither parent nor base. The light state, the
 * fluid speed modifier and the demolition check then depend on baseEntity, while the power getters
 * go through the module's own powerConsumerManager.
 */
#include "entities/ModularEntityModule.h"

#include "entities/BuildingRegistrar.h"
#include "entities/ModularEntityBase.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

PartPtr<PowerConsumerHolder> makeConsumerManager(BuildableEntity& owner) {
    return BuildingParts::makeOwned<PowerConsumerHolder>(PartKind::POWER_CONSUMER_MANAGER, owner);
}

}  // namespace

// InertBuildableEntity is built first, which matters because ModularEntityData reads the template
// through the owner pointer to size its nodes.
ModularEntityModule::ModularEntityModule(uint64_t entityId, const Int3& position, uint8_t orientation,
                                         const Quaternion& rotation, const Int3& size, BuildableObjectTemplate* tmpl,
                                         int32_t mode, int32_t creationData)
    : InertBuildableEntity(entityId, position, orientation, rotation, size, tmpl, mode, creationData),
      modularEntityData(this, false),
      powerConsumerManager(makeConsumerManager(*this)) {}

ModularEntityModule::ModularEntityModule(const BuildableEntityData& record)
    : InertBuildableEntity(record), modularEntityData(this, false), powerConsumerManager(makeConsumerManager(*this)) {}

EnergyGridConsumer* ModularEntityModule::getEGM() {
    return powerConsumerManager ? powerConsumerManager->getEGM() : nullptr;
}

PoleGridConsumer* ModularEntityModule::getPGM() {
    return powerConsumerManager ? powerConsumerManager->getPGM() : nullptr;
}

SolidFuelConsumer* ModularEntityModule::getFMS() {
    return powerConsumerManager ? powerConsumerManager->getFMS() : nullptr;
}

void ModularEntityModule::initializeNew(uint64_t additionalData01) {
    BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    const Int3 probe = transformLocalToWorldPos(tmpl.typeSpecificData.modularBuildingData.attachProbeOffset);
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    BuildableEntity* carrier = registrar != nullptr ? registrar->getEntityAtBlock(probe) : nullptr;
    ModularEntityData* carrierData =
        carrier != nullptr && carrier->buildableObjectTemplate->isModularBuilding ? carrier->getMED() : nullptr;
    if (carrierData == nullptr) {
        logError("ModularEntityModule::initializeNew: critical error, found nothing to connect.");
        return;
    }
    // The aabb corner is the block that canAttachModuleAt compares with the shifted positions of
    // the carrier's free nodes.
    if (!carrierData->canAttachModuleAt(tmpl, {aabb.x, aabb.y, aabb.z})) {
        logError("ModularEntityModule::initializeNew: critical error, invalid connection.");
        return;
    }
    // The node index comes from the host: past the nodes or on a taken node the link would
    // be written out of bounds or replace another module's.
    const uint32_t nodeIdx = static_cast<uint32_t>(additionalData01);
    if (nodeIdx >= carrierData->vec_connectionNodes.size()) {
        logError("ModularEntityModule::initializeNew: critical error, invalid connection node {} of {}.", nodeIdx,
                 carrierData->vec_connectionNodes.size());
        return;
    }
    if (carrierData->vec_connectionNodes[nodeIdx] != nullptr) {
        logError("ModularEntityData::attachModule connection exists already!");
        return;
    }
    // Both directions of the link are written together: demolishAttachedModules needs the slot,
    // detachModule the way back.
    carrierData->vec_connectionNodes[nodeIdx] = this;
    modularEntityData.parentModularEntityData = carrierData;
    // A base as carrier gives itself and a module gives its stored base, so a module on a module
    // joins the same base. If the carrying module has no base, the link stays but connectModule is
    // skipped.
    baseEntity = static_cast<ModularEntityBase*>(carrierData->baseEntity());
    if (baseEntity != nullptr) {
        baseEntity->connectModule(tmpl, this);
    }
}

bool ModularEntityModule::validateCustomDemolitionConditions(Character* character, QuorInventory*,
                                                             bool reportToPlayer) {
    if (character != nullptr) {
        if (reportToPlayer) {
            character->sendPlayerMessage(ModularCode::PLAYER_CANNOT_DEMOLISH_MODULE);
        }
        return false;
    }
    // Reached only without a character. A module without a base passes, which lets afterLoad
    // remove modules whose base is missing.
    return baseEntity == nullptr || baseEntity->isEnabled == 0;
}

void ModularEntityModule::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // Sub-modules go first because their detachModule writes into this module's node list, which
    // must still exist. The module then leaves its slot and its base before the inherited demolish
    // runs.
    modularEntityData.demolishAttachedModules(character, inventory,
                                              "ModularEntityModule::demolish could not destroy connected module.");
    modularEntityData.detachModule();
    if (baseEntity != nullptr) {
        baseEntity->disconnectModule(*buildableObjectTemplate, this);
    }
    InertBuildableEntity::demolish(character, inventory, followUp);
}

bool ModularEntityModule::getDesiredLightState() {
    return baseEntity != nullptr && static_cast<BuildableEntity*>(baseEntity)->getDesiredLightState();
}

float ModularEntityModule::iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx) {
    if (baseEntity == nullptr) {
        return InertBuildableEntity::iofb_getTransmissionSpeedModifierFPM(ioFluidBoxIdx);
    }
    return static_cast<BuildableEntity*>(baseEntity)->iofb_getTransmissionSpeedModifierFPM(ioFluidBoxIdx);
}

uint64_t ModularEntityModule::calculateHash_entitySpecific() {
    // Ids stand in for pointers, since addresses differ between runs. An empty node folds in 0, so
    // it still takes part in the hash.
    uint64_t h = 0;
    for (const BuildableEntity* module : modularEntityData.vec_connectionNodes) {
        h = hashFold(h, module != nullptr ? module->id : 0);
    }
    const ModularEntityData* parent = modularEntityData.parentModularEntityData;
    const uint64_t c = hashFold(h, parent != nullptr && parent->parentEntity != nullptr ? parent->parentEntity->id : 0) +
                       static_cast<uint64_t>(static_cast<int64_t>(modularEntityData.isBase));
    return hashFold(0, c) + hashFold(0, baseEntity != nullptr ? baseEntity->id : 0);
}
