// The host's placement and demolition of buildings through the exports: validation with
// its reason codes, reserved areas, construction (terrain blocks too), demolition into a
// character or an inventory, bulk demolition, world decor and the start-up base station,
// and the refusals that leave everything as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/StorageEntity.h"
#include "exports/BuildingManagerExports.h"
#include "foundation/StringHash.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/InventoryRegistry.h"
#include "progression/WorldDecorEntity.h"
#include "support/LogCapture.h"
#include "templates/TerrainBlockType.h"
#include "world/ChunkManager.h"
#include "world/OreVeinSystem.h"
#include "tests/entities/EntityTestSupport.h"
#include "tests/world/TerrainTestSupport.h"

namespace {

// SetUp makes this hash the client character. Refusal messages go to this player alone, so tests
// that expect an empty message list demolish as OTHER or switch notify off.
constexpr uint64_t PLAYER = 0x5001;
constexpr uint64_t OTHER = 0x5002;
// The identity quaternion with w last. The exports take a rotation beside the orientation byte,
// and a null pointer or a component that is not finite is refused.
const float NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The managed callbacks are lambdas without captures, so they cannot reach the fixture object.
// What they record therefore lives in function statics, which outlast one test and have to be
// cleared in SetUp.
std::vector<int32_t>& playerMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

// What the host was told, in order.
std::vector<std::string>& hostCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// Holds copies of the records passed to the placeholder callback, so a test can still inspect them
// after the export has returned.
std::vector<BuildableEntityGeneralData>& placeholders() {
    static std::vector<BuildableEntityGeneralData> records;
    return records;
}

// Fixture for the export tests. It adds the chunks, callbacks, templates and two characters they
// share, and helpers that reduce a placement or a validation to one line. Tests change the
// templates further as they need, so a template must be adjusted before the building that depends
// on it is placed.
class PlacementExports : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        // Arguments are chunk coordinates, 32 blocks each, so these two chunks cover x from -32 to
        // 31 and z from -32 to -1. The start-up station spans -3 to 3 on both axes and needs them
        // loaded.
        insertTestChunk(-1, -1);
        insertTestChunk(0, -1);
        playerMessages().clear();
        hostCalls().clear();
        placeholders().clear();
        // Replaces the host's message display: just the code is kept, so tests compare the whole
        // list, such as {1005} for a refund that does not fit.
        managedCallbacks.errorMessage = [](int32_t code) { playerMessages().push_back(code); };
        managedCallbacks.buildableEntityDestroyed = [](uint64_t, uint64_t) { hostCalls().push_back("destroyed"); };
        managedCallbacks.itemPickup = [](int32_t, uint64_t, uint64_t, int32_t) { hostCalls().push_back("pickup"); };
        // The record arrives as an untyped pointer. Copying its bytes at once means no assumption
        // is needed about how long the caller keeps it.
        managedCallbacks.createDemolitionPlaceholder = [](const void* record, uint64_t) {
            BuildableEntityGeneralData copy;
            std::memcpy(&copy, record, sizeof(copy));
            placeholders().push_back(copy);
        };

        refundItem = &addItem(9001, "item_refund");
        refundItem->stackSize = 50;
        // A stack size of 1 makes one filler item take one whole slot, so a count of fillers is
        // also a count of occupied slots. fillInventory and the storage refund test rely on this.
        filler = &addItem(9002, "item_filler");
        filler->stackSize = 1;
        // Two blocks high on purpose: the cases at the top of the world and the one below the
        // power line depend on the second block, for example y 254 covering 254 and 255.
        generic = &building(7001, "bot_generic", 8, {1, 2, 1});
        conveyor = &building(7002, "bot_conveyor", 4, {1, 1, 1});
        loader = &building(7003, "bot_loader", 2, {1, 1, 1});
        // The belt block lies one step east of the loader, so a loader at (30, 20, 5) claims (31,
        // 20, 5) for a belt without occupying it.
        loader->typeSpecificData.loaderData.connectionOffset = {1, 0, 0};
        pole = &building(7004, "bot_pole", 17, {1, 1, 1});
        tree = &building(7005, "bot_tree", 13, {1, 1, 1});
        storage = &building(7006, "bot_storage", 3, {1, 1, 1});
        characterManager->createCharacter(PLAYER, "player");
        characterManager->createCharacter(OTHER, "other");
        characterManager->setClientCharacter(PLAYER);
        // Takes out the events raised while setting up, so that a test starts from an empty queue.
        takeEvents();
    }
    // The recorders are detached before the base class tears the world down, so nothing that
    // happens during that teardown is written to the static lists.
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        managedCallbacks.buildableEntityDestroyed = nullptr;
        managedCallbacks.itemPickup = nullptr;
        managedCallbacks.createDemolitionPlaceholder = nullptr;
        EntityWorld::TearDown();
    }

    // Every template made here hands back refundItem on demolition and counts its constructions in
    // category 2. Tests that check a category counter set their own trackingId first, so that
    // other placements do not disturb the count.
    BuildableObjectTemplate& building(uint64_t id, const char* identifier, int32_t typeCode, const Int3& size) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = size;
        tmpl.itemTemplate = refundItem;
        tmpl.trackingId = 2;
        return tmpl;
    }

    // Returns the new entity's id, or 0 when construction is refused. A terrain block template
    // also yields 0 on success because it creates no entity, so its effect has to be read from the
    // terrain.
    static uint64_t place(const BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientation = 0,
                          uint32_t itemMode = 0) {
        const int32_t position[3] = {p.x, p.y, p.z};
        return buildingManager_constructBuildableWrapper(position, tmpl.id, itemMode, orientation, NO_ROTATION, 0, 0,
                                                         0, 0, 0);
    }

    // The reason code, 0 when the template fits.
    static uint8_t reasonFor(const BuildableObjectTemplate& tmpl, Int3 p, bool ignoreReserved = false) {
        const int32_t position[3] = {p.x, p.y, p.z};
        // Starts with a value that no case expects, so an export that forgets to write the reason
        // fails the comparison rather than passing by chance.
        uint8_t reason = 0xEE;
        const uint8_t fits = buildingManager_validateConstruction_buildableEntityWrapper(
            position, 0, NO_ROTATION, tmpl.id, &reason, ignoreReserved ? 1 : 0);
        // Checks on each call that the two answers agree: the return value is 1 exactly when the
        // reason is 0.
        EXPECT_EQ(fits == 1, reason == 0);
        return reason;
    }

    // Dereferences without a check, so the hash must belong to a character that SetUp created.
    static Character& character(uint64_t hash) { return *characterManager->findCharacter(hash); }

    // Every slot of the character's inventory holds one filler item.
    void fillInventory(uint64_t hash) {
        // Works on an empty or partly filled inventory alike: asking for slotCount items of stack
        // size 1 is enough to leave no slot free. The inventory is edited directly here, not
        // through an export, hence the explicit markModified.
        QuorInventory& inventory = character(hash).inventory;
        inventory._addItemAtAnyPosition(filler, inventory.slotCount);
        inventory.markModified();
    }

    // Writes one block straight into the terrain, with no construction or validation. The chunk
    // must be loaded, since the pointer is used unchecked. Masking with 31 gives the position
    // inside the chunk for negative coordinates too: x = -7 becomes 25.
    static void setBlock(Int3 p, uint8_t value) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        chunks_getTerrainArray(chunk);
        chunk->setBlock(chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                           static_cast<uint32_t>(p.z & 31)),
                        value);
    }

    // Filled in by SetUp from references that addItem and building return. The fixture does not
    // own these objects and does not delete them.
    ItemTemplate* refundItem = nullptr;
    ItemTemplate* filler = nullptr;
    BuildableObjectTemplate* generic = nullptr;
    BuildableObjectTemplate* conveyor = nullptr;
    BuildableObjectTemplate* loader = nullptr;
    BuildableObjectTemplate* pole = nullptr;
    BuildableObjectTemplate* tree = nullptr;
    BuildableObjectTemplate* storage = nullptr;
};

