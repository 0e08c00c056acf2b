/*
 * Carries what buildings have in common: setting up from a template or a savegame record, default
 * answers for parts a class lacks, state changes, saving, demolition and hashing. validateTemplate
 * and validateSavegameRecord screen the input before the matching constructor, and
 * createComponentBlock adds the components after it. The template's flags decide which parts
 * exist, and later steps consult those flags again before reaching for a part. The constructors
 * compute staticHash once, and calculateHash builds on it with the state that can change. The
 * destructor takes the id out of the building registry.
 */
#include "entities/BuildableEntity.h"

#include <cstdint>
#include <algorithm>
#include <string>
#include <utility>

#include "entities/BuildableEntityData.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/BuildingPartEntity.h"
#include "entities/BuildingParts.h"
#include "entities/BuildingRegistrar.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "entities/StrutManager.h"
#include "entities/WalkwayRailingRule.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "world/ChunkLightInterface.h"

// While this is null, computeIntraBuildingWalkwayRailings answers 0 and
// refreshIntraBuildingWalkwayRailings answers the stored flags unchanged.
const WalkwayRailingRule* WalkwayRailingRule::active = nullptr;

namespace {

// One bit for each of the four sides: 1 + 2 + 4 + 8.
constexpr uint8_t ALL_RAILINGS = 15;
constexpr const char* MISSING_TEMPLATE_ASSERT = "buildableObjectTemplate != nullptr";

// World side bit of each template side bit k of a walkway's open-side mask, per quarter turn.
constexpr uint8_t RAILING_SIDE_BY_ORIENTATION[4][4] = {{1, 2, 4, 8}, {8, 4, 1, 2}, {2, 1, 8, 4}, {4, 8, 2, 1}};

// Looks each set bit up in the row of the orientation and collects the world bits. A mask of 5
// (bits 0 and 2) at orientation 1 gives 8 | 1 = 9. Orientations above 3 have no row and answer 0,
// meaning no open side.
uint8_t turnOpenSides(uint8_t templateMask, uint8_t orientationY) {
    if (orientationY > 3) {
        return 0;
    }
    uint8_t turned = 0;
    for (int k = 0; k < 4; ++k) {
        if ((templateMask & (1u << k)) != 0) {
            turned |= RAILING_SIDE_BY_ORIENTATION[orientationY][k];
        }
    }
    return turned;
}

// A refund item that is not registered is left out with an error and the rest of the
// refund goes on: the item set would stop the process at its assertion. False when the
// set refused the item.
bool addRefundItem(ItemSet& items, ItemTemplate* itemTemplate, int32_t count, const char* what,
                   const BuildableEntity& entity) {
    if (itemTemplate == nullptr) {
        logError("populateDemolitionItems: missing {} item template for {}", what, entity.identifier());
        // True, because the set refused nothing: the missing template is left out without making
        // the whole refund count as failed.
        return true;
    }
    return ItemSets::addItem(items, itemTemplate, count);
}

// Component operations reach the components that the template enables and that exist.
template <typename Fn>
void forEachEnabledComponent(BuildableEntity& entity, Fn fn) {
    // Entries are null for components that are switched off in the template or were not made, so
    // fn can rely on a real component.
    for (BuildableEntityComponent* component : entity.enabledComponents()) {
        if (component != nullptr) {
            fn(*component);
        }
    }
}

// Runs op on one of the building's parts; nothing when the building has none.
template <typename Part, typename Op>
void withPart(Part* part, Op op) {
    if (part != nullptr) {
        op(*part);
    }
}

// What op answers for one of the building's parts; the fallback when it has none.
template <typename Result, typename Part, typename Op>
Result askPart(Part* part, Result fallback, Op op) {
    return part != nullptr ? op(*part) : fallback;
}

// The savegame record of one of the building's parts; an empty one when it has none.
template <typename Part>
auto partRecord(Part* part) {
    using Record = decltype(part->toSavegame());
    return askPart(part, Record{}, [](Part& found) { return found.toSavegame(); });
}

// The hash of one of the building's parts; 0 when it has none.
template <typename Part>
uint64_t partHash(Part* part) {
    return askPart(part, uint64_t{0}, [](Part& found) { return found.calculateHash(); });
}

constexpr bool LOG_ERROR = true;
constexpr bool LOG_WARNING = false;

// An operation the building's class does not support: its text names the template.
void logUnsupported(const BuildableEntity& entity, std::string_view format, bool asError) {
    const std::string message = formatWithString(format, entity.identifier());
    if (asError) {
        logErrorText(message);
    } else {
        logWarningText(message);
    }
}

}  // namespace

// The kind is read only once the template is known to be a modular building.
bool isModularBuildingOfKind(const BuildableObjectTemplate& tmpl, int32_t kind) {
    return tmpl.isModularBuilding && tmpl.typeSpecificData.modularBuildingData.modularKind == kind;
}

