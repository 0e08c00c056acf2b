#pragma once
// A depot facing west at (8, 20, 4) in the east chunk, track pieces of 4 x 1 x 4 blocks
// (400 slots) laid west from it, a rail miner of two pieces' length that mines stone into
// ore, a local player, and the depot's own pole grid, whose satisfaction a test sets. The
// depot is ticked by itself, as the lockstep tick's step does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/TemplateWorldExports.h"
#include "exports/TransportExports.h"
#include "foundation/Callbacks.h"
#include "foundation/PollingManager.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/PoleGrid.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "tests/entities/EntityTestSupport.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTrackSegment.h"
#include "transport/MinecartTracksEntity.h"
#include "world/Chunk.h"

inline std::vector<int32_t>& minecartMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

// Whether a captured line holds the text.
inline bool loggedLine(const LogCapture& log, const std::string& part) {
    for (const CapturedLogLine& line : log.lines) {
        if (line.message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class MinecartWorld : public EntityWorld {
protected:
    static constexpr uint64_t PLAYER = 0x8301;
    static constexpr uint64_t DEPOT_TEMPLATE = 8310;
    static constexpr uint64_t TRACK_TEMPLATE = 8311;
    static constexpr uint64_t STONE = 8312;
    static constexpr uint64_t HARD_ROCK = 8313;
    static constexpr uint8_t STONE_BYTE = 1;
    static constexpr uint8_t HARD_ROCK_BYTE = 2;
    static constexpr int32_t PIECE = 400;
    static constexpr int32_t Y = 20;
    // The depot's west face: the first piece's minimum corner is 4 blocks west of it.
    static constexpr Int3 DEPOT_AT{8, Y, 4};

    void SetUp() override {
        EntityWorld::SetUp();
        minecartMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { minecartMessages().push_back(code); };
        ore = &addItem(8320, "item_ore");
        ore->stackSize = 100;
        ore->runningIdx = 3;
        trackItem = &addItem(8321, "item_minecart_track");
        trackItem->stackSize = 50;
        miner = &addItem(8322, "item_rail_miner");
        miner->stackSize = 1;
        miner->flags = ItemFlag::RAIL_MINER;
        miner->railMinerSlotLength = 2 * PIECE;
        miner->railMinerSpeed = 20;
        miner->minecartSpeed = 30;
        templateManager_addTerrainBlockType(STONE, "_stone", 0, "stone", "", STONE_BYTE, 1, 0, 0, 0.0f, 0.0f, 0.0f,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0);
        templateManager_addTerrainBlockType(HARD_ROCK, "_hard_rock", 0, "hard rock", "", HARD_ROCK_BYTE, 1, 0, 0,
                                            0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        stone = templateManager_getTerrainBlockType(STONE);
        stone->railMiningTime = 2;
        stone->railMiningPasses = 1;
        stone->railMiningYieldItem = ore;
        miner->vec_railMinerMiningTargets.push_back(stone);
        hardRock = templateManager_getTerrainBlockType(HARD_ROCK);
        hardRock->flags |= 0x01;

        trackTemplate = &addTemplate(TRACK_TEMPLATE, "bot_minecart_track");
        trackTemplate->typeCode = BuildableTypeCode::MINECART_TRACKS;
        trackTemplate->size = {4, 1, 4};
        trackTemplate->itemTemplate = trackItem;
        trackTemplate->typeSpecificData.minecartTracksData = {{0, 0, 1}, {3, 0, 1}, 2, 0, PIECE};
        trackItem->relatedBuildings[0] = trackTemplate;
        trackItem->relatedBuildingCount = 1;

        depotTemplate = &addTemplate(DEPOT_TEMPLATE, "bot_minecart_depot");
        depotTemplate->typeCode = BuildableTypeCode::MINECART_DEPOT;
        depotTemplate->size = {3, 3, 4};
        depotTemplate->itemTemplate = trackItem;
        depotTemplate->hasPoleGridManager = true;
        depotTemplate->energyDemand_kjPerTick_fpm = 10000;
        depotTemplate->typeSpecificData.minecartDepotData = {{0, 0, 1}, 2, 4, 0, trackItem};

        player = characterManager->createCharacter(PLAYER, "player");
        characterManager->setClientCharacter(PLAYER);
        player->inventory.addSlots(16);
    }
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        EntityWorld::TearDown();
    }

    template <typename T>
    static T* place(BuildableObjectTemplate& tmpl, const Int3& at, uint8_t orientation = 0) {
        BuildableEntity* made = buildingManager->constructBuildable(at, tmpl, 0, orientation, Quaternion{}, 0, 0);
        return dynamic_cast<T*>(made);
    }
    MinecartDepotEntity* placeDepot() { return place<MinecartDepotEntity>(*depotTemplate, DEPOT_AT); }
    // Piece n west of the depot (0 touches it).
    MinecartTracksEntity* placePiece(int32_t n) {
        return place<MinecartTracksEntity>(*trackTemplate, {DEPOT_AT.x - 4 * (n + 1), Y, DEPOT_AT.z});
    }
    // A depot with a line of the pieces, a rail miner in its slot and full power.
    MinecartDepotEntity* depotWithLine(int32_t pieces) {
        MinecartDepotEntity* depot = placeDepot();
        for (int32_t n = 0; n < pieces; ++n) {
            placePiece(n);
        }
        depot->inventory_railMiner._addItemAtAnyPosition(miner, 1);
        setPower(*depot, QZ_FPM_BASE);
        return depot;
    }
    static void setPower(MinecartDepotEntity& depot, fpm satisfaction) {
        PoleGrid* grid = depot.poleGridManager.poleGrid.ptr;
        ASSERT_NE(grid, nullptr);
        grid->energySatisfactionLevel = satisfaction;
    }
    static void tickDepot(MinecartDepotEntity& depot, int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            depot.tickUpdate(0, nullptr, nullptr);
        }
    }
    // Switched on through the export and through its start-up.
    static void switchOn(MinecartDepotEntity& depot) {
        minecartDepotEntity_processTransitionEvent(depot.id);
        tickDepot(depot, 1 + MinecartDepotEntity::TRANSITION_TICKS);
    }
    static MinecartDepotPollingData poll(const MinecartDepotEntity& depot) {
        MinecartDepotPollingData record;
        EXPECT_TRUE(minecartDepotEntity_queryPollingData(depot.id, &record));
        return record;
    }
    // A terrain byte at a world block of either chunk.
    static void setTerrain(int32_t x, int32_t y, int32_t z, uint8_t value) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
        ASSERT_NE(chunk, nullptr);
        chunks_getTerrainArray(chunk)[chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                         static_cast<uint32_t>(z & 31))] = value;
    }
    // Fills slab k beyond piece n (the line's last piece) with the byte.
    static void fillSlab(int32_t lastPiece, int32_t k, uint8_t value) {
        const int32_t x = DEPOT_AT.x - 4 * (lastPiece + 1) - k - 1;
        for (int32_t y = Y; y < Y + 4; ++y) {
            for (int32_t z = DEPOT_AT.z; z < DEPOT_AT.z + 4; ++z) {
                setTerrain(x, y, z, value);
            }
        }
    }

    ItemTemplate* ore = nullptr;
    ItemTemplate* trackItem = nullptr;
    ItemTemplate* miner = nullptr;
    TerrainBlockType* stone = nullptr;
    TerrainBlockType* hardRock = nullptr;
    BuildableObjectTemplate* trackTemplate = nullptr;
    BuildableObjectTemplate* depotTemplate = nullptr;
    Character* player = nullptr;
};
