// The emergency beacon through the exports and its two steps of the tick: the shaft and
// the crater it reserves, the pod's fall layer by layer, what it destroys and counts, the
// landing with its crater and debris, the refusals and the refund.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/EntityIdTags.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EntityExports.h"
#include "exports/WorldFeatureExports.h"
#include "foundation/Callbacks.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "progression/EmergencyBeaconEntity.h"
#include "progression/WorldDecorEntity.h"
#include "support/LogCapture.h"
#include "templates/TerrainBlockType.h"
#include "tests/entities/EntityTestSupport.h"
#include "world/Chunk.h"

namespace {

// Takes an emergency beacon from activation to demolition and checks the areas it reserves, the
// pod's fall, what is destroyed and what stays behind. The fixture lays a stone floor, registers
// block types, items and building templates, and records the error codes sent to the host. A test
// puts obstacles in place, places a beacon, activates it through the interaction export and then
// calls tick or runToLanding. Obstacles have to be in place before activation, because that is
// when shaft and crater are judged. The usual beacon stands at (5, 10, 5), and the expected
// numbers follow from that cell.
constexpr uint64_t BEACON_PLAYER = 0xbea1;
// The highest stone layer, so a beacon placed at height 10 stands directly on the ground.
constexpr int32_t BEACON_GROUND_TOP = 9;

// Kept outside the fixture because the recording callback captures nothing and could not reach a
// member. The list outlives a test, which is why SetUp clears it.
std::vector<int32_t>& beaconMessages() {
    static std::vector<int32_t> messages;
    return messages;
}

class EmergencyBeacon : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        beaconMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { beaconMessages().push_back(code); };
        characterManager->createCharacter(BEACON_PLAYER, "player");
        characterManager->setClientCharacter(BEACON_PLAYER);
        player = characterManager->findCharacter(BEACON_PLAYER);
        for (TerrainBlockType* type : {&stone, &bedrock, &ore}) {
            templateManager->terrainBlockTypesByIdx[type->blockIdx] = type;
        }
        stone.blockIdx = 1;
        stone.isRemovable = true;
        // Unlike the other two it is not marked removable, which is what makes it block both
        // crater and shaft.
        bedrock.blockIdx = 2;
        ore.blockIdx = 3;
        ore.isRemovable = true;
        // Ore is removable like stone, so it is this flag alone that keeps a crater from being dug
        // through it.
        ore.flags = TerrainBlockFlag::ORE;
        templateManager->terrainBlockTypesByIdx[1] = &stone;
        templateManager->terrainBlockTypesByIdx[2] = &bedrock;
        templateManager->terrainBlockTypesByIdx[3] = &ore;
        // Covers 20 by 20 columns, enough for the crater at 3 to 8 with solid ground left around
        // it for debris to stand on.
        for (int32_t x = 0; x < 20; ++x) {
            for (int32_t z = 0; z < 20; ++z) {
                for (int32_t y = 1; y <= BEACON_GROUND_TOP; ++y) {
                    setBlock({x, y, z}, 1);
                }
            }
        }
        beaconItem = &addItem(8601, "item_beacon");
        refundItem = &addItem(8602, "item_plates");
        crateItem = &addItem(8603, "item_crate");
        for (ItemTemplate* item : {beaconItem, refundItem, crateItem}) {
            item->stackSize = 50;
        }
        beacon = &addTemplate(8611, "bot_beacon");
        beacon->typeCode = 69;
        beacon->size = {2, 2, 2};
        beacon->itemTemplate = beaconItem;
        // Names the item that a landed beacon gives back in place of its own.
        beacon->typeSpecificData.emergencyBeaconData = {1, refundItem->id};
        crate = &addTemplate(8612, "bot_crate");
        crate->typeCode = TypeCode::GENERIC;
        crate->size = {1, 1, 1};
        crate->itemTemplate = crateItem;
        // The one property that separates crate from wall: the pod may destroy a crate, while a
        // wall in its way rules out the crater or the whole descent.
        crate->destructibleByDynamite = true;
        wall = &addTemplate(8613, "bot_wall");
        wall->typeCode = TypeCode::GENERIC;
        wall->size = {1, 1, 1};
        wall->itemTemplate = crateItem;
        // The debris pieces left by a landing are chosen from this list.
        for (uint64_t i = 0; i < 3; ++i) {
            BuildableObjectTemplate& debris = addTemplate(8620 + i, "bot_debris");
            debris.typeCode = 13;
            debris.size = {1, 1, 1};
            templateManager->vec_debrisTemplates.push_back(&debris);
        }
    }
    void TearDown() override {
        // The callback table is shared by the whole program, so the recorder is taken out again
        // and later tests do not write to this list.
        managedCallbacks.errorMessage = nullptr;
        EntityWorld::TearDown();
    }

    static void setBlock(Int3 p, uint8_t value) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        chunks_getTerrainArray(chunk);
        chunk->setBlock(chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                           static_cast<uint32_t>(p.z & 31)),
                        value);
    }
    static uint8_t blockAt(Int3 p) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        return chunks_getTerrainArray(chunk)[chunks_getBlockIdx(
            static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y), static_cast<uint32_t>(p.z & 31))];
    }
    // Built without the placement checks: the tests put buildings into ground and air.
    static BuildableEntity* put(BuildableObjectTemplate& tmpl, Int3 p) {
        return buildingManager->constructBuildable(p, tmpl, 0, 0, Quaternion{}, 0, 0);
    }
    // The cast is unchecked and holds only as long as the beacon template's type code makes the
    // library build a beacon entity.
    EmergencyBeaconEntity* placeBeacon(Int3 p) { return static_cast<EmergencyBeaconEntity*>(put(*beacon, p)); }
    static void activate(const EmergencyBeaconEntity& entity) {
        buildableObjectInteraction_processEvent(entity.id, 0, BEACON_PLAYER);
    }
    // One tick of the beacon: the step before the simulation, then its tick.
    static void tick(EmergencyBeaconEntity& entity) {
        entity.preSimulationUpdate();
        entity.tickUpdate(0, nullptr, nullptr);
    }
    // Ticks until the landing actions are done; answers the ticks taken.
    static int runToLanding(EmergencyBeaconEntity& entity) {
        int ticks = 0;
        // The cap ends the loop if the landing never completes, so a broken descent shows up as a
        // failed check instead of a hanging test.
        while (!entity.oneTimeLandingActionsComplete && ticks < 10000) {
            tick(entity);
            ++ticks;
        }
        return ticks;
    }
    static std::vector<const BuildableEntity*> debrisPieces() {
        std::vector<const BuildableEntity*> pieces;
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            // Debris lives in the same map as the other buildings and is told apart by the tag
            // inside its id. The pieces come out in the map's order, which the test of the first
            // four pieces relies on.
            if (entityIdTag(id) == EntityIdTag::WORLD_DECOR) {
                pieces.push_back(entity);
            }
        }
        return pieces;
    }

    Character* player = nullptr;
    TerrainBlockType stone;
    TerrainBlockType bedrock;
    TerrainBlockType ore;
    ItemTemplate* beaconItem = nullptr;
    ItemTemplate* refundItem = nullptr;
    ItemTemplate* crateItem = nullptr;
    BuildableObjectTemplate* beacon = nullptr;
    BuildableObjectTemplate* crate = nullptr;
    BuildableObjectTemplate* wall = nullptr;
};