// Sets up a newly placed building. The order matters: the bounding box, the chunk lookup and the
// static hash read the boxes, and the hash also needs the item mode, the orientation and the
// template. A missing chunk is logged and leaves anchoredChunk null, which later code checks
// before using it. Components are not made here but in createComponents.
BuildableEntity::BuildableEntity(uint64_t entityId, const Int3& position, uint8_t orientation,
                                 const Quaternion& rotation, const Int3& size, BuildableObjectTemplate* tmpl,
                                 int32_t mode, int32_t creationData)
    : id(entityId) {
    BuildableEntityPtr::registerEntity(this);
    buildableObjectTemplate = tmpl;
    if (mode >= 256) {
        logError("out of bounds item mode passed!");
    }
    itemMode = static_cast<uint8_t>(mode);
    orientationY = orientation;
    orientationUnlocked = rotation;
    objectColor = tmpl->defaultObjectColor;
    aabb.set(position.x, position.y, position.z, size.x, size.y, size.z);
    if (!tmpl->vec_additionalAABBs.empty()) {
        if (tmpl->canBeRotatedAroundXAxis) {
            // The factory refuses such a template first (validateTemplate).
            quorAssertFailed(TILTING_TEMPLATE_ASSERT);
        } else {
            // The extra boxes become heap nodes chained behind the building's own box, in template
            // order, already turned and moved into the world. The destructor frees them through
            // deleteChain.
            AABB* last = &aabb;
            for (const TemplateAABB& box : tmpl->vec_additionalAABBs) {
                last->next = new AABB(rotateTemplateBoxToWorld(position, size, orientationY, box.offset, box.size));
                last = last->next;
            }
        }
    }
    computeBoundingBox(boundingBox, *this);
    anchoredChunk = chunks_getChunkByWorldCoords(aabb.x, aabb.z);
    if (anchoredChunk == nullptr) {
        logError("BuildableEntity(CTOR): missing chunk");
    }
    managedCreationData = creationData;
    if (isModularBuildingOfKind(*tmpl, ModularBuildingKind::BASE)) {
        // A modular base starts disabled and has to be switched on through setEnabled.
        isEnabled = 0;
    }
    staticHash = calculateStaticHash();
    if (tmpl->hasIntraBuildingWalkways) {
        const size_t walkways = tmpl->vec_intraBuildingWalkwayData.size();
        // The current flags start at 15 and the previous ones at 0, so the two differ from the
        // start for each walkway.
        vec_intraBuildingWalkwayRailingFlags.assign(walkways, ALL_RAILINGS);
        vec_prevIntraBuildingWalkwayRailingFlags.assign(walkways, 0);
    }
}

// Needs a record that passed validateSavegameRecord: the static hash reads the template's id, so
// the template must have been found by then.
BuildableEntity::BuildableEntity(const BuildableEntityData& record) {
    initCommonFromSavegame(record);
    staticHash = calculateStaticHash();
}

// Refuses a template with a log entry and false, before a constructor would run into the assertion
// for the same condition.
bool BuildableEntity::validateTemplate(const BuildableObjectTemplate& tmpl) {
    if (!tmpl.vec_additionalAABBs.empty() && tmpl.canBeRotatedAroundXAxis) {
        logError("quor_assert failed: {}", TILTING_TEMPLATE_ASSERT);
        return false;
    }
    // A building part writes its block type into the terrain: only building-part types.
    if (tmpl.typeCode == BuildableTypeCode::BUILDING_PART &&
        tmpl.buildingPartBlockType < BUILDING_PART_ARRAY_IDX_START) {
        logError("quor_assert failed: {}", BuildingPartEntity::BLOCK_TYPE_ASSERT);
        return false;
    }
    return true;
}

// The empty box list is checked first because the chunk lookup at the end reads the first box. All
// checks only log and answer false, so a bad record costs one building and not the whole load.
bool BuildableEntity::validateSavegameRecord(const BuildableEntityData& record) {
    if (record.aabb.empty()) {
        logError("BuildableEntity:initFromSavegame: record {} has no box", record.id);
        return false;
    }
    if (templateManager_getBuildableObjectTemplate(record.buildableObjectTemplateId) == nullptr) {
        logError("quor_assert failed: {}", MISSING_TEMPLATE_ASSERT);
        return false;
    }
    for (const AABBData& box : record.aabb) {
        const auto fits = [](int32_t position, int32_t size) {
            // Added in 64 bits so that the end cannot wrap: position 2147483600 with size 100 ends
            // at 2147483700, above INT32_MAX, and is refused. A size of 0 passes, a negative one
            // does not.
            const int64_t end = static_cast<int64_t>(position) + size;
            return size >= 0 && end <= INT32_MAX;
        };
        if (!fits(box.x0, box.wx) || !fits(box.y0, box.wy) || !fits(box.z0, box.wz)) {
            logError("BuildableEntity:initFromSavegame: record {} has a box beyond the block range", record.id);
            return false;
        }
    }
    // Refused whole rather than restored outside every chunk: a building its chunk does
    // not hold is never drawn, found by its blocks or unloaded with its chunk.
    if (chunks_getChunkByWorldCoords(record.aabb.front().x0, record.aabb.front().z0) == nullptr) {
        logError("BuildableEntity:initFromSavegame: missing chunk");
        return false;
    }
    return true;
}

