/*
 * Moves single items between a building and a conveyor, into the building when isInput is 1 and
 * out of it when it is 0. The two links come from block lookups when the surroundings change, or
 * from saved ids after a load. Whenever a link, the direction or the filter changes,
 * refreshSimulationState decides anew whether the loader has work. While it ticks, tickUpdate
 * counts tickProgress down by the power satisfaction and tryMove carries the next item over, which
 * starts a new pace. Panel events go out only when something shown has changed or the caller
 * forces them.
 */
#include "belts/LoaderEntity.h"

#include "belts/ConveyorEntity.h"
#include "belts/ConveyorItemNode.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlacementRules.h"
#include "entities/BuildingRegistry.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "foundation/Prefetch.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace {

// Folded in place of the ids of a missing building and a missing conveyor.
constexpr uint64_t NO_BUILDING_HASH = 292;
constexpr uint64_t NO_BELT_HASH = 1601;

// The upper bounds are exclusive: a box with x 4 and x2 6 holds the blocks at 4 and 5, not 6.
bool boxHoldsBlock(const AABB& box, const Int3& block) {
    return block.x >= box.x && block.x < box.x2 && block.y >= box.y && block.y < box.y2 && block.z >= box.z &&
           block.z < box.z2;
}

}  // namespace

bool LoaderEntity::isFilterLoader() const {
    return buildableObjectTemplate->typeSpecificData.loaderData.isFilterLoader;
}

bool LoaderEntity::hasItemTemplateFilterInterface() {
    return isFilterLoader();
}

// The index is ignored, as a loader has a single filter; plain loaders answer null.
TemplateFilterInterface* LoaderEntity::getItemTemplateFilterInterface(int32_t) {
    return isFilterLoader() ? &filterInterface : nullptr;
}

bool LoaderEntity::isVisible() const {
    return anchoredChunk != nullptr && anchoredChunk->isVisible == 1;
}

// The template gives the demand per second and the grid takes it per tick, at 60 ticks a second:
// 600 becomes 10.
fpm LoaderEntity::idleDemandPerTick() const {
    return static_cast<fpm>(buildableObjectTemplate->typeSpecificData.loaderData.idlePowerPerSecond_kj_fpm) / 60;
}

// The event is forced because the selected item is not among the values
// refreshStateAndSendUpdateEvent compares. Clearing or setting the filter can also stop or start
// the work.
void LoaderEntity::onItemTemplateFilterChanged(int32_t) {
    sendUpdateEventIfVisible(true);
    refreshSimulationState();
}

void LoaderEntity::refreshConnectionPositions() {
    beltConnectionPos = transformLocalToWorldPos(buildableObjectTemplate->typeSpecificData.loaderData.connectionOffset);
    // Starts at the low corner of the loader's box and steps one block out along the orientation:
    // with x 10 and orientation 0 the building is looked for at x 9.
    buildingConnectionPos = {aabb.x, aabb.y, aabb.z};
    switch (orientationY) {
        case 0:
            --buildingConnectionPos.x;
            break;
        case 1:
            ++buildingConnectionPos.z;
            break;
        case 2:
            ++buildingConnectionPos.x;
            break;
        case 3:
            --buildingConnectionPos.z;
            break;
        default:
            break;
    }
}

void LoaderEntity::initializeNew(uint64_t additionalData01) {
    refreshConnectionPositions();
    energyGridManager.setPermanentPowerDemand(idleDemandPerTick());
    if (anchoredChunk != nullptr) {
        loadersByChunk.add(*anchoredChunk, id, this);
    }
    // 0 asks for an input loader and 2 for an output loader. Clearing isFirstRefresh keeps the
    // first building link from replacing that choice with the building's default; other values
    // leave the flag alone.
    if (additionalData01 == 0 || additionalData01 == 2) {
        isFirstRefresh = 0;
        const uint8_t direction = additionalData01 == 0 ? 1 : 0;
        if (isInput != direction) {
            isInput = direction;
            refreshSimulationState();
            sendUpdateEventIfVisible(true);
        }
    }
}