TEST_F(EmergencyBeacon, ActivationReservesTheShaftAndACraterOnlyWhereEverythingCanGo) {
    struct Case {
        const char* what;
        // What is put into the ground or the shaft before the call.
        std::function<void()> prepare;
        bool activated;
        bool crater;
        std::vector<int32_t> messages;
    };
    // For a beacon of size 2 at (5, 10, 5) the crater covers x and z from 3 to 8 at heights 8 and
    // 9, and the shaft covers x and z from 5 to 6 from height 12 up. Something lasting in the
    // crater only costs the crater and sends no message; in the shaft it refuses the activation
    // with 2110.
    const std::vector<Case> cases = {
        {"free ground and shaft", [] {}, true, true, {}},
        {"bedrock in the crater", [] { setBlock({3, 8, 3}, 2); }, true, false, {}},
        {"ore in the crater", [] { setBlock({8, 9, 8}, 3); }, true, false, {}},
        {"a lasting building in the crater",
         [this] {
             // Clears the stone first, so the building is the only thing in this crater cell and
             // alone decides the outcome.
             setBlock({8, 9, 4}, 0);
             put(*wall, {8, 9, 4});
         },
         true, false, {}},
        {"a crate in the crater", [this] {
             setBlock({8, 9, 4}, 0);
             put(*crate, {8, 9, 4});
         },
         true, true, {}},
        {"bedrock in the shaft", [] { setBlock({6, 100, 6}, 2); }, false, false, {2110}},
        {"a lasting building in the shaft", [this] { put(*wall, {5, 200, 5}); }, false, false,
         {2110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.prepare();
        EmergencyBeaconEntity* entity = placeBeacon({5, 10, 5});
        ASSERT_NE(entity, nullptr);
        activate(*entity);
        EXPECT_EQ(entity->beaconHasBeenActivated, c.activated);
        EXPECT_EQ(entity->descentCreatesCrater, c.crater);
        EXPECT_EQ(beaconMessages(), c.messages);
        EXPECT_EQ(entity->descentPathArea != nullptr, c.activated);
        EXPECT_EQ(entity->craterArea != nullptr, c.crater);
        // A refused activation must leave no trace. The checks further down read the shaft's area,
        // which does not exist in this case.
        if (!c.activated) {
            EXPECT_EQ(entity->dropPodPosY, 0);
            EXPECT_FALSE(entity->managedObject.isAssigned());
            continue;
        }
        // Heights are counted in ten-thousandths of a block, so the pod starts at 550, far above
        // the world's top at 256.
        EXPECT_EQ(entity->dropPodPosY, 5500000);
        // With a crater the pod comes to rest on layer 8, two blocks below the beacon's base;
        // without one it stops at the base, at height 10.
        EXPECT_EQ(entity->dropPodTargetPosY, c.crater ? 80000 : 100000);
        EXPECT_TRUE(entity->managedObject.isAssigned());
        // The shaft starts on top of the beacon, 10 + 2 = 12, and its 244 layers end at 256. Its
        // width is the beacon's own footprint.
        const AABB& path = entity->descentPathArea->aabb;
        EXPECT_EQ((std::vector<int32_t>{path.x, path.y, path.z, path.wx, path.wy, path.wz}),
                  (std::vector<int32_t>{5, 12, 5, 2, 244, 2}));
        if (c.crater) {
            // The crater reaches two cells beyond the footprint on each side, 2 + 2 + 2 = 6, and
            // two layers into the ground.
            const AABB& crater = entity->craterArea->aabb;
            EXPECT_EQ((std::vector<int32_t>{crater.x, crater.y, crater.z, crater.wx, crater.wy, crater.wz}),
                      (std::vector<int32_t>{3, 8, 3, 6, 2, 6}));
        }
        // A second call changes nothing.
        const uint64_t pathId = entity->descentPathArea->id;
        activate(*entity);
        // An unchanged id shows that the area was neither reserved again nor replaced.
        EXPECT_EQ(entity->descentPathArea->id, pathId);
    }

    // A beacon whose top reaches 256 needs no shaft.
    TearDown();
    SetUp();
    // Its top is 254 + 2 = 256, so there is no layer left above it to reserve, and the missing
    // area must not count as a refusal.
    EmergencyBeaconEntity* high = placeBeacon({5, 254, 5});
    activate(*high);
    EXPECT_TRUE(high->beaconHasBeenActivated);
    EXPECT_EQ(high->descentPathArea, nullptr);
    // The air under it is a crater box that can go.
    EXPECT_EQ(high->dropPodTargetPosY, 2520000);
}

TEST_F(EmergencyBeacon, ThePodFallsALayerATickDestroysItsWayAndLandsWithCraterDebrisAndRefund) {
    // Three crates and a block of stone in the shaft; a crate beside it stays.
    const uint64_t crates[] = {put(*crate, {5, 60, 5})->id, put(*crate, {6, 60, 6})->id, put(*crate, {5, 61, 6})->id};
    // At the height of the other crates but at x = 8, outside the shaft's columns 5 and 6.
    const uint64_t beside = put(*crate, {8, 60, 5})->id;
    setBlock({6, 70, 5}, 1);
    EmergencyBeaconEntity* entity = placeBeacon({5, 10, 5});
    activate(*entity);

    tick(*entity);
    // The fall is 8333 units a tick, a little over five sixths of a block less than one: 0.8333.
    EXPECT_EQ(entity->dropPodPosY, 5500000 - 8333);
    EXPECT_TRUE(entity->podHasMovedLastTick);
    // Still the starting value: the first tick moves the pod, and the layer it reached is
    // processed only in the next tick.
    EXPECT_EQ(entity->lastVoxelYProcessed, 1000000);
    tick(*entity);
    // Layer 549 lies above the world: only the processed height moves.
    EXPECT_EQ(entity->lastVoxelYProcessed, 549);
    EXPECT_EQ(entity->amountDestroyedBuildings, 0u);

    // Falling, it refuses its demolition with 2109.
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(entity->id, BEACON_PLAYER, 0, 1), 0);
    EXPECT_EQ(beaconMessages(), std::vector<int32_t>{2109});
    EmergencyBeaconPollingData polled;
    ASSERT_TRUE(emergencyBeaconEntity_queryPollingData(entity->id, &polled));
    EXPECT_EQ(polled.beaconHasBeenActivated, 1);
    EXPECT_EQ(polled.dropPodHasLanded, 0);
    EXPECT_EQ(polled.descentCreatesCrater, 1);

    // Adds the two ticks made by hand above, so the total counts from the activation.
    const int ticks = 2 + runToLanding(*entity);
    // 651 ticks of fall from 550 blocks to 8, the landing tick, the landing actions.
    EXPECT_EQ(ticks, 653);
    EXPECT_EQ(entity->dropPodPosY, 80000);
    EXPECT_EQ(entity->lastVoxelYProcessed, 8);
    EXPECT_EQ(entity->lastVoxelWithDestruction, 10);
    // Counts buildings only: the stone block at height 70 is removed as well but adds nothing, and
    // debris is later scaled by this number.
    EXPECT_EQ(entity->amountDestroyedBuildings, 3u);
    for (const uint64_t id : crates) {
        EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
    }
    EXPECT_NE(buildingManager->getEntityById(beside), nullptr);
    EXPECT_EQ(blockAt({6, 70, 5}), 0);
    // The crater: its top layer whole, the layer below one cell narrower; the area kept
    // is the beacon's footprint, the shaft released.
    EXPECT_EQ(blockAt({3, 9, 3}), 0);
    // The lower layer is dug from 4 to 7 only, so this corner keeps its stone although it lies
    // inside the reserved box of 3 to 8.
    EXPECT_EQ(blockAt({3, 8, 3}), 1);
    EXPECT_EQ(blockAt({4, 8, 4}), 0);
    EXPECT_EQ(blockAt({2, 9, 2}), 1);
    ASSERT_NE(entity->craterArea, nullptr);
    const AABB& kept = entity->craterArea->aabb;
    // The reserved 6 by 6 box has shrunk to 2 by 2, which frees the ground around the beacon
    // again.
    EXPECT_EQ((std::vector<int32_t>{kept.x, kept.z, kept.wx, kept.wz}), (std::vector<int32_t>{5, 5, 2, 2}));
    EXPECT_EQ(entity->descentPathArea, nullptr);

    // Debris only in the four corner areas, standing on the ground.
    const auto pieces = debrisPieces();
    EXPECT_FALSE(pieces.empty());
    // Four pieces for each of the three destroyed buildings, the rate at which the next test gets
    // 32 from eight.
    EXPECT_LE(pieces.size(), 12u);
    for (const BuildableEntity* piece : pieces) {
        const AABB& at = piece->aabb;
        // Both x and z have to lie outside the footprint's 5 and 6. A piece beside the beacon in
        // one direction only would fail one of the two checks.
        EXPECT_TRUE(at.x < 5 || at.x >= 7) << at.x;
        EXPECT_TRUE(at.z < 5 || at.z >= 7) << at.z;
        EXPECT_NE(blockAt({at.x, at.y - 1, at.z}), 0);
    }

    // Landed, its demolition refunds the plates instead of the beacon.
    beaconMessages().clear();
    // Taken as a difference, so the check does not depend on what the player already carries.
    const uint64_t platesBefore = player->inventory.countItemsOfTemplate(refundItem);
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(entity->id, BEACON_PLAYER, 0, 1), 1);
    EXPECT_EQ(player->inventory.countItemsOfTemplate(refundItem), platesBefore + 1);
    EXPECT_EQ(player->inventory.countItemsOfTemplate(beaconItem), 0u);
    EXPECT_TRUE(beaconMessages().empty());
}

