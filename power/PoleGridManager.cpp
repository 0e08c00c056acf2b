/*
 * Ties one building to its pole grid and to the power lines hanging on it. Draws and booked demand
 * pass through to the grid, which settles once per tick; the state and satisfaction read back are
 * those of its last settlement. A building gets its grid when new or restored, before it can draw
 * or be wired. New wiring runs through the checks of tryConnectEntities and ends in a new
 * PowerLine, while removal disconnects a line before deleting it. Grid and lines are shared with
 * other buildings, so demolition takes the lines off first and the grid last.
 */
#include "power/PoleGridManager.h"

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/QuorInventory.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PowerLine.h"
#include "power/PowerLineTool.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"

namespace {

// A null character stands for wiring done without a player; the refusal is then silent.
void tellLocalPlayer(const Character* character, int32_t code) {
    if (character != nullptr) {
        character->sendPlayerMessage(code);
    }
}

// Lines a building may still take: its lines less internal ones against its maximum less
// the reserved ones, compared as unsigned words.
bool hasFreeConnection(const BuildableEntity& building, const PoleGridManager& consumer) {
    const BuildableObjectTemplate& tmpl = *building.buildableObjectTemplate;
    const int64_t used = static_cast<int64_t>(consumer.map_powerLines.size()) - consumer.internalConnectionCount;
    // With at most 4 lines, 1 of them reserved, 3 are free to use; a building holding 5 lines of
    // which 2 are internal has used 3, and 3 < 3 refuses another.
    const int64_t free = static_cast<int64_t>(tmpl.maxPowerLineConnections) - tmpl.reservedPowerLineConnections;
    return static_cast<uint64_t>(used) < static_cast<uint64_t>(free);
}

}  // namespace

int32_t PoleGridManager::runningIdxAll() const {
    return owner.entity != nullptr ? owner.entity->buildableObjectTemplate->runningIdx_all : 0;
}

void PoleGridManager::warnIfGeneric() const {
    if (owner.entity != nullptr && owner.entity->buildableObjectTemplate->powerRole == POWER_ROLE_GENERIC) {
        logWarning("invalid use of generic power sub type!");
    }
}

// The draws and reads of every tick go to the grid without the handle's registry lookup:
// the grid's merges and splits keep the handle right.
bool PoleGridManager::isPowered(bool* notFull) {
    // State 0 is unpowered, 1 is powered with notFull set, 2 is powered in full; no grid reads as
    // state 0.
    const int32_t state = poleGrid.ptr != nullptr ? poleGrid.ptr->gridState : 0;
    *notFull = state == 1;
    return state != 0;
}

ConsumerGridRef& ConsumerGridRef::operator=(const Ptr<PoleGrid>& grid) {
    // The base assignment comes first, so the reference already names the new grid when the energy
    // system manager is told of the change.
    Ptr<PoleGrid>::operator=(grid);
    if (energySystemManager != nullptr) {
        energySystemManager->wiringChanged();
    }
    return *this;
}

// Frees neither lines nor grid; buildableEntityDemolishCallback does that and has to run while the
// owner still exists.
PoleGridManager::~PoleGridManager() {
    if (energySystemManager != nullptr) {
        energySystemManager->wiringChanged();
    }
}

fpm PoleGridManager::getPowerSatisfactionFPM() {
    return poleGrid.ptr != nullptr ? poleGrid.ptr->energySatisfactionLevel : 0;
}

// The address lies inside the grid object, so it must be fetched again once the building changes
// grids and must not outlive the grid. Null means no grid.
const fpm* PoleGridManager::satisfactionLevel() const {
    return poleGrid.ptr != nullptr ? &poleGrid.ptr->energySatisfactionLevel : nullptr;
}

// The draw is counted under the passed template's type, not the owner's; without a template
// nothing is drawn.
void PoleGridManager::consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) {
    warnIfGeneric();
    if (poleGrid.ptr != nullptr && buildableObjectTemplate != nullptr) {
        poleGrid.ptr->addRequest(kj, buildableObjectTemplate->runningIdx_all);
    }
}

