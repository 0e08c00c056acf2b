/*
 * Keeps two id-keyed maps, one of energy systems made of linked chunk groups and one of pole grids
 * made of buildings joined by power lines; transformer groups, filed in a pole grid under an
 * energy system's id, connect the two. In a tick, the before-building step clears the sums, the
 * buildings then offer and draw, and the post-consumption step settles demand, pole grids and
 * systems in that order. A load goes in stages: initFromSavegame makes systems, chunk groups and
 * pole grids, restoreBlock puts the parts into the groups, and finalizeSavegameLoad mends the
 * result before it restores the transformer groups. The stages share the load map of chunk groups,
 * which must be filled before the first part comes back.
 */
#include "power/EnergySystemManager.h"

#include <algorithm>
#include <set>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "entities/BuildingRegistry.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystem.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/TransformerEntity.h"
#include "power/TransformerGroup.h"
#include "world/ChunkManager.h"

EnergySystemManager* energySystemManager = nullptr;

namespace {

// Groups allocated at a time by the pool.
constexpr uint32_t CHUNK_GROUP_POOL_CHUNK = 256;
// Pole grids a chunk of the pool holds. The pool is not locked: grids come and go on one
// thread, as their registry does.
constexpr uint32_t POLE_GRID_POOL_CHUNK = 256;

// The desync texts are kept only while the tick fills a record, which clears them.
bool writesDesyncText(const LockstepHashData* record) {
    return record != nullptr && pluginManager.desyncDebugTextEnabled;
}

// The grids in id order, for a step that neither adds nor removes one (the list would
// still hold a grid taken away): a grid lies apart from the next, so the one some grids
// on is asked for while one works.
template <typename Operation>
void walkPoleGridsAhead(PoleGridMap& grids, Operation&& operation) {
    // With 20 grids, work on grid 0 asks for grid 8 and work on grid 11 asks for grid 19; from
    // grid 12 on there is nothing left to ask for. Grids 0 to 7 are not prefetched here.
    constexpr size_t GRIDS_AHEAD = 8;
    const std::vector<std::pair<uint64_t, PoleGrid*>>& flat = grids.inIdOrder();
    const size_t count = flat.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + GRIDS_AHEAD < count) {
            flat[i + GRIDS_AHEAD].second->prefetchTickLines();
        }
        operation(flat[i].first, flat[i].second);
        // Checked after every call, so an operation that adds or removes a grid is caught at the
        // grid that did it, before the outdated list is read again.
        quor_assert(!grids.changedSinceListed());
    }
}

}  // namespace

// The second pool argument chooses locking: the chunk groups' pool gets true, the pole grids' pool
// false, in keeping with the single thread noted at its chunk size.
EnergySystemManager::EnergySystemManager()
    : pool_buildingPartChunkGroups(std::make_unique<ObjectPool<BuildingPartChunkGroup>>(CHUNK_GROUP_POOL_CHUNK, true)),
      pool_poleGrids(std::make_unique<ObjectPool<PoleGridSlot>>(POLE_GRID_POOL_CHUNK, false)) {}

// Takes the network down from its users to its base: power lines, pole grids, then chunk groups
// with their systems. Each loop walks a copy or a map taken out of its member, because the
// destructors and releases change the registries they belong to.
EnergySystemManager::~EnergySystemManager() {
    // The lines still alive (the building manager's and the internal ones) go first; the
    // buildings that end them are destroyed after without touching them.
    std::map<uint64_t, PowerLine*> lines = powerLineRegistry;
    for (const auto& [lineId, line] : lines) {
        delete line;
    }
    // This map still holds pointers to the lines just deleted, so it is emptied before anything
    // can follow them.
    if (buildingManager != nullptr) {
        buildingManager->map_powerLines.clear();
    }
    // The waiting load entries hold raw line pointers too, which the loop above may have freed.
    _map_savegameLoad_powerLineDataByPowerlineId.clear();
    const PoleGridMap::Map poleGrids = map_poleGrids.takeAll();
    for (const auto& [id, grid] : poleGrids) {
        delete grid;
    }
    // Each system hands its chunk groups back to the pool, which goes after this body.
    std::map<uint64_t, EnergySystem*> systems;
    // A system's destructor leaves map_energySystems; with the map swapped out, that cannot
    // disturb the walk below.
    systems.swap(map_energySystems);
    for (const auto& [id, system] : systems) {
        // The groups are listed before the first release, since a released group leaves the very
        // map this loop reads.
        std::vector<BuildingPartChunkGroup*> groups;
        for (const auto& [groupId, group] : system->map_buildingPartChunkGroups) {
            groups.push_back(group);
        }
        for (BuildingPartChunkGroup* group : groups) {
            group->release();
        }
        // Has to follow the releases: a system may be destroyed only once its last group is gone.
        delete system;
    }
}

// The system must have its final id by now, and no other may hold it: overwriting an entry would
// leave the former system alive but out of reach. The map keeps a bare pointer, which the system's
// destructor takes out again.
void EnergySystemManager::registerEnergySystem(EnergySystem* energySystem) {
    quor_assert(map_energySystems.find(energySystem->id) == map_energySystems.end());
    map_energySystems[energySystem->id] = energySystem;
}

// Same rule as for systems: the id is set and unused. An insert makes the list of
// walkPoleGridsAhead outdated, so no grid may be registered from inside such a walk.
void EnergySystemManager::registerPoleGrid(PoleGrid* poleGrid) {
    quor_assert(map_poleGrids.find(poleGrid->id) == map_poleGrids.end());
    map_poleGrids.insert(poleGrid->id, poleGrid);
}

