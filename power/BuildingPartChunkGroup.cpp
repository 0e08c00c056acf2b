/*
 * Sorts the building-part blocks of a chunk into groups of touching blocks and keeps the groups'
 * links and energy systems in step as blocks come and go. A new block starts alone in a group and
 * is merged with what it touches, while a removed block may split its group, which a flood fill
 * then shares out. Both paths renew the links across the chunk border before they merge or rebuild
 * energy systems, because the systems follow the links. Groups are pooled, so a released group has
 * to be empty and unlinked before initialize can use it again. After a load, parts that do not
 * touch are cut from their group and touching groups are merged, so that the groups match the
 * blocks.
 */
#include "power/BuildingPartChunkGroup.h"

#include <array>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <set>

#include "entities/BuildingPartEntity.h"
#include "foundation/Log.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "world/ChunkManager.h"

namespace {

// The y coordinate does not count: the top and bottom layers have no neighbouring chunk to link
// to.
bool isChunkEdgeBlock(uint32_t blockIdx) {
    const uint32_t x = blockIdxX(blockIdx);
    const uint32_t z = blockIdxZ(blockIdx);
    return x == 0 || x == CHUNKSIZE_XZ - 1 || z == 0 || z == CHUNKSIZE_XZ - 1;
}

bool isInsideChunk(int32_t x, int32_t y, int32_t z) {
    return x >= 0 && x < CHUNKSIZE_XZ && y >= 0 && y < CHUNKSIZE_Y && z >= 0 && z < CHUNKSIZE_XZ;
}

// The caller checks isInsideChunk first, since a cell outside would alias another one. With a
// chunk 32 wide, x 3, y 2, z 1 gives 3 + 32 + 2048 = 2083, but x 32, z 0 would give the index of x
// 0, z 1.
uint32_t localBlockIdx(int32_t x, int32_t y, int32_t z) {
    return static_cast<uint32_t>(x + z * CHUNKSIZE_XZ + y * CHUNKSIZE_XZ * CHUNKSIZE_XZ);
}

// Signed, so that a step off the chunk's low side gives -1, which isInsideChunk can reject, rather
// than a huge unsigned number.
struct LocalCell {
    int32_t x, y, z;
};

LocalCell cellOf(uint32_t blockIdx) {
    return {static_cast<int32_t>(blockIdxX(blockIdx)), static_cast<int32_t>(blockIdxY(blockIdx)),
            static_cast<int32_t>(blockIdxZ(blockIdx))};
}

// The order in which a new block meets its neighbours: the last one met that belongs to
// another group decides which group survives.
constexpr LocalCell MERGE_NEIGHBOURS[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
// The order of the flood fill of a split.
constexpr LocalCell SPLIT_NEIGHBOURS[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Chunks are full height: only these cross a chunk border.
constexpr LocalCell BORDER_NEIGHBOURS[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

// Whether the group's parts around a part being taken out still touch each other through
// their cells in the 3 x 3 x 3 block around it: then every path that ran through the part
// runs around it, and the group, which was connected, stays so without a flood fill of all
// its parts. The part's own cell must already be out of the group's map.
bool neighboursStayJoined(const std::map<uint32_t, BuildingPartEntity*>& parts, uint32_t blockIdx) {
    // The answer is sufficient but not exact: false may also mean that the way round is longer
    // than this cube, and then the caller's flood fill finds out. Example: with neighbours at +x
    // and +y, the cell at (1, 1, 0) joins them; without it they may still meet further away.
    const LocalCell centre{static_cast<int32_t>(blockIdxX(blockIdx)), static_cast<int32_t>(blockIdxY(blockIdx)),
                           static_cast<int32_t>(blockIdxZ(blockIdx))};
    // The cube's cells by (dx + 1) + 3 (dy + 1) + 9 (dz + 1): 1 a part of the group, 2 reached.
    std::array<uint8_t, 27> cube{};
    // The offsets -1 to 1 become digits 0 to 2, so the centre is 1 + 3 + 9 = 13 and (1, 1, 0) is 2
    // + 6 + 9 = 17.
    const auto cubeIndex = [](int32_t dx, int32_t dy, int32_t dz) {
        return static_cast<size_t>((dx + 1) + 3 * (dy + 1) + 9 * (dz + 1));
    };
    for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t x = centre.x + dx;
                const int32_t y = centre.y + dy;
                const int32_t z = centre.z + dz;
                // The centre is the part being taken out and must not serve as a bridge. Cells
                // outside the chunk are skipped before the index is built, because their index
                // would name some other block.
                if ((dx != 0 || dy != 0 || dz != 0) && isInsideChunk(x, y, z) &&
                    parts.count(localBlockIdx(x, y, z)) != 0) {
                    cube[cubeIndex(dx, dy, dz)] = 1;
                }
            }
        }
    }
    // Room for 27 is enough: a cell is marked 2 when it is queued and so enters once at most.
    std::array<size_t, 27> queue{};
    size_t queued = 0;
    size_t neighbours = 0;
    // Counts the face neighbours, the ones whose connection ran through the part, and starts the
    // fill from the first of them. Parts touching only at an edge or corner of the cube matter
    // just as stepping stones.
    for (const LocalCell& step : SPLIT_NEIGHBOURS) {
        if (cube[cubeIndex(step.x, step.y, step.z)] != 0) {
            ++neighbours;
            if (queued == 0) {
                cube[cubeIndex(step.x, step.y, step.z)] = 2;
                queue[queued++] = cubeIndex(step.x, step.y, step.z);
            }
        }
    }
    // The start of the fill is itself a face neighbour and is never met again, so it is counted
    // here.
    size_t reachedNeighbours = neighbours == 0 ? 0 : 1;
    for (size_t next = 0; next < queued; ++next) {
        const auto at = static_cast<int32_t>(queue[next]);
        // Undoes cubeIndex: 17 gives 17 % 3 - 1 = 1, 5 % 3 - 1 = 1 and 17 / 9 - 1 = 0, the cell
        // (1, 1, 0).
        const LocalCell cell{at % 3 - 1, (at / 3) % 3 - 1, at / 9 - 1};
        for (const LocalCell& step : SPLIT_NEIGHBOURS) {
            const LocalCell to{cell.x + step.x, cell.y + step.y, cell.z + step.z};
            if (to.x < -1 || to.x > 1 || to.y < -1 || to.y > 1 || to.z < -1 || to.z > 1) {
                continue;
            }
            const size_t index = cubeIndex(to.x, to.y, to.z);
            if (cube[index] == 1) {
                cube[index] = 2;
                queue[queued++] = index;
                // Offsets that add up to 1 are the six face neighbours; edge cells add up to 2 and
                // corners to 3.
                if (std::abs(to.x) + std::abs(to.y) + std::abs(to.z) == 1) {
                    ++reachedNeighbours;
                }
            }
        }
    }
    // Without a face neighbour nothing was checked, so the answer is false and the caller does the
    // full fill.
    return neighbours > 0 && reachedNeighbours == neighbours;
}

// Per block index of a chunk, the position of a part in the list a split walks, -1
// elsewhere; kept between splits (the simulation thread's alone) and reset after each.
std::vector<int32_t>& splitPositionByBlock() {
    static std::vector<int32_t> positions(CHUNK_BLOCK_COUNT, -1);
    return positions;
}

// The neighbour's group survives and the part's own group is released, so a caller must read
// bpEntity->chunkGroup again afterwards. A new block between group A at +x and group B at -x first
// goes into A, then B absorbs A, and B remains.
bool chunksBp_tryMergeWithNeighbour(BuildingPartEntity* bpEntity, const LocalCell& cell, chunk_t* chunk) {
    if (!isInsideChunk(cell.x, cell.y, cell.z)) {
        return false;
    }
    const auto found = chunk->map_buildingParts.find(localBlockIdx(cell.x, cell.y, cell.z));
    if (found == chunk->map_buildingParts.end()) {
        return false;
    }
    BuildingPartChunkGroup* neighbourGroup = found->second->chunkGroup;
    // The same group turns up again when a new block touches it on several sides; absorbing itself
    // would destroy it.
    if (neighbourGroup == nullptr || neighbourGroup == bpEntity->chunkGroup) {
        return false;
    }
    neighbourGroup->absorb(bpEntity->chunkGroup);
    return true;
}

}  // namespace