// Restores the fields shared by all buildings. The boxes come first because the bounding box and
// the chunk lookup read them, and the template is found before the walkway flags, whose count
// depends on it.
void BuildableEntity::initCommonFromSavegame(const BuildableEntityData& record) {
    id = record.id;
    BuildableEntityPtr::registerEntity(this);
    itemMode = record.itemMode;
    orientationY = record.orientationY;
    orientationUnlocked = record.orientationUnlocked;
    objectColor = record.objectColor;
    // The record holds world boxes as they were saved, so unlike in the other constructor nothing
    // is turned or offset by the template here.
    AABB::buildChainFromVector(record.aabb, aabb);
    computeBoundingBox(boundingBox, *this);
    anchoredChunk = chunks_getChunkByWorldCoords(aabb.x, aabb.z);
    if (anchoredChunk == nullptr) {
        logError("BuildableEntity:initFromSavegame: missing chunk");
    }
    // The factory refuses a record without template first (validateSavegameRecord).
    buildableObjectTemplate = templateManager_getBuildableObjectTemplate(record.buildableObjectTemplateId);
    if (buildableObjectTemplate == nullptr) {
        quorAssertFailed(MISSING_TEMPLATE_ASSERT);
        // What follows reads the template, so without one the restore ends here.
        return;
    }
    isEnabled = record.isEnabled;
    isMissingFoundation = record.isMissingFoundation;
    if (buildableObjectTemplate->hasIntraBuildingWalkways) {
        const size_t walkways = buildableObjectTemplate->vec_intraBuildingWalkwayData.size();
        // A template whose walkway list changed since the save gets full railings.
        if (record.vec_intraBuildingWalkwayRailingFlags.size() == walkways) {
            vec_intraBuildingWalkwayRailingFlags = record.vec_intraBuildingWalkwayRailingFlags;
        } else {
            vec_intraBuildingWalkwayRailingFlags.assign(walkways, ALL_RAILINGS);
        }
        // The previous flags are not part of the savegame record, so they start at 0 after a load
        // just as they do for a new building.
        vec_prevIntraBuildingWalkwayRailingFlags.assign(walkways, 0);
    }
}

// Frees the chained boxes and the components, then takes the id out of the registry. An id that is
// not registered is fatal, so a building must not be taken out of the registry before its
// destructor runs.
BuildableEntity::~BuildableEntity() {
    aabb.deleteChain();
    destroyComponents();
    if (buildingRegistry.erase(id) == 0) {
        fatalError(fmt::format("Entity with id {} does not exist!", id));
    }
}

// The light interface and the strut manager were given a pointer to this building, so they must
// not outlive it.
void BuildableEntity::destroyComponents() {
    chunkLightInterface.reset();
    ccm.reset();
    fbm.reset();
    sm.reset();
}

const char* BuildableEntity::identifier() const {
    return buildableObjectTemplate->identifier.c_str();
}

// The order is fixed: conveyor connections, fluid boxes, struts. Demolition, refunds and saving
// visit the components in this order. A component the template does not enable shows up as null
// even if it exists.
std::array<BuildableEntityComponent*, 3> BuildableEntity::enabledComponents() const {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    return {tmpl.hasConveyorConnectionManager ? ccm.component() : nullptr,
            tmpl.hasFluidBoxManager ? fbm.component() : nullptr, tmpl.hasStrutManager ? sm.component() : nullptr};
}

// --- slots with their default answers ---

PowerConsumerHolder* BuildableEntity::getPCM() {
    // The default for a part the class does not have: an error that names the template, then null.
    // A template flag that asks for such a part therefore shows in the log, while callers that go
    // through withPart, askPart or a null check carry on without it. The getters below follow the
    // same pattern.
    logUnsupported(*this, "virtual getPCM called! ({})", LOG_ERROR);
    return nullptr;
}

EnergyGridConsumer* BuildableEntity::getEGM() {
    logUnsupported(*this, "virtual getEGM called! ({})", LOG_ERROR);
    return nullptr;
}

PoleGridConsumer* BuildableEntity::getPGM() {
    logUnsupported(*this, "virtual getPGM called! ({})", LOG_ERROR);
    return nullptr;
}

SolidFuelConsumer* BuildableEntity::getFMS() {
    logUnsupported(*this, "virtual getFMS called! ({})", LOG_ERROR);
    return nullptr;
}

ElementalFuelConsumer* BuildableEntity::getFME() {
    logUnsupported(*this, "virtual getFME called! ({})", LOG_ERROR);
    return nullptr;
}

// The filter questions have silent defaults, since having no filter is an ordinary answer and not
// an unsupported call.
bool BuildableEntity::hasItemTemplateFilterInterface() {
    return false;
}

TemplateFilterInterface* BuildableEntity::getItemTemplateFilterInterface(int32_t) {
    return nullptr;
}

void BuildableEntity::onItemTemplateFilterChanged(int32_t) {}

bool BuildableEntity::hasElementTemplateFilterInterface() {
    return false;
}