// First half of the tick's power work, run before the buildings offer and draw. The hash keeps
// adding up across both steps and the record takes its value after each stage, so the first slot
// in which two players differ tells the stage where they parted. Entities not selected for this
// tick's hash are still reset and, if texts are on, written out.
void EnergySystemManager::lockstep_tickUpdate_beforeBuildingUpdates(uint64_t* runningHash, LockstepHashData* record) {
    NATIVE_PROFILE_SCOPE("EnergySystemManager_lockstep_tickUpdate_beforeBuildingUpdates");
    const bool text = writesDesyncText(record);
    for (const auto& [id, system] : map_energySystems) {
        // Comes before the hash and the text, so both describe the system after its sums were
        // cleared.
        system->resetForTick();
        if (isSelectedForTickHash(id)) {
            *runningHash += system->calculateHash();
        }
        if (text) {
            system->dumpDesyncData(pluginManager.energySystem_lvg_beforeBuildingUpdates);
        }
    }
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_BEFORE_BUILDINGS] = *runningHash;
    }
    walkPoleGridsAhead(map_poleGrids, [&](uint64_t id, PoleGrid* grid) {
        grid->beforeBuildingUpdate();
        if (isSelectedForTickHash(id)) {
            *runningHash += grid->calculateHash();
        }
        if (text) {
            grid->dumpDesyncData(pluginManager.energySystem_hvg_beforeBuildingUpdates);
        }
    });
    if (record != nullptr) {
        (*record)[DesyncSlot::POLE_GRIDS_BEFORE_BUILDINGS] = *runningHash;
    }
}

// Second half of the tick's power work, in three complete passes rather than one loop per system.
// The transformers of a pole grid can feed several systems, so every system's demand must be
// complete before the first grid is worked, and every grid must be done before the first system
// settles with what it received.
void EnergySystemManager::lockstep_tickUpdate_postPowerConsumption(uint64_t* runningHash, LockstepHashData* record) {
    NATIVE_PROFILE_SCOPE("EnergySystemManager_lockstep_tickUpdate_postPowerConsumption");
    for (const auto& [id, system] : map_energySystems) {
        // Adds to the requests the buildings already made, so it may run once per tick and only
        // after resetForTick; a second call would count the permanent demand twice.
        system->addPermanentDemand();
        if (isSelectedForTickHash(id)) {
            *runningHash += system->calculateHash();
        }
    }
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_DEMAND] = *runningHash;
    }
    // A short circuit disables transformers, which never removes a grid.
    walkPoleGridsAhead(map_poleGrids, [&](uint64_t id, PoleGrid* grid) {
        grid->postPowerConsumptionUpdate();
        if (isSelectedForTickHash(id)) {
            *runningHash += grid->calculateHash();
        }
    });
    if (record != nullptr) {
        (*record)[DesyncSlot::POLE_GRIDS_AFTER_CONSUMPTION] = *runningHash;
    }
    for (const auto& [id, system] : map_energySystems) {
        // An overflow throws out of this loop: systems with higher ids then stay unsettled and the
        // settlement slot is not written.
        system->postPowerConsumptionUpdate();
        if (isSelectedForTickHash(id)) {
            *runningHash += system->calculateHash();
        }
    }
    if (record != nullptr) {
        (*record)[DesyncSlot::ENERGY_SYSTEMS_SETTLEMENT] = *runningHash;
    }
}

// A new block begins as a group of one part and is then merged with what it touches, so the merge
// needs no case for a block without neighbours. The index and the group are stored in the part
// first, because the two calls that follow are handed only the part and the chunk.
void EnergySystemManager::joinBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx) {
    BuildingPartChunkGroup* group = pool_buildingPartChunkGroups->acquire();
    part->blockIdx = blockIdx;
    part->chunkGroup = group;
    group->initialize(part, chunk);
    chunksBp_tryMergeNewBlock(part, chunk);
}

// Puts a loaded part back into the group its record names. Runs after initFromSavegame has filled
// the load map and before finalizeSavegameLoad, which empties that map and joins the parts set
// aside here.
void EnergySystemManager::restoreBlock(BuildingPartEntity* part, chunk_t* chunk, uint32_t blockIdx,
                                       uint64_t chunkGroupId) {
    // A savegame without energy systems (written before they were saved) rebuilds the
    // groups from the blocks, as they are placed again.
    if (_map_savegameLoad_chunkGroups.empty()) {
        joinBlock(part, chunk, blockIdx);
        return;
    }
    const auto found = _map_savegameLoad_chunkGroups.find(chunkGroupId);
    BuildingPartChunkGroup* group = found != _map_savegameLoad_chunkGroups.end() ? found->second : nullptr;
    part->blockIdx = blockIdx;
    // A damaged savegame: the part starts over as a newly set block rather than keeping
    // no group at all, once every part is back (its neighbours may come later).
    if (group == nullptr || group->map_allBuildingParts.find(blockIdx) != group->map_allBuildingParts.end() ||
        (group->parentChunk != nullptr && group->parentChunk != chunk) ||
        (group->parentChunk == nullptr && !group->map_allBuildingParts.empty())) {
        // Four cases lead here: an unknown group id, a block index already taken in the group, a
        // group already placed in another chunk, and a group with parts but no chunk. For example,
        // if the first part of group 7 lay in chunk 3, a part in chunk 4 that also names group 7
        // is set aside.
        logError("BuildingPartEntity::initFromSavegame: chunk group {} of building part {} not found", chunkGroupId,
                 part->id);
        // Stays null until mendRestoredGrids joins the part. The block index was stored above
        // because that later join takes it from the part.
        part->chunkGroup = nullptr;
        _vec_savegameLoad_partsToJoin.push_back(part);
        return;
    }
    part->chunkGroup = group;
    // The first part to come back decides the group's chunk; for later ones the check above has
    // shown it to be the same, and the assignment changes nothing.
    group->parentChunk = chunk;
    group->addBuildingPart(part);
}

// Handles both a part with a group and one still set aside by restoreBlock; for a part that is
// neither, nothing happens.
void EnergySystemManager::leaveBlock(BuildingPartEntity* part) {
    if (part->chunkGroup != nullptr) {
        part->chunkGroup->removeBuildingPart(part);
    }
    // A part that goes before its load joined anything is no longer waiting.
    std::erase(_vec_savegameLoad_partsToJoin, part);
}