void PoleGridManager::consumeEnergy(fpm kj) {
    warnIfGeneric();
    if (poleGrid.ptr != nullptr) {
        poleGrid.ptr->addRequest(kj, runningIdxAll());
    }
}

// Two amounts are kept: the desired demand, remembered even while the building is disabled or has
// no grid, and the one booked in the grid, which is 0 while disabled. With 50 booked, a call with
// 80 removes 50 and books 80; on a disabled building 80 is only remembered, until
// setParentEnabledState books it.
void PoleGridManager::setPermanentPowerDemand(fpm kjPerTick) {
    warnIfGeneric();
    const bool enabled = owner.entity != nullptr && owner.entity->isEnabled == 1;
    if (!enabled) {
        logWarning("pgm.setPermanentPowerDemand called with {}, but parentEntity is disabled.", kjPerTick);
    }
    desiredPermanentDemand_kjPerTick_fpm = kjPerTick;
    if (poleGrid.ptr == nullptr) {
        return;
    }
    if (poleGrid_permanentDemand_kjPerTick_fpm > 0) {
        // What is taken out is the amount booked earlier, not the new one, under the same type;
        // otherwise the grid's total for the type would drift.
        poleGrid->removePermanentDemand(poleGrid_permanentDemand_kjPerTick_fpm, runningIdxAll());
        poleGrid_permanentDemand_kjPerTick_fpm = 0;
    }
    if (kjPerTick > 0 && enabled) {
        poleGrid->addPermanentDemand(kjPerTick, runningIdxAll());
        poleGrid_permanentDemand_kjPerTick_fpm = kjPerTick;
    }
}

void PoleGridManager::initializeNew(BuildableEntity* ownerEntity) {
    // The owner has to be set before the grid is made, because the grid's constructor takes this
    // consumer as its first member and counts it by its entity.
    owner = BuildableEntityPtr(ownerEntity);
    BuildableEntityPtr::lookup(owner.id);
    auto* grid = new PoleGrid(this);
    poleGrid = {grid->id, grid};
    poleGrid.validate();
}

// The grids must be restored before the buildings, since the saved grid id is looked up among the
// manager's grids. Without a record the building is treated as new.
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
        // Every later access needs a grid: the building starts in one of its own.
        logError("PoleGridManager::initFromSavegame: missing pole grid {} of entity {}", record->poleGridId,
                 ownerEntity->id);
        initializeNew(ownerEntity);
    } else {
        owner = BuildableEntityPtr(ownerEntity);
        BuildableEntityPtr::lookup(owner.id);
        poleGrid = {grid->id, grid};
        // Only the maps are filled here. The grid's own record already carries the enabled counts
        // and the booked demand per type, so counting the member again would double them.
        grid->map_gridMgrs[owner.id] = this;
        if (ownerEntity->buildableObjectTemplate->powerRole == POWER_ROLE_TRANSFORMER) {
            grid->map_transformers[owner.id] = ownerEntity;
        }
        // The booked amount is restored without calling addPermanentDemand, so that a later change
        // or disabling removes exactly what the grid's record holds.
        poleGrid_permanentDemand_kjPerTick_fpm = record->poleGrid_permanentDemand_kjPerTick_fpm;
        desiredPermanentDemand_kjPerTick_fpm = record->desiredPermanentDemand_kjPerTick_fpm;
    }
    // Runs for a building that fell back to a grid of its own as well, so its saved lines are not
    // lost with the missing grid.
    for (const PowerLineData& saved : record->vec_powerLines) {
        if (powerLineRegistry.count(saved.id) != 0) {
            logError("PoleGridManager::initFromSavegame: power line {} restored twice", saved.id);
            continue;
        }
        auto* line = new PowerLine(saved);
        if (!line->isInternalConnection && buildingManager != nullptr) {
            buildingManager->registerPowerlineEntity(line->id, line);
        }
    }
}