TemplateFilterInterface* BuildableEntity::getElementTemplateFilterInterface(int32_t) {
    return nullptr;
}

void BuildableEntity::onElementTemplateFilterChanged(int32_t) {}

// Stores a new filter choice and tells the class through the callback of the matching filter kind.
// The comparison comes first, so setting a fixed filter to the value it already has passes without
// a warning, while a different value is refused with one.
void BuildableEntity::setTemplateFilter(TemplateFilterInterface& filter, bool elementFilter, int32_t filterIdx,
                                        uint64_t templateId) {
    if (filter.selectedTemplateId == templateId) {
        return;
    }
    if (filter.isFixed) {
        logWarning("{}::setFilter is called for fixed filter. parentEntityType: {}",
                   elementFilter ? "ElementTemplateFilterInterface" : "ItemTemplateFilterInterface", identifier());
        return;
    }
    // Stored before the callback, so that a class reading the filter there sees the new choice.
    filter.selectedTemplateId = templateId;
    if (elementFilter) {
        onElementTemplateFilterChanged(filterIdx);
    } else {
        onItemTemplateFilterChanged(filterIdx);
    }
}

BuildingLoaderInterface* BuildableEntity::getLI() {
    logUnsupported(*this, "virtual getLI called! ({})", LOG_ERROR);
    return nullptr;
}

ILoaderInterface_Belt* BuildableEntity::getLI_B(int32_t) {
    logUnsupported(*this, "virtual getLI_B called! ({})", LOG_ERROR);
    return nullptr;
}

BuildingPipeLoaderInterface* BuildableEntity::getPLI() {
    logUnsupported(*this, "virtual getPLI called! ({})", LOG_ERROR);
    return nullptr;
}

ModularEntityData* BuildableEntity::getMED() {
    logUnsupported(*this, "virtual getMED called! ({})", LOG_ERROR);
    return nullptr;
}

// demolish, calculateHash and the savegame code ask this before getLEM, so a class without the
// part does not trigger the error below.
bool BuildableEntity::hasLEM() {
    return false;
}

LogisticsRecord* BuildableEntity::getLEM() {
    logUnsupported(*this, "virtual getLEM called! ({})", LOG_ERROR);
    return nullptr;
}

// Answers 0 after the error, so a caller that adds up the result counts no items as moved;
// lem_deliverItems does the same.
int32_t BuildableEntity::lem_pickUpItems(ItemTemplate*, int32_t) {
    logUnsupported(*this, "virtual lem_pickUpItems called! ({})", LOG_ERROR);
    return 0;
}

int32_t BuildableEntity::lem_deliverItems(ItemTemplate*, int32_t) {
    logUnsupported(*this, "virtual lem_deliverItems called! ({})", LOG_ERROR);
    return 0;
}

bool BuildableEntity::eventHandler_quickInsert(Character*) {
    logUnsupported(*this, "virtual eventHandler_quickInsert called! ({})", LOG_ERROR);
    return false;
}

bool BuildableEntity::eventHandler_quickTake(Character*, bool*) {
    logUnsupported(*this, "virtual eventHandler_quickTake called! ({})", LOG_ERROR);
    return false;
}

// A new building and a restored one get the same components. The savegame variant does not read
// its record at this point.
void BuildableEntity::createComponents() {
    createComponentBlock();
}

void BuildableEntity::createComponents_savegame(const BuildableEntityData&) {
    createComponentBlock();
}

// Only made here: the factory initialises or restores them afterwards.
void BuildableEntity::createComponentBlock() {
    // The template's flags decide what is made, and destroyComponents later drops the four
    // components. The power consumer is different: it is created inside the holder that getPCM
    // answers, and a null holder is passed over.
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    if (tmpl.powerType == POWER_TYPE_CONSUMER_MANAGER) {
        if (PowerConsumerHolder* holder = getPCM()) {
            holder->createPowerConsumer();
        }
    }
    if (tmpl.hasLightInterface) {
        // Placed at once: its always-on lights shine before anything else happens.
        chunkLightInterface = std::make_unique<ChunkLightInterface>(this);
        chunkLightInterface->initialize();
    }
    if (tmpl.hasConveyorConnectionManager) {
        ccm.adopt(BuildingParts::make(PartKind::CONVEYOR_CONNECTIONS, *this));
    }
    if (tmpl.hasFluidBoxManager) {
        fbm.adopt(BuildingParts::make(PartKind::FLUID_BOXES, *this));
    }
    if (tmpl.hasStrutManager) {
        sm.reset(new StrutManager(this));
    }
}

// Passes the values on to the components that the template enables and that exist. The conveyor
// connections receive all three values, while the fluid boxes and the struts get the first one and
// zeros.
void BuildableEntity::finalizeSavegameLoad_components(uint64_t value1, uint64_t value2, uint64_t value3) {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    if (tmpl.hasConveyorConnectionManager && ccm) {
        ccm.component()->finalizeSavegameLoad(value1, value2, value3);
    }
    if (tmpl.hasFluidBoxManager && fbm) {
        fbm.component()->finalizeSavegameLoad(value1, 0, 0);
    }
    if (tmpl.hasStrutManager && sm) {
        sm.component()->finalizeSavegameLoad(value1, 0, 0);
    }
}

