/*
 * Carries the host's power grid calls: finding and checking energy systems and pole grids, filling
 * UI figures, connecting and disconnecting poles, polling power buildings, and running grid
 * helpers and debug dumps. Lookups go from an entity id to the building, and from there to its
 * grid manager. Grid-wide calls use the shared energySystemManager, generally only once the
 * building manager is known to exist. Pole events resolve buildings, item and character before
 * PoleGridManager does the work.
 */
#include "exports/EnergySystemExports.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "items/Character.h"
#include "power/BatteryEntity.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystemManager.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/SolarPanelEntity.h"
#include "power/TransformerEntity.h"
#include "templates/BuildableObjectTemplate.h"

uint64_t energySystem_getEnergySystemIdByEntityId(uint64_t entityId) {
    BuildableEntity* entity = buildingForExport("energySystem_getEnergySystemIdByEntityId", entityId);
    // The template flag says whether the building takes part in an energy grid at all, so it is
    // asked before the grid manager is fetched.
    if (entity == nullptr || !entity->buildableObjectTemplate->hasEnergyGridManager) {
        return 0;
    }
    // The cast is checked at run time and gives null for any other type, which the next line turns
    // into 0.
    const auto* consumer = dynamic_cast<const EnergyGridManager*>(entity->getEGM());
    return consumer != nullptr ? consumer->attachedEnergySystemId() : 0;
}

bool energySystem_validateEnergySystemId(uint64_t energySystemId) {
    // With either manager missing no id can be valid, so the answer is false.
    if (buildingManagerForExport("energySystem_validateEnergySystemId") == nullptr || energySystemManager == nullptr) {
        return false;
    }
    // Tests only that the id is registered now; a grid change may make the answer out of date, so
    // ids kept by the host need checking again.
    return energySystemManager->map_energySystems.find(energySystemId) != energySystemManager->map_energySystems.end();
}

uint64_t energySystem_getPoleGridIdByEntityId(uint64_t entityId) {
    BuildableEntity* entity = buildingForExport("energySystem_getPoleGridIdByEntityId", entityId);
    // Same order as for energy systems, but with the pole grid flag: a building may have one kind
    // of grid and not the other.
    if (entity == nullptr || !entity->buildableObjectTemplate->hasPoleGridManager) {
        return 0;
    }
    const PoleGridManager* consumer = PoleGridManager::of(entity->getPGM());
    // Reads the id of the grid the building belongs to at this moment, so it should not be kept
    // across connects and disconnects.
    return consumer != nullptr ? consumer->poleGrid.id : 0;
}

bool energySystem_validatePoleGridId(uint64_t poleGridId) {
    if (buildingManagerForExport("energySystem_validatePoleGridId") == nullptr || energySystemManager == nullptr) {
        return false;
    }
    return energySystemManager->map_poleGrids.find(poleGridId) != energySystemManager->map_poleGrids.end();
}

namespace {

// The manager behind the UI queries, or null.
const EnergySystemManager* energyManagerForExport(const char* exportName) {
    // Returns the energy manager, not the building manager that is tested; the result can still be
    // null when only the building manager exists. It is const, so the queries built on it cannot
    // change the grids through it.
    return buildingManagerForExport(exportName) != nullptr ? energySystemManager : nullptr;
}

}  // namespace

bool energySystem_getUIDataForEnergyGrid(uint64_t energySystemId, uint16_t* enabledBuildings,
                                         uint16_t* disabledBuildings, int64_t* energyProducedPerProducerType,
                                         int64_t* energyProducedPerTick, int64_t* energyRequestedPerBuildingType,
                                         int64_t* maxTotalProducerOutputPerTick, int64_t* energyRequestedPerTick,
                                         int64_t* energySatisfactionLevel) {
    const char* name = "energySystem_getUIDataForEnergyGrid";
    const EnergySystemManager* manager = energyManagerForExport(name);
    // The order of the chain matters: the query runs only when the manager exists and all eight
    // outputs are given, so it never receives a null one. Its own result then becomes the answer.
    return manager != nullptr &&
           pointersGiven(name,
                         {enabledBuildings, disabledBuildings, energyProducedPerProducerType, energyProducedPerTick,
                          energyRequestedPerBuildingType, maxTotalProducerOutputPerTick, energyRequestedPerTick,
                          energySatisfactionLevel},
                         "output") &&
           manager->getUIDataForEnergyGrid(energySystemId, enabledBuildings, disabledBuildings,
                                           energyProducedPerProducerType, energyProducedPerTick,
                                           energyRequestedPerBuildingType, maxTotalProducerOutputPerTick,
                                           energyRequestedPerTick, energySatisfactionLevel);
}