// A candidate can fail several checks at once, and the export reports one code, so these cases fix
// which failure wins. The tree stands at the lower x in both pairs, yet the second answer is the
// storage's 3 and not the tree's 11: id order decides, not position.
TEST_F(PlacementExports, ValidationAnswersTheFirstFailingCheck) {
    // A tree (decor ids sort before power poles) beside a pole, and beside a storage
    // (whose ids sort before decor).
    ASSERT_NE(place(*tree, {10, 20, 10}), 0u);
    ASSERT_NE(place(*pole, {11, 20, 10}), 0u);
    ASSERT_NE(place(*tree, {10, 20, 14}), 0u);
    ASSERT_NE(place(*storage, {11, 20, 14}), 0u);
    BuildableObjectTemplate& wide = building(7100, "bot_wide", 8, {2, 1, 1});

    // A power line crossing (20, 20, 20).
    PowerLineBlock lineBlock{makeEntityId(EntityIdTag::POWER_LINE_BLOCK), {20, 20, 20}, 0};
    AABB lineBox;
    lineBox.set(20, 20, 20, 1, 1, 1);
    buildingManager->quadTree_powerLineBlocks.insert(&lineBlock, &lineBox);

    AABB reserved;
    // Covers 25 to 26 on x and z and 20 to 21 on y. The same position is tried with and without
    // ignoreReserved, so the two answers, 5 and 0, differ by that flag alone.
    reserved.set(25, 20, 25, 2, 2, 2);
    ASSERT_NE(buildingManager->reserveArea(reserved), nullptr);

    // A loader whose belt block is (31, 20, 5).
    ASSERT_NE(place(*loader, {30, 20, 5}), 0u);
    // Shares type code 4 with the flat conveyor and differs by the slope flag. A loader's belt
    // block accepts the flat one and refuses the slope with 10, like an ordinary building.
    BuildableObjectTemplate& slope = building(7101, "bot_slope", 4, {1, 1, 1});
    slope.typeSpecificData.conveyorData.isSlopeConveyor = true;

    // Two templates of the same type code 22 show that the limit counts per template: with one lab
    // standing, a second of the same template gets 8 while the other template still fits.
    BuildableObjectTemplate& lab = building(7102, "bot_lab", 22, {1, 1, 1});
    BuildableObjectTemplate& otherLab = building(7103, "bot_lab2", 22, {1, 1, 1});
    ASSERT_NE(place(lab, {2, 20, 2}), 0u);

    // An additional box two blocks east that reaches into the terrain below.
    BuildableObjectTemplate& annexed = building(7104, "bot_annexed", 8, {1, 1, 1});
    // The offset is relative to the placed position. From (5, 10, 7) the box lands on (7, 9, 7),
    // the block filled below, and is refused; from (5, 11, 7) it lands on (7, 10, 7), which is
    // empty.
    annexed.vec_additionalAABBs.push_back({{2, -1, 0}, {1, 1, 1}});
    setBlock({7, 9, 7}, 1);

    struct Case {
        const char* what;
        const BuildableObjectTemplate* tmpl;
        Int3 p;
        bool ignoreReserved;
        uint8_t reason;
    };
    // Height uses the whole box: at y 254 the two blocks end at 255 and fit, at 255 the upper one
    // would be 256. The power line pair shows that poles may share a line's block while a building
    // at y 19, whose upper block is 20, may not.
    const std::vector<Case> cases = {
        {"top block at 255", generic, {4, 254, 4}, false, 0},
        {"top block at 256", generic, {4, 255, 4}, false, 1},
        {"placed at 0", generic, {4, 0, 4}, false, 1},
        {"tree before a pole", &wide, {10, 20, 10}, false, 11},
        {"storage before a tree", &wide, {10, 20, 14}, false, 3},
        {"pole across a line", pole, {20, 20, 20}, false, 0},
        {"building across a line", generic, {20, 19, 20}, false, 4},
        {"reserved area", generic, {25, 20, 25}, false, 5},
        {"reserved area ignored", generic, {25, 20, 25}, true, 0},
        {"flat conveyor on a belt block", conveyor, {31, 20, 5}, false, 0},
        {"slope on a belt block", &slope, {31, 20, 5}, false, 10},
        {"building on a belt block", generic, {31, 20, 5}, false, 10},
        {"second lab of a template", &lab, {2, 20, 6}, false, 8},
        {"lab of another template", &otherLab, {2, 20, 6}, false, 0},
        {"additional box in terrain", &annexed, {5, 10, 7}, false, 2},
        {"additional box free", &annexed, {5, 11, 7}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reasonFor(*c.tmpl, c.p, c.ignoreReserved), c.reason);
    }
    // Undoes the insertion above, so the tree keeps no pointer to a local variable once the test
    // body ends.
    buildingManager->quadTree_powerLineBlocks.remove(&lineBlock, &lineBox);
}