// Call it once per actual change of state: every call moves one member between the grid's enabled
// and disabled counts, and enabling books the desired demand on top of what the grid has. With 80
// desired, disabling takes the booked 80 out and leaves the desired amount for the next enabling.
void PoleGridManager::setParentEnabledState(bool enabled) {
    if (poleGrid.ptr == nullptr || owner.entity == nullptr) {
        return;
    }
    PoleGrid& grid = *poleGrid.ptr;
    if (enabled) {
        if (desiredPermanentDemand_kjPerTick_fpm > 0) {
            grid.addPermanentDemand(desiredPermanentDemand_kjPerTick_fpm, runningIdxAll());
            poleGrid_permanentDemand_kjPerTick_fpm = desiredPermanentDemand_kjPerTick_fpm;
        }
    } else if (poleGrid_permanentDemand_kjPerTick_fpm > 0) {
        grid.removePermanentDemand(poleGrid_permanentDemand_kjPerTick_fpm, runningIdxAll());
        poleGrid_permanentDemand_kjPerTick_fpm = 0;
    }
    grid.moveEnabledCount(runningIdxAll(), enabled);
}

PoleGridManagerData PoleGridManager::toSavegame() const {
    PoleGridManagerData record;
    record.poleGridId = poleGrid.id;
    for (const auto& [lineId, line] : map_powerLines) {
        // A line hangs on both of its ends; only the first end writes it, so it is saved once.
        if (line->firstEnd == owner.entity) {
            record.vec_powerLines.push_back(line->toSavegame());
        }
    }
    record.poleGrid_permanentDemand_kjPerTick_fpm = poleGrid_permanentDemand_kjPerTick_fpm;
    record.desiredPermanentDemand_kjPerTick_fpm = desiredPermanentDemand_kjPerTick_fpm;
    return record;
}

// Internal connections are left out: 5 lines with 2 internal ones refund 3.
int32_t PoleGridManager::getRefundedPowerLineCount() const {
    return static_cast<int32_t>(map_powerLines.size()) - internalConnectionCount;
}

int32_t PoleGridManager::disconnectPowerLine(const PowerLine& line) {
    const auto removed = static_cast<int32_t>(map_powerLines.erase(line.id));
    notePowerLinesChanged();
    if (removed == 0) {
        logError("PoleGridManager::disconnectPowerLine: missing connection");
    }
    if (line.isInternalConnection) {
        --internalConnectionCount;
    }
    return removed;
}