// The asserts hold a pooled group to what release leaves behind. The counters are zeroed here
// because release does not reset them.
void BuildingPartChunkGroup::initialize(BuildingPartEntity* firstPart, chunk_t* chunk) {
    quor_assert(map_allBuildingParts.empty() == true);
    quor_assert(map_edgeBuildingParts.empty() == true);
    quor_assert(map_connectedChunkGroups.empty() == true);
    quor_assert(parentEnergySystem == nullptr);
    id = chunkManager->idGen_buildingPartChunkGroups->next();
    parentChunk = chunk;
    parentEnergySystem = new EnergySystem(this);
    enabledBuildingsArray.fill(0);
    disabledBuildingsArray.fill(0);
    permanentEnergyDemand.fill(0);
    vec_savegameConnectedChunkGroupIds.clear();
    addBuildingPart(firstPart);
}

// Does not set the part's chunkGroup; that is left to the caller. A block index may be added once
// only.
void BuildingPartChunkGroup::addBuildingPart(BuildingPartEntity* bpEntity) {
    quor_assert(map_allBuildingParts.find(bpEntity->blockIdx) == map_allBuildingParts.end());
    map_allBuildingParts[bpEntity->blockIdx] = bpEntity;
    if (isChunkEdgeBlock(bpEntity->blockIdx)) {
        map_edgeBuildingParts[bpEntity->blockIdx] = bpEntity;
    }
}

