// Building-part blocks joining and leaving chunk groups and energy systems, within a
// chunk and across chunk borders.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <string>

#include "support/LogCapture.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

using ChunkGroups = EnergyGridWorld;

// The scenes share one world and keep an empty cell between them, so the system counts add up: the
// pair at x 5 and 6 stays one system to the end of the test, and the later blocks add theirs to
// it.
TEST_F(ChunkGroups, BlocksInOneChunkMergeIntoTheSurvivingNeighboursGroup) {
    // Alone: a new group and a new system.
    BuildingPartEntity* lone = placePart({5, 20, 5});
    BuildingPartChunkGroup* group = lone->chunkGroup;
    ASSERT_NE(group, nullptr);
    EnergySystem* system = systemOf(lone);
    EXPECT_EQ(energySystemManager->map_energySystems, (std::map<uint64_t, EnergySystem*>{{system->id, system}}));
    EXPECT_EQ(system->map_buildingPartChunkGroups.size(), 1u);
    EXPECT_EQ(energySystemManager->groupIdOf(*lone), group->id);

    // Beside it: the fresh group and system vanish.
    BuildingPartEntity* beside = placePart({6, 20, 5});
    EXPECT_EQ(beside->chunkGroup, group);
    EXPECT_EQ(group->map_allBuildingParts.size(), 2u);
    // A count of 1 shows that the system started for the second block also left the manager's map.
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 1u);
    EXPECT_EQ(systemOf(beside), system);

    // Between groups at x - 1 and x + 1: the x - 1 neighbour's group and system survive.
    BuildingPartEntity* left = placePart({10, 20, 5});
    BuildingPartEntity* right = placePart({12, 20, 5});
    BuildingPartChunkGroup* leftGroup = left->chunkGroup;
    EnergySystem* leftSystem = systemOf(left);
    // The pair, left and right: x 10 and x 12 do not touch, so each of them started a system of
    // its own.
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 3u);
    BuildingPartEntity* middle = placePart({11, 20, 5});
    EXPECT_EQ(middle->chunkGroup, leftGroup);
    EXPECT_EQ(right->chunkGroup, leftGroup);
    EXPECT_EQ(systemOf(right), leftSystem);
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 2u);
    EXPECT_EQ(leftGroup->map_allBuildingParts.size(), 3u);

    // The middle of three goes: the smaller block index keeps the group and system.
    removePart({11, 20, 5});
    EXPECT_EQ(left->chunkGroup, leftGroup);
    EXPECT_EQ(systemOf(left), leftSystem);
    EXPECT_NE(right->chunkGroup, leftGroup);
    // Ids tell new from old: the side that is split off has to get a fresh, larger id, while left
    // keeps the very objects it had before.
    EXPECT_GT(right->chunkGroup->id, leftGroup->id);
    EXPECT_GT(systemOf(right)->id, leftSystem->id);
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 3u);

    // The last block destroys its system.
    const uint64_t rightSystemId = systemOf(right)->id;
    removePart({12, 20, 5});
    // The id was copied before the removal, because the system pointer must not be followed once
    // its last block is gone.
    EXPECT_EQ(energySystemManager->map_energySystems.count(rightSystemId), 0u);
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 2u);
}

