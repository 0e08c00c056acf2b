#pragma once
// Four chunks around the world origin, (-1, -1) to (0, 0), in which the power tests set
// and clear building-part blocks as the world does when a part is placed or demolished.
#include <map>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "exports/BuildingManagerExports.h"
#include "foundation/PluginManager.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "tests/entities/EntityTestSupport.h"
#include "tests/support/PoweredFloor.h"

// With no object selected for the tick's hash, both power phases pass the running hash on
// unchanged; the selection is restored after.
inline void expectUnselectedPhasesKeepTheHash(uint64_t hash) {
    const uint64_t savedMask = tickHashMask;
    const uint64_t savedValue = tickHashValue;
    tickHashMask = ~0ULL;
    tickHashValue = 1ULL << 63;
    const uint64_t unchanged = hash;
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, nullptr);
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, nullptr);
    EXPECT_EQ(hash, unchanged);
    tickHashMask = savedMask;
    tickHashValue = savedValue;
}

// A world block as a map key, ordered.
using PartCell = std::tuple<int32_t, int32_t, int32_t>;

class EnergyGridWorld : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        insertTestChunk(-1, -1);
        insertTestChunk(0, -1);
    }
    void TearDown() override {
        while (!parts.empty()) {
            removePartAt(parts.begin()->first);
        }
        EntityWorld::TearDown();
    }

    using Cell = PartCell;

    static chunk_t* chunkOf(const Int3& block) { return chunks_getChunkByWorldCoords(block.x, block.z); }
    static uint32_t blockIdxOf(const Int3& block) {
        return chunks_getBlockIdx(static_cast<uint32_t>(block.x & 31), static_cast<uint32_t>(block.y),
                                  static_cast<uint32_t>(block.z & 31));
    }

    // A building of the template placed as the player places it, unturned; null when refused.
    static BuildableEntity* place(const BuildableObjectTemplate& tmpl, const Int3& p) {
        const int32_t position[3] = {p.x, p.y, p.z};
        const float noRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint64_t id =
            buildingManager_constructBuildableWrapper(position, tmpl.id, 0, 0, noRotation, 0, 0, 0, 0, 0);
        return buildingManager->getEntityById(id);
    }

    // A building part at the world block, set in its chunk as a placed part sets itself.
    BuildingPartEntity* placePart(const Int3& block) {
        auto& slot = parts[{block.x, block.y, block.z}];
        slot = placeTestPart(block);
        return slot.get();
    }

    void removePartAt(const Cell& cell) {
        const auto found = parts.find(cell);
        removeTestPart(found->second.get());
        parts.erase(found);
    }
    void removePart(const Int3& block) { removePartAt(Cell{block.x, block.y, block.z}); }

    BuildingPartEntity* part(const Int3& block) { return parts.at({block.x, block.y, block.z}).get(); }
    static EnergySystem* systemOf(const BuildingPartEntity* part) { return part->chunkGroup->parentEnergySystem; }

    std::map<Cell, std::unique_ptr<BuildingPartEntity>> parts;
};