// Gives 0 for a part without a group, the same value that marks a missing id elsewhere in this
// code.
uint64_t EnergySystemManager::groupIdOf(const BuildingPartEntity& part) const {
    return part.chunkGroup != nullptr ? part.chunkGroup->id : 0;
}

// Null for a null part, for a part without a group, and for a group that has no system. The result
// should not be kept over a merge, which destroys one of the two systems.
EnergySystem* EnergySystemManager::energySystemOfPart(const BuildingPartEntity* part) {
    return part != nullptr && part->chunkGroup != nullptr ? part->chunkGroup->parentEnergySystem.get() : nullptr;
}

// Appends one record per system and per pole grid. Chunk groups travel inside their system's
// record and transformer groups inside their grid's, so neither has a list of its own here. The
// systems are written in id order, as their map holds them.
void EnergySystemManager::populateSavegame(EnergySystemManagerData& data) const {
    data.vec_energySystems.reserve(map_energySystems.size());
    for (const auto& [id, system] : map_energySystems) {
        data.vec_energySystems.push_back(system->toSavegame());
    }
    data.vec_poleGrids.reserve(map_poleGrids.size());
    for (const auto& [id, grid] : map_poleGrids) {
        data.vec_poleGrids.push_back(grid->toSavegame());
    }
}

// First load stage. It creates the systems with their chunk groups, raises the id generators,
// turns the saved link ids into pointers and creates the pole grids. The groups have no parts yet,
// so nothing can be checked against blocks here; mendRestoredGrids does that once the parts are
// back.
void EnergySystemManager::initFromSavegame(const EnergySystemManagerData& data) {
    for (const EnergySystemData& record : data.vec_energySystems) {
        // Id 0 means none and cannot be a key. Of two records with the same id the first one stays
        // and the later one is skipped with its groups.
        if (record.id == 0 || map_energySystems.find(record.id) != map_energySystems.end()) {
            logFailedAssertion("map_energySystems.find(energySystem->id) == map_energySystems.end()");
            continue;
        }
        auto* system = new EnergySystem(EnergySystem::ForLoad{});
        system->initFromSavegame(record);
        // This can happen even with groups in the record: a group id that was seen before is
        // dropped, so a record that only repeats earlier groups ends up empty.
        if (system->map_buildingPartChunkGroups.empty()) {
            // Nothing of it can be reached: a system lives only with its groups.
            system->id = 0;
            // The system was never registered, and no registered one has id 0, so its destructor
            // finds no entry to remove from the map.
            delete system;
            continue;
        }
        registerEnergySystem(system);
    }
    // New groups and systems (a load's mends, the next block set) take ids above every
    // restored one, whatever the library block says.
    const auto raiseAbove = [](IdGenerator& generator, uint64_t id) {
        // Raises the generator but never lowers it: with a highest restored id of 42, a last id of
        // 10 becomes 42 while a last id of 50 stays 50.
        generator.lock->lock();
        generator.lastId = std::max(generator.lastId, id);
        generator.lock->unlock();
    };
    // The last key of the ordered map is the highest id; an empty map has none, hence the check.
    if (!map_energySystems.empty()) {
        raiseAbove(*chunkManager->idGen_energySystems, map_energySystems.rbegin()->first);
    }
    if (!_map_savegameLoad_chunkGroups.empty()) {
        raiseAbove(*chunkManager->idGen_buildingPartChunkGroups, _map_savegameLoad_chunkGroups.rbegin()->first);
    }
    // Runs after all systems are read, because a link may name a group from a later record.
    for (const auto& [groupId, group] : _map_savegameLoad_chunkGroups) {
        for (const uint64_t cgId : group->vec_savegameConnectedChunkGroupIds) {
            const auto linked = _map_savegameLoad_chunkGroups.find(cgId);
            // A link to an unknown group or to the group itself is skipped, and the remaining
            // links are still taken.
            if (linked == _map_savegameLoad_chunkGroups.end() || linked->second == group) {
                logFailedAssertion("_map_savegameLoad_chunkGroups.find(cgId) != _map_savegameLoad_chunkGroups.end()");
                continue;
            }
            // Both ways and in one system whatever the records say: the merges and
            // splits rely on it.
            group->map_connectedChunkGroups[cgId] = linked->second;
            linked->second->map_connectedChunkGroups[groupId] = group;
            if (linked->second->parentEnergySystem != group->parentEnergySystem) {
                // The linked group's whole system is absorbed and destroyed. If group 5 of system
                // 1 links to group 9 of system 2, system 1 takes all groups of system 2 and keeps
                // its own id. The walk goes over groups, so the loss of a system does not disturb
                // it.
                group->parentEnergySystem->mergeWithChunkGroup(linked->second);
            }
        }
        group->vec_savegameConnectedChunkGroupIds.clear();
    }
    for (const PoleGridData& record : data.vec_poleGrids) {
        if (record.id == 0 || poleGridRegistry.count(record.id) != 0) {
            logFailedAssertion("map_poleGrids.find(poleGrid->id) == map_poleGrids.end()");
            continue;
        }
        // The pointer is not kept here: the constructor enters the grid under its id, and
        // finalizeSavegameLoad looks it up there again.
        new PoleGrid(record);
    }
}