bool energySystem_getUIDataForPoleGrid(uint64_t poleGridId, int32_t* enabledBuildings, int32_t* disabledBuildings,
                                       int64_t* energyRequestedPerBuildingType,
                                       int64_t* energyProducedPerBuildingType, int64_t* energyRequestedPerTick,
                                       int64_t* energyDrawnPerTick, int64_t* battery_appliedDelta_kj,
                                       int64_t* energySatisfactionLevel, int64_t* battery_capacity_kj,
                                       int64_t* battery_storedCharge_kj,
                                       int64_t* maxTotalProducerOutputPerTick_current,
                                       int64_t* energyProducedPerTick) {
    const char* name = "energySystem_getUIDataForPoleGrid";
    const EnergySystemManager* manager = energyManagerForExport(name);
    // Many of these outputs share the type int64_t*, so swapping two would compile without
    // complaint. Requested comes before produced here, the reverse of the energy grid query, and
    // the building counts are 32-bit instead of 16-bit.
    return manager != nullptr &&
           pointersGiven(name,
                         {enabledBuildings, disabledBuildings, energyRequestedPerBuildingType,
                          energyProducedPerBuildingType, energyRequestedPerTick, energyDrawnPerTick,
                          battery_appliedDelta_kj, energySatisfactionLevel, battery_capacity_kj,
                          battery_storedCharge_kj, maxTotalProducerOutputPerTick_current, energyProducedPerTick},
                         "output") &&
           manager->getUIDataForPoleGrid(poleGridId, enabledBuildings, disabledBuildings,
                                         energyRequestedPerBuildingType, energyProducedPerBuildingType,
                                         energyRequestedPerTick, energyDrawnPerTick, battery_appliedDelta_kj,
                                         energySatisfactionLevel, battery_capacity_kj, battery_storedCharge_kj,
                                         maxTotalProducerOutputPerTick_current, energyProducedPerTick);
}

bool energySystem_getUIDataForTransformerGroup(uint64_t poleGridId, uint64_t lvgId, uint32_t* enabledTransformers,
                                               uint32_t* disabledTransformers, uint64_t* enabledCount,
                                               uint64_t* disabledCount, int64_t* deliveredEnergyPerTick,
                                               int64_t* lvgDemandPerTick) {
    const char* name = "energySystem_getUIDataForTransformerGroup";
    const EnergySystemManager* manager = energyManagerForExport(name);
    // The group is named by two ids together, the pole grid and the lvgId, so both must be passed
    // on in this order; they share a type and the compiler would not notice a swap.
    return manager != nullptr &&
           pointersGiven(name,
                         {enabledTransformers, disabledTransformers, enabledCount, disabledCount,
                          deliveredEnergyPerTick, lvgDemandPerTick},
                         "output") &&
           manager->getUIDataForTransformerGroup(poleGridId, lvgId, enabledTransformers, disabledTransformers,
                                                 enabledCount, disabledCount, deliveredEnergyPerTick,
                                                 lvgDemandPerTick);
}

void energySystem_processRestartShortCircuitedTransformersEvent(uint64_t transformerEntityId) {
    // The energy manager is tested separately since it can be absent while the building manager
    // exists. The transformer id is passed on without being looked up here.
    if (buildingManagerForExport("energySystem_processRestartShortCircuitedTransformersEvent") != nullptr &&
        energySystemManager != nullptr) {
        energySystemManager->restartShortCircuitedTransformers(transformerEntityId);
    }
}

namespace {

// A building of the id that uses a pole grid, or null.
BuildableEntity* poleEventBuilding(const char* exportName, uint64_t entityId) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    // The flag alone is not enough: the building's grid manager must also be present, so callers
    // may rely on both for a non-null result.
    return entity != nullptr && entity->buildableObjectTemplate->hasPoleGridManager && entity->getPGM() != nullptr
               ? entity
               : nullptr;
}

}  // namespace

bool poleConnectionEvent_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                      uint64_t entityId2, int32_t* outKind, uint64_t* outItemTemplateId) {
    const char* name = "poleConnectionEvent_processEvent";
    // Comes first so that outKind can be set to 0 before any other refusal. The host then reads 0
    // instead of a stale kind, while outItemTemplateId keeps its old value on those early returns.
    if (!pointersGiven(name, {outKind, outItemTemplateId}, "out value")) {
        return false;
    }
    *outKind = 0;
    ItemTemplate* item = itemTemplateFor(name, itemTemplateId);
    // The character is looked up only when the item exists, so the single null test below covers
    // both.
    Character* character = item != nullptr ? characterForExport(name, characterNameHash) : nullptr;
    // A building cannot be connected to itself; equal ids are turned away before the lookups.
    if (character == nullptr || entityId1 == entityId2) {
        return false;
    }
    BuildableEntity* b1 = poleEventBuilding(name, entityId1);
    BuildableEntity* b2 = poleEventBuilding(name, entityId2);
    // Both ends are looked up before either is judged, so each bad id gets its chance to be
    // logged.
    if (b1 == nullptr || b2 == nullptr) {
        return false;
    }
    // From here the answer and both outputs are up to connectByPlayer; the checks above are what
    // allow the four references to be formed.
    return PoleGridManager::connectByPlayer(*character, *item, *b1, *b2, outKind, outItemTemplateId);
}