// Restores only the loader's own state. The links need other entities and follow in
// finalizeAfterSavegameLoad.
void LoaderEntity::initFromSavegame(const BuildableEntityData& record) {
    refreshConnectionPositions();
    if (const auto* loaderRecord = dynamic_cast<const LoaderEntityData*>(&record)) {
        isInput = loaderRecord->isInput ? 1 : 0;
        LoaderSaved::Fields::copy(*this, *loaderRecord);
        isFirstRefresh = loaderRecord->isFirstRefresh ? 1 : 0;
        const ItemFilterData& saved = loaderRecord->filterInterfaceData;
        const ItemTemplate* filter =
            saved.itemTemplateId != 0 ? templateManager_getItemTemplate(saved.itemTemplateId) : nullptr;
        // A saved filter whose template no longer exists becomes 0, and refreshSimulationState
        // then gives a filter loader no work.
        filterInterface.selectedTemplateId = filter != nullptr ? filter->id : 0;
        filterInterface.isFixed = saved.isFixed;
    }
    if (anchoredChunk != nullptr) {
        loadersByChunk.add(*anchoredChunk, id, this);
    }
}

// Saved links are taken over by id, without the position checks of refreshBuildingConnection. An
// id that cannot be resolved is logged and leaves its link empty, so a later change of the
// surroundings can still look for a partner.
void LoaderEntity::finalizeAfterSavegameLoad(const LoaderEntityData& record) {
    if (record.relatedBuildingEntityId != 0) {
        const auto found = buildingRegistry.find(record.relatedBuildingEntityId);
        if (found == buildingRegistry.end()) {
            logError("LoaderEntity::finalizeAfterSavegameLoad: missing building entity.");
        } else if (auto* side = static_cast<ILoaderInterface_Building*>(found->second->getLI())) {
            relatedBuilding = {found->first, side};
            BuildableEntityPtr::lookup(relatedBuilding.id);
            side->connectLoader(this);
        }
    }
    if (record.relatedBeltEntityId != 0) {
        const auto found = buildingRegistry.find(record.relatedBeltEntityId);
        // A name of anything but a conveyor is as good as a missing one.
        if (found == buildingRegistry.end() || entityIdTag(found->first) != EntityIdTag::CONVEYOR) {
            logError("LoaderEntity::finalizeAfterSavegameLoad: missing belt entity.");
        } else {
            relatedBelt = found->second->getLI_B(0);
            relatedBelt->bindLoader(this);
        }
    }
}

void LoaderEntity::fillSavegameRecord(LoaderEntityData& record) {
    populateBuildableEntityData(record);
    LoaderSaved::Fields::copy(record, *this);
    record.isInput = isInput != 0;
    // A missing link is saved as 0, which finalizeAfterSavegameLoad skips without an error.
    record.relatedBuildingEntityId = relatedBuilding.ptr != nullptr ? relatedBuilding.id : 0;
    record.relatedBeltEntityId = relatedBelt != nullptr ? relatedBelt->getEntityId() : 0;
    record.isFirstRefresh = isFirstRefresh != 0;
    record.filterInterfaceData = {0, filterInterface.selectedTemplateId, filterInterface.isFixed};
}

