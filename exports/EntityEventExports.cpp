/*
 * Turns events and queries that name a building by id into calls on the building itself: the id is
 * looked up in the building manager, the arguments are checked, and the entity does the work.
 * Nothing is kept here between calls; the state lies in the entities, their fluid boxes and the
 * characters' inventories. An id that finds no building changes nothing. Setting and reading a
 * filter go through the same two helpers, so a kind and index mean the same slot both ways. Quick
 * insert and quick take share one follow-up that runs after items have moved.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingParts.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityData.h"
#include "exports/EntityExports.h"
#include "exports/ExportChecks.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

namespace FilterKind {
// These values are compared with the raw filterKind argument of the exports, so renumbering them
// changes what existing callers select.
constexpr int32_t ITEM = 0;
constexpr int32_t ELEMENT = 1;
constexpr int32_t IO_FLUID_BOX = 2;
}  // namespace FilterKind

// The registered building of the id; a missing one warns with the export's text.
BuildableEntity* eventEntity(const char* exportName, uint64_t entityId) {
    // Null stands for two cases, no manager and no such id; only the second gets the warning
    // below. Callers treat both alike.
    BuildingManager* manager = buildingManagerForExport(exportName);
    if (manager == nullptr) {
        return nullptr;
    }
    BuildableEntity* entity = manager->getEntityById(entityId);
    if (entity == nullptr) {
        logWarning("{}: entity {} doesn't exist.", exportName, entityId);
    }
    return entity;
}

// The character of the hash, silently null without one.
Character* eventCharacter(uint64_t characterNameHash) {
    return characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
}

// The IO fluid box of the index of a building with fluid boxes, or null (logged).
IOFluidBox* filteredIOFluidBox(const char* exportName, BuildableEntity& entity, int32_t filterIdx) {
    // The template's flag and the instance's own pointer must both be there before the boxes are
    // touched. This refusal writes no log line here, unlike the bad index below.
    if (!entity.buildableObjectTemplate->hasFluidBoxManager || !entity.fbm) {
        return nullptr;
    }
    FluidBoxManager* manager = entity.fbm.get();
    // With 3 boxes the indexes 0 to 2 pass, while -1 and 3 are refused. A negative index never
    // reaches the unsigned cast in the return.
    if (filterIdx < 0 || static_cast<size_t>(filterIdx) >= manager->vec_ioFluidBoxes.size()) {
        logError("{}: IO fluid box {} out of range ({} boxes)", exportName, filterIdx,
                 manager->vec_ioFluidBoxes.size());
        return nullptr;
    }
    return manager->getIOFluidBox(static_cast<uint32_t>(filterIdx));
}

// The item or element filter of the index; an index beyond the filters is logged.
TemplateFilterInterface* filterOfKind(const char* exportName, BuildableEntity& entity, int32_t filterKind,
                                      int32_t filterIdx) {
    // Only the lower bound is tested here. The upper one is left to the entity's getters, which is
    // why both callers test the returned pointer for null.
    if (filterIdx < 0) {
        logError("{}: filter index {} out of range", exportName, filterIdx);
        return nullptr;
    }
    // A kind other than ITEM is read as ELEMENT, so callers must sort out the remaining kinds
    // first, as both switches do.
    return filterKind == FilterKind::ITEM ? entity.getItemTemplateFilterInterface(filterIdx)
                                          : entity.getElementTemplateFilterInterface(filterIdx);
}

// Steps 2 to 5 of the filter event; false after an early return.
bool applyFilterEvent(const char* name, BuildableEntity& entity, uint64_t templateId, int32_t filterKind,
                      int32_t filterIdx) {
    // In the cases below, lookups and checks come before the first write, so a false return leaves
    // the filter and the box content as they were.
    switch (filterKind) {
        case FilterKind::ITEM:
        case FilterKind::ELEMENT: {
            TemplateFilterInterface* filter = filterOfKind(name, entity, filterKind, filterIdx);
            if (filter == nullptr) {
                return false;
            }
            // Id 0 names no template, so it skips the lookup and is passed on as 0. A nonzero id
            // that is unknown ends the event with the old filter kept.
            if (templateId != 0) {
                const bool known = filterKind == FilterKind::ITEM
                                       ? templateManager_getItemTemplate(templateId) != nullptr
                                       : templateManager_getElementTemplate(templateId) != nullptr;
                if (!known) {
                    return false;
                }
            }
            entity.setTemplateFilter(*filter, filterKind == FilterKind::ELEMENT, filterIdx, templateId);
            return true;
        }
        case FilterKind::IO_FLUID_BOX: {
            if (!entity.buildableObjectTemplate->hasFluidBoxManager) {
                return false;
            }
            // Stays null for id 0, and the box filter then gets a null element; the query export
            // reports that state as 0 again.
            ElementTemplate* element = nullptr;
            if (templateId != 0) {
                element = templateManager_getElementTemplate(templateId);
                if (element == nullptr) {
                    return false;
                }
            }
            IOFluidBox* box = filteredIOFluidBox(name, entity, filterIdx);
            if (box == nullptr) {
                return false;
            }
            // The content is emptied after every accepted event, also when the element is the one
            // already selected, because the two are not compared here.
            box->filter.setFilter(element, false);
            // What the box held belongs to the old element.
            box->content_l = 0.0f;
            return true;
        }
        default:
            logError("setFilterEvent_processEvent: MISSING IMPLEMENTATION!");
            return true;
    }
}

// The inventory owner's callback, then the building's, after a quick insert or take moved
// items.
void afterQuickTransfer(BuildableEntity& entity, Character& character) {
    QuorInventory& inventory = character.inventory;
    // The inventory's callback is optional; the building's runs either way, and after it.
    if (inventory.changeCallback != nullptr) {
        inventory.changeCallback(inventory.entityId, inventory.changeCallbackUserValue);
    }
    entity.itemBufferManualModificationCallback();
}

}  // namespace

NATIVE_EXPORT void toggleBuildableEntity_processEvent(uint64_t entityId) {
    BuildableEntity* entity = eventEntity("toggleBuildableEntity_processEvent", entityId);
    if (entity == nullptr) {
        return;
    }
    if (entity->buildableObjectTemplate->isModularBuilding) {
        logWarning("toggleBuildableEntity_processEvent: called for modular buildings, this is incorrect!");
    }
    // Asks for the opposite of the current state: a stored 0 requests enabled, any other value
    // requests disabled. The event carries no target state, so its effect depends on what the
    // building holds when it arrives.
    entity->setEnabled(entity->isEnabled == 0);
}

NATIVE_EXPORT void buildableObjectInteraction_processEvent(uint64_t entityId, uint32_t interactionKind,
                                                           uint64_t characterNameHash) {
    // The lookup is done directly instead of through eventEntity, so an id without a building ends
    // here without the "doesn't exist" warning.
    BuildingManager* manager = buildingManagerForExport("buildableObjectInteraction_processEvent");
    BuildableEntity* entity = manager != nullptr ? manager->getEntityById(entityId) : nullptr;
    Character* character = eventCharacter(characterNameHash);
    if (entity == nullptr || character == nullptr) {
        return;
    }
    entity->interactableObjectCallback(interactionKind, character, characterNameHash);
}

// The first argument is part of the signature but is not read.
NATIVE_EXPORT void setFilterEvent_processEvent(uint64_t, uint64_t entityId, uint64_t templateId, int32_t filterKind,
                                               int32_t filterIdx) {
    const char* name = "setFilterEvent_processEvent";
    BuildableEntity* entity = eventEntity(name, entityId);
    if (entity == nullptr || !applyFilterEvent(name, *entity, templateId, filterKind, filterIdx)) {
        return;
    }
    // Reached only after the filter step returned true. A module's filter can bear on its base's
    // missing-connection flag, so the base is found through the module's data and told to work it
    // out again. The dynamic_cast gives null for a null base as well as for one of another type,
    // so one test covers both.
    if (entity->buildableObjectTemplate->isModularBuilding) {
        ModularEntityData* data = entity->getMED();
        BuildableEntity* base = data != nullptr ? data->baseEntity() : nullptr;
        if (auto* modularBase = dynamic_cast<ModularEntityBase*>(base)) {
            modularBase->updateMissingModuleConnectionFlag();
        }
    }
}

NATIVE_EXPORT bool buildableEntity_getFilterTemplate(uint64_t entityId, int32_t filterKind, uint64_t* templateId,
                                                     int32_t filterIdx) {
    const char* name = "buildableEntity_getFilterTemplate";
    BuildableEntity* entity = eventEntity(name, entityId);
    if (entity == nullptr) {
        return false;
    }
    // The result is gathered here and stored through the pointer only at the end, so a false
    // return leaves the caller's value untouched.
    uint64_t selected = 0;
    switch (filterKind) {
        case FilterKind::ITEM:
        case FilterKind::ELEMENT: {
            const TemplateFilterInterface* filter = filterOfKind(name, *entity, filterKind, filterIdx);
            if (filter == nullptr) {
                return false;
            }
            selected = filter->selectedTemplateId;
            break;
        }
        case FilterKind::IO_FLUID_BOX: {
            const IOFluidBox* box = filteredIOFluidBox(name, *entity, filterIdx);
            if (box == nullptr) {
                return false;
            }
            // A box without a filter element reads as 0, the same id that makes the set event hand
            // over a null element.
            selected = box->filter.element != nullptr ? box->filter.element->id : 0;
            break;
        }
        default:
            logError("buildableEntity_getFilterTemplate: MISSING IMPLEMENTATION!");
            return true;
    }
    // The output pointer is tested last, so a null one is noticed only when the filter itself was
    // found.
    if (!pointerGiven(name, templateId, "template id")) {
        return false;
    }
    *templateId = selected;
    return true;
}

NATIVE_EXPORT void buildableEntity_quickInsertHandler(uint64_t entityId, uint64_t characterNameHash) {
    Character* character = eventCharacter(characterNameHash);
    // Returning here keeps eventEntity from asking for a missing manager a second time, and an
    // unknown character from causing a warning about the building.
    if (buildingManagerForExport("buildableEntity_quickInsertHandler") == nullptr || character == nullptr) {
        return;
    }
    BuildableEntity* entity = eventEntity("buildableEntity_quickInsertHandler", entityId);
    // The callbacks run only when the handler reports success; a refused insert notifies nobody.
    if (entity != nullptr && entity->eventHandler_quickInsert(character)) {
        afterQuickTransfer(*entity, *character);
    }
}

NATIVE_EXPORT void buildableEntity_quickTakeHandler(uint64_t entityId, uint64_t characterNameHash) {
    Character* character = eventCharacter(characterNameHash);
    if (buildingManagerForExport("buildableEntity_quickTakeHandler") == nullptr || character == nullptr) {
        return;
    }
    BuildableEntity* entity = eventEntity("buildableEntity_quickTakeHandler", entityId);
    if (entity == nullptr) {
        return;
    }
    // Starts as false so that a handler that leaves it alone counts as "not full". The message
    // goes out only when the take returned false: a take that returned true runs the callbacks and
    // sends no message, even if the flag was set.
    bool inventoryFull = false;
    if (entity->eventHandler_quickTake(character, &inventoryFull)) {
        afterQuickTransfer(*entity, *character);
    } else if (inventoryFull) {
        character->sendPlayerMessage(PlayerMessage::PICK_UP_INVENTORY_FULL);
    }
}

NATIVE_EXPORT void buildableEntity_populateItemBufferData(uint64_t entityId, ItemBufferPollingData* records,
                                                          int32_t capacity) {
    const char* name = "buildableEntity_populateItemBufferData";
    BuildableEntity* entity = eventEntity(name, entityId);
    // The tests run left to right and stop at the first failure, so the entity gets the array only
    // when it is given and the capacity is valid.
    if (entity != nullptr && outputBufferGiven(name, records) && countValid(name, capacity)) {
        entity->populateItemBufferData(records, capacity);
    }
}

NATIVE_EXPORT void buildableEntity_printLEMDebugInformation(uint64_t entityId) {
    BuildableEntity* entity = eventEntity("buildableEntity_printLEMDebugInformation", entityId);
    if (entity == nullptr) {
        return;
    }
    // Having no record is an ordinary answer and is logged as information, not as a warning.
    if (!entity->hasLEM()) {
        logInfo("NO LEM PRESENT at {}", entityId);
        return;
    }
    if (LogisticsRecord* record = entity->getLEM()) {
        record->getDebugInformation();
    }
}

NATIVE_EXPORT void buildableEntity_setObjectColor(uint64_t entityId, uint8_t red, uint8_t green, uint8_t blue,
                                                  HostBool resetToTemplateColor) {
    BuildableEntity* entity = eventEntity("buildableEntity_setObjectColor", entityId);
    if (entity == nullptr) {
        return;
    }
    // A set reset flag wins over the three components: with reset on, 255, 0, 0 is ignored and the
    // template's default colour is stored.
    entity->objectColor = hostBool(resetToTemplateColor) ? entity->buildableObjectTemplate->defaultObjectColor
                                                         : std::array<uint8_t, 3>{red, green, blue};
    // The colour is stored in any case, but the host is told only while the building's chunk is
    // visible. The event sends the stored components, not the arguments, so after a reset it
    // carries the template's colour.
    if (entity->anchoredChunk != nullptr && entity->anchoredChunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::OBJECT_COLOR, entity->id, entity->objectColor[0],
                                                  entity->objectColor[1], entity->objectColor[2]);
    }
}

NATIVE_EXPORT void buildableEntity_getObjectColor(uint64_t entityId, uint8_t* red, uint8_t* green, uint8_t* blue) {
    const char* name = "buildableEntity_getObjectColor";
    BuildableEntity* entity = eventEntity(name, entityId);
    // The three pointers are tested together before the first write, so the caller gets a whole
    // colour or none.
    if (entity == nullptr || !pointersGiven(name, {red, green, blue}, "colour")) {
        return;
    }
    *red = entity->objectColor[0];
    *green = entity->objectColor[1];
    *blue = entity->objectColor[2];
}

NATIVE_EXPORT void geologicalScannerEntity_processEvent_startScan(uint64_t entityId) {
    BuildingManager* manager = buildingManagerForExport("geologicalScannerEntity_processEvent_startScan");
    BuildableEntity* entity = manager != nullptr ? manager->getEntityById(entityId) : nullptr;
    if (entity == nullptr) {
        return;
    }
    // The static_cast below does no check at run time, so the type tag in the id is what proves
    // the entity is a scanner. It must stay ahead of the cast.
    if (!entityId_hasTypeTag(entityId, GeologicalScannerEntity::TYPE_TAG)) {
        logError("geologicalScannerEntity_processEvent_startScan: entity {} is not a geological scanner", entityId);
        return;
    }
    static_cast<GeologicalScannerEntity*>(entity)->startScan();
}