namespace {

// Counts the splits of the process, so that a split knows the members it reached: no
// building keeps the mark of an earlier split, whichever manager made it. No part of the
// state.
uint64_t poleGridSplitWalks = 0;

// Marks every member of the split grid reachable from the start over power lines,
// internal ones included, as being in the given part. Walked with a stack of its own: a
// long chain must not recurse as deep as it is long.
void markConnectedPart(PoleGridManager* start, const PoleGrid* grid, uint64_t walk, size_t part,
                       std::vector<PoleGridManager*>& stack) {
    // The start must not yet carry this walk's number. Members are marked when they are pushed,
    // not when they are popped, so each enters the stack once even where lines form a ring.
    start->splitWalk = walk;
    start->splitPart = part;
    stack.push_back(start);
    while (!stack.empty()) {
        PoleGridManager* consumer = stack.back();
        stack.pop_back();
        for (const auto& [lineId, line] : consumer->map_powerLines) {
            for (BuildableEntity* end : {line->firstEnd, line->secondEnd}) {
                // One of the two ends is the consumer itself; an end may also be null, on a line
                // that is not attached there.
                if (end == nullptr || end == consumer->owner.entity) {
                    continue;
                }
                PoleGridManager* next = PoleGridManager::of(end->getPGM());
                // Only the split grid's members: a line into another grid (never built so)
                // must not pull that grid's buildings in.
                if (next != nullptr && next->splitWalk != walk && next->poleGrid.ptr == grid) {
                    next->splitWalk = walk;
                    next->splitPart = part;
                    stack.push_back(next);
                }
            }
        }
    }
}

// Every transformer of the grid's groups (each group's enabled ones, then its disabled).
std::vector<TransformerEntity*> transformersOfGroups(const PoleGrid& grid, uint64_t onlyLvgId) {
    std::vector<TransformerEntity*> transformers;
    for (const auto& [lvgId, group] : grid.map_transformerGroupsByLvgId) {
        // An id of 0 selects the groups of every system. The result is a list of its own, so
        // callers can move transformers between groups while they walk it.
        if (onlyLvgId != 0 && lvgId != onlyLvgId) {
            continue;
        }
        for (const auto& [teId, te] : group->map_transformers_enabled) {
            transformers.push_back(te);
        }
        for (const auto& [teId, te] : group->map_transformers_disabled) {
            transformers.push_back(te);
        }
    }
    return transformers;
}

}  // namespace

// Empties the second grid into the first and destroys it; the first keeps its id, and the caller
// must not use the second pointer afterwards. Null or twice the same grid changes nothing, so a
// line within one grid needs no check by the caller.
void EnergySystemManager::mergePoleGrids(PoleGrid* first, PoleGrid* second) {
    if (first == nullptr || second == nullptr || first == second) {
        return;
    }
    for (const auto& [entityId, consumer] : second->map_gridMgrs) {
        // The id and the pointer are replaced together for every member, since the old pointer
        // dies with the second grid below.
        consumer->poleGrid = {first->id, first};
        consumer->poleGrid.validate();
        first->map_gridMgrs[entityId] = consumer;
    }
    first->absorbTypeFigures(*second);
    first->map_transformers.insert(second->map_transformers.begin(), second->map_transformers.end());
    for (auto& [lvgId, group] : second->map_transformerGroupsByLvgId) {
        const auto found = first->map_transformerGroupsByLvgId.find(lvgId);
        if (found != first->map_transformerGroupsByLvgId.end()) {
            // Both grids feed the same system. A grid has one group per system id, so the second
            // group's content goes into the first and its shell is deleted; otherwise the group
            // moves over whole, as below.
            found->second->absorb(*group);
            delete group;
        } else {
            first->map_transformerGroupsByLvgId[lvgId] = group;
        }
    }
    // Each of these groups now belongs to the first grid or is deleted, so the second must go
    // without pointers to them.
    second->map_transformerGroupsByLvgId.clear();
    // Capacity and charge are both added, so the charge stays within the capacity if it did in
    // each grid: 40 of 100 and 50 of 50 give 90 of 150.
    first->battery_capacity_kj += second->battery_capacity_kj;
    first->battery_storedCharge_kj += second->battery_storedCharge_kj;
    second->deRegister();
    delete second;
}

// Finds out whether the members still hang together and gives the parts that do not a grid of
// their own. The transformers leave their groups first and register again at the end, when each
// member already points to its final grid. The grid passed in survives in either case, with its
// id.
void EnergySystemManager::splitPoleGrid(PoleGrid* grid) {
    if (grid == nullptr || grid->map_gridMgrs.empty()) {
        return;
    }
    const std::vector<TransformerEntity*> transformers = transformersOfGroups(*grid, 0);
    for (TransformerEntity* te : transformers) {
        te->deRegisterFromTransformerGroup(true, te->_lvgIdTransformerGroupRegister);
    }
    // Deleted only after the transformers have left; registerAtTransformerGroup files them anew
    // once the parts are settled.
    for (auto& [lvgId, group] : grid->map_transformerGroupsByLvgId) {
        delete group;
    }
    grid->map_transformerGroupsByLvgId.clear();

    // The connected parts, numbered in the order of their lowest member id.
    const uint64_t walk = ++poleGridSplitWalks;
    size_t partCount = 0;
    std::vector<PoleGridManager*> stack;
    for (const auto& [entityId, consumer] : grid->map_gridMgrs) {
        if (consumer->splitWalk != walk) {
            markConnectedPart(consumer, grid, walk, partCount++, stack);
        }
    }
    if (partCount > 1) {
        moveSplitParts(*grid, partCount);
    }
    // Has to come after the move, so that a transformer registers with the grid its building now
    // belongs to and not with the old one.
    for (TransformerEntity* te : transformers) {
        te->registerAtTransformerGroup();
    }
}