// Links the building at the connection block if it accepts this loader; an existing link is kept,
// so repeated calls cost nothing.
void LoaderEntity::refreshBuildingConnection() {
    if (relatedBuilding.ptr != nullptr) {
        return;
    }
    // The flag is spent even when no building is found. A loader placed in the open therefore
    // keeps its direction when a building is put beside it later.
    const bool first = isFirstRefresh != 0;
    isFirstRefresh = 0;
    BuildableEntity* building = buildingAtBlock(buildingConnectionPos);
    if (building == nullptr || !building->buildableObjectTemplate->hasLoaderInterface) {
        return;
    }
    auto* side = static_cast<ILoaderInterface_Building*>(building->getLI());
    // The building takes loaders at one height only, which must be the bottom of this loader's
    // box.
    if (side == nullptr || side->getLoaderPosY() != aabb.y) {
        return;
    }
    const BuildableObjectTemplate& buildingTemplate = *building->buildableObjectTemplate;
    // For these buildings at least one allowed position must lie inside the loader's box, so an
    // empty list admits no loader. Local positions are turned into world blocks first, which takes
    // the building's rotation into account.
    if (buildingTemplate.isSuperBuilding) {
        bool allowed = false;
        for (const Int3& local : buildingTemplate.typeSpecificData.superBuildingData.vec_allowedLoaderPositions) {
            allowed = allowed || boxHoldsBlock(aabb, building->transformLocalToWorldPos(local));
        }
        if (!allowed) {
            return;
        }
    }
    // The opposite test, for all buildings: a single blocked position inside the box is enough to
    // refuse.
    for (const Int3& local : buildingTemplate.vec_blockedLoaderPositions) {
        if (boxHoldsBlock(aabb, building->transformLocalToWorldPos(local))) {
            return;
        }
    }
    // The building has to accept first; relatedBuilding is set only afterwards, so a refusal
    // leaves the loader unlinked and free to try again.
    if (!side->connectLoader(this)) {
        logWarning("LoaderEntity::refreshBuildingConnection: could not connect loader!");
        return;
    }
    relatedBuilding = {side->getEntityId(), side};
    BuildableEntityPtr::lookup(relatedBuilding.id);
    // Only the first attempt adopts the building's preferred direction; later links leave the
    // player's choice alone.
    if (first) {
        const uint8_t direction = side->loader_isInputByDefault() ? 1 : 0;
        if (direction != isInput) {
            isInput = direction;
            refreshSimulationState();
            sendUpdateEventIfVisible(true);
        }
    }
}

// Links the conveyor at the belt block and sets loaderType: 1 without a conveyor, 2 when it runs
// across the loader, 3 when it runs along it. An existing link returns early and keeps its type.
void LoaderEntity::refreshBeltConnection() {
    if (relatedBelt != nullptr) {
        return;
    }
    BuildableEntity* building = buildingAtBlock(beltConnectionPos);
    if (building == nullptr || entityIdTag(building->id) != EntityIdTag::CONVEYOR) {
        // Balancers and other buildings at the belt's block take no loader.
        loaderType = 1;
        return;
    }
    relatedBelt = building->getLI_B(0);
    relatedBelt->bindLoader(this);
    int32_t beltOrientation = relatedBelt->getOrientationY();
    if (orientationY == 0 || orientationY == 2) {
        // For loaders of even orientation this flips the parity, so one mask serves both cases.
        // 0xFD drops bit 1, leaving 0 for 0 and 2: loader 0 with belt 3 gives 2, masked 0, type 2;
        // loader 0 with belt 0 gives -1, masked 0xFD, type 3.
        --beltOrientation;
    }
    // One orientation even and the other odd: the conveyor runs across the loader.
    loaderType = (beltOrientation & 0xFD) == 0 ? 2 : 3;
}

// Clears only the loader's side of the link and does not call back into the building.
void LoaderEntity::buildingReleasedLoader() {
    relatedBuilding.clear();
    refreshSimulationState();
    sendUpdateEventIfVisible(false);
}

// Work needs both links, the building's state for the current direction at 1 and, on a filter
// loader, a chosen item. Call it after changing any of these, or the loader keeps ticking in vain
// or stays asleep.
void LoaderEntity::refreshSimulationState() {
    bool hasWork = relatedBuilding.ptr != nullptr && relatedBelt != nullptr;
    if (hasWork) {
        const ILoaderInterface_Building& side = *relatedBuilding.ptr;
        hasWork = (isInput == 1 ? side.inputLoaderState : side.outputLoaderState) == 1;
    }
    if (hasWork && isFilterLoader()) {
        hasWork = filterInterface.selectedTemplateId != 0;
    }
    setEntitySimulationState(SleepBit::HAS_WORK, hasWork);
}