void BuildingPartChunkGroup::removePermanentEnergyDemand(fpm kjPerTick_fpm, int32_t buildingTypeIdx) {
    fpm& booked = permanentEnergyDemand[static_cast<size_t>(buildingTypeIdx)];
    // A withdrawal has to match an earlier booking of the same type, or the sum would drop below
    // zero.
    quor_assert(booked >= kjPerTick_fpm);
    booked -= kjPerTick_fpm;
    permanentDemandChanged();
}

void BuildingPartChunkGroup::addPermanentEnergyDemand(fpm kjPerTick_fpm, int32_t buildingTypeIdx) {
    permanentEnergyDemand[static_cast<size_t>(buildingTypeIdx)] += kjPerTick_fpm;
    permanentDemandChanged();
}

// The demand is summed per energy system, so the system has to learn that its sum is stale. A
// group that has none reports a change of the groups instead.
void BuildingPartChunkGroup::permanentDemandChanged() const {
    if (parentEnergySystem != nullptr) {
        parentEnergySystem->permanentDemandChanged();
    } else {
        energySystemGroupsChanged();
    }
}

// The manager may not exist, for instance when a value changes before it is set up; then there is
// no stamp to move.
void BuildingPartChunkGroup::watchedValueChanged() {
    if (energySystemManager != nullptr) {
        energySystemManager->wiringChanged();
    }
}

void BuildingPartChunkGroup::release() {
    // A consumer's cache may name this group, which the pool hands out again.
    watchedValueChanged();
    // Clears this side of the links only. Callers must have dropped or handed over the other side
    // before, or neighbours would keep pointers to a pooled group.
    map_connectedChunkGroups.clear();
    map_allBuildingParts.clear();
    map_edgeBuildingParts.clear();
    vec_savegameConnectedChunkGroupIds.clear();
    // Already null when removeBuildingPart has taken the group out of its system itself. The
    // system is not deleted here even if this was its last group.
    if (parentEnergySystem != nullptr) {
        parentEnergySystem->map_buildingPartChunkGroups.erase(id);
        parentEnergySystem = nullptr;
        energySystemGroupsChanged();
    }
    parentChunk = nullptr;
    energySystemManager->pool_buildingPartChunkGroups->release(this);
}

// Erases from the neighbours' maps while walking its own, which stays unchanged until the clear.
// The energy systems are left as they are, so a caller that loses links for good has to rebuild
// them.
void BuildingPartChunkGroup::disconnectAll() {
    for (const auto& [linkedId, linked] : map_connectedChunkGroups) {
        quor_assert(linked->map_connectedChunkGroups.find(id) != linked->map_connectedChunkGroups.end());
        linked->map_connectedChunkGroups.erase(id);
    }
    map_connectedChunkGroups.clear();
}