// The grid is deleted at the end, so by then it must hold no other member; that is why every line
// is disconnected before the grid is touched.
void PoleGridManager::buildableEntityDemolishCallback() {
    while (!map_powerLines.empty()) {
        // The first entry is fetched anew on each pass because disconnecting erases from this map,
        // which would invalidate a held iterator.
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
    notePowerLinesChanged();
    if (poleGrid.ptr != nullptr) {
        PoleGrid* grid = poleGrid.ptr;
        // Leaving its grid alone: what remains of its groups goes with it.
        for (auto& [lvgId, group] : grid->map_transformerGroupsByLvgId) {
            delete group;
        }
        // The groups are already deleted, so their pointers must be gone before deRegister empties
        // the grid.
        grid->map_transformerGroupsByLvgId.clear();
        grid->deRegister();
        delete grid;
        poleGrid = Ptr<PoleGrid>{};
    }
}

// Needs a living owner and grid, as both are dereferenced unchecked. Block hashes are added within
// a line and line hashes across lines, so neither order affects the result, while the two ends are
// folded in turn and swapping them changes it.
uint64_t PoleGridManager::calculateHash() const {
    uint64_t hash = hashFold(0, owner->id);
    hash = hashFold(hash, poleGrid->id);
    hash = hashFold(hash, static_cast<uint64_t>(poleGrid_permanentDemand_kjPerTick_fpm));
    hash = hashFold(hash, static_cast<uint64_t>(desiredPermanentDemand_kjPerTick_fpm));
    for (const auto& [lineId, line] : map_powerLines) {
        uint64_t lineHash = hashFold(0, lineId);
        for (const PowerLineBlock& block : line->vec_powerLineBlocks) {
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
        // Only the first end reports a line, so asking both of its buildings does not send it
        // twice.
        if (line->firstEnd != &firstEnd || line->isInternalConnection) {
            continue;
        }
        if (visible) {
            PollingManager::pushPowerLineEvent(line->id, static_cast<int32_t>(line->vec_renderPoints.size()),
                                               Int3{firstEnd.aabb.x, firstEnd.aabb.y, firstEnd.aabb.z}, 1);
        } else {
            // Hiding needs just the line's id; point count and position go out as zeros.
            PollingManager::pushPowerLineEvent(line->id, 0, Int3{}, 0);
        }
    }
}

void PoleGridManager::collectPowerLineEnds(std::vector<uint64_t>& otherEndIds) const {
    for (const auto& [lineId, line] : map_powerLines) {
        if (line->isInternalConnection) {
            continue;
        }
        // The far end is whichever one is not the owner; a line missing that end is passed over.
        const BuildableEntity* other = line->firstEnd == owner.entity ? line->secondEnd : line->firstEnd;
        if (other != nullptr) {
            otherEndIds.push_back(other->id);
        }
    }
}

// Internal connections are included, and the set keeps a block id shared by several lines once.
void PoleGridManager::collectPowerLineBlockIds(std::set<uint64_t>& blockIds) const {
    for (const auto& [lineId, line] : map_powerLines) {
        for (const PowerLineBlock& block : line->vec_powerLineBlocks) {
            blockIds.insert(block.id);
        }
    }
}

// Wiring without a player: no messages are sent, and the side and item of a full building are
// dropped.
bool PoleGridManager::tryConnectEntities(BuildableEntity& other) {
    BuildableEntity* self = owner.entity;
    if (self == nullptr || &other == self || !other.buildableObjectTemplate->hasPoleGridManager ||
        other.getPGM() == nullptr) {
        return false;
    }
    int32_t kind = 0;
    uint64_t itemTemplateId = 0;
    return tryConnectEntities(nullptr, *self, other, &kind, &itemTemplateId);
}

// The checks run from cheap to costly, the path through the world last, and nothing is changed
// until all have passed. The two out values are written only when a building has no free
// connection; other refusals leave them as the caller set them.
bool PoleGridManager::tryConnectEntities(Character* character, BuildableEntity& b1, BuildableEntity& b2,
                                         int32_t* outKind, uint64_t* outItemTemplateId) {
    PoleGridManager* c1 = PoleGridManager::of(b1.getPGM());
    PoleGridManager* c2 = PoleGridManager::of(b2.getPGM());
    if (c1 == nullptr || c2 == nullptr || &b1 == &b2) {
        return false;
    }
    if (powerLine_isConnectedTo(b1, b2)) {
        tellLocalPlayer(character, PoleConnectionMessage::ALREADY_CONNECTED);
        return false;
    }
    const BuildableObjectTemplate& t1 = *b1.buildableObjectTemplate;
    const BuildableObjectTemplate& t2 = *b2.buildableObjectTemplate;
    // Each side must accept every category bit of the other: category 6 against accepted 2 gives
    // 2, not 6, and is refused, while category 2 against accepted 3 gives 2 and passes.
    if ((t2.poleCategory & t1.poleAcceptedCategories) != t2.poleCategory ||
        (t1.poleCategory & t2.poleAcceptedCategories) != t1.poleCategory) {
        tellLocalPlayer(character, PoleConnectionMessage::KINDS_REFUSED);
        return false;
    }
    // Side 1 is tested first, so when both buildings are full the first one is reported.
    for (const auto& [side, building, consumer] : {std::tuple{1, &b1, c1}, std::tuple{2, &b2, c2}}) {
        if (!hasFreeConnection(*building, *consumer)) {
            *outKind = side;
            *outItemTemplateId = idOrZero(building->buildableObjectTemplate->itemTemplate);
            return false;
        }
    }
    int64_t range = 0;
    int64_t squaredDistance = 0;
    Int3 a1;
    Int3 a2;
    // Also yields the two end points from which the spline is built below.
    if (!checkPowerLineDistance(b1, b2, &range, &squaredDistance, &a1, &a2)) {
        tellLocalPlayer(character, PoleConnectionMessage::OUT_OF_RANGE);
        return false;
    }
    PowerLineSpline spline;
    int32_t blockedIdx = -1;
    // The order of the conditions matters: the block positions may be read only after the spline
    // was built.
    if (!powerLine_buildSpline(a1, a2, spline) || buildingManager == nullptr ||
        !buildingManager->validatePowerLinePath(spline.vec_blockPositions, b1.id, b2.id, &blockedIdx)) {
        tellLocalPlayer(character, PoleConnectionMessage::PATH_BLOCKED);
        return false;
    }
    new PowerLine(&b1, &b2, &spline, false);
    queueLightRefresh(b1);
    queueLightRefresh(b2);
    return true;
}

// A change at one module can concern its whole assembly, so a module is traced to its base and all
// lit modules connected there are queued. A building that is neither base nor module, or a module
// without a base, is queued by itself.
void PoleGridManager::queueLightRefresh(BuildableEntity& building) {
    if (buildingManager == nullptr) {
        return;
    }
    ModularEntityBase* base = dynamic_cast<ModularEntityBase*>(&building);
    if (auto* module = dynamic_cast<ModularEntityModule*>(&building)) {
        base = module->baseEntity;
    }
    if (base != nullptr) {
        for (const auto& [moduleId, module] : base->map_connectedModuleEntities) {
            if (module->buildableObjectTemplate->hasLightInterface) {
                buildingManager->vec_lightStateRefreshQueue.push_back(moduleId);
            }
        }
    } else if (building.buildableObjectTemplate->hasLightInterface) {
        buildingManager->vec_lightStateRefreshQueue.push_back(building.id);
    }
}

bool PoleGridManager::connectByPlayer(Character& character, ItemTemplate& item, BuildableEntity& b1,
                                      BuildableEntity& b2, int32_t* outKind, uint64_t* outItemTemplateId) {
    QuorInventoryInternal& inventory = character.inventory;
    // Possession is checked before wiring, so no line is built that could not be paid for.
    if (inventory.totalItemCount <= 0 || inventory.slotCount == 0 || inventory.countItemsOfTemplate(&item) == 0) {
        return false;
    }
    if (!tryConnectEntities(&character, b1, b2, outKind, outItemTemplateId)) {
        return false;
    }
    // Paid only after the line stands; a refused connection costs nothing.
    return inventory.tryRemoveItem(&item, 1);
}

bool PoleGridManager::disconnectByPlayer(Character& character, ItemTemplate& item, BuildableEntity& b1,
                                         BuildableEntity& b2) {
    PoleGridManager* consumer = PoleGridManager::of(b1.getPGM());
    if (consumer == nullptr) {
        return false;
    }
    PowerLine* line = nullptr;
    for (const auto& [lineId, candidate] : consumer->map_powerLines) {
        // The line may have been drawn from either building, so both ends are compared.
        if (candidate->firstEnd == &b2 || candidate->secondEnd == &b2) {
            line = candidate;
            break;
        }
    }
    if (line == nullptr) {
        return false;
    }
    QuorInventoryInternal& inventory = character.inventory;
    // Room for the refund is checked before anything changes; with a full inventory the line
    // stays.
    if (inventory.getFreeCapacityForItem(&item) < 1) {
        character.sendPlayerMessage(PoleConnectionMessage::INVENTORY_FULL);
        return false;
    }
    inventory._addItemAtAnyPosition(&item, 1);
    inventory.markModified();
    // Disconnecting comes before the delete, since the consumers at both ends hold pointers to the
    // line.
    line->disconnect();
    delete line;
    queueLightRefresh(b1);
    queueLightRefresh(b2);
    return true;
}
