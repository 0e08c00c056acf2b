// The energy system manager's walk over the grid network and its debug views.
#include <array>
#include <cstdio>
#include <iterator>

#include <fmt/format.h>

#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "foundation/Log.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/TransformerEntity.h"
#include "power/TransformerGroup.h"
#include "world/ChunkManager.h"

// Both slots are static, so they serve all calls in the process, and each walk tests its own slot
// before calling.
EnergySystemManager::PerIteratedTransformerGroupCallback EnergySystemManager::cb_perIteratedTransformerGroup = nullptr;
EnergySystemManager::CheckForConnectedHvgCallback EnergySystemManager::cb_checkForConnectedHvg = nullptr;

namespace {

// The colours of the transformer-group view, taken in turn.
constexpr std::array<uint32_t, 12> TRANSFORMER_GROUP_COLOURS = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Looks only for a transformer group under the given id; whether its transformers are enabled
// plays no part.
bool poleGridFeeds(const PoleGrid& grid, uint64_t lvgId) {
    return grid.map_transformerGroupsByLvgId.find(lvgId) != grid.map_transformerGroupsByLvgId.end();
}

}  // namespace

// Returns the first match in the map's order when several grids feed the same id. The result 0
// means that none does.
uint64_t EnergySystemManager::anyPoleGridIdForLvg(uint64_t lvgId) const {
    for (const auto& [id, grid] : map_poleGrids) {
        if (poleGridFeeds(*grid, lvgId)) {
            return id;
        }
    }
    return 0;
}

void EnergySystemManager::iteratePoleGridTransformerGroups(uint64_t poleGridId) const {
    const auto found = map_poleGrids.find(poleGridId);
    if (found == map_poleGrids.end()) {
        return;
    }
    // The slot starts empty: a walk before the host set it calls nothing.
    if (cb_perIteratedTransformerGroup == nullptr) {
        logError("_pgfHelper_buildFullGridNetwork_iteratePoleGridTransformerGroups: no callback registered");
        return;
    }
    for (const auto& [lvgId, group] : found->second->map_transformerGroupsByLvgId) {
        // The callback runs in the middle of a walk over the grid's own map, so it must not add or
        // remove transformer groups of this grid.
        cb_perIteratedTransformerGroup(lvgId, poleGridId);
    }
}

void EnergySystemManager::checkForConnectedHvg(uint64_t lvgId) const {
    if (cb_checkForConnectedHvg == nullptr) {
        logError("_pgfHelper_checkForConnectedHvg: no callback registered");
        return;
    }
    // Reports every feeding grid, where anyPoleGridIdForLvg stops at the first. The callback must
    // leave map_poleGrids unchanged while this loop runs.
    for (const auto& [id, grid] : map_poleGrids) {
        if (poleGridFeeds(*grid, lvgId)) {
            cb_checkForConnectedHvg(id);
        }
    }
}

// An unknown pole grid id counts as not connected and gives false, without a log entry.
bool EnergySystemManager::validateHvgToLvgConnection(uint64_t lvgId, uint64_t poleGridId) const {
    const auto found = map_poleGrids.find(poleGridId);
    return found != map_poleGrids.end() && poleGridFeeds(*found->second, lvgId);
}

// Gives each transformer group one colour. The position in the colour list is kept in the building
// manager, so a second call goes on where the last one stopped.
void EnergySystemManager::visualizeTransformerGroups(BuildingManager& manager) const {
    for (const auto& [gridId, grid] : map_poleGrids) {
        for (const auto& [lvgId, group] : grid->map_transformerGroupsByLvgId) {
            // The remainder keeps the slot within the list whatever the stored index is. Index 11
            // gives the last colour, 13, and the next group starts over at slot 0 with colour 2.
            const auto slot = static_cast<size_t>(manager.debugColourIdx) % TRANSFORMER_GROUP_COLOURS.size();
            const uint32_t colour = TRANSFORMER_GROUP_COLOURS[slot];
            manager.debugColourIdx = static_cast<int32_t>((slot + 1) % TRANSFORMER_GROUP_COLOURS.size());
            for (const auto& [id, transformer] : group->map_transformers_enabled) {
                manager.managedRenderingSystem.addRenderTransform(*transformer, colour);
            }
            // Disabled transformers get the same colour as the enabled ones, so that the group
            // shows as a whole.
            for (const auto& [id, transformer] : group->map_transformers_disabled) {
                manager.managedRenderingSystem.addRenderTransform(*transformer, colour);
            }
        }
    }
}

// The result tells whether the chunk was found, not whether the text was written: a file that
// cannot be opened is logged and still gives true.
bool EnergySystemManager::appendChunkEnergySystemDump(uint64_t chunkId, const char* path) const {
    if (chunkManager == nullptr) {
        return false;
    }
    const auto found = chunkManager->map_chunks.find(chunkId);
    if (found == chunkManager->map_chunks.end() || found->second == nullptr) {
        return false;
    }
    const std::string text = chunkEnergySystemDump(*found->second);
    // Opened for appending, so that several dumps can gather in one file, and in binary mode, so
    // that line ends stay as they were formatted.
    std::FILE* file = std::fopen(path, "ab");
    if (file == nullptr) {
        logError("qzDbg_dumpChunkEnergySystemData: cannot open {}", path);
        return true;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return true;
}

// Collects the groups and systems met among the chunk's building parts, then prints systems first
// and groups after them.
std::string EnergySystemManager::chunkEnergySystemDump(const chunk_t& chunk) {
    std::string text;
    std::map<uint64_t, const BuildingPartChunkGroup*> groups;
    std::map<uint64_t, const EnergySystem*> systems;
    for (const auto& [blockIdx, part] : chunk.map_buildingParts) {
        const BuildingPartChunkGroup* group = part != nullptr ? part->chunkGroup.get() : nullptr;
        if (group == nullptr) {
            continue;
        }
        // Many parts share a group, and emplace keeps one entry for each id. The ordered maps also
        // print by rising id, whatever order the parts come in.
        groups.emplace(group->id, group);
        if (group->parentEnergySystem != nullptr) {
            systems.emplace(group->parentEnergySystem->id, group->parentEnergySystem);
        }
    }
    for (const auto& [id, system] : systems) {
        appendFormatted(text, "EnergySystem: {}\nChunkGroups: {} (", id,
                        static_cast<uint32_t>(system->map_buildingPartChunkGroups.size()));
        // Lists all groups of the system, including those that have no part in this chunk.
        for (const auto& [groupId, group] : system->map_buildingPartChunkGroups) {
            appendFormatted(text, "{}, ", groupId);
        }
        text += ")\n------------------\n";
    }
    for (const auto& [id, group] : groups) {
        // A group without a system is still printed, with 0 as its parent.
        const uint64_t systemId = group->parentEnergySystem != nullptr ? group->parentEnergySystem->id : 0;
        appendFormatted(text, "ChunkGroup: {} (chunk: {} | {}/{}), parentES: {}\n", id, chunk.id,
                        chunk.chunkX, chunk.chunkZ, systemId);
        appendFormatted(text, "BPCount: {} (edge: {})\nConnected ChunkGroups: {} (",
                        static_cast<uint32_t>(group->map_allBuildingParts.size()),
                        static_cast<uint32_t>(group->map_edgeBuildingParts.size()),
                        static_cast<uint32_t>(group->map_connectedChunkGroups.size()));
        for (const auto& [linkedId, linked] : group->map_connectedChunkGroups) {
            appendFormatted(text, "{}, ", linkedId);
        }
        text += ")\n------------------\n";
    }
    return text;
}
