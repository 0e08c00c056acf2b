/*
 * Makes buildings along two roads, a new one under a fresh id and a restored one from its savegame
 * record. Both find the class by type code, refuse bad input with a log entry and null before
 * anything is constructed, then create the components, wire the power, fuel and logistics parts,
 * run the building's own initialisation and enter it with the building manager. The two roads wire
 * parts and components in different orders, and elemental fuel follows the components on both.
 */
#include "entities/EntityFactory.h"

#include <array>
#include <utility>
#include <vector>

#include "entities/BuildableEntity.h"
#include "entities/BuildableEntityData.h"
#include "entities/BuildingParts.h"
#include "entities/BuildingRegistrar.h"
#include "entities/BuildingRegistry.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// Classes that stand in for a kind's own; empty entries build the kind's row.
std::array<BuildingClass, EntityFactory::TYPE_CODE_COUNT> standIns{};

// An id that names a living building would stop the process in the base constructor.
bool isIdTaken(uint64_t id) {
    if (buildingRegistry.find(id) == buildingRegistry.end()) {
        return false;
    }
    logError("Entity with id{} already exists!", id);
    return true;
}

const BuildingClass* classForTemplate(const BuildableObjectTemplate& tmpl, const char* operation) {
    const BuildingClass* buildingClass = EntityFactory::findBuildingClass(tmpl.typeCode);
    if (buildingClass == nullptr) {
        logError("{}: no building class for type code {} ({})", operation, tmpl.typeCode, tmpl.identifier);
    }
    return buildingClass;
}

// The first entry of a list the template asks for; a record without it is logged and the
// part is wired as for a new building (null).
template <typename Record>
const Record* firstEntry(const std::vector<Record>& list, const BuildableEntityData& record, const char* listName) {
    // The list is expected to hold an entry because the template's flag asked for the part. The
    // answer points into the record, so it is valid only as long as the record is.
    if (list.empty()) {
        logError("EntityFactory::createEntityFromSavegame: record of entity {} has no {} entry", record.id, listName);
        return nullptr;
    }
    return &list.front();
}

// Initialises a new building's part, or restores it from its entry; nothing when the
// building has none.
template <typename Part>
void initializeNewPart(Part* part, BuildableEntity& entity) {
    if (part != nullptr) {
        part->initializeNew(&entity);
    }
}

template <typename Part, typename Record>
void restorePart(Part* part, BuildableEntity& entity, const Record* record) {
    if (part != nullptr) {
        part->initFromSavegame(&entity, record);
    }
}

// A fuel manager of a building whose power consumer manager holds it ticks in the
// building manager's fuel steps.
void registerFuelManager(BuildableEntity& entity, bool present, bool hasConsumerManager,
                         void (BuildingRegistrar::*enter)(BuildableEntity*)) {
    // The registration step is passed as a member pointer, so solid and elemental fuel share this
    // condition. Without an active registrar the building is made all the same but entered
    // nowhere.
    if (present && hasConsumerManager && BuildingRegistrar::active != nullptr) {
        (BuildingRegistrar::active->*enter)(&entity);
    }
}

// A record listed under another kind's array would be built as this kind's class and
// later saved, ticked or cast as one: its id's tag and its template's type code must both
// be the kind's.
bool belongsToKind(const BuildableEntityData& record, const BuildingClass& buildingClass, int32_t typeCode,
                   std::string_view listName) {
    // A record whose template id is unknown fails here too, so the restore goes on only with a
    // template that was found.
    const BuildableObjectTemplate* tmpl = templateManager_getBuildableObjectTemplate(record.buildableObjectTemplateId);
    if (entityIdTag(record.id) == buildingClass.typeTag && tmpl != nullptr && tmpl->typeCode == typeCode) {
        return true;
    }
    logError("EntityFactory::createEntityFromSavegame: record {} (template {}) does not belong in {} (type code {})",
             record.id, record.buildableObjectTemplateId, listName.empty() ? std::string_view("its list") : listName,
             typeCode);
    return false;
}