// Moves members, type figures, permanent demand and battery charge out of the old grid. The last
// part stays where it is: with parts {3, 8} and {5, 9}, members 3 and 8 get a new grid and 5 and 9
// keep the old one. Relies on the part numbers the walk has just left in the members.
void EnergySystemManager::moveSplitParts(PoleGrid& grid, size_t partCount) {
    // Each part but the last gets a new grid, in part order.
    std::vector<PoleGrid*> parts;
    parts.reserve(partCount - 1);
    for (size_t i = 0; i + 1 < partCount; ++i) {
        parts.push_back(new PoleGrid(nullptr));
    }
    // The members move in id order, so each new grid's map grows at its end; the nodes
    // move with them.
    for (auto it = grid.map_gridMgrs.begin(); it != grid.map_gridMgrs.end();) {
        PoleGridManager* consumer = it->second;
        if (consumer->splitPart + 1 == partCount) {
            ++it;
            continue;
        }
        PoleGrid* part = parts[consumer->splitPart];
        BuildableEntity& entity = *consumer->owner.entity;
        // The iterator is advanced before its node is taken out, so it stays valid. Ids only rise
        // during the walk, which makes the end the right place to insert.
        part->map_gridMgrs.insert(part->map_gridMgrs.end(), grid.map_gridMgrs.extract(it++));
        grid.countMember(entity, -1);
        part->countMember(entity, 1);
        // What is added to the new grid is taken from the old one, so the sum over both stays as
        // it was.
        const fpm demand = consumer->poleGrid_permanentDemand_kjPerTick_fpm;
        if (demand > 0) {
            part->addPermanentDemand(demand, entity.buildableObjectTemplate->runningIdx_all);
            grid.removePermanentDemand(demand, entity.buildableObjectTemplate->runningIdx_all);
        }
        consumer->poleGrid = {part->id, part};
    }
    // The batteries' charge is shared part by part, each against the capacity left in the
    // old grid once that part had gone.
    fpm capacityLeft = grid.battery_capacity_kj;
    // The members' capacity already counts for the new grids, so adding it back gives the capacity
    // of the grid before the split.
    for (const PoleGrid* part : parts) {
        capacityLeft += part->battery_capacity_kj;
    }
    for (PoleGrid* part : parts) {
        const fpm capacity = part->battery_capacity_kj;
        capacityLeft -= capacity;
        // A part without batteries takes no charge, and the check keeps the divisor below above
        // zero.
        if (capacity > 0) {
            // Example: parts of capacity 100 and 200, 100 left in the old grid, charge 200. The
            // first part gets 100/400 of 200, which is 50, leaving 150; the second gets 200/300 of
            // 150, which is 100, leaving 50. All three end up half full, which would fail if each
            // share were taken against the full 400.
            const fpm share = fpm_div(capacity, capacity + capacityLeft);
            const fpm moved = fpm_mulRounded(grid.battery_storedCharge_kj, share);
            part->battery_storedCharge_kj = std::min(capacity, part->battery_storedCharge_kj + moved);
            grid.battery_storedCharge_kj -= moved;
            // fpm is a plain int64_t, so below 1 means zero or negative. Rounding a share up can
            // take slightly more than was left, and a charge must not stay negative.
            if (grid.battery_storedCharge_kj < 1) {
                grid.battery_storedCharge_kj = 0;
            }
        }
    }
}

// Lets transformers follow the system they stand on after it merged or split: those filed under
// the former id whose current system is another one are registered anew. The id must not be 0,
// which transformersOfGroups would read as every group.
void EnergySystemManager::moveTransformersOfEnergySystem(uint64_t formerLvgId) {
    // Collected over all grids first, because registering changes the group maps that the search
    // walks.
    std::vector<TransformerEntity*> moving;
    for (const auto& [gridId, grid] : map_poleGrids) {
        for (TransformerEntity* te : transformersOfGroups(*grid, formerLvgId)) {
            // After a split some transformers still stand on the former system; these stay in
            // their group.
            if (te->currentLvgId() != formerLvgId) {
                moving.push_back(te);
            }
        }
    }
    for (TransformerEntity* te : moving) {
        te->deRegisterFromTransformerGroup(true, formerLvgId);
        te->registerAtTransformerGroup();
    }
}

// Attaches the loaded lines to their ends, so the buildings must be back by now. The waiting map
// is swapped out first, which makes a second call do nothing.
void EnergySystemManager::finalizePowerLinesLoad() {
    std::map<uint64_t, std::pair<PowerLine*, PowerLineData>> lines;
    lines.swap(_map_savegameLoad_powerLineDataByPowerlineId);
    for (auto& [lineId, entry] : lines) {
        PowerLine* line = entry.first;
        if (!line->finalizeAfterSavegameLoad(entry.second)) {
            // A line attached to nothing would bar its cells for good: dropped.
            if (!line->isInternalConnection && buildingManager != nullptr) {
                // The pointer has to leave this map before the line is deleted. Internal
                // connections are not kept there.
                buildingManager->map_powerLines.erase(lineId);
            }
            delete line;
        }
    }
}

// Last load stage, to be run when every part and consumer is back. The mends come first because
// they can merge, split or drop systems; the transformer groups are then restored under their
// saved system ids and finally moved to the system their transformers really stand on.
void EnergySystemManager::finalizeSavegameLoad(const EnergySystemManagerData& data) {
    // The systems as restored, before the mends merge or drop any: a group names one of them.
    std::set<uint64_t> restoredSystems;
    for (const auto& [id, system] : map_energySystems) {
        restoredSystems.insert(id);
    }
    mendRestoredGrids();
    for (const PoleGridData& record : data.vec_poleGrids) {
        // A record that initFromSavegame skipped may have no grid, so each one is looked up again.
        const auto found = map_poleGrids.find(record.id);
        if (found == map_poleGrids.end()) {
            continue;
        }
        PoleGrid& grid = *found->second;
        for (const auto& [lvgId, saved] : record.map_transformerGroups) {
            // A group filed under another system than its own, or under none, would feed a
            // system no transformer stands on: its transformers stay in no group.
            if (saved.lvgId != lvgId || restoredSystems.count(lvgId) == 0) {
                logError("EnergySystemManager::finalizeSavegameLoad: transformer group {} (lvgId {}) of pole grid {} "
                         "names no restored energy system; not restored",
                         lvgId, saved.lvgId, record.id);
                continue;
            }
            // Filled before it is filed, so that a group whose transformers could not be found
            // never takes a place in the grid.
            auto* group = new TransformerGroup(lvgId);
            group->initFromSavegame(saved);
            auto& slot = grid.map_transformerGroupsByLvgId[lvgId];
            // The slot is null when the id is new, and deleting null does nothing; a group already
            // filed under this id is replaced.
            delete slot;
            if (group->empty()) {
                delete group;
                // The slot's former group is gone as well, so the entry is removed rather than
                // left pointing to nothing.
                grid.map_transformerGroupsByLvgId.erase(lvgId);
            } else {
                slot = group;
            }
        }
    }
    // A transformer whose part's system merged or split while the grids were mended
    // follows its system, as after a merge or split in play.
    std::set<uint64_t> lvgIds;
    for (const auto& [gridId, grid] : map_poleGrids) {
        for (const auto& [lvgId, group] : grid->map_transformerGroupsByLvgId) {
            lvgIds.insert(lvgId);
        }
    }
    for (const uint64_t lvgId : lvgIds) {
        // Changes nothing for a group whose transformers all still stand on its system. The ids
        // were collected beforehand because a move can add or remove groups in the maps.
        moveTransformersOfEnergySystem(lvgId);
    }
    _map_savegameLoad_chunkGroups.clear();
}