void BuildingPartChunkGroup::connectAcrossChunkBorder(int32_t x, int32_t y, int32_t z) {
    // Steps up or down never leave the chunk for another one, and steps that stay inside it are
    // the merge's business.
    if (isInsideChunk(x, y, z) || y < 0 || y >= CHUNKSIZE_Y) {
        return;
    }
    int32_t chunkX = parentChunk->chunkX;
    int32_t chunkZ = parentChunk->chunkZ;
    // Moves the cell into the neighbour's own coordinates: in a chunk 32 wide, x -1 seen from
    // chunk 5 becomes x 31 in chunk 4, and x 32 becomes x 0 in chunk 6.
    if (x < 0) {
        x += CHUNKSIZE_XZ;
        --chunkX;
    } else if (x >= CHUNKSIZE_XZ) {
        x -= CHUNKSIZE_XZ;
        ++chunkX;
    }
    if (z < 0) {
        z += CHUNKSIZE_XZ;
        --chunkZ;
    } else if (z >= CHUNKSIZE_XZ) {
        z -= CHUNKSIZE_XZ;
        ++chunkZ;
    }
    const auto chunkItr = chunkManager->map_chunks.find(chunkIdOf(chunkX, chunkZ));
    // No neighbouring chunk or no part there means no link now. A block set there later makes the
    // link from its side.
    if (chunkItr == chunkManager->map_chunks.end() || chunkItr->second == nullptr) {
        return;
    }
    const auto& parts = chunkItr->second->map_buildingParts;
    const auto findItrBp = parts.find(localBlockIdx(x, y, z));
    if (findItrBp == parts.end() || findItrBp->second->chunkGroup == nullptr) {
        return;
    }
    BuildingPartChunkGroup* neighbour = findItrBp->second->chunkGroup;
    // Many border blocks may touch the same group, but the pair is linked once. The asserts check
    // that both sides agree.
    if (map_connectedChunkGroups.find(neighbour->id) == map_connectedChunkGroups.end()) {
        quor_assert(neighbour->map_connectedChunkGroups.find(id) == neighbour->map_connectedChunkGroups.end());
        map_connectedChunkGroups[neighbour->id] = neighbour;
        neighbour->map_connectedChunkGroups[id] = this;
    } else {
        quor_assert(neighbour->map_connectedChunkGroups.find(id) != neighbour->map_connectedChunkGroups.end());
    }
}

// Starts from nothing, since a link may rest on a part that has left or moved to another group.
// Energy systems are not touched: callers merge or rebuild them afterwards.
void BuildingPartChunkGroup::rebuildEdgeConnections() {
    disconnectAll();
    for (const auto& [blockIdx, part] : map_edgeBuildingParts) {
        const LocalCell cell = cellOf(blockIdx);
        for (const LocalCell& step : BORDER_NEIGHBOURS) {
            connectAcrossChunkBorder(cell.x + step.x, cell.y + step.y, cell.z + step.z);
        }
    }
}

// Both groups need an energy system, as both are dereferenced below. Blocks belong to one group
// each, so the part maps do not overlap.
void BuildingPartChunkGroup::absorb(BuildingPartChunkGroup* otherChunkGroup) {
    quor_assert(id != otherChunkGroup->id);
    for (const auto& [blockIdx, part] : otherChunkGroup->map_allBuildingParts) {
        part->chunkGroup = this;
        map_allBuildingParts.emplace(blockIdx, part);
    }
    map_edgeBuildingParts.insert(otherChunkGroup->map_edgeBuildingParts.begin(),
                                 otherChunkGroup->map_edgeBuildingParts.end());
    // Moves each link on both sides. A neighbour linked to both groups keeps its one link to this
    // group, as emplace leaves an existing entry alone.
    for (const auto& [linkedId, linked] : otherChunkGroup->map_connectedChunkGroups) {
        linked->map_connectedChunkGroups.erase(otherChunkGroup->id);
        linked->map_connectedChunkGroups.emplace(id, this);
        if (map_connectedChunkGroups.find(linkedId) == map_connectedChunkGroups.end()) {
            quor_assert(linkedId == linked->id);
            map_connectedChunkGroups[linkedId] = linked;
        }
    }
    // Cleared before release, with the neighbours already pointing to this group.
    otherChunkGroup->map_connectedChunkGroups.clear();
    for (size_t type = 0; type < BUILDING_TYPE_ARRAY_SIZE; ++type) {
        enabledBuildingsArray[type] += otherChunkGroup->enabledBuildingsArray[type];
        disabledBuildingsArray[type] += otherChunkGroup->disabledBuildingsArray[type];
        permanentEnergyDemand[type] += otherChunkGroup->permanentEnergyDemand[type];
    }
    energySystemGroupsChanged();
    // Two groups of one chunk may already share a system through a neighbouring chunk, and a
    // system must not absorb itself.
    if (otherChunkGroup->parentEnergySystem->id != parentEnergySystem->id) {
        parentEnergySystem->absorb(otherChunkGroup->parentEnergySystem);
    }
    otherChunkGroup->release();
}