TEST_F(ChunkGroups, BorderBlocksLinkChunksAndTheirRemovalSplitsTheSystem) {
    // A border block beside the neighbouring chunk's block: linked, one system, the new
    // block's.
    BuildingPartEntity* west = placePart({-1, 20, 5});
    // A chunk is 32 blocks wide, so x -1 is local x 31 of one chunk and x 0 is local x 0 of the
    // next. The blocks touch, yet a group stays within its chunk; links in both directions and a
    // shared system join them instead.
    BuildingPartEntity* east = placePart({0, 20, 5});
    EXPECT_NE(west->chunkGroup, east->chunkGroup);
    EXPECT_EQ(west->chunkGroup->map_connectedChunkGroups.count(east->chunkGroup->id), 1u);
    EXPECT_EQ(east->chunkGroup->map_connectedChunkGroups.count(west->chunkGroup->id), 1u);
    EXPECT_EQ(systemOf(west), systemOf(east));
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 1u);
    EXPECT_EQ(systemOf(east)->map_buildingPartChunkGroups.size(), 2u);

    // A corner block linking the groups of two chunks, the only path between them.
    BuildingPartEntity* south = placePart({-1, 30, 0});
    // These two lie in chunks (-1, 0) and (0, -1) and meet only diagonally, which does not connect
    // them. Block (0, 30, 0) has a face towards each. Height 30 keeps the scene clear of the pair
    // at height 20.
    BuildingPartEntity* north = placePart({0, 30, -1});
    const uint64_t southGroupId = south->chunkGroup->id;
    // The split below leaves the old system to the side with the smaller group id, so the test
    // first makes sure that this is the south side.
    ASSERT_LT(southGroupId, north->chunkGroup->id);
    placePart({0, 30, 0});
    EXPECT_EQ(systemOf(south), systemOf(north));
    const uint64_t joinedId = systemOf(south)->id;
    removePart({0, 30, 0});
    EXPECT_NE(systemOf(south), systemOf(north));
    // The side holding the smaller group id keeps the system and its id.
    EXPECT_EQ(systemOf(south)->id, joinedId);
    EXPECT_GT(systemOf(north)->id, joinedId);
    EXPECT_TRUE(south->chunkGroup->map_connectedChunkGroups.empty());
    EXPECT_TRUE(north->chunkGroup->map_connectedChunkGroups.empty());
    // West and east still share one system, and south and north now have one each.
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 3u);
}

// The arms at z 2, 4 and 6 meet only in the hub (2, 20, 4), through (2, 20, 3), (1, 20, 4) and (2,
// 20, 5). Taking it out cuts the east chunk's one group into three, and each piece still hangs on
// its own west block.
TEST_F(ChunkGroups, AHubWhoseRemovalLeavesThreeComponentsKeepsTheIdForTheSmallestGroup) {
    // Three blocks of the west chunk, each linked to one arm of a hub in the east chunk.
    BuildingPartEntity* west2 = placePart({-1, 20, 2});
    BuildingPartEntity* west4 = placePart({-1, 20, 4});
    BuildingPartEntity* west6 = placePart({-1, 20, 6});
    for (const Int3& block : {Int3{0, 20, 2}, Int3{1, 20, 2}, Int3{2, 20, 2}, Int3{2, 20, 3}, Int3{0, 20, 4},
                              Int3{1, 20, 4}, Int3{0, 20, 6}, Int3{1, 20, 6}, Int3{2, 20, 6}, Int3{2, 20, 5},
                              Int3{2, 20, 4}}) {
        // The hub is last in the list, so it goes in when all three arms already stand.
        placePart(block);
    }
    ASSERT_EQ(energySystemManager->map_energySystems.size(), 1u);
    const uint64_t joinedId = systemOf(west2)->id;
    removePart({2, 20, 4});
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 3u);
    EXPECT_EQ(systemOf(west2)->id, joinedId);
    EXPECT_EQ(systemOf(part({0, 20, 2})), systemOf(west2));
    EXPECT_EQ(systemOf(part({1, 20, 4})), systemOf(west4));
    EXPECT_EQ(systemOf(part({2, 20, 5})), systemOf(west6));
    EXPECT_GT(systemOf(west4)->id, joinedId);
    // The new ids follow the order of the pieces' smallest group ids, west4 before west6.
    EXPECT_GT(systemOf(west6)->id, systemOf(west4)->id);
}