// These templates need more than a free box: each searches the terrain or its neighbours. Every
// case gets its own lane, a separate x or z, so that one lane's blocks or buildings do not decide
// another's answer.
TEST_F(PlacementExports, ValidationAsksDrillsRailsAndModularBuildings) {
    // Terrain below: a reservoir block (flag 2), ore that drones take (flag 1), plain ground
    // (no flags, mineable) and an ore-vein core (flag 4 with the core's block data).
    static TerrainBlockType reservoir;
    reservoir.blockIdx = 5;
    reservoir.flags = 2;
    static TerrainBlockType droneOre;
    droneOre.blockIdx = 9;
    droneOre.flags = 1;
    static TerrainBlockType ground;
    ground.blockIdx = 6;
    ground.isRemovable = true;
    static TerrainBlockType core;
    core.blockIdx = 7;
    core.flags = 4;
    // Terrain stores block indices only, so a type has to be entered under its index before a
    // search can read its flags.
    for (TerrainBlockType* type : {&reservoir, &droneOre, &ground, &core}) {
        templateManager->terrainBlockTypesByIdx[type->blockIdx] = type;
    }

    BuildableObjectTemplate& pumpjack = building(7110, "bot_pumpjack", 23, {1, 1, 1});
    // From a pumpjack at y 20 a depth of 5 reaches the reservoir at y 17. The lane at x 14 is left
    // empty, so its search ends without finding a block.
    pumpjack.typeSpecificData.pumpjackData.maxDrillDepth = 5;
    setBlock({10, 17, 10}, reservoir.blockIdx);
    setBlock({12, 18, 10}, ground.blockIdx);
    setBlock({16, 17, 10}, reservoir.blockIdx);
    // Two blocks high from y 18, this building fills 18 and 19 directly above the reservoir at 17.
    // The reservoir is within depth, but the drill meets the building first.
    ASSERT_NE(place(*generic, {16, 18, 10}), 0u);
    setBlock({18, 17, 10}, droneOre.blockIdx);

    // Rail miners walk east from their box.
    BuildableObjectTemplate& railMiner = building(7111, "bot_rail_miner", 55, {1, 1, 1});
    setBlock({23, 20, 20}, core.blockIdx);
    // A core is recognised by its block flag together with this record, so the record is filed in
    // the chunk under the same block index that setBlock used for (23, 20, 20).
    AdditionalBlockData* coreData = chunkManager->pool_additionalBlockData->acquire();
    coreData->kind = AdditionalBlockKind::ORE_VEIN_UNREMOVABLE;
    eastChunk->map_additionalBlockData[chunks_getBlockIdx(23, 20, 20)] = coreData;
    // In this lane the flag-1 ore at x 22 stands before the core at 23, so the miner is stopped
    // with 17. The lane at z 26 has plain ground at 22 and no core behind it, which gives 16.
    setBlock({22, 20, 24}, droneOre.blockIdx);
    setBlock({23, 20, 24}, core.blockIdx);
    setBlock({22, 20, 26}, ground.blockIdx);

    // An ore vein whose exterior lies two blocks below a fracking tower's drill.
    static TerrainBlockType exterior;
    exterior.blockIdx = 8;
    exterior.flags = 8;
    templateManager->terrainBlockTypesByIdx[exterior.blockIdx] = &exterior;
    BuildableObjectTemplate& fracking = building(7112, "bot_fracking", 56, {1, 1, 1});
    // The tower at y 20 finds the exterior block at y 18 well within a depth of 5. The tower at x
    // 22 has no vein below it and gets 18.
    fracking.typeSpecificData.frackingTowerData.maxSearchDepth = 5;
    setBlock({20, 18, 30}, exterior.blockIdx);
    SystemManager::getSystem<OreVeinSystem>("OreVeinSystem")->spawnOreVein(0x7100, 0x7101, {20, 18, 30});

    // A modular base of 2 x 2 blocks whose one node takes one module east of it.
    BuildableObjectTemplate& module = building(7113, "bot_module", 36, {1, 1, 1});
    module.isModularBuilding = true;
    module.typeSpecificData.modularBuildingData.modularKind = ModularKind::MODULE;
    module.typeSpecificData.modularBuildingData.attachProbeOffset = {-1, 0, 0};
    BuildableObjectTemplate& base = building(7114, "bot_modular_base", 68, {2, 1, 2});
    base.isModularBuilding = true;
    auto& modular = base.typeSpecificData.modularBuildingData;
    modular.modularKind = ModularKind::BASE;
    // The node lies at offset (2, 0, 0), just outside the two-block-wide base, so a base at x 4
    // accepts its module at x 6. The template's id at the node says which module fits.
    modular.vec_connectionNodes.push_back({{{module.id, {2, 0, 0}, 0}}});
    modular.vec_moduleLimits.push_back({module.id, 0, 1, &module});
    const uint64_t baseId = place(base, {4, 30, 4});
    ASSERT_NE(baseId, 0u);
    // Has the same node as the first base but no entry in vec_moduleLimits. The node alone is not
    // enough: a module there is refused with 13.
    BuildableObjectTemplate& unlimited = building(7115, "bot_modular_base2", 68, {2, 1, 2});
    unlimited.isModularBuilding = true;
    unlimited.typeSpecificData.modularBuildingData.modularKind = ModularKind::BASE;
    unlimited.typeSpecificData.modularBuildingData.vec_connectionNodes.push_back({{{module.id, {2, 0, 0}, 0}}});
    ASSERT_NE(place(unlimited, {4, 30, 12}), 0u);
    ASSERT_NE(place(*generic, {4, 30, 20}), 0u);

    struct Case {
        const char* what;
        const BuildableObjectTemplate* tmpl;
        Int3 p;
        uint8_t reason;
    };
    // Codes 12 and 13 separate two failures. At (9, 30, 4) the probe finds nothing and at (5, 30,
    // 20) a plain building, both 12; at (6, 30, 5) it does reach the modular base, but not at its
    // node, hence 13.
    const std::vector<Case> cases = {
        {"pumpjack over a reservoir", &pumpjack, {10, 20, 10}, 0},
        {"pumpjack over plain ground", &pumpjack, {12, 20, 10}, 7},
        {"pumpjack over nothing within its depth", &pumpjack, {14, 20, 10}, 7},
        {"pumpjack whose drill meets a building", &pumpjack, {16, 20, 10}, 7},
        {"pumpjack over ore that drones take", &pumpjack, {18, 20, 10}, 7},
        {"rail miner reaching a core", &railMiner, {20, 20, 20}, 0},
        {"rail miner stopped by flag-1 terrain", &railMiner, {20, 20, 24}, 17},
        {"rail miner that never reaches a core", &railMiner, {20, 20, 26}, 16},
        {"fracking tower over an ore vein", &fracking, {20, 20, 30}, 0},
        {"fracking tower without an ore vein below", &fracking, {22, 20, 30}, 18},
        {"module at its node", &module, {6, 30, 4}, 0},
        {"module beside its node", &module, {6, 30, 5}, 13},
        {"module at the node of a base without a limit for it", &module, {6, 30, 12}, 13},
        {"module attached to nothing", &module, {9, 30, 4}, 12},
        {"module attached to a building that is not modular", &module, {5, 30, 20}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reasonFor(*c.tmpl, c.p), c.reason);
    }
    // The position that answered 0 in the table now answers 15, and the only difference is that
    // the base is enabled.
    buildingManager->getEntityById(baseId)->isEnabled = 1;
    EXPECT_EQ(reasonFor(module, {6, 30, 4}), 15);
}