// The first problem found wins, so a loader lacking both links reports 2 for the building, not 3
// for the belt. 4 means no power and 0 that nothing is wrong.
uint8_t LoaderEntity::computePanelState() {
    if (isMissingFoundation != 0) {
        return 1;
    }
    if (relatedBuilding.ptr == nullptr) {
        return 2;
    }
    if (relatedBelt == nullptr) {
        return 3;
    }
    return energyGridManager.getPowerSatisfactionFPM() > 0 ? 0 : 4;
}

void LoaderEntity::refreshStateAndSendUpdateEvent(bool force) {
    const uint8_t state = computePanelState();
    // Only the panel state and loaderType are compared. A change of direction or filter has to
    // come with force, or it is dropped here.
    if (!force && state == lastSentState && loaderType == lastSentLoaderType) {
        return;
    }
    PollingManager::pushLoaderEvent(id, filterInterface.selectedTemplateId, loaderType, state, isInput);
    lastSentLoaderType = loaderType;
    lastSentState = state;
}

// Nothing is sent or remembered for a chunk out of sight, so the last sent values stay those the
// host really received.
void LoaderEntity::sendUpdateEventIfVisible(bool force) {
    if (isVisible()) {
        refreshStateAndSendUpdateEvent(force);
    }
}

void LoaderEntity::setDirection(bool input) {
    const uint8_t direction = input ? 1 : 0;
    if (direction != isInput) {
        isInput = direction;
        refreshSimulationState();
        sendUpdateEventIfVisible(true);
    }
}

// The direction applies to any loader, the item only to filter loaders. An id of 0 or one without
// a template clears the filter.
void LoaderEntity::setConfig(bool input, uint64_t filterItemTemplateId) {
    setDirection(input);
    if (!isFilterLoader()) {
        return;
    }
    const ItemTemplate* filter = filterItemTemplateId != 0 ? templateManager_getItemTemplate(filterItemTemplateId)
                                                           : nullptr;
    setTemplateFilter(filterInterface, false, 0, filter != nullptr ? filter->id : 0);
}

void LoaderEntity::interactableObjectCallback(uint32_t interactionKind, Character*, uint64_t) {
    if (interactionKind != 0) {
        return;
    }
    isInput = isInput == 1 ? 0 : 1;
    refreshSimulationState();
    sendUpdateEventIfVisible(true);
}

// The state comes last because it reads both links, and the building link may also change isInput.
void LoaderEntity::onSurroundingsChanged() {
    refreshBuildingConnection();
    refreshBeltConnection();
    refreshSimulationState();
}

void LoaderEntity::onSurroundingsChanged_sendUpdates() {
    sendUpdateEventIfVisible(false);
}

// The steps here still use the chunk, the id and the links, so they come before the base
// demolition.
void LoaderEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    if (anchoredChunk != nullptr) {
        loadersByChunk.remove(*anchoredChunk, id);
    }
    if (relatedBelt != nullptr) {
        // The conveyor takes its type again and its feeders link again once the loader is gone.
        followUp.kind = 2;
        // The id is noted while the link still stands, since relatedBelt is cleared below and the
        // follow-up runs when this object is gone.
        followUp.values[0] = relatedBelt->getEntityId();
    }
    if (relatedBuilding.ptr != nullptr) {
        relatedBuilding->disconnectLoader(this);
    }
    if (relatedBelt != nullptr) {
        // Has to be read before the release, to see the conveyor as it was with this loader.
        const bool wasAttached = relatedBelt->attachedLoader == this;
        // A second loader beside the same piece lets go of it too, though it was never attached.
        relatedBelt->releaseLoader(this);
        relatedBelt = nullptr;
        if (wasAttached) {
            refreshSimulationState();
            sendUpdateEventIfVisible(false);
        }
    }
    BuildableEntity::demolish(character, inventory, followUp);
}