bool poleDisconnectionEvent_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                         uint64_t entityId2) {
    const char* name = "poleDisconnectionEvent_processEvent";
    BuildableEntity* b1 = poleEventBuilding(name, entityId1);
    BuildableEntity* b2 = poleEventBuilding(name, entityId2);
    // Here the buildings are checked before item and character, so an event for a vanished pole
    // ends without looking those up.
    if (b1 == nullptr || b2 == nullptr) {
        return false;
    }
    ItemTemplate* item = itemTemplateFor(name, itemTemplateId);
    Character* character = item != nullptr ? characterForExport(name, characterNameHash) : nullptr;
    // The character is non-null only if the item was found, which makes dereferencing the item
    // valid on the right of the &&.
    return character != nullptr && PoleGridManager::disconnectByPlayer(*character, *item, *b1, *b2);
}

// Turns a power line's id into the ids of its two ends and reuses the disconnect by pair, so both
// ways of removing a line follow the same rules.
bool poleDisconnectionEventByEntityId_processEvent(uint64_t characterNameHash, uint64_t itemTemplateId,
                                                   uint64_t powerLineId) {
    BuildingManager* manager = buildingManagerForExport("poleDisconnectionEventByEntityId_processEvent");
    if (manager == nullptr) {
        return false;
    }
    const auto found = manager->map_powerLines.find(powerLineId);
    // The end iterator must be ruled out before the line is read. A line lacking either end has no
    // pair to disconnect and answers false.
    if (found == manager->map_powerLines.end() || found->second->firstEnd == nullptr ||
        found->second->secondEnd == nullptr) {
        return false;
    }
    // Passing ids rather than pointers sends the ends through poleEventBuilding again, which
    // confirms that they are still pole grid buildings.
    return poleDisconnectionEvent_processEvent(characterNameHash, itemTemplateId, found->second->firstEnd->id,
                                               found->second->secondEnd->id);
}