// Covers the life of a reserved area and the mask that describes what occupies a box. The areas
// stay reserved until the end because the last occupancy check reads one of them.
TEST_F(PlacementExports, ReservedAreasRefuseOverlapsOnlyAndOccupancyNamesWhatIsThere) {
    AABB first;
    // Occupies x 0 and 1, while the second box begins at x 2. They share a face but no block, so
    // both reservations must succeed.
    first.set(0, 20, 0, 2, 2, 2);
    AABB touching;
    touching.set(2, 20, 0, 2, 2, 2);
    ReservedArea* a = buildingManager->reserveArea(first);
    ReservedArea* b = buildingManager->reserveArea(touching);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The counter is read before the refused calls: a refusal must not use up an id.
    const uint64_t counter = entityIdCounters[EntityIdTag::RESERVED_AREA];
    EXPECT_EQ(buildingManager->reserveArea(first), nullptr);
    EXPECT_EQ(entityIdCounters[EntityIdTag::RESERVED_AREA], counter);
    EXPECT_EQ(buildingManager->getReservedAreaById(b->id), b);

    // A box whose end lies past the 32-bit range is no area either.
    AABB beyond;
    // The end would be 2147483646 + 2 = 2147483648, one more than a signed 32-bit integer holds,
    // so the box has to be refused before its end is computed in that type.
    beyond.set(INT32_MAX - 1, 20, 0, 2, 2, 2);
    LogCapture log;
    EXPECT_EQ(buildingManager->reserveArea(beyond), nullptr);
    EXPECT_EQ(log.count("BuildingManager::reserveArea: box at (2147483646, 20, 0) of size (2, 2, 2) leaves the 32-bit "
                        "block range",
                        2),
              1u);
    EXPECT_EQ(entityIdCounters[EntityIdTag::RESERVED_AREA], counter);

    // The id is copied out first because the area must not be read after its release. The same box
    // then gets a larger id, so a stale id does not lead to the new area.
    const uint64_t oldId = a->id;
    buildingManager->releaseReservedArea(a);
    EXPECT_EQ(buildingManager->getReservedAreaById(oldId), nullptr);
    ReservedArea* again = buildingManager->reserveArea(first);
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->id, oldId);

    ASSERT_NE(place(*conveyor, {10, 20, 10}), 0u);
    ASSERT_NE(place(*tree, {12, 20, 10}), 0u);
    const auto occupancy = [](Int3 p) {
        AABB box;
        box.set(p.x, p.y, p.z, 1, 1, 1);
        return buildingManager->getOccupancyFlagsForAABB(box, nullptr);
    };
    // The result is a bit mask: the conveyor sets two bits, 64 + 1 = 65, the tree sets 2, a
    // reserved area sets 8, and an empty block leaves 0.
    EXPECT_EQ(occupancy({10, 20, 10}), 65);
    EXPECT_EQ(occupancy({12, 20, 10}), 2);
    EXPECT_EQ(occupancy({14, 20, 10}), 0);
    EXPECT_EQ(occupancy({0, 20, 0}), 8);
}

// A terrain block template changes the chunk instead of adding an entity, so the test reads the
// terrain, the category counter and the neighbours' notifications rather than a returned id.
TEST_F(PlacementExports, TerrainBlockTemplatePlacesItsBlockAndCountsItsCategory) {
    TerrainBlockType stone;
    stone.blockIdx = 3;
    BuildableObjectTemplate& block = building(7200, "bot_block", 26, {1, 1, 1});
    block.typeSpecificData.terrainBlockData.terrainBlockType = &stone;
    block.trackingId = 5;
    auto neighbour = build(*generic, EntityIdTag::GENERIC, {8, 20, 8}, {1, 1, 1});
    // The plain pointer is taken before release() passes the entity to the building manager, and
    // it stays usable because the entity remains registered.
    auto* watched = neighbour.get();
    buildingManager->registerBuildableEntity(neighbour.release(), false);
    auto far = build(*generic, EntityIdTag::GENERIC, {14, 20, 8}, {1, 1, 1});
    auto* unwatched = far.get();
    buildingManager->registerBuildableEntity(far.release(), false);
    const size_t buildings = buildingManager->map_buildableEntities.size();

    // Here 0 does not mean refusal, as the terrain byte shows. The neighbour 3 blocks away at x 8
    // is told of the change once, the one 9 blocks away at x 14 is not.
    EXPECT_EQ(place(block, {5, 20, 8}), 0u);
    EXPECT_EQ(chunks_getTerrainArray(eastChunk)[chunks_getBlockIdx(5, 20, 8)], 3);
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
    EXPECT_EQ(buildingManager->constructionCountByCategory[5], 1);
    EXPECT_EQ(watched->surroundingsChanges, 1);
    EXPECT_EQ(unwatched->surroundingsChanges, 0);

    // Decor that world generation places (item mode 255) is not a construction.
    tree->trackingId = 6;
    ASSERT_NE(place(*tree, {20, 20, 20}, 0, 255), 0u);
    EXPECT_EQ(buildingManager->constructionCountByCategory[6], 0);
    ASSERT_NE(place(*tree, {22, 20, 20}, 0, 0), 0u);
    EXPECT_EQ(buildingManager->constructionCountByCategory[6], 1);
}

// The one refund item finds no slot, so demolition fails as a whole. The building survives each
// case, which is why one id serves all three.
TEST_F(PlacementExports, RefundThatDoesNotFitKeepsTheBuildingAndTellsOnlyTheLocalPlayer) {
    const uint64_t id = place(*storage, {4, 20, 4});
    ASSERT_NE(id, 0u);
    fillInventory(PLAYER);
    fillInventory(OTHER);
    struct Case {
        uint64_t character;
        uint8_t notify;
        std::vector<int32_t> messages;
    };
    // The message needs both conditions: the client's character and the notify flag. Dropping
    // either one leaves the list empty, though the demolition is refused just the same.
    for (const Case& c : std::vector<Case>{{PLAYER, 1, {1005}}, {PLAYER, 0, {}}, {OTHER, 1, {}}}) {
        playerMessages().clear();
        EXPECT_EQ(buildingManager_demolishBuildableWrapper(id, c.character, 0, c.notify), 0);
        EXPECT_EQ(playerMessages(), c.messages);
        EXPECT_EQ(buildingManager_doesEntityExist(id), 1);
    }
}