void EnergySystemManager::dropRestoredGroup(BuildingPartChunkGroup* group) {
    // Read before the release, after which the group belongs to the pool again and must not be
    // asked for its system.
    EnergySystem* system = group->parentEnergySystem;
    // Cuts the links first, so no neighbouring group is left pointing to one that has gone back to
    // the pool.
    group->disconnectAll();
    group->release();
    if (system != nullptr && system->map_buildingPartChunkGroups.empty()) {
        delete system;
    }
}

// Rebuilds what was restored from the blocks upwards: groups first, then their links, then the
// systems, last the consumers' counts. Each step relies on the one before, since links can be
// taken only from final groups and systems split only along final links. What differs from the
// savegame is logged, and the blocks decide.
void EnergySystemManager::mendRestoredGrids() {
    std::vector<BuildingPartEntity*> joining;
    joining.swap(_vec_savegameLoad_partsToJoin);
    std::map<uint64_t, BuildingPartChunkGroup*> restored;
    // These pointers are used only in the loop below: once joinBlock runs, groups may merge, and a
    // listed one may be gone.
    restored.swap(_map_savegameLoad_chunkGroups);
    for (const auto& [groupId, group] : restored) {
        if (group->map_allBuildingParts.empty()) {
            logError("EnergySystemManager::finalizeSavegameLoad: chunk group {} holds no building part", groupId);
            dropRestoredGroup(group);
            continue;
        }
        // The list already holds the parts set aside by restoreBlock; only what
        // cutUnconnectedParts adds is counted for the message.
        const size_t before = joining.size();
        group->cutUnconnectedParts(joining);
        if (joining.size() != before) {
            logError("EnergySystemManager::finalizeSavegameLoad: {} building parts of chunk group {} do not touch it",
                     joining.size() - before, groupId);
        }
    }
    // In id order, as a player would have set them one after the other.
    std::sort(joining.begin(), joining.end(),
              [](const BuildingPartEntity* a, const BuildingPartEntity* b) { return a->id < b->id; });
    for (BuildingPartEntity* part : joining) {
        // Each part starts as a group of its own, so parts cut from the same group find each other
        // again here if they touch.
        joinBlock(part, part->anchoredChunk, part->blockIdx);
    }
    for (const auto& [chunkId, chunk] : chunkManager->map_chunks) {
        if (chunk != nullptr && !chunk->map_buildingParts.empty()) {
            // Needs every part in place, as two groups may touch only through a block joined
            // above. A count of 0 is the normal case and is not logged.
            if (const int32_t merges = chunksBp_mergeTouchingGroups(chunk)) {
                logError("EnergySystemManager::finalizeSavegameLoad: {} touching chunk groups of chunk {} joined",
                         merges, chunkId);
            }
        }
    }
    // Every group, by id, its links taken from its blocks again; then the systems.
    std::map<uint64_t, BuildingPartChunkGroup*> groups;
    // Taken from the systems and not from the restored list, which lacks the groups made by the
    // joins and may name some that are gone.
    for (const auto& [systemId, system] : map_energySystems) {
        groups.insert(system->map_buildingPartChunkGroups.begin(), system->map_buildingPartChunkGroups.end());
    }
    for (const auto& [groupId, group] : groups) {
        // A copy, since the rebuild replaces the links. It serves only the comparison for the log;
        // the rebuilt links stay either way.
        const std::map<uint64_t, BuildingPartChunkGroup*> saved = group->map_connectedChunkGroups;
        group->rebuildEdgeConnections();
        if (group->map_connectedChunkGroups != saved) {
            logError("EnergySystemManager::finalizeSavegameLoad: the links of chunk group {} differ from its blocks",
                     groupId);
        }
    }
    for (const auto& [groupId, group] : groups) {
        std::vector<BuildingPartChunkGroup*> linked;
        for (const auto& [linkedId, other] : group->map_connectedChunkGroups) {
            linked.push_back(other);
        }
        for (BuildingPartChunkGroup* other : linked) {
            // Looked at anew for each link, because an earlier merge may already have brought the
            // other group into this system.
            if (other->parentEnergySystem != group->parentEnergySystem) {
                logError("EnergySystemManager::finalizeSavegameLoad: linked chunk groups {} and {} lie in two energy "
                         "systems",
                         groupId, other->id);
                group->parentEnergySystem->mergeWithChunkGroup(other);
            }
        }
    }
    // The ids are listed first because a rebuild adds systems to the map. Those new ones are
    // connected by construction and need no look of their own.
    std::vector<uint64_t> systemIds;
    for (const auto& [systemId, system] : map_energySystems) {
        systemIds.push_back(systemId);
    }
    for (const uint64_t systemId : systemIds) {
        const auto found = map_energySystems.find(systemId);
        if (found == map_energySystems.end() || found->second->map_buildingPartChunkGroups.empty()) {
            continue;
        }
        EnergySystem* system = found->second;
        // Starts from the system's lowest group id and follows the links; a group is opened only
        // when its id is new to the set, so rings come to an end.
        std::set<uint64_t> reached{system->map_buildingPartChunkGroups.begin()->first};
        std::vector<BuildingPartChunkGroup*> open{system->map_buildingPartChunkGroups.begin()->second};
        while (!open.empty()) {
            BuildingPartChunkGroup* group = open.back();
            open.pop_back();
            for (const auto& [linkedId, other] : group->map_connectedChunkGroups) {
                if (reached.insert(linkedId).second) {
                    open.push_back(other);
                }
            }
        }
        // Comparing sizes is enough because the loop above left no link between two systems, so
        // all that is reached belongs to this one. If groups 1, 2 and 5 are held and only 1 and 2
        // are linked, 2 of 3 are reached: groups 1 and 2 keep the system, group 5 gets a new one.
        if (reached.size() != system->map_buildingPartChunkGroups.size()) {
            logError("EnergySystemManager::finalizeSavegameLoad: energy system {} holds unlinked chunk groups",
                     system->id);
            system->rebuildFromChunkGroups();
        }
    }
    // Stands last because the counts are kept per group and the groups are final only now.
    recountConsumers();
}