// Every invariant of the groups and systems, and that they are exactly the connected sets
// of the blocks.
void expectConsistent(const std::map<PartCell, std::unique_ptr<BuildingPartEntity>>& placed,
                      const std::string& step) {
    SCOPED_TRACE(step);
    std::set<BuildingPartChunkGroup*> groups;
    for (const auto& [cell, part] : placed) {
        BuildingPartChunkGroup* group = part->chunkGroup;
        // An ASSERT leaves only this function, so the caller has to ask HasFailure before it goes
        // on. It stands where later lines would follow a null pointer or call at() on a missing
        // key.
        ASSERT_NE(group, nullptr);
        groups.insert(group);
        ASSERT_EQ(group->map_allBuildingParts.count(part->blockIdx), 1u);
        EXPECT_EQ(group->map_allBuildingParts.at(part->blockIdx), part.get());
        EXPECT_EQ(group->parentChunk, part->anchoredChunk);
        const uint32_t x = blockIdxX(part->blockIdx);
        const uint32_t z = blockIdxZ(part->blockIdx);
        // Only the four side faces border another chunk; height plays no part. World x -1 has
        // local x 31 and is an edge, world x 5 is not unless its z is 0 or 31.
        const bool edge = x == 0 || x == 31 || z == 0 || z == 31;
        EXPECT_EQ(group->map_edgeBuildingParts.count(part->blockIdx), edge ? 1u : 0u);
        // Touching blocks share a system, and a group within their chunk.
        const auto [bx, by, bz] = cell;
        // Three directions are enough: each touching pair is met once, from the block with the
        // smaller coordinate.
        for (const auto& [dx, dy, dz] : {PartCell{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
            const auto other = placed.find({bx + dx, by + dy, bz + dz});
            if (other == placed.end()) {
                continue;
            }
            EXPECT_EQ(other->second->chunkGroup->parentEnergySystem, group->parentEnergySystem);
            if (other->second->anchoredChunk == part->anchoredChunk) {
                EXPECT_EQ(other->second->chunkGroup, group);
            }
        }
    }
    std::set<EnergySystem*> systems;
    size_t partsInGroups = 0;
    for (BuildingPartChunkGroup* group : groups) {
        partsInGroups += group->map_allBuildingParts.size();
        for (const auto& [edgeIdx, edgePart] : group->map_edgeBuildingParts) {
            EXPECT_EQ(group->map_allBuildingParts.count(edgeIdx), 1u);
        }
        for (const auto& [linkedId, linked] : group->map_connectedChunkGroups) {
            EXPECT_EQ(linkedId, linked->id);
            EXPECT_EQ(linked->map_connectedChunkGroups.count(group->id), 1u);
            EXPECT_EQ(linked->parentEnergySystem, group->parentEnergySystem);
            // A link to a group that no placed part belongs to would be a leftover of a removal.
            EXPECT_EQ(groups.count(linked), 1u);
        }
        ASSERT_NE(group->parentEnergySystem, nullptr);
        EXPECT_EQ(group->parentEnergySystem->map_buildingPartChunkGroups.count(group->id), 1u);
        systems.insert(group->parentEnergySystem);
        // The group's blocks are connected within the chunk.
        std::set<uint32_t> reached{group->map_allBuildingParts.begin()->first};
        std::deque<uint32_t> queue{group->map_allBuildingParts.begin()->first};
        while (!queue.empty()) {
            const uint32_t idx = queue.front();
            queue.pop_front();
            // Signed, so that a step down from 0 gives -1 and the range check can catch it.
            const int32_t x = static_cast<int32_t>(blockIdxX(idx));
            const int32_t y = static_cast<int32_t>(blockIdxY(idx));
            const int32_t z = static_cast<int32_t>(blockIdxZ(idx));
            for (const auto& [dx, dy, dz] : {PartCell{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                                             {0, 0, 1}, {0, 0, -1}}) {
                // Without this check a step off the side would wrap into another row: x 31 + 1 at
                // z 0 gives index 32, which is x 0 at z 1.
                if (x + dx < 0 || x + dx > 31 || z + dz < 0 || z + dz > 31) {
                    continue;
                }
                // Block index from local coordinates: (5, 20, 5) gives 5 + 5 * 32 + 20 * 1024 =
                // 20645.
                const uint32_t next = static_cast<uint32_t>((x + dx) + (z + dz) * 32 + (y + dy) * 1024);
                if (group->map_allBuildingParts.count(next) != 0 && reached.insert(next).second) {
                    queue.push_back(next);
                }
            }
        }
        // Fewer blocks reached than held means that a removal should have split the group.
        EXPECT_EQ(reached.size(), group->map_allBuildingParts.size());
    }
    // Each placed part was found in its own group above, so equal totals also rule out entries
    // left behind by removed parts.
    EXPECT_EQ(partsInGroups, placed.size());
    std::set<EnergySystem*> live;
    for (const auto& [id, system] : energySystemManager->map_energySystems) {
        EXPECT_EQ(id, system->id);
        live.insert(system);
        size_t own = 0;
        for (const auto& [groupId, group] : system->map_buildingPartChunkGroups) {
            EXPECT_EQ(group->parentEnergySystem, system);
            own += groups.count(group);
        }
        // Every group the system lists must have turned up through a placed part.
        EXPECT_EQ(own, system->map_buildingPartChunkGroups.size());
        // A system's groups are one linked set.
        std::set<BuildingPartChunkGroup*> linkedSet{system->map_buildingPartChunkGroups.begin()->second};
        std::deque<BuildingPartChunkGroup*> queue{system->map_buildingPartChunkGroups.begin()->second};
        while (!queue.empty()) {
            BuildingPartChunkGroup* group = queue.front();
            queue.pop_front();
            for (const auto& [linkedId, linked] : group->map_connectedChunkGroups) {
                if (linkedSet.insert(linked).second) {
                    queue.push_back(linked);
                }
            }
        }
        // Fewer groups reached means a missed split; more means a link out of the system.
        EXPECT_EQ(linkedSet.size(), system->map_buildingPartChunkGroups.size());
    }
    // Equality works both ways: no registered system without placed parts, and no group pointing
    // at a system the manager does not list.
    EXPECT_EQ(live, systems);
}

TEST_F(ChunkGroups, RandomPlacementsAndRemovalsOverFourChunksKeepEveryInvariant) {
    LogCapture log;
    // A fixed seed repeats the same run with the same standard library; the step in the trace then
    // leads back to the failure.
    std::mt19937 random(53);
    // Around the corner the four chunks share, and along two of their borders.
    std::uniform_int_distribution<int32_t> coordinate(-4, 3);
    // Eight x values, three heights and eight z values make 192 cells, few enough that blocks
    // often touch, merge and split.
    std::uniform_int_distribution<int32_t> height(20, 22);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    for (int step = 0; step < 1500; ++step) {
        const Cell cell{coordinate(random), height(random), coordinate(random)};
        // An occupied cell is always cleared. A free one is filled in 60 of 100 cases, or in any
        // case while fewer than 10 parts stand. The two balance where 0.6 * free = occupied, at
        // about 72 of the 192 cells.
        const bool place = parts.count(cell) == 0 && (percent(random) < 60 || parts.size() < 10);
        if (place) {
            placePart({std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)});
        } else if (parts.count(cell) != 0) {
            removePartAt(cell);
        } else {
            continue;
        }
        expectConsistent(parts, (place ? "placed " : "removed ") + std::to_string(std::get<0>(cell)) + " " +
                                    std::to_string(std::get<1>(cell)) + " " + std::to_string(std::get<2>(cell)) +
                                    " at step " + std::to_string(step));
        // Stops at the first broken step, as later ones would only report its consequences.
        if (HasFailure()) {
            break;
        }
    }
    // Guards against a run that passes because hardly anything was built.
    EXPECT_GT(parts.size(), 20u);
    // The captured log is searched too, so an internal check that only logged its failure still
    // fails the test.
    for (const std::string& message : log.messages()) {
        EXPECT_EQ(message.find("quor_assert failed"), std::string::npos) << message;
    }
}

}  // namespace