TEST_F(PlacementExports, StorageRefundsItsContentsOrKeepsThemWhenTheyDoNotFit) {
    // Must be set before the storage is placed, and be large enough for the 256 different items
    // the test puts in later, each of which takes a slot.
    storage->typeSpecificData.storageData.slotCount = 300;
    ItemTemplate& plate = addItem(9003, "item_plate");
    plate.stackSize = 100;
    const uint64_t id = place(*storage, {4, 20, 4});
    ASSERT_NE(id, 0u);
    // A reference into the entity, valid only until the demolition succeeds. Checks after that use
    // the saved inventory id instead.
    QuorInventory& contents = static_cast<StorageEntity*>(buildingManager->getEntityById(id))->inventory;
    // The host reaches the contents through the storage's only inventory.
    uint64_t inventoryId = 0;
    EXPECT_EQ(buildingManager_getInventoryAccessors(id, 0, &inventoryId), 1);
    EXPECT_EQ(inventoryId, contents.entityId);
    // Three ways to fail follow: an index past the only inventory, an id with no building, and a
    // building without an inventory. Each returns 0 and leaves the output holding the id found
    // before.
    EXPECT_EQ(buildingManager_getInventoryAccessors(id, 1, &inventoryId), 0);
    EXPECT_EQ(buildingManager_getInventoryAccessors(id + 1, 0, &inventoryId), 0);
    EXPECT_EQ(buildingManager_getInventoryAccessors(place(*conveyor, {8, 20, 8}), 0, &inventoryId), 0);
    EXPECT_EQ(inventoryId, contents.entityId);
    contents._addItemAtAnyPosition(&plate, 5);
    contents.markModified();
    QuorInventory& player = character(PLAYER).inventory;

    // One free slot takes the container but not the plates.
    player._addItemAtAnyPosition(filler, player.slotCount - 1);
    // 256 kinds of contents and the container: one entry more than a refund can list.
    std::vector<ItemTemplate*> kinds;
    for (uint64_t i = 0; i < 255; ++i) {
        kinds.push_back(&addItem(9100 + i, "item_kind"));
        kinds.back()->stackSize = 1;
    }
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<int32_t> messages;
    };
    // The cases run in order on the same storage. The second begins by taking the fillers out of
    // the player's inventory, then adds the 255 extra kinds to the plates already inside.
    const Case cases[] = {
        {"contents beyond the player's room", [] {}, {1005}},
        {"contents a refund cannot list",
         [&] {
             player.tryRemoveItem(filler, player.slotCount - 1);
             for (ItemTemplate* kind : kinds) {
                 contents._addItemAtAnyPosition(kind, 1);
             }
         },
         {1005}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Counted after arrange, which itself changes the player's inventory. Equal counts
        // afterwards show that a refused refund hands over nothing, not even the part that would
        // have fitted.
        const int64_t playerItems = player.countItems();
        playerMessages().clear();
        EXPECT_EQ(buildingManager_demolishBuildableWrapper(id, PLAYER, 0, 1), 0);
        EXPECT_EQ(playerMessages(), c.messages);
        EXPECT_EQ(buildingManager_doesEntityExist(id), 1);
        EXPECT_EQ(contents.countItemsOfTemplate(&plate), 5u);
        EXPECT_EQ(player.countItems(), playerItems);
    }

    // With the extra kinds gone, the refund lists two entries, the container and the plates, and
    // the same call now succeeds.
    for (ItemTemplate* kind : kinds) {
        contents.tryRemoveItem(kind, 1);
    }
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(id, PLAYER, 0, 1), 1);
    EXPECT_EQ(buildingManager_doesEntityExist(id), 0);
    EXPECT_EQ(player.countItemsOfTemplate(refundItem), 1u);
    EXPECT_EQ(player.countItemsOfTemplate(&plate), 5u);
    // The storage's inventory goes with it: its id no longer resolves in the registry.
    EXPECT_EQ(inventoryRegistry->getInventoryByEntityId(inventoryId), nullptr);
}

// Items lying on a belt are part of its refund. The host must hear of the removal before it hears
// of the items, so the order of the calls is checked as well as the inventory.
TEST_F(PlacementExports, DemolitionRefundsBeltItemsAndTellsTheHostOfTheRemovalFirst) {
    const uint64_t id = place(*conveyor, {4, 20, 4});
    ASSERT_NE(id, 0u);
    auto* belt = static_cast<ConveyorEntity*>(buildingManager->getEntityById(id));
    ASSERT_NE(belt->beltLineTemplate.relatedSegment, nullptr);
    // The item is put on the segment's belt line because a conveyor reaches its items through the
    // segment it belongs to; the check above makes sure one exists.
    belt->beltLineTemplate.relatedSegment->beltLine.addItemAtBack(filler);
    hostCalls().clear();

    EXPECT_EQ(buildingManager_demolishBuildableWrapper(id, PLAYER, 0, 1), 1);
    EXPECT_EQ(buildingManager_doesEntityExist(id), 0);
    const QuorInventory& inventory = character(PLAYER).inventory;
    EXPECT_EQ(inventory.countItemsOfTemplate(refundItem), 1u);
    EXPECT_EQ(inventory.countItemsOfTemplate(filler), 1u);
    ASSERT_FALSE(hostCalls().empty());
    EXPECT_EQ(hostCalls().front(), "destroyed");
    EXPECT_EQ(hostCalls().back(), "pickup");
}

TEST_F(PlacementExports, BuildingsAtTheEndsOfTheBlockRangeGoAndRefreshTheirNeighbours) {
    // Such buildings come only from outside the placement export (a savegame, generation).
    for (const int32_t x : {INT32_MIN, INT32_MAX - 1}) {
        SCOPED_TRACE(x);
        // Shifting by 5 divides by the chunk width and rounds down, giving chunk -67108864 for the
        // lowest x and 67108863 for the highest case.
        insertTestChunk(x >> 5, 0);
        // The neighbour goes on the side towards the origin, since the outer side has no room for
        // one at the lower end.
        const int32_t inward = x == INT32_MIN ? x + 1 : x - 1;
        auto neighbour = build(*generic, EntityIdTag::GENERIC, {inward, 20, 4}, {1, 1, 1});
        auto* watched = neighbour.get();
        buildingManager->registerBuildableEntity(neighbour.release(), false);
        BuildableEntity* edge = createNew(*storage, {x, 20, 4});
        ASSERT_NE(edge, nullptr);
        // Read after the edge building exists, because creating it may already have notified the
        // neighbour. Only the one change caused by the demolition is then counted.
        const int32_t changesBefore = watched->surroundingsChanges;
        EXPECT_EQ(buildingManager_demolishBuildableWrapper(edge->id, PLAYER, 0, 1), 1);
        EXPECT_EQ(watched->surroundingsChanges, changesBefore + 1);
    }
}

// A conveyor's shape depends on what feeds it, so removing a feeder must recompute the belt that
// remains. The pointer to that belt stays valid because only the feeder is demolished.
TEST_F(PlacementExports, CurveThatLosesItsSideFeederTurnsStraight) {
    // The target runs along +x; the feeder at its -z side runs along +z into it.
    const uint64_t target = place(*conveyor, {10, 20, 10}, 0);
    const uint64_t feeder = place(*conveyor, {10, 20, 9}, 3);
    ASSERT_NE(target, 0u);
    ASSERT_NE(feeder, 0u);
    auto* curve = static_cast<ConveyorEntity*>(buildingManager->getEntityById(target));
    // Makes sure the belt really became a curve; without this the final check would pass even if
    // nothing had been recomputed.
    ASSERT_NE(curve->conveyorType, ConveyorType::STRAIGHT);

    EXPECT_EQ(buildingManager_demolishBuildableWrapper(feeder, PLAYER, 0, 1), 1);
    EXPECT_EQ(curve->conveyorType, ConveyorType::STRAIGHT);
}