// Counts the registered consumers and their demand anew for every group and replaces saved figures
// that differ. The consumers' own state is taken as true, the groups' arrays as derived from it.
void EnergySystemManager::recountConsumers() {
    struct Booked {
        BuildingPartChunkGroup* group = nullptr;
        std::array<uint16_t, BUILDING_TYPE_ARRAY_SIZE> enabled{};
        std::array<uint16_t, BUILDING_TYPE_ARRAY_SIZE> disabled{};
        std::array<fpm, BUILDING_TYPE_ARRAY_SIZE> demand{};
    };
    // By group id: the mends are logged in id order.
    std::map<uint64_t, Booked> booked;
    for (const auto& [systemId, system] : map_energySystems) {
        for (const auto& [groupId, group] : system->map_buildingPartChunkGroups) {
            booked[groupId].group = group;
        }
    }
    for (const auto& [entityId, entity] : buildingRegistry) {
        if (entity->buildableObjectTemplate == nullptr || !entity->buildableObjectTemplate->hasEnergyGridManager) {
            continue;
        }
        auto* consumer = dynamic_cast<EnergyGridManager*>(entity->getEGM());
        // A building that is not registered was not booked into a group, so it must not be
        // counted.
        if (consumer == nullptr || consumer->isRegisteredAtNativeEnergySystem == 0) {
            continue;
        }
        const BuildingPartChunkGroup* group =
            consumer->connectedBuildingPart != nullptr ? consumer->connectedBuildingPart->chunkGroup.get() : nullptr;
        const auto type = static_cast<size_t>(entity->buildableObjectTemplate->runningIdx_all);
        const auto found = group != nullptr ? booked.find(group->id) : booked.end();
        // The pointer is compared as well as the id, so a group that lies in no system does not
        // pass. The type is checked before it serves as an index; a negative one turns into a huge
        // size_t and fails here too.
        if (found == booked.end() || found->second.group != group || type >= BUILDING_TYPE_ARRAY_SIZE) {
            logError("EnergySystemManager::finalizeSavegameLoad: the energy-grid consumer of {} is attached to no chunk "
                     "group",
                     entityId);
            consumer->detachAfterLoad();
            continue;
        }
        Booked& counts = found->second;
        (consumer->nativeEnergySystemState == 1 ? counts.enabled : counts.disabled)[type] += 1;
        counts.demand[type] += consumer->nativeEnergySystem_permanentDemand_kjPerTick_fpm;
    }
    // Groups without consumers are in this map as well, with zeros, so saved counts that no
    // consumer stands behind are cleared.
    for (auto& [groupId, counts] : booked) {
        BuildingPartChunkGroup& group = *counts.group;
        if (group.enabledBuildingsArray != counts.enabled || group.disabledBuildingsArray != counts.disabled ||
            group.permanentEnergyDemand != counts.demand) {
            logError("EnergySystemManager::finalizeSavegameLoad: chunk group {} counts other consumers than are "
                     "attached to it",
                     groupId);
            group.enabledBuildingsArray = counts.enabled;
            group.disabledBuildingsArray = counts.disabled;
            group.permanentEnergyDemand = counts.demand;
        }
    }
}

// Restarts, for one chosen transformer, all short-circuited transformers that feed the same energy
// system, in whichever pole grid they are. An unknown id or another kind of building gives a
// warning; the other early exits are silent.
void EnergySystemManager::restartShortCircuitedTransformers(uint64_t transformerEntityId) {
    BuildableEntity* entity = buildingManager != nullptr ? buildingManager->getEntityById(transformerEntityId) : nullptr;
    // Another kind of building has no short circuit to restart: named like a missing one.
    TransformerEntity* transformer = entity != nullptr ? TransformerEntity::of(entity) : nullptr;
    if (transformer == nullptr) {
        logWarning("RestartShortCircuitedTransformersEvent: invalid transformerEntityId: {}", transformerEntityId);
        return;
    }
    // The chosen transformer must itself be off because of a short circuit; one that runs or was
    // disabled in another way starts nothing.
    if (transformer->isEnabled == 1 || !transformer->lastDisableWasShortCircuit) {
        return;
    }
    const uint64_t lvgId = transformer->currentLvgId();
    // It stands on no energy system, so there is no group to look for.
    if (lvgId == 0) {
        return;
    }
    std::vector<TransformerEntity*> restarting;
    for (const auto& [gridId, grid] : map_poleGrids) {
        const auto found = grid->map_transformerGroupsByLvgId.find(lvgId);
        if (found == grid->map_transformerGroupsByLvgId.end()) {
            continue;
        }
        for (const auto& [teId, te] : found->second->map_transformers_disabled) {
            // Transformers that were disabled for another reason stay off. They are collected
            // first because enabling one moves it out of the map being walked.
            if (te->lastDisableWasShortCircuit) {
                restarting.push_back(te);
            }
        }
    }
    for (TransformerEntity* te : restarting) {
        te->setEnabled(true);
    }
}