// By default nothing stands in the way of a demolition.
bool BuildableEntity::validateCustomDemolitionConditions(Character*, QuorInventory*, bool) {
    return true;
}

// Collects what the demolition gives back: the building's own item, its power lines, its fuel and
// whatever the components hold. False means that the set refused the building's item or the power
// lines. What the fuel part and the components add is not reflected in the answer.
bool BuildableEntity::populateDemolitionItems(ItemSet& items) {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    bool allListed = true;
    int32_t count = 1;
    if (isModularBuildingOfKind(tmpl, ModularBuildingKind::MODULE)) {
        // Compared as signed: a count of 1 or less refunds one item. A negative count
        // would reach the inventory as a negative refund, which it refuses, and the
        // module could never be demolished.
        const int32_t moduleItemCount = tmpl.typeSpecificData.modularBuildingData.moduleItemCount;
        count = moduleItemCount > 1 ? moduleItemCount : 1;
    }
    // World decor does not give back an item for itself, but its parts and components are still
    // asked.
    if (!entityId_hasTypeTag(id, EntityIdTag::WORLD_DECOR)) {
        allListed = addRefundItem(items, tmpl.itemTemplate, count, "buildable", *this);
    }
    PoleGridConsumer* poleGrid = tmpl.hasPoleGridManager ? getPGM() : nullptr;
    if (poleGrid != nullptr) {
        const int32_t lines = poleGrid->getRefundedPowerLineCount();
        if (lines != 0) {
            // The call stands before `&& allListed`, so the power lines are added even when the
            // building's own item was refused; the other way round the short circuit would skip
            // them.
            allListed = addRefundItem(items, templateManager != nullptr ? templateManager->item_powerLineI : nullptr,
                                      lines, "power line", *this) &&
                        allListed;
        }
    }
    if (tmpl.hasFuelManagerSolid) {
        if (SolidFuelConsumer* fuel = getFMS()) {
            fuel->populateDemolitionItems(items);
        }
    }
    forEachEnabledComponent(*this,
                            [&](BuildableEntityComponent& component) { component.populateDemolitionItems(items); });
    return allListed;
}

// Cuts the building loose from everything that refers to it: lights, logistics, loaders,
// components, grids and fuel first, then the registrar and finally the chunk. The object itself
// must stay alive throughout, since the last step still takes its pointer.
void BuildableEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    BuildingRegistrar* registrar = BuildingRegistrar::active;
    // A given inventory wins over the character's own; with neither, the target is null.
    // Components receive both the inventory as passed and this resolved target.
    QuorInventory* target = inventory != nullptr ? inventory : (character != nullptr ? &character->inventory : nullptr);
    if (tmpl.hasLightInterface && chunkLightInterface) {
        chunkLightInterface->buildableEntityDemolishCallback();
    }
    if (hasLEM()) {
        withPart(getLEM(), [](LogisticsRecord& record) { record.deRegisterAll(); });
    }
    // No loader may keep a reference to the building once it is gone.
    if (tmpl.hasLoaderInterface) {
        withPart(getLI(), [](BuildingLoaderInterface& side) { side.disconnectAllLoaders(); });
    }
    if (tmpl.supportsPipeLoaders) {
        withPart(getPLI(), [](BuildingPipeLoaderInterface& side) { side.disconnectAllPipeLoaders(); });
    }
    forEachEnabledComponent(*this, [&](BuildableEntityComponent& component) {
        component.buildableEntityDemolishCallback(character, inventory, followUp, target);
    });
    if (tmpl.hasEnergyGridManager) {
        withPart(getEGM(), [](EnergyGridConsumer& consumer) { consumer.deRegisterFromNativeEnergySystem(); });
    }
    if (tmpl.hasPoleGridManager) {
        withPart(getPGM(), [](PoleGridConsumer& consumer) { consumer.buildableEntityDemolishCallback(); });
    }
    // Fuel managers are registered by the building's id, so without a registrar there is nothing
    // to deregister from.
    if (tmpl.hasFuelManagerSolid && registrar != nullptr) {
        registrar->deRegisterFuelManagerSolid(id);
    }
    if (tmpl.hasFuelManagerElemental) {
        if (registrar != nullptr) {
            registrar->deRegisterFuelManagerElemental(id);
        }
        // Runs with or without a registrar, because the fluid boxes belong to the consumer and not
        // to the registration.
        withPart(getFME(), [](ElementalFuelConsumer& consumer) { consumer.releaseFluidBoxes(); });
    }
    if (registrar != nullptr) {
        registrar->deRegisterBuildableEntity(this);
    }
    chunks_removeEntityFromMapArray(this);
}

const std::vector<LightEmitter>& BuildableEntity::lightEmitters() const {
    return buildableObjectTemplate->vec_lightEmitters;
}

bool BuildableEntity::getDesiredLightState() {
    return cli_getDesiredLightState();
}