TEST_F(EmergencyBeacon, NothingDestroyedLeavesNoDebrisAndEightGiveThirtyTwoPieces) {
    // The pair covers both ends: no destroyed building at all, and enough of them to pin the
    // number of pieces.
    for (const int crates : {0, 8}) {
        SCOPED_TRACE(crates);
        TearDown();
        SetUp();
        for (int i = 0; i < crates; ++i) {
            // Stacks the crates in pairs inside the shaft, each in a cell of its own: i = 5 goes
            // to (6, 102, 5), and eight of them fill heights 100 to 103.
            put(*crate, {5 + i % 2, 100 + i / 2, 5});
        }
        EmergencyBeaconEntity* entity = placeBeacon({5, 10, 5});
        activate(*entity);
        runToLanding(*entity);
        EXPECT_EQ(entity->amountDestroyedBuildings, static_cast<uint32_t>(crates));
        const auto pieces = debrisPieces();
        if (crates == 0) {
            EXPECT_TRUE(pieces.empty());
            continue;
        }
        // Stops the test on a wrong count, because the loop below indexes the pieces directly.
        ASSERT_EQ(pieces.size(), 32u);
        // The first pieces in the order they were made: the cell the seeded draws found
        // and the yaw (as its float bits) of the piece's index.
        const std::vector<std::vector<int64_t>> first = {
            {10, 10, 8, 0}, {10, 10, 7, 1226891936}, {8, 9, 8, 1235280544}, {8, 10, 10, 1240552432}};
        // The yaw is the index times 658986, stored as a float: piece 2 has piece 1's bits plus
        // 2^23, one exponent higher and so twice the value. Piece 2 lies at height 9 because the
        // crater's top layer is gone there, while the stone under it at (8, 8, 8) remains.
        for (size_t i = 0; i < first.size(); ++i) {
            const auto* decor = static_cast<const WorldDecorEntity*>(pieces[i]);
            EXPECT_EQ((std::vector<int64_t>{decor->aabb.x, decor->aabb.y, decor->aabb.z,
                                            static_cast<int64_t>(decor->encodedRenderingData & 0xffffffffu)}),
                      first[i]);
            // The upper half holds the bits of the float 1.0; the lower half, compared above,
            // holds the yaw.
            EXPECT_EQ(decor->encodedRenderingData >> 32, 0x3f800000u);
        }
        for (const BuildableEntity* piece : pieces) {
            EXPECT_TRUE((piece->aabb.x < 5 || piece->aabb.x >= 7) && (piece->aabb.z < 5 || piece->aabb.z >= 7));
        }
    }
}