void logMissingLogisticsRecordOnce() {
    // The flag lives as long as the process, so a savegame with many such buildings, or a second
    // load, adds no further warnings.
    static bool warned = false;
    if (!warned) {
        warned = true;
        logWarning("Logistic Entity Manager save data unavailable. Skipping LEM Load.");
    }
}

// Both roads end here: the building enters the building manager's registries.
void registerWithBuildingManager(BuildableEntity& entity, bool fromSavegame) {
    if (BuildingRegistrar::active != nullptr) {
        BuildingRegistrar::active->registerBuildableEntity(&entity, fromSavegame);
    }
}

}  // namespace

namespace EntityFactory {

void registerBuildingClass(int32_t typeCode, const BuildingClass& buildingClass) {
    quor_assert(typeCode >= 0 && typeCode < TYPE_CODE_COUNT);
    standIns[static_cast<size_t>(typeCode)] = buildingClass;
}

const BuildingClass* findBuildingClass(int32_t typeCode) {
    // Tested before the cast to size_t, which would turn a negative code into a huge index.
    if (typeCode < 0 || typeCode >= TYPE_CODE_COUNT) {
        return nullptr;
    }
    const BuildingClass& standIn = standIns[static_cast<size_t>(typeCode)];
    if (standIn.createNew != nullptr) {
        return &standIn;
    }
    const KindProcs* kind = kindList.ofTypeCode(typeCode);
    return kind != nullptr ? &kind->building : nullptr;
}

BuildableEntity* createNewEntity(const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                                 const Int3& size, BuildableObjectTemplate* tmpl, int32_t itemMode,
                                 int32_t managedCreationData, uint64_t additionalData01) {
    if (tmpl == nullptr) {
        logError("EntityFactory::createNewEntity: missing template");
        return nullptr;
    }
    const BuildingClass* buildingClass = classForTemplate(*tmpl, "EntityFactory::createNewEntity");
    // The template is checked before an id is made, so a refused template uses none up.
    if (buildingClass == nullptr || !BuildableEntity::validateTemplate(*tmpl)) {
        return nullptr;
    }
    // A savegame whose counters lag behind its records makes the counter hand out an id
    // that a restored building holds: refused like a duplicate restore.
    const uint64_t id = makeEntityId(buildingClass->typeTag);
    if (isIdTaken(id)) {
        return nullptr;
    }
    BuildableEntity* entity = buildingClass->createNew(id, position, orientationY, orientationUnlocked, size, tmpl,
                                                       itemMode, managedCreationData);
    const bool hasConsumerManager = tmpl->powerType == POWER_TYPE_CONSUMER_MANAGER;
    // A power consumer can be held by a component, so the components have to exist before the
    // building is asked for its power and fuel parts.
    entity->createComponents();
    if (tmpl->hasEnergyGridManager) {
        initializeNewPart(entity->getEGM(), *entity);
    }
    if (tmpl->hasPoleGridManager) {
        initializeNewPart(entity->getPGM(), *entity);
    }
    if (tmpl->hasFuelManagerSolid) {
        // The part is initialised before it is registered, so the building manager's fuel steps
        // are not given an unwired one. A null manager passes through both calls without effect.
        SolidFuelConsumer* manager = entity->getFMS();
        initializeNewPart(manager, *entity);
        registerFuelManager(*entity, manager != nullptr, hasConsumerManager,
                            &BuildingRegistrar::registerFuelManagerSolid);
    }
    if (entity->hasLEM()) {
        if (LogisticsRecord* logistics = entity->getLEM()) {
            logistics->updateWorldPosition();
        }
    }
    // Runs ahead of the elemental fuel part, which looks for its fuel and residual boxes among the
    // building's fluid boxes and needs them to exist by then.
    for (BuildableEntityComponent* component : entity->enabledComponents()) {
        if (component != nullptr) {
            component->initializeNew();
        }
    }
    if (tmpl->hasFuelManagerElemental) {
        ElementalFuelConsumer* manager = entity->getFME();
        initializeNewPart(manager, *entity);
        registerFuelManager(*entity, manager != nullptr, hasConsumerManager,
                            &BuildingRegistrar::registerFuelManagerElemental);
    }
    // The building's own step comes after all its parts and components are wired, so it can use
    // them. The building manager and the chunks learn of the building only once that is done.
    entity->initializeNew(additionalData01);
    registerWithBuildingManager(*entity, false);
    chunks_addEntityToMapArray(entity);
    return entity;
}

BuildableEntity* createEntityFromSavegame(const BuildableEntityData& record, int32_t typeCode,
                                          std::string_view listName) {
    const BuildingClass* buildingClass = findBuildingClass(typeCode);
    if (buildingClass == nullptr) {
        logError("EntityFactory::createEntityFromSavegame: no building class for type code {} (entity {})", typeCode,
                 record.id);
        return nullptr;
    }
    // The checks run left to right and stop at the first refusal. All of them come before
    // construction, because the building constructors stop the process on a duplicate id, whereas
    // a refusal here costs only this one record.
    if (!BuildableEntity::validateSavegameRecord(record) || !belongsToKind(record, *buildingClass, typeCode, listName) ||
        isIdTaken(record.id)) {
        return nullptr;
    }
    BuildableEntity* entity = buildingClass->createFromSavegame(record);
    const BuildableObjectTemplate& tmpl = *entity->buildableObjectTemplate;
    const bool hasConsumerManager = tmpl.powerType == POWER_TYPE_CONSUMER_MANAGER;
    entity->createComponents_savegame(record);
    if (entity->hasLEM()) {
        LogisticsRecord* logistics = entity->getLEM();
        // Without a saved logistics entry the interaction point is computed as for a new building;
        // otherwise the first entry is loaded.
        if (record.vec_lem.empty()) {
            logMissingLogisticsRecordOnce();
            if (logistics != nullptr) {
                logistics->updateWorldPosition();
            }
        } else if (logistics != nullptr) {
            logistics->loadSavegame(record.vec_lem.front());
        }
    }
    // First of two passes over the components: each restores its own state from the record here,
    // before the grids and solid fuel are restored.
    for (BuildableEntityComponent* component : entity->enabledComponents()) {
        if (component != nullptr) {
            component->initFromSavegame(record);
        }
    }
    if (tmpl.hasEnergyGridManager) {
        // The entry is looked up before the part is tested for null, so a missing entry is logged
        // either way.
        restorePart(entity->getEGM(), *entity, firstEntry(record.vec_egm, record, "vec_egm"));
    }
    if (tmpl.hasPoleGridManager) {
        restorePart(entity->getPGM(), *entity, firstEntry(record.vec_pgm, record, "vec_pgm"));
    }
    if (tmpl.hasFuelManagerSolid) {
        SolidFuelConsumer* manager = entity->getFMS();
        restorePart(manager, *entity, firstEntry(record.vec_fuelManagerSolid, record, "vec_fuelManagerSolid"));
        registerFuelManager(*entity, manager != nullptr, hasConsumerManager,
                            &BuildingRegistrar::registerFuelManagerSolid);
    }
    // Second pass, after every component has its state back and the grids and solid fuel are
    // restored, so a registration here can rely on them.
    for (BuildableEntityComponent* component : entity->enabledComponents()) {
        if (component != nullptr) {
            component->registerAfterSavegameLoad(record);
        }
    }
    // Stays behind both component passes, since this part refers to the building's fluid boxes.
    if (tmpl.hasFuelManagerElemental) {
        ElementalFuelConsumer* manager = entity->getFME();
        restorePart(manager, *entity,
                    firstEntry(record.vec_fuelManagerElemental, record, "vec_fuelManagerElemental"));
        registerFuelManager(*entity, manager != nullptr, hasConsumerManager,
                            &BuildingRegistrar::registerFuelManagerElemental);
    }
    // As on the other road, the building's own step runs last before registration; the true below
    // tells the building manager that the building was restored.
    entity->initFromSavegame(record);
    registerWithBuildingManager(*entity, true);
    return entity;
}

}  // namespace EntityFactory