// The lights should shine when the building is enabled, has its foundation if it needs one, and
// has power. A missing light interface is logged, yet the answer is still worked out, as it does
// not depend on the interface.
bool BuildableEntity::cli_getDesiredLightState() {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    if (!chunkLightInterface) {
        logError("BuildableEntity::cli_getDesiredLightState: invalid call");
    }
    // Stays false for power types other than the two below, so the answer for such buildings is
    // off.
    bool powered = false;
    if (tmpl.powerType == POWER_TYPE_CONSUMER_MANAGER) {
        powered = askPart(getPCM(), false, [](PowerConsumerHolder& holder) { return holder.hasPower(); });
    } else if (tmpl.powerType == POWER_TYPE_GRID) {
        const auto satisfaction = [](PowerConsumerInterface& consumer) { return consumer.getPowerSatisfactionFPM(); };
        if (tmpl.hasEnergyGridManager) {
            // The explicit template arguments view the grid consumer as a PowerConsumerInterface,
            // so one lambda serves both grids. A missing part answers 0 and counts as unpowered.
            // The energy grid is asked first; the pole grid counts only when the template has no
            // energy grid.
            powered = askPart<fpm, PowerConsumerInterface>(getEGM(), 0, satisfaction) > 0;
        } else if (tmpl.hasPoleGridManager) {
            powered = askPart<fpm, PowerConsumerInterface>(getPGM(), 0, satisfaction) > 0;
        }
    }
    const bool foundationMissing = tmpl.needsFoundation && isMissingFoundation != 0;
    return !foundationMissing && isEnabled == 1 && powered;
}

void BuildableEntity::cli_sendGameObjectUpdates() {
    if (!chunkLightInterface) {
        logError("BuildableEntity::cli_sendGameObjectUpdates: invalid call");
        return;
    }
    if (chunkLightInterface->hasLightBlocks != 0) {
        // Sent only when the interface has light blocks, with the state reduced to 0 or 1.
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::LIGHT_STATE, id,
                                                  chunkLightInterface->lightState != 0 ? 1 : 0, 0, 0);
    }
}

bool BuildableEntity::getInventoryAccessors(int32_t, uint64_t*, QuorInventory**) {
    return false;
}

void BuildableEntity::populateItemBufferData(ItemBufferPollingData*, int32_t) {
    // A warning and not an error, as in the other callbacks below that a class may leave out; the
    // call itself has no effect.
    logUnsupported(*this, "virtual populateItemBufferData called for {}", LOG_WARNING);
}

ItemBufferSlot* BuildableEntity::getItemBufferSlotById(uint32_t) {
    return nullptr;
}

void BuildableEntity::itemBufferManualModificationCallback() {}

void BuildableEntity::interactableObjectCallback(uint32_t, Character*, uint64_t) {
    logUnsupported(*this, "interactableObjectCallback not overriden for {}", LOG_WARNING);
}

void BuildableEntity::iofbModificationCallback(int32_t, ElementTemplate*, float) {
    logUnsupported(*this, "iofbModificationCallback not overriden for {}", LOG_WARNING);
}

float BuildableEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    logUnsupported(*this, "iofb_getTransmissionSpeedModifierFPM not overriden for {}", LOG_WARNING);
    return 0.0f;
}

void BuildableEntity::updateEnabledSleepFlag(bool) {}

// Reduces both states to 0 or 1. The return value repeats the foundation state, so a non-zero
// answer means that the foundation is missing.
uint8_t BuildableEntity::getBaseStatus(BuildableEntityBaseStatus* status) {
    status->isEnabled = isEnabled != 0 ? 1 : 0;
    status->isMissingFoundation = isMissingFoundation != 0 ? 1 : 0;
    status->unused = 0;
    return status->isMissingFoundation;
}

void BuildableEntity::onDrawGizmosSelected() {}

// Writes into lists that are appended to and never cleared here, so the record should come in
// empty. The fields match what initCommonFromSavegame reads back.
void BuildableEntity::populateBuildableEntityData(BuildableEntityData& record) {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    record.id = id;
    // The building's own box goes first, followed by its chain. The load depends on this order,
    // since it takes the first box for the chunk lookup.
    for (const AABB* box = &aabb; box != nullptr; box = box->next) {
        record.aabb.push_back(box->toData());
    }
    record.itemMode = itemMode;
    record.orientationY = orientationY;
    record.orientationUnlocked = orientationUnlocked;
    record.buildableObjectTemplateId = tmpl.id;
    record.objectColor = objectColor;
    record.vec_intraBuildingWalkwayRailingFlags.insert(record.vec_intraBuildingWalkwayRailingFlags.end(),
                                                       vec_intraBuildingWalkwayRailingFlags.begin(),
                                                       vec_intraBuildingWalkwayRailingFlags.end());
    record.isEnabled = isEnabled;
    record.isMissingFoundation = isMissingFoundation;
    // Every part the template names writes its entry, so that a restore finds one.
    if (tmpl.hasEnergyGridManager) {
        record.vec_egm.push_back(partRecord(getEGM()));
    }
    if (tmpl.hasPoleGridManager) {
        record.vec_pgm.push_back(partRecord(getPGM()));
    }
    if (tmpl.hasFuelManagerSolid) {
        record.vec_fuelManagerSolid.push_back(partRecord(getFMS()));
    }
    if (tmpl.hasFuelManagerElemental) {
        record.vec_fuelManagerElemental.push_back(partRecord(getFME()));
    }
    if (hasLEM()) {
        record.vec_lem.push_back(partRecord(getLEM()));
    }
    forEachEnabledComponent(*this,
                            [&](BuildableEntityComponent& component) { component.populateSavegameData(record); });
}