// Folds ids rather than pointers, as addresses differ between processes. The order of the folds is
// part of the result; the filter is folded in a chain of its own and added at the end.
uint64_t LoaderEntity::calculateHash_entitySpecific() {
    uint64_t h = hashFold(0, isInput);
    h = hashFold(h, static_cast<uint64_t>(tickProgress));
    h = hashFold(h, relatedBuilding.ptr != nullptr ? relatedBuilding.id : NO_BUILDING_HASH);
    h = hashFold(h, relatedBelt != nullptr ? relatedBelt->getEntityId() : NO_BELT_HASH);
    h = hashFold(h, loaderType);
    h = hashFold(h, isFirstRefresh);
    uint64_t g = hashFold(0, 0);
    g = hashFold(g, filterInterface.selectedTemplateId);
    g = hashFold(g, filterInterface.isFixed ? 1 : 0);
    return g + h;
}

// Books the working demand and starts the pace. The factor 10000 matches the scale of the
// satisfaction taken off per tick: 20 ticks per item give 200000, which lasts 20 ticks at 10000
// and 40 at 5000.
void LoaderEntity::finishMove(uint64_t tick, const ItemTemplate& itemTemplate, const char* runningIdxError) {
    energyGridManager.setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
    tickProgress = static_cast<fpm>(buildableObjectTemplate->typeSpecificData.loaderData.ticksPerItem) * 10000;
    lastItemMovedTickId = tick;
    if (itemTemplate.runningIdx < 0) {
        logError("{}", runningIdxError);
    }
    lastItemMovedRunningIdx = static_cast<uint16_t>(itemTemplate.runningIdx);
}

// Touches what tickUpdate reads early, ahead of the tick itself; it changes no state.
void LoaderEntity::prefetchTick() const {
    prefetchLine(&tickProgress);
    prefetchLine(&energyGridManager);
    prefetchLine(buildableObjectTemplate);
    prefetchLine(relatedBelt);
    prefetchLine(relatedBuilding.ptr);
}

void LoaderEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    // refreshSimulationState gives no work to a loader lacking a link or a filter, so these
    // warnings point to a change that was not followed by that call.
    if (relatedBelt == nullptr || relatedBuilding.ptr == nullptr) {
        logWarning("LoaderEntity::tickUpdate called with missing connections.");
        return;
    }
    ItemTemplate* filter = nullptr;
    if (isFilterLoader()) {
        filter = filterInterface.selectedTemplateId != 0 ? templateManager_getItemTemplate(filterInterface.selectedTemplateId)
                                                         : nullptr;
        if (filter == nullptr) {
            logWarning("LoaderEntity::tickUpdate called for filter loader with missing filter.");
            return;
        }
    }
    const fpm satisfaction = energyGridManager.getPowerSatisfactionFPM();
    // Without power the pace stands still: neither the progress nor the booked demand changes.
    if (satisfaction == 0) {
        return;
    }
    // The pace has already run out, so the loader waits for an item or for room and tries again
    // each tick.
    if (tickProgress <= 0) {
        tryMove(tick, filter);
        return;
    }
    // The rest below zero is not carried over, since finishMove sets a full pace: 5000 left minus
    // 10000 gives -5000, and a move in this same tick starts afresh.
    tickProgress -= satisfaction;
    // The pace is over: idle demand, unless a move books the working demand at once (the
    // idle booking in between would change nothing).
    if (tickProgress <= 0 && !tryMove(tick, filter)) {
        energyGridManager.setPermanentPowerDemand(idleDemandPerTick());
    }
}