void BuildingPartChunkGroup::removeBuildingPart(BuildingPartEntity* bpEntity) {
    // A group with other parts left stays alive and may split; the last part takes the other path
    // and ends the group.
    if (map_allBuildingParts.size() > 1) {
        map_allBuildingParts.erase(bpEntity->blockIdx);
        // The links may have rested on this very block, so they are all dropped and found anew
        // from the edge parts that remain.
        const bool edgePartLeft = map_edgeBuildingParts.erase(bpEntity->blockIdx) != 0;
        if (edgePartLeft) {
            disconnectAll();
        }
        bpEntity->chunkGroup = nullptr;
        // Most removals split nothing (the flood fill below would give every part back to
        // this group): only a split needs the fill, and an edge part's leaving the links.
        if (neighboursStayJoined(map_allBuildingParts, bpEntity->blockIdx)) {
            // The group is whole but may have lost a link, and with it the connection to part of
            // its energy system. A part from the chunk's interior changes no link, so nothing more
            // is needed.
            if (edgePartLeft) {
                rebuildEdgeConnections();
                parentEnergySystem->rebuildFromChunkGroups();
            }
            return;
        }
        // The remaining parts in block-index order, flood-filled by position in that list
        // (found through a block-indexed table): a group of thousands of blocks splits
        // without a tree lookup per neighbour, and each group's maps are refilled in order.
        const std::vector<std::pair<uint32_t, BuildingPartEntity*>> remaining(map_allBuildingParts.begin(),
                                                                             map_allBuildingParts.end());
        map_allBuildingParts.clear();
        map_edgeBuildingParts.clear();
        std::vector<int32_t>& positions = splitPositionByBlock();
        for (size_t i = 0; i < remaining.size(); ++i) {
            remaining[i].second->chunkGroup = nullptr;
            positions[remaining[i].first] = static_cast<int32_t>(i);
        }
        const auto remainingPosition = [&positions](uint32_t blockIdx) { return positions[blockIdx]; };
        // The group of each remaining part by position, null while the fill has not reached it.
        std::vector<BuildingPartChunkGroup*> groupAt(remaining.size(), nullptr);
        std::vector<BuildingPartChunkGroup*> newGroups;
        std::deque<size_t> list_adjacencyCheck;
        size_t nextStart = 0;
        // Each round fills one connected piece, starting at the first part not yet reached. Taking
        // block 7 out of a row 5, 6, 7, 8 leaves 5 and 6 with this group, as position 0 starts
        // there, and 8 starts a new one.
        while (true) {
            while (nextStart < remaining.size() && groupAt[nextStart] != nullptr) {
                ++nextStart;
            }
            if (nextStart == remaining.size()) {
                break;
            }
            BuildingPartEntity* bpStart = remaining[nextStart].second;
            BuildingPartChunkGroup* group = this;
            if (nextStart != 0) {
                // Even an interior part can split the group, and then some links may belong to the
                // new piece. Further rounds find the links already gone.
                disconnectAll();
                group = energySystemManager->pool_buildingPartChunkGroups->acquire();
                // Set before initialize, which adds the part to the maps but leaves its chunkGroup
                // alone.
                bpStart->chunkGroup = group;
                group->initialize(bpStart, parentChunk);
                newGroups.push_back(group);
            }
            quor_assert(list_adjacencyCheck.empty() == true);
            groupAt[nextStart] = group;
            list_adjacencyCheck.push_back(nextStart);
            while (!list_adjacencyCheck.empty()) {
                BuildingPartEntity* bpItr = remaining[list_adjacencyCheck.front()].second;
                list_adjacencyCheck.pop_front();
                quor_assert(bpItr->id == bpStart->id || bpItr->chunkGroup == nullptr);
                bpItr->chunkGroup = group;
                const LocalCell cell = cellOf(bpItr->blockIdx);
                for (const LocalCell& step : SPLIT_NEIGHBOURS) {
                    const LocalCell next{cell.x + step.x, cell.y + step.y, cell.z + step.z};
                    if (!isInsideChunk(next.x, next.y, next.z)) {
                        continue;
                    }
                    // A position of -1 means that no remaining part stands there.
                    const auto position = remainingPosition(localBlockIdx(next.x, next.y, next.z));
                    if (position >= 0 && groupAt[static_cast<size_t>(position)] == nullptr) {
                        // Assigned when queued, not when taken out, so a part reached from several
                        // sides is queued once.
                        groupAt[static_cast<size_t>(position)] = group;
                        list_adjacencyCheck.push_back(static_cast<size_t>(position));
                    }
                }
            }
        }
        // A new group holds its start already, the smallest index of its parts.
        for (size_t i = 0; i < remaining.size(); ++i) {
            const auto& [blockIdx, part] = remaining[i];
            // The table outlives this call, so an entry left behind would show the next split a
            // part that is not in its list.
            positions[blockIdx] = -1;
            BuildingPartChunkGroup& group = *groupAt[i];
            // The indices ascend, so the hint at the end is right and the insert needs no search;
            // for a new group's start, already there, it changes nothing.
            group.map_allBuildingParts.emplace_hint(group.map_allBuildingParts.end(), blockIdx, part);
            if (isChunkEdgeBlock(blockIdx)) {
                group.map_edgeBuildingParts.emplace_hint(group.map_edgeBuildingParts.end(), blockIdx, part);
            }
        }
        // With no new group and no edge part gone, the fill gave everything back, and links and
        // systems stand as before.
        if (edgePartLeft || !newGroups.empty()) {
            // All pieces get their links before any system is rebuilt, because the rebuild and the
            // merges below go by them.
            rebuildEdgeConnections();
            for (BuildingPartChunkGroup* group : newGroups) {
                group->rebuildEdgeConnections();
            }
            parentEnergySystem->rebuildFromChunkGroups();
            for (BuildingPartChunkGroup* group : newGroups) {
                // Copied, so that the merges do not run while the link map is being walked.
                std::vector<BuildingPartChunkGroup*> linked;
                for (const auto& [linkedId, other] : group->map_connectedChunkGroups) {
                    linked.push_back(other);
                }
                for (BuildingPartChunkGroup* other : linked) {
                    group->parentEnergySystem->mergeWithChunkGroup(other);
                }
            }
        }
        return;
    }
    // Kept in a local, as the group's own pointer is cleared before the system is checked for
    // emptiness.
    EnergySystem* system = parentEnergySystem;
    const size_t links = map_connectedChunkGroups.size();
    if (links == 0) {
        disconnectAll();
    } else {
        // Leaves the system before the rebuild, so that the rebuild does not count this group. The
        // null pointer then keeps release from erasing it again. With one link the others stay
        // connected among themselves, so no rebuild is needed; with two, this group may have been
        // their only bridge.
        system->map_buildingPartChunkGroups.erase(id);
        energySystemGroupsChanged();
        parentEnergySystem = nullptr;
        disconnectAll();
        // A single block touches at most two neighbouring chunks; more links can only
        // come from a damaged savegame, and the rebuild handles any number.
        if (links >= 2) {
            system->rebuildFromChunkGroups();
        }
    }
    bpEntity->chunkGroup = nullptr;
    release();
    // Reached when the group had no links and so was alone in its system; release has just taken
    // it out.
    if (system != nullptr && system->map_buildingPartChunkGroups.empty()) {
        delete system;
    }
}