// --- state changes ---

void BuildableEntity::setEnabled(bool enabled) {
    const uint8_t value = enabled ? 1 : 0;
    // Setting the state it already has ends here, so neither the parts nor onStateChange hear of
    // it.
    if (value == isEnabled) {
        return;
    }
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    // Stored before anything is told, because the light state below is worked out from isEnabled.
    isEnabled = value;
    updateEnabledSleepFlag(enabled);
    if (tmpl.hasEnergyGridManager) {
        withPart(getEGM(), [enabled](EnergyGridConsumer& consumer) { consumer.setParentEnabledState(enabled); });
    }
    if (tmpl.hasPoleGridManager) {
        withPart(getPGM(), [enabled](PoleGridConsumer& consumer) { consumer.setParentEnabledState(enabled); });
    }
    // The lights are updated only while the building's chunk is visible.
    if (tmpl.hasLightInterface && chunkLightInterface && anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        chunkLightInterface->updateLightState();
    }
    // Called last, once the parts and the lights already reflect the new state.
    onStateChange(isEnabled != 0);
}

// Works out the railings of one walkway from scratch by asking the active rule about its single
// block in the world. The open sides are turned to the building's orientation and removed from the
// result at the end, whatever the rule set: railings of 15 with open sides of 9 leave 6. The index
// is not checked and must lie within the template's list.
uint8_t BuildableEntity::computeIntraBuildingWalkwayRailings(size_t walkwayIdx) const {
    const WalkwayRecord& walkway = buildableObjectTemplate->vec_intraBuildingWalkwayData[walkwayIdx];
    const Int3 block = transformLocalToWorldPos(walkway.position);
    const uint8_t openSides = turnOpenSides(walkway.flags2, orientationY);
    AABB box;
    box.set(block.x, block.y, block.z, 1, 1, 1);
    uint8_t railings = 0;
    if (WalkwayRailingRule::active != nullptr) {
        WalkwayRailingRule::active->computeRailingFlags(static_cast<uint8_t>(walkway.value), walkway.flags, box,
                                                               &railings, openSides);
    }
    return railings & static_cast<uint8_t>(~openSides);
}

// Unlike the full computation, this starts from the stored flags and lets the rule adjust them,
// without removing open sides. The result is only returned; storing it is up to the caller. The
// index must be valid for both the template's list and the stored flags.
uint8_t BuildableEntity::refreshIntraBuildingWalkwayRailings(size_t walkwayIdx) const {
    const WalkwayRecord& walkway = buildableObjectTemplate->vec_intraBuildingWalkwayData[walkwayIdx];
    const Int3 block = transformLocalToWorldPos(walkway.position);
    AABB box;
    box.set(block.x, block.y, block.z, 1, 1, 1);
    uint8_t railings = vec_intraBuildingWalkwayRailingFlags[walkwayIdx];
    if (WalkwayRailingRule::active != nullptr) {
        WalkwayRailingRule::active->refreshRailingFlags(static_cast<uint8_t>(walkway.value), walkway.flags, box,
                                                        &railings);
    }
    return railings;
}

// Brings everything that depends on neighbouring blocks up to date. The foundation comes first
// because the light state reads it, and the class's own hook comes last so that it finds the rest
// already refreshed.
void BuildableEntity::refreshAfterSurroundingsChanged() {
    BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    if (tmpl.needsFoundation) {
        const bool hasFoundation = checkForExistingFoundation(*this);
        isMissingFoundation = hasFoundation ? 0 : 1;
        // The foundation affects the simulation only for templates that use sleep states and list
        // the foundation bit among them. The cast leaves out buildings without a lockstep update,
        // which have no such state to set.
        if (tmpl.simulationType == SimulationType::WHILE_SLEEP_STATES_ALLOW &&
            (tmpl.sleepStateMask & SleepBit::FOUNDATION) != 0) {
            if (auto* lockstep = dynamic_cast<BuildableEntityWithLockstepUpdate*>(this)) {
                lockstep->setEntitySimulationState(SleepBit::FOUNDATION, hasFoundation);
            }
        }
    } else {
        // A template that needs no foundation never counts as missing one, even if a savegame
        // restored the flag as set.
        isMissingFoundation = 0;
    }
    if (tmpl.hasEnergyGridManager) {
        // Runs on each refresh, so a building already registered passes through here again.
        withPart(getEGM(), [&tmpl](EnergyGridConsumer& consumer) { consumer.registerAtNativeEnergySystem(&tmpl); });
    }
    if (tmpl.hasLightInterface && chunkLightInterface && anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        chunkLightInterface->updateLightState();
    }
    if (tmpl.hasIntraBuildingWalkways) {
        // The smaller of the two counts keeps the index inside both lists if they differ in
        // length.
        const size_t walkways =
            std::min(tmpl.vec_intraBuildingWalkwayData.size(), vec_intraBuildingWalkwayRailingFlags.size());
        for (size_t i = 0; i < walkways; ++i) {
            // The old value is saved before it is overwritten, so afterwards the two lists show
            // what this refresh changed.
            vec_prevIntraBuildingWalkwayRailingFlags[i] = vec_intraBuildingWalkwayRailingFlags[i];
            vec_intraBuildingWalkwayRailingFlags[i] = computeIntraBuildingWalkwayRailings(i);
        }
    }
    // Here the existence of the component decides, without a look at the template's flag.
    if (ccm) {
        ccm.component()->onSurroundingsChanged();
    }
    if (fbm) {
        fbm.component()->onSurroundingsChanged();
    }
    if (sm) {
        sm.component()->onSurroundingsChanged();
    }
    onSurroundingsChanged();
}