bool transformerEntity_queryPollingData(uint64_t transformerEntityId, TransformerPollingData* record) {
    const char* name = "transformerEntity_queryPollingData";
    auto* transformer = buildingOfKindForExport<TransformerEntity>(name, transformerEntityId);
    // The building's kind and the record are both settled before the fill, so false means nothing
    // was written.
    if (transformer == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    transformer->populatePollingData(record);
    return true;
}

void transformerEntity_processDismissShortCircuitEvent(uint64_t transformerEntityId) {
    const char* name = "transformerEntity_processDismissShortCircuitEvent";
    auto* transformer = buildingOfKindForExport<TransformerEntity>(name, transformerEntityId);
    if (transformer == nullptr) {
        logWarning("transformerEntity_processDismissShortCircuitEvent: invalid transformerEntityId: {}",
                   transformerEntityId);
        return;
    }
    // Clears only the message flag; restarting the transformers is the separate event
    // energySystem_processRestartShortCircuitedTransformersEvent.
    transformer->showShortCircuitMessage = false;
}

bool lvgGeneratorEntity_queryPollingData(uint64_t entityId, LvgGeneratorPollingData* record) {
    const char* name = "lvgGeneratorEntity_queryPollingData";
    auto* generator = buildingOfKindForExport<LvgGeneratorEntity>(name, entityId);
    // As for transformers, a false answer tells the host to ignore the record's contents.
    if (generator == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    generator->populatePollingData(record);
    return true;
}

bool burnerGeneratorEntity_queryPollingData(uint64_t entityId, BurnerGeneratorPollingData* record) {
    const char* name = "burnerGeneratorEntity_queryPollingData";
    auto* generator = buildingOfKindForExport<BurnerGeneratorEntity>(name, entityId);
    if (generator == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    // The entity writes its own record, so a change to the record's layout has to be made there
    // and on the host's side together.
    generator->populatePollingData(record);
    return true;
}

namespace {

// The building of the class behind a polling query, with its record. An unknown id answers
// false quietly; an id of another class and a null record are the host's mistakes: logged.
template <typename Building, typename Record>
Building* pollingTarget(const char* exportName, uint64_t entityId, Record* record) {
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    if (entity == nullptr) {
        return nullptr;
    }
    // The tag decides the class, because the static_cast below would accept any building. The
    // entity is already known to exist here, so the message can name what it really is.
    if (entityIdTag(entityId) != Building::TYPE_TAG) {
        logError("{}: entity {} is a {}", exportName, entityId, entity->identifier());
        return nullptr;
    }
    // The record is tested last and folded into the result, so callers need one null test for both
    // building and record.
    return outputBufferGiven(exportName, record) ? static_cast<Building*>(entity) : nullptr;
}

}  // namespace

bool solarPanelEntity_queryPollingData(uint64_t entityId, SolarPanelPollingData* record) {
    // The class is given explicitly and the record type is deduced from the argument.
    auto* panel = pollingTarget<SolarPanelEntity>("solarPanelEntity_queryPollingData", entityId, record);
    if (panel == nullptr) {
        return false;
    }
    panel->populatePollingData(record);
    return true;
}

bool batteryEntity_queryPollingData(uint64_t entityId, BatteryPollingData* record) {
    auto* battery = pollingTarget<BatteryEntity>("batteryEntity_queryPollingData", entityId, record);
    if (battery == nullptr) {
        return false;
    }
    // Reached only with a battery and a record, both established by pollingTarget.
    battery->populatePollingData(record);
    return true;
}

void energySystem_pfgHelper_perIteratedTransformerGroup(EnergySystemManager::PerIteratedTransformerGroupCallback callback) {
    // The callback is a static member, so one is shared by the whole process and a new
    // registration replaces it. No manager is needed to set it.
    EnergySystemManager::cb_perIteratedTransformerGroup = callback;
}

void energySystem_pfgHelper_checkForConnectedHvgCB(EnergySystemManager::CheckForConnectedHvgCallback callback) {
    // Stored apart from the group callback above, so each of the two can be replaced without
    // affecting the other.
    EnergySystemManager::cb_checkForConnectedHvg = callback;
}

uint64_t _pgfHelper_getAnyPoleGridIdForLvg(uint64_t lvgId) {
    const EnergySystemManager* manager = energyManagerForExport("_pgfHelper_getAnyPoleGridIdForLvg");
    // The answer is 0 without a manager; otherwise it is whatever grid the manager picks, so
    // callers should not count on a particular one when several qualify.
    return manager != nullptr ? manager->anyPoleGridIdForLvg(lvgId) : 0;
}

void _pgfHelper_buildFullGridNetwork_iteratePoleGridTransformerGroups(uint64_t poleGridId) {
    if (const EnergySystemManager* manager =
            energyManagerForExport("_pgfHelper_buildFullGridNetwork_iteratePoleGridTransformerGroups")) {
        // Works through the const manager, so the walk cannot alter the grids through this
        // pointer.
        manager->iteratePoleGridTransformerGroups(poleGridId);
    }
}

void _pgfHelper_checkForConnectedHvg(uint64_t lvgId) {
    if (const EnergySystemManager* manager = energyManagerForExport("_pgfHelper_checkForConnectedHvg")) {
        // Returns nothing to the host directly; without a manager the call simply ends.
        manager->checkForConnectedHvg(lvgId);
    }
}

bool _pgfHelper_validateHvgToLvgConnection(uint64_t lvgId, uint64_t poleGridId) {
    const EnergySystemManager* manager = energyManagerForExport("_pgfHelper_validateHvgToLvgConnection");
    // The ids go LVG first and pole grid second, the opposite of the transformer group query. Both
    // are uint64_t, so a swap would go unnoticed.
    return manager != nullptr && manager->validateHvgToLvgConnection(lvgId, poleGridId);
}

void dbg_visualizeTransformerGroups() {
    // Fetches the building manager itself instead of using energyManagerForExport, because the
    // drawing needs it as an argument.
    BuildingManager* manager = buildingManagerForExport("dbg_visualizeTransformerGroups");
    if (manager != nullptr && energySystemManager != nullptr) {
        energySystemManager->visualizeTransformerGroups(*manager);
    }
}

void qzDbg_dumpChunkEnergySystemData(uint64_t chunkId) {
    const EnergySystemManager* manager = energyManagerForExport("qzDbg_dumpChunkEnergySystemData");
    // The dump is attempted only with a manager, so a missing manager is not reported as an
    // unknown chunk. The output name is fixed, so dumps of different chunks go to the same file.
    if (manager != nullptr && !manager->appendChunkEnergySystemDump(chunkId, "QZDBG.txt")) {
        logError("qzDbg_dumpChunkEnergySystemData: unknown chunk {}", chunkId);
    }
}