void chunksBp_tryMergeNewBlock(BuildingPartEntity* bpEntity, chunk_t* chunk) {
    const LocalCell cell = cellOf(bpEntity->blockIdx);
    for (const LocalCell& step : MERGE_NEIGHBOURS) {
        chunksBp_tryMergeWithNeighbour(bpEntity, {cell.x + step.x, cell.y + step.y, cell.z + step.z}, chunk);
    }
    // A block off the border adds no link of its own, and absorb has already carried over the
    // links of the merged groups.
    if (!isChunkEdgeBlock(bpEntity->blockIdx)) {
        return;
    }
    // Read after the merges, since the group the block started with may have been released by
    // them.
    BuildingPartChunkGroup* group = bpEntity->chunkGroup;
    group->rebuildEdgeConnections();
    std::vector<BuildingPartChunkGroup*> linked;
    for (const auto& [linkedId, other] : group->map_connectedChunkGroups) {
        linked.push_back(other);
    }
    // The links are in place by now; the groups they join must share one energy system.
    for (BuildingPartChunkGroup* other : linked) {
        group->parentEnergySystem->mergeWithChunkGroup(other);
    }
}

// Links are written as ids, since pointers mean nothing after a load. A chunk id of 0 stands for
// no chunk. The parts themselves are not in the record.
BuildingPartChunkGroupData BuildingPartChunkGroup::toSavegame() const {
    BuildingPartChunkGroupData record;
    record.id = id;
    record.parentChunkId = parentChunk != nullptr ? parentChunk->id : 0;
    for (const auto& [linkedId, linked] : map_connectedChunkGroups) {
        record.vec_connectedChunkGroups.push_back(linkedId);
    }
    record.enabledBuildingsArray = enabledBuildingsArray;
    record.disabledBuildingsArray = disabledBuildingsArray;
    record.permanentEnergyDemand = permanentEnergyDemand;
    return record;
}