// One box covers three neighbouring buildings, and only the conveyor may go: world decor and
// modular buildings are passed over.
TEST_F(PlacementExports, BulkDemolitionRemovesOnlyWhatAPlayerMayRemove) {
    BuildableObjectTemplate& modular = building(7300, "bot_modular", 8, {1, 1, 1});
    modular.isModularBuilding = true;
    const uint64_t decor = place(*tree, {4, 20, 4});
    const uint64_t base = place(modular, {5, 20, 4});
    const uint64_t belt = place(*conveyor, {6, 20, 4});
    ASSERT_NE(decor, 0u);
    ASSERT_NE(base, 0u);
    ASSERT_NE(belt, 0u);

    // The box covers x 3 to 8, y 19 to 21 and z 3 to 5, so the survivors at x 4 and 5 were inside
    // it and were spared by kind, not by position.
    const int32_t boxMin[3] = {3, 19, 3};
    const int32_t boxSize[3] = {6, 3, 3};
    EXPECT_EQ(buildingManager_processBulkDemolishEvent(boxMin, boxSize, PLAYER), 1);
    EXPECT_EQ(buildingManager_doesEntityExist(decor), 1);
    EXPECT_EQ(buildingManager_doesEntityExist(base), 1);
    EXPECT_EQ(buildingManager_doesEntityExist(belt), 0);
    ASSERT_EQ(placeholders().size(), 1u);
    EXPECT_EQ(placeholders()[0].templateId, conveyor->id);
    EXPECT_EQ(placeholders()[0].position[0], 6);
    EXPECT_EQ(placeholders()[0].box, nullptr);
    // The same box again returns 0, since what is left in it may not be removed this way. The
    // result tells whether anything was demolished.
    EXPECT_EQ(buildingManager_processBulkDemolishEvent(boxMin, boxSize, PLAYER), 0);
}

// What a refused call must leave alone.
struct WorldState {
    size_t buildings = 0;
    std::array<uint64_t, ENTITY_ID_TAGS> counters{};
    std::array<int32_t, 16> constructions{};
    size_t reservedAreas = 0;
    size_t events = 0;
    std::vector<uint8_t> terrain;

    static WorldState take() {
        WorldState state;
        state.buildings = buildingManager->map_buildableEntities.size();
        std::copy(std::begin(entityIdCounters), std::end(entityIdCounters), state.counters.begin());
        state.constructions = buildingManager->constructionCountByCategory;
        state.reservedAreas = buildingManager->map_reservedAreas.size();
        state.events = pollingEvents->size();
        // Copies every loaded chunk's blocks one after another in map order. A single changed
        // block shows up, and so does an added or removed chunk, through the length.
        for (const auto& [id, chunk] : chunkManager->map_chunks) {
            const uint8_t* terrain = chunks_getTerrainArray(chunk);
            state.terrain.insert(state.terrain.end(), terrain, terrain + CHUNK_BLOCK_COUNT);
        }
        return state;
    }
    // The defaulted comparison covers every member, so a field added to the struct takes part
    // without further work, provided take() fills it.
    bool operator==(const WorldState&) const = default;
};