// Copies the figures of one system for display; for an unknown id it returns false and leaves all
// outputs as they were. The two building counters are added to, so the caller zeroes them before
// the first system, while the other outputs are overwritten on each call.
bool EnergySystemManager::getUIDataForEnergyGrid(uint64_t energySystemId, uint16_t* enabledBuildings,
                                                 uint16_t* disabledBuildings, int64_t* energyProducedPerProducerType,
                                                 int64_t* energyProducedPerTick,
                                                 int64_t* energyRequestedPerBuildingType,
                                                 int64_t* maxTotalProducerOutputPerTick,
                                                 int64_t* energyRequestedPerTick,
                                                 int64_t* energySatisfactionLevel) const {
    const auto found = map_energySystems.find(energySystemId);
    if (found == map_energySystems.end()) {
        return false;
    }
    const EnergySystem& system = *found->second;
    // The host sums several systems into one pair of arrays: added, wrapping as uint16.
    for (const auto& [groupId, group] : system.map_buildingPartChunkGroups) {
        for (size_t i = 0; i < BUILDING_TYPE_ARRAY_SIZE; ++i) {
            // The sum wraps at 65536: a count of 65535 plus 2 becomes 1.
            enabledBuildings[i] = static_cast<uint16_t>(enabledBuildings[i] + group->enabledBuildingsArray[i]);
            disabledBuildings[i] = static_cast<uint16_t>(disabledBuildings[i] + group->disabledBuildingsArray[i]);
        }
    }
    // Overwrites the target, which must have room for ENERGY_PRODUCER_ARRAY_SIZE entries; the
    // request array below needs BUILDING_TYPE_ARRAY_SIZE.
    std::copy(system.energyProducedPerProducerType.begin(), system.energyProducedPerProducerType.end(),
              energyProducedPerProducerType);
    *energyProducedPerTick = system.energyProducedPerTick;
    std::copy(system.energyRequestedPerBuildingType.begin(), system.energyRequestedPerBuildingType.end(),
              energyRequestedPerBuildingType);
    *maxTotalProducerOutputPerTick = system.maxTotalProducerOutputPerTick;
    *energyRequestedPerTick = system.energyRequestedPerTick;
    *energySatisfactionLevel = system.energySatisfactionLevel;
    return true;
}

// Reads the figures as the last tick step left them and changes nothing in the grid. An unknown id
// returns false with no output written, so the caller must not show the values then.
bool EnergySystemManager::getUIDataForPoleGrid(uint64_t poleGridId, int32_t* enabledBuildings,
                                               int32_t* disabledBuildings, int64_t* energyRequestedPerBuildingType,
                                               int64_t* energyProducedPerBuildingType,
                                               int64_t* energyRequestedPerTick, int64_t* energyDrawnPerTick,
                                               int64_t* battery_appliedDelta_kj, int64_t* energySatisfactionLevel,
                                               int64_t* battery_capacity_kj, int64_t* battery_storedCharge_kj,
                                               int64_t* maxTotalProducerOutputPerTick_current,
                                               int64_t* energyProducedPerTick) const {
    const auto found = map_poleGrids.find(poleGridId);
    if (found == map_poleGrids.end()) {
        return false;
    }
    const PoleGrid& grid = *found->second;
    grid.copyTypeFigures(enabledBuildings, disabledBuildings, energyRequestedPerBuildingType,
                         energyProducedPerBuildingType);
    *energyRequestedPerTick = grid.energyRequestedPerTick;
    *energyDrawnPerTick = grid.energyDrawnPerTick;
    *battery_appliedDelta_kj = grid.battery_appliedDelta_kj;
    *energySatisfactionLevel = grid.energySatisfactionLevel;
    *battery_capacity_kj = grid.battery_capacity_kj;
    *battery_storedCharge_kj = grid.battery_storedCharge_kj;
    *maxTotalProducerOutputPerTick_current = grid.maxTotalProducerOutputPerTick_current;
    *energyProducedPerTick = grid.energyProducedPerTick;
    return true;
}

// The group is found in two steps, the grid by its id and then the group by the energy system's
// id. If either is missing the result is false and the outputs stay untouched; both arrays must
// hold TRANSFORMER_ARRAY_SIZE entries.
bool EnergySystemManager::getUIDataForTransformerGroup(uint64_t poleGridId, uint64_t lvgId,
                                                       uint32_t* enabledTransformers, uint32_t* disabledTransformers,
                                                       uint64_t* enabledCount, uint64_t* disabledCount,
                                                       int64_t* deliveredEnergyPerTick,
                                                       int64_t* lvgDemandPerTick) const {
    const auto grid = map_poleGrids.find(poleGridId);
    if (grid == map_poleGrids.end()) {
        return false;
    }
    const auto found = grid->second->map_transformerGroupsByLvgId.find(lvgId);
    if (found == grid->second->map_transformerGroupsByLvgId.end()) {
        return false;
    }
    const TransformerGroup& group = *found->second;
    for (size_t i = 0; i < TRANSFORMER_ARRAY_SIZE; ++i) {
        enabledTransformers[i] = static_cast<uint32_t>(group.enabledTransformerArray[i]);
        disabledTransformers[i] = static_cast<uint32_t>(group.disabledTransformerArray[i]);
    }
    *enabledCount = group.map_transformers_enabled.size();
    *disabledCount = group.map_transformers_disabled.size();
    *deliveredEnergyPerTick = group.deliveredEnergyPerTick;
    *lvgDemandPerTick = group.lvgDemandPerTick;
    return true;
}