// Moves one item if both sides agree. The receiver takes it before the giver loses it, so a
// refusal on either side leaves both unchanged.
bool LoaderEntity::tryMove(uint64_t tick, ItemTemplate* filter) {
    ILoaderInterface_Building& building = *relatedBuilding.ptr;
    if (isInput == 0) {
        ItemTemplate* item = nullptr;
        if (filter != nullptr) {
            // With a filter the building is asked for that item alone; without one it picks the
            // item itself.
            if (!building.loader_canRemoveItem(filter)) {
                return false;
            }
            item = filter;
        } else {
            item = building.loader_getRemovableItem();
        }
        if (item == nullptr || !relatedBelt->tryAddItem(item)) {
            return false;
        }
        building.loader_removeItem(item);
        finishMove(tick, *item, "loader running idx issue 01");
        return true;
    }
    int32_t index = 0;
    // Also sets index, which removeItemByIdx needs below; the belt's items must not shift in
    // between.
    ConveyorItemNode* node = relatedBelt->getConveyorItemNodeForPickUp(true, index);
    if (node == nullptr) {
        return false;
    }
    ItemTemplate* item = node->itemTemplate;
    // Compares template pointers, so the filter has to come from the same template manager.
    // Another item is not skipped over; the loader waits for a later tick.
    if (filter != nullptr && item != filter) {
        return false;
    }
    if (!building.loader_tryAddItem(item)) {
        return false;
    }
    relatedBelt->removeItemByIdx(index);
    finishMove(tick, *item, "loader running idx issue 02");
    return true;
}

// Loaders enter on placement or load and leave in demolish, in each case only when they have an
// anchored chunk.
PerChunkSet<LoaderEntity> loadersByChunk{"chunk_t::registerLoader: already in map",
                                         "chunk_t::deRegisterLoader: missing in map"};

// Catches changes that send no event themselves, such as power coming or going; unchanged loaders
// stay silent.
void refreshLoaderPanels(const chunk_t& chunk) {
    loadersByChunk.forEachIn(chunk, [](LoaderEntity* loader) { loader->refreshStateAndSendUpdateEvent(false); });
}

// --- the kind's row ---

uint8_t LoaderEntity::validatePlacement(const PlacementQuery& query) {
    const BuildableObjectTemplate& tmpl = query.tmpl;
    if (tmpl.canBeRotatedAroundXAxis) {
        logError("no support for orientation unlocked");
    }
    // The same block that refreshConnectionPositions computes, but taken from the query, as no
    // entity exists yet.
    const Int3 belt = templateOffsetToWorld(query.position, query.size, query.orientation,
                                            tmpl.typeSpecificData.loaderData.connectionOffset);
    if (const BuildableEntity* there = buildingManager->quadTree_buildings.findAtBlock(belt.x, belt.y, belt.z)) {
        const BuildableObjectTemplate& other = *there->buildableObjectTemplate;
        if (other.typeCode != BuildableTypeCode::CONVEYOR) {
            return PlacementRefusal::LOADER_BELT_BLOCKED;
        }
        // A conveyor whose type is fixed gets a refusal code of its own, apart from other
        // buildings and terrain. A free block passes, so a loader may be placed before its belt.
        if (isFixedTypeConveyor(other)) {
            return PlacementRefusal::LOADER_BELT_BLOCK;
        }
    } else if (terrainByteAt(belt.x, belt.y, belt.z) != 0) {
        return PlacementRefusal::LOADER_BELT_BLOCKED;
    }
    return 0;
}

// Runs once the buildings are registered, because the saved links are looked up in
// buildingRegistry.
void LoaderEntity::afterLoad(const KindProcs& kind, LoadedRecords records) {
    forEachLoaded<LoaderEntity, LoaderEntityData>(
        kind, records, [](LoaderEntity& loader, const LoaderEntityData& record) { loader.finalizeAfterSavegameLoad(record); });
}