// Each refusal must answer 0, leave the world snapshot equal and write at least one log line. A
// new kind of bad input needs only one more entry in the table.
TEST_F(PlacementExports, BadInputIsRefusedAndChangesNothing) {
    TerrainBlockType stone;
    stone.blockIdx = 3;
    BuildableObjectTemplate& block = building(7400, "bot_block", 26, {1, 1, 1});
    block.typeSpecificData.terrainBlockData.terrainBlockType = &stone;
    // Type code 6 has no entity class behind it, so the template itself is found and the
    // construction must fail one step later.
    BuildableObjectTemplate& classless = building(7401, "bot_classless", 6, {1, 1, 1});
    BuildableObjectTemplate& part = building(7402, "bot_part", 5, {1, 1, 1});
    const uint64_t decor = place(*tree, {4, 20, 4});
    const uint64_t belt = place(*conveyor, {6, 20, 4});
    ASSERT_NE(decor, 0u);
    ASSERT_NE(belt, 0u);
    takeEvents();

    const int32_t at[3] = {8, 20, 8};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float badRotation[4] = {0.0f, nan, 0.0f, 1.0f};
    const auto construct = [](const int32_t* p, uint64_t templateId, uint8_t orientation = 0,
                              const float* rotation = NO_ROTATION) {
        return buildingManager_constructBuildableWrapper(p, templateId, 0, orientation, rotation, 0, 0, 0, 0, 0);
    };
    // The wrappers return different integer types. Widening them to 64 bits gives all cases one
    // signature in which 0 means refused.
    const auto bulk = [](std::array<int32_t, 3> m, std::array<int32_t, 3> s) {
        return static_cast<uint64_t>(buildingManager_processBulkDemolishEvent(m.data(), s.data(), PLAYER));
    };
    const int32_t farAway[3] = {5000, 20, 5000};
    const int32_t below[3] = {8, -1, 8};
    const int32_t above[3] = {8, 256, 8};
    // The anchor is inside the world at y 255, but the generic building is two blocks high and
    // would reach 256.
    const int32_t topOut[3] = {8, 255, 8};
    // Starts nonzero so that the check after the loop proves that the refused demolition
    // validation wrote 0 to it.
    uint64_t outValue = 7;
    uint8_t reason = 0;
    struct Case {
        const char* what;
        std::function<uint64_t()> call;
    };
    // The world decor export signals refusal with 2 rather than 0, so its cases compare with 2 and
    // turn the expected answer into 0. The bulk cases test both limits: a width of 2049 is one
    // over the maximum, and INT32_MAX - 1 plus 6 leaves the 32-bit range.
    const std::vector<Case> cases = {
        {"unknown template", [&] { return construct(at, 99999); }},
        {"type code without a class", [&] { return construct(at, classless.id); }},
        {"anchor chunk not loaded", [&] { return construct(farAway, generic->id); }},
        {"terrain block below the world", [&] { return construct(below, block.id); }},
        {"terrain block above the world", [&] { return construct(above, block.id); }},
        {"box above the world", [&] { return construct(topOut, generic->id); }},
        {"orientation 4", [&] { return construct(at, generic->id, 4); }},
        {"rotation not finite", [&] { return construct(at, generic->id, 0, badRotation); }},
        {"no position", [&] { return construct(nullptr, generic->id); }},
        {"no rotation", [&] { return construct(at, generic->id, 0, nullptr); }},
        {"validation of an unknown template",
         [&] {
             return static_cast<uint64_t>(
                 buildingManager_validateConstruction_buildableEntityWrapper(at, 0, NO_ROTATION, 99999, &reason, 0));
         }},
        {"validation without a reason byte",
         [&] {
             return static_cast<uint64_t>(buildingManager_validateConstruction_buildableEntityWrapper(
                 at, 0, NO_ROTATION, generic->id, nullptr, 0));
         }},
        {"demolition validation without a recipient",
         [&] {
             return static_cast<uint64_t>(buildingManager_validateDemolitionWrapper(0, belt, 1, 0, &outValue));
         }},
        {"demolition without a recipient",
         [&] { return static_cast<uint64_t>(buildingManager_demolishBuildableWrapper(belt, 0, 0, 1)); }},
        {"demolition by an unknown character",
         [&] { return static_cast<uint64_t>(buildingManager_demolishBuildableWrapper(belt, 0x999, 0, 1)); }},
        {"demolition into an unknown inventory",
         [&] { return static_cast<uint64_t>(buildingManager_demolishBuildableWrapper(belt, 0, 0x999, 1)); }},
        {"building part in a missing chunk",
         [&] { return buildingManager_tryGetBuildableEntityByAnchorPos(farAway, part.id); }},
        {"bulk box of negative size", [&] { return bulk({3, 19, 3}, {-1, 3, 3}); }},
        {"bulk box wider than 2048", [&] { return bulk({3, 19, 3}, {2049, 3, 3}); }},
        {"bulk box past 32 bits", [&] { return bulk({INT32_MAX - 1, 19, 3}, {6, 3, 3}); }},
        {"bulk by an unknown character",
         [&] {
             const int32_t m[3] = {3, 19, 3};
             const int32_t s[3] = {6, 3, 3};
             return static_cast<uint64_t>(buildingManager_processBulkDemolishEvent(m, s, 0x999));
         }},
        {"decor with validateOnly 2",
         [&] { return static_cast<uint64_t>(buildingManager_demolishWorldDecor(decor, PLAYER, 2, 0, 0, 0) != 2); }},
        {"real decor event on the visual inventory",
         [&] { return static_cast<uint64_t>(buildingManager_demolishWorldDecor(decor, PLAYER, 0, 1, 0, 0) != 2); }},
        {"start-up without a base-station template",
         [&] {
             // This export returns nothing, so the 0 is supplied here and the real checks are the
             // unchanged world and the log line.
             buildingManager_spawnInitialBuildings();
             return uint64_t{0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a case that does change something fails by itself and does
        // not drag the following ones with it.
        const WorldState before = WorldState::take();
        LogCapture log;
        EXPECT_EQ(c.call(), 0u);
        EXPECT_TRUE(before == WorldState::take());
        EXPECT_FALSE(log.lines.empty());
    }
    EXPECT_EQ(outValue, 0u);
}

// After cleanup the managers are gone, so each export must notice this before using them. Most
// answer 0; the world decor export answers 2, its own refusal value.
TEST_F(PlacementExports, ExportsRefuseBeforeInitialisationAndAfterCleanup) {
    cleanupNativePlugin();
    LogCapture log;
    const int32_t at[3] = {8, 20, 8};
    uint8_t reason = 0;
    uint64_t out = 0;
    EXPECT_EQ(buildingManager_constructBuildableWrapper(at, generic->id, 0, 0, NO_ROTATION, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(buildingManager_validateConstruction_buildableEntityWrapper(at, 0, NO_ROTATION, generic->id, &reason, 0),
              0);
    EXPECT_EQ(buildingManager_validateDemolitionWrapper(PLAYER, 1, 1, 0, &out), 0);
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(1, PLAYER, 0, 1), 0);
    EXPECT_EQ(buildingManager_tryGetBuildableEntityByAnchorPos(at, generic->id), 0u);
    EXPECT_EQ(buildingManager_processBulkDemolishEvent(at, at, PLAYER), 0);
    EXPECT_EQ(buildingManager_demolishWorldDecor(1, PLAYER, 1, 0, 0, 0), 2);
    EXPECT_EQ(buildingManager_doesEntityExist(1), 0);
    EXPECT_EQ(buildingManager_getEntityPtr(1), 0u);
    buildingManager_spawnInitialBuildings();
    buildingManager_processUpgradeEvent(PLAYER, 1, 0, 1, 0);
    EXPECT_FALSE(log.lines.empty());
    // Starts the plugin again so that the fixture's TearDown runs against an initialised one.
    initializePluginForChunks();
}

TEST_F(PlacementExports, LoaderSettingsOutputLoaderAnchorSearchAndUpgradeMismatch) {
    // Apply-settings with setting 1 = 0 makes an output loader; its demolition check
    // reports it even when the refund cannot fit.
    const int32_t at[3] = {4, 20, 4};
    // The last three arguments are the apply flag and two settings. With the flag at 1, the first
    // setting becomes the loader's direction: 0 here gives an output loader, 1 in the next call an
    // input loader.
    const uint64_t output = buildingManager_constructBuildableWrapper(at, loader->id, 0, 0, NO_ROTATION, 0, 0, 1, 0, 0);
    ASSERT_NE(output, 0u);
    EXPECT_EQ(static_cast<LoaderEntity*>(buildingManager->getEntityById(output))->isInput, 0);
    const int32_t at2[3] = {8, 20, 4};
    const uint64_t input = buildingManager_constructBuildableWrapper(at2, loader->id, 0, 0, NO_ROTATION, 0, 0, 1, 1, 0);
    EXPECT_EQ(static_cast<LoaderEntity*>(buildingManager->getEntityById(input))->isInput, 1);
    fillInventory(PLAYER);
    uint64_t outValue = 0;
    // The return value and the output are independent: the full inventory makes the check answer
    // 0, yet the output still reports 1 for the output loader.
    EXPECT_EQ(buildingManager_validateDemolitionWrapper(PLAYER, output, 0, 0, &outValue), 0);
    EXPECT_EQ(outValue, 1u);

    // Any block of a building finds it, with its own template only.
    BuildableObjectTemplate& big = building(7500, "bot_big", 8, {3, 2, 3});
    const uint64_t bigId = place(big, {12, 20, 12});
    ASSERT_NE(bigId, 0u);
    // The building covers x 12 to 14, y 20 to 21 and z 12 to 14, so this block is inside it but is
    // not its anchor at (12, 20, 12).
    const int32_t inside[3] = {14, 21, 13};
    EXPECT_EQ(buildingManager_tryGetBuildableEntityByAnchorPos(inside, big.id), bigId);
    EXPECT_EQ(buildingManager_tryGetBuildableEntityByAnchorPos(inside, generic->id), 0u);

    // An upgrade to a template of another type, or at an index the item lacks, changes
    // nothing.
    ItemTemplate& upgradeItem = addItem(9100, "item_upgrade");
    // The item offers a single building, a conveyor of type code 4, while the target has type code
    // 8. Index 0 therefore fails on the type and index 3 on the count of 1.
    upgradeItem.relatedBuildings[0] = conveyor;
    upgradeItem.relatedBuildingCount = 1;
    upgradeItem.relatedBuildingSelection = 1;
    const WorldState before = WorldState::take();
    LogCapture log;
    buildingManager_processUpgradeEvent(PLAYER, upgradeItem.id, 0, bigId, 1);
    // Counted before the second upgrade call, so the one line belongs to the type mismatch alone.
    // The snapshot comparison at the end covers both calls.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const CapturedLogLine& line) {
                                return line.message == "buildingManager_processUpgradeEvent: type mismatch.";
                            }),
              1);
    buildingManager_processUpgradeEvent(PLAYER, upgradeItem.id, 3, bigId, 1);
    EXPECT_TRUE(before == WorldState::take());
}

// Decor yields in proportion to its growth, rounded down, and falls back to its decor item when
// that leaves nothing.
TEST_F(PlacementExports, GrowingDecorYieldsByItsProgress) {
    ItemTemplate& wood = addItem(9200, "item_wood");
    wood.stackSize = 50;
    ItemTemplate& sapling = addItem(9201, "item_sapling");
    sapling.stackSize = 50;
    struct Case {
        const char* what;
        int32_t yieldCount;
        int32_t growthSeconds;
        int32_t ticksGrown;
        uint64_t wood;
        uint64_t saplings;
    };
    // Growth runs at 60 ticks a second, so 300 of 10 * 60 = 600 ticks is half. A yield of 3
    // becomes 1.5 and gives 1; a yield of 1 becomes 0.5, gives 0 and returns one sapling instead.
    // A tick count of -1 marks decor as fully grown.
    const std::vector<Case> cases = {
        {"half grown, yield 3", 3, 10, 300, 1, 0},
        {"half grown, yield 1: the fallback item", 1, 10, 300, 0, 1},
        {"fully grown", 3, 10, -1, 3, 0},
        {"no growth duration counts as fully grown", 3, 0, 300, 3, 0},
    };
    int32_t x = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // x moves on by 2 with every case, which gives each plant its own template id as well as a
        // free place to stand.
        BuildableObjectTemplate& plant = building(7600 + static_cast<uint64_t>(x), "bot_plant", 13, {1, 1, 1});
        plant.typeSpecificData.worldDecorData.vec_miningYields = {{&wood, c.yieldCount}};
        plant.typeSpecificData.worldDecorData.growthTimeSeconds = c.growthSeconds;
        plant.typeSpecificData.worldDecorData.decorItem = &sapling;
        const uint64_t id = place(plant, {x, 20, 4});
        ASSERT_NE(id, 0u);
        static_cast<WorldDecorEntity*>(buildingManager->getEntityById(id))->ticksGrown = c.ticksGrown;
        QuorInventory& inventory = character(PLAYER).inventory;
        // The inventory keeps the items of earlier cases, so the yield is measured as a
        // difference.
        const uint64_t woodBefore = inventory.countItemsOfTemplate(&wood);
        const uint64_t saplingsBefore = inventory.countItemsOfTemplate(&sapling);
        // With validateOnly at 1 the call answers 0 for success but must neither remove the plant
        // nor hand out items. The call further down, with 0, does both.
        EXPECT_EQ(buildingManager_demolishWorldDecor(id, PLAYER, 1, 0, 0, 0), 0);
        EXPECT_EQ(buildingManager_doesEntityExist(id), 1);
        EXPECT_EQ(inventory.countItemsOfTemplate(&wood), woodBefore);
        EXPECT_EQ(buildingManager_demolishWorldDecor(id, PLAYER, 0, 0, 1, 0), 0);
        EXPECT_EQ(buildingManager_doesEntityExist(id), 0);
        EXPECT_EQ(inventory.countItemsOfTemplate(&wood) - woodBefore, c.wood);
        EXPECT_EQ(inventory.countItemsOfTemplate(&sapling) - saplingsBefore, c.saplings);
        x += 2;
    }
}