TEST_F(EmergencyBeacon, UnknownIdsAndOtherKindsAnswerFalse) {
    const uint64_t crateId = put(*crate, {5, 60, 5})->id;
    EmergencyBeaconPollingData polled;
    // A marker value: if a failed query wrote to the output, the 77 would be gone.
    polled.lastVoxelWithDestruction = 77;
    LogCapture log;
    EXPECT_FALSE(emergencyBeaconEntity_queryPollingData(0x7400000000000123ull, &polled));
    // The id exists but belongs to a crate, so finding an entity is not enough; its kind is
    // checked too.
    EXPECT_FALSE(emergencyBeaconEntity_queryPollingData(crateId, &polled));
    EXPECT_EQ(polled.lastVoxelWithDestruction, 77);
    EmergencyBeaconEntity* entity = placeBeacon({5, 10, 5});
    // A missing output is refused even though the id is that of a real beacon.
    EXPECT_FALSE(emergencyBeaconEntity_queryPollingData(entity->id, nullptr));
    ASSERT_TRUE(emergencyBeaconEntity_queryPollingData(entity->id, &polled));
    // The successful query overwrites the marker with the state of a beacon that has not been
    // activated.
    EXPECT_EQ(polled.lastVoxelWithDestruction, 0);
    EXPECT_EQ(polled.beaconHasBeenActivated, 0);
}

}  // namespace