// Leaves the group without parts, resolved links or a new energy system; the saved link ids wait
// until the linked groups can be looked up.
void BuildingPartChunkGroup::initFromSavegame(const BuildingPartChunkGroupData& record) {
    id = record.id;
    // A part of another chunk must not enter the group; a record without its chunk takes
    // the chunk of its first part.
    parentChunk = record.parentChunkId != 0 ? chunkManager->findChunk(record.parentChunkId) : nullptr;
    map_connectedChunkGroups.clear();
    map_allBuildingParts.clear();
    map_edgeBuildingParts.clear();
    enabledBuildingsArray = record.enabledBuildingsArray;
    disabledBuildingsArray = record.disabledBuildingsArray;
    permanentEnergyDemand = record.permanentEnergyDemand;
    vec_savegameConnectedChunkGroupIds = record.vec_connectedChunkGroups;
}

void BuildingPartChunkGroup::cutUnconnectedParts(std::vector<BuildingPartEntity*>& cut) {
    if (map_allBuildingParts.empty()) {
        return;
    }
    // Starts at the lowest block index, so the piece holding that block keeps the group even if
    // another piece is larger. With blocks 5, 6 and 8 in a row, 8 is cut.
    std::set<uint32_t> reached{map_allBuildingParts.begin()->first};
    std::vector<uint32_t> open{map_allBuildingParts.begin()->first};
    while (!open.empty()) {
        const LocalCell cell = cellOf(open.back());
        open.pop_back();
        for (const LocalCell& step : SPLIT_NEIGHBOURS) {
            const LocalCell next{cell.x + step.x, cell.y + step.y, cell.z + step.z};
            if (!isInsideChunk(next.x, next.y, next.z)) {
                continue;
            }
            const uint32_t blockIdx = localBlockIdx(next.x, next.y, next.z);
            // The insert succeeds only the first time, which keeps a block from being opened twice
            // and ends the fill.
            if (map_allBuildingParts.count(blockIdx) != 0 && reached.insert(blockIdx).second) {
                open.push_back(blockIdx);
            }
        }
    }
    for (auto it = map_allBuildingParts.begin(); it != map_allBuildingParts.end();) {
        if (reached.count(it->first) != 0) {
            ++it;
            continue;
        }
        // The cut parts are without a group until the caller places them. Links and counters are
        // not adjusted here.
        it->second->chunkGroup = nullptr;
        cut.push_back(it->second);
        map_edgeBuildingParts.erase(it->first);
        it = map_allBuildingParts.erase(it);
    }
}

// Groups need their energy systems by now, because absorb uses them. Three groups touching in a
// chain take two merges, and a chunk already in order answers 0.
int32_t chunksBp_mergeTouchingGroups(chunk_t* chunk) {
    int32_t merges = 0;
    // Merging changes the groups' maps but not the chunk's, so this walk stays valid. The part's
    // group is read anew at each neighbour, as the step before may have replaced it.
    for (const auto& [blockIdx, part] : chunk->map_buildingParts) {
        if (part->chunkGroup == nullptr) {
            continue;
        }
        const LocalCell cell = cellOf(blockIdx);
        for (const LocalCell& step : MERGE_NEIGHBOURS) {
            merges += chunksBp_tryMergeWithNeighbour(part, {cell.x + step.x, cell.y + step.y, cell.z + step.z}, chunk)
                          ? 1
                          : 0;
        }
    }
    return merges;
}