TEST_F(PlacementExports, BaseStationLandsCentredOnTheOriginAfterFlattening) {
    BuildableObjectTemplate& station =
        building(caseInsensitiveStringHash("bot__base_baseStation01"), "bot__base_baseStation01", 49, {7, 3, 7});
    static TerrainBlockType stone;
    stone.blockIdx = 1;
    stone.isRemovable = true;
    templateManager->terrainBlockTypesByIdx[1] = &stone;
    // Two obstacles at different places: this one lies outside the station's box, which spans -3
    // to 3 and y 133 to 135, and the next lies inside it. Both must be gone afterwards, so
    // flattening clears more than the box itself.
    setBlock({-7, 140, 6}, 1);
    setBlock({2, 133, -2}, 1);
    LogCapture log;
    buildingManager_spawnInitialBuildings();
    // The station of this template has no furnace recipes: logged once.
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.count("BaseStationEntity::initializeNew: invalid recipe count!", 2), 1u);
    // The lookup uses the middle block, one above the floor. With a width of 7 the corner lies at
    // 0 - 3 = -3 on x and z, which centres the station on the origin block.
    const BuildableEntity* placed = buildingManager->quadTree_buildings.findAtBlock(0, 134, 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->buildableObjectTemplate, &station);
    EXPECT_EQ(placed->aabb.x, -3);
    EXPECT_EQ(placed->aabb.y, 133);
    EXPECT_EQ(placed->aabb.z, -3);
    EXPECT_TRUE(chunks_isBlockEmpty(-7, 140, 6, true, true));
    EXPECT_TRUE(chunks_isBlockEmpty(2, 133, -2, true, true));

    // A second start finds the station in the way and places nothing.
    const size_t buildings = buildingManager->map_buildableEntities.size();
    buildingManager_spawnInitialBuildings();
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
}

// Uses no fixture: it starts the sample world itself and has to clean the plugin up at the end.
TEST(FarPlacements, SampleBuildingsAtTheEndsOfTheBlockRangeAreRefusedAsUnloaded) {
    startSampleWorld(1);
    // 2^31 reaches the library as -2^31.
    const std::vector<std::array<int32_t, 2>> corners = {
        {INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MIN}, {0, INT32_MAX},
        {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN},
    };
    // The validation table above expects the same code 2 for an additional box that meets terrain,
    // so the code alone does not tell the two apart. The log check at the end confirms that the
    // position was the reason.
    constexpr uint8_t UNLOADED_CHUNK = 2;
    const std::vector<BuildableObjectTemplate*> buildings = templateManager->umap_buildableObjectTemplates.sortedById();
    // Pins the number of building templates in the sample data, so this figure has to change
    // whenever a building is added there or removed.
    ASSERT_EQ(buildings.size(), 94u);
    LogCapture log;
    for (const BuildableObjectTemplate* tmpl : buildings) {
        for (uint8_t orientation = 0; orientation < 4; ++orientation) {
            for (const auto& [x, z] : corners) {
                SCOPED_TRACE(tmpl->identifier + " turned " + std::to_string(orientation) + " at " +
                             std::to_string(x) + ", " + std::to_string(z));
                const int32_t at[3] = {x, 133, z};
                uint8_t reason = 0;
                EXPECT_EQ(buildingManager_validateConstruction_buildableEntityWrapper(at, orientation, NO_ROTATION,
                                                                                      tmpl->id, &reason, 0),
                          0);
                EXPECT_EQ(reason, UNLOADED_CHUNK);
                EXPECT_EQ(buildingManager_constructBuildableWrapper(at, tmpl->id, 0, orientation, NO_ROTATION, 0, 0, 0,
                                                                    0, 0),
                          0u);
            }
        }
    }
    EXPECT_TRUE(buildingManager->map_buildableEntities.empty());
    // Only the refused constructions were logged.
    for (const CapturedLogLine& line : log.lines) {
        EXPECT_NE(line.message.find("is outside the world"), std::string::npos) << line.message;
    }
    // One line per refused construction, 94 * 4 * 8 = 3008 in all. Validation therefore logs
    // nothing for an unloaded chunk and reports it through the reason code alone.
    EXPECT_EQ(log.lines.size(), buildings.size() * 4 * corners.size());
    cleanupNativePlugin();
}

}  // namespace