// --- hashes ---

uint64_t BuildableEntity::calculateStaticHash() const {
    // Covers what identifies the building and where it stands: id, item mode, boxes, orientation
    // and template. The hash is computed once, so a later change to one of these fields would not
    // show in it; state that does change belongs in calculateHash.
    uint64_t hash = 0;
    hash = hashFold(hash, id);
    hash = hashFold(hash, itemMode);
    // Each box in the chain adds nine values: a box at (10, 0, -5) of size (2, 3, 2) folds 10, 0,
    // -5, then the end 12, 3, -3, then 2, 3, 2.
    for (const AABB* box = &aabb; box != nullptr; box = box->next) {
        // Coordinates sign-extended.
        for (const int32_t value : {box->x, box->y, box->z, box->x2, box->y2, box->z2, box->wx, box->wy, box->wz}) {
            hash = hashFold(hash, static_cast<uint64_t>(static_cast<int64_t>(value)));
        }
    }
    hash = hashFold(hash, orientationY);
    return hashFold(hash, buildableObjectTemplate->id);
}

// Folds the enabled and foundation state onto the static hash, then adds the hashes of the parts.
// Because parts are added, one that is missing contributes 0 and leaves the sum as it was. The
// additions are unsigned and simply wrap on overflow. The record passed in is not used here.
uint64_t BuildableEntity::calculateHash(LockstepHashData*) {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    uint64_t c = staticHash;
    c = hashFold(c, isEnabled);
    c = hashFold(c, isMissingFoundation);
    if (tmpl.hasEnergyGridManager) {
        c += partHash(getEGM());
    }
    if (tmpl.hasPoleGridManager) {
        c += partHash(getPGM());
    }
    if (tmpl.hasFuelManagerSolid) {
        c += partHash(getFMS());
    }
    if (tmpl.hasFuelManagerElemental) {
        c += partHash(getFME());
    }
    if (tmpl.hasLoaderInterface) {
        c += partHash(getLI());
    }
    if (tmpl.supportsPipeLoaders) {
        c += partHash(getPLI());
    }
    if (hasLEM()) {
        c += askPart(getLEM(), uint64_t{0}, [](LogisticsRecord& record) { return record.computeDesyncHash(); });
    }
    // The fluid boxes hash in the fluid steps of the tick, not here.
    const uint64_t k = (ccm ? ccm.component()->calculateHash() : 0) + (sm ? sm.component()->calculateHash() : 0);
    // The class's own state enters through calculateHash_entitySpecific, added to the components
    // and the common part.
    return calculateHash_entitySpecific() + k + c;
}

// Folds the energy grid's hash into a slot shared through the record, so the slot carries on from
// what was folded in before. A null record or a template without an energy grid leaves it
// untouched.
void BuildableEntity::hashData_addEGM(LockstepHashData* record) {
    if (record != nullptr && buildableObjectTemplate->hasEnergyGridManager) {
        uint64_t& slot = (*record)[DesyncSlot::DRONE_MINER_ENERGY_GRIDS];
        slot = hashFold(slot, partHash(getEGM()));
    }
}

// Does the same for the loader interface, in a slot of its own, so that a difference can be told
// apart from one in the energy grids.
void BuildableEntity::hashData_addLoaderInterface(LockstepHashData* record) {
    if (record != nullptr && buildableObjectTemplate->hasLoaderInterface) {
        uint64_t& slot = (*record)[DesyncSlot::DRONE_MINER_LOADER_INTERFACES];
        slot = hashFold(slot, partHash(getLI()));
    }
}

// The count comes from the template and not from the slots themselves, so it is the same for all
// buildings of one template.
uint32_t BuildableEntity::itemBufferSlotCount() const {
    return static_cast<uint32_t>(buildableObjectTemplate->vec_itemBufferMap.size());
}
