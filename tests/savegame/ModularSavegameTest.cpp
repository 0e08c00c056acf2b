// Modular buildings, their modules, strut pillars and the simple building classes in the
// building manager's section: the records' bytes and reading rules, a world of them saved,
// loaded into a fresh game and played on with the same hashes, and faulty records a load
// logs and leaves out while the rest loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "entities/StrutManager.h"
#include "entities/records/ModularRecords.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ModularExports.h"
#include "items/QuorInventory.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/ConstructionWarehouseEntity.h"
#include "power/LvgGeneratorEntity.h"
#include "progression/GenericSuperBuildingEntity.h"
#include "progression/ProgressionRecords.h"
#include "savegame/BuildingSection.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"

namespace {

// A str header and its bytes.
std::vector<uint8_t> keyBytes(const std::string& key) {
    // The header byte carries the length in its low five bits, so a key may have at most 31 bytes:
    // "id" gives a2 69 64, and vec_activeConfigurationRootNode with exactly 31 gives bf. One byte
    // more would yield c0, which is nil in MessagePack and no str header.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(0xa0 + key.size())};
    bytes.insert(bytes.end(), key.begin(), key.end());
    return bytes;
}

// Joins the parts in the order given. A braced part is a list of byte values, not a length, so
// {0x00} adds one zero byte and {0x90} an empty array's header.
std::vector<uint8_t> concatenated(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Looks for the part as one unbroken run anywhere in the bytes. It does not tell the nesting level
// of the match, so callers include enough neighbouring keys to pin the place down.
bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// A taken node: its id, bot id and box list all differ from those of a node as constructed, so it
// cannot be confused with a free attachment point in the written bytes.
ModularEntityConfigurationNodeData configurationNode(int32_t id, uint64_t botId) {
    ModularEntityConfigurationNodeData node;
    node.id = id;
    node.botId = botId;
    node.vec_aabbs.push_back({1, 2, 3, 1, 1, 1, 2, 3, 4});
    return node;
}

}  // namespace

// Compares the written bytes with ones spelled out by hand, so a renamed key, a changed member
// order or another integer width fails here even if writing and reading still agree with each
// other.
TEST(ModularRecords, WriteTheirFixedFormsAndFreeAttachmentPointsAsUnsignedMinusOne) {
    ModularEntityBaseData base;
    // 0x8f heads a map of 15 pairs, the most the one-byte form can count. One member more would
    // need a longer header and one fewer would give 0x8e, so either change shows in this byte.
    EXPECT_EQ(packedSavegameBytes(base)[0], 0x8f);
    // A base node with three attachment points, two of them taken.
    ModularEntityConfigurationNodeData root = configurationNode(1, 70);
    // The free point stands between the taken ones because a child's index is its attachment
    // point: leaving it out of the bytes would move node 3 from point 2 to point 1.
    root.vec_attachmentPoints = {configurationNode(2, 71), ModularEntityConfigurationNodeData{},
                                 configurationNode(3, 72)};
    base.vec_activeConfigurationRootNode.push_back(root);
    const std::vector<uint8_t> bytes = packedSavegameBytes(base);
    // A free point is written as a whole node, six pairs under 0x86. Its id is -1 put down as the
    // unsigned 32-bit ce ff ff ff ff; MessagePack's shortest form of a signed -1 would be the
    // single byte ff. The other members are zeros and empty arrays.
    const std::vector<uint8_t> freePoint =
        concatenated({{0x86}, keyBytes("id"), {0xce, 0xff, 0xff, 0xff, 0xff}, keyBytes("botId"), {0x00},
                keyBytes("vec_attachmentPoints"), {0x90}, keyBytes("vec_aabbs"), {0x90},
                keyBytes("buildOrientationY"), {0x00}, keyBytes("vec_reservedAreaIds"), {0x90}});
    EXPECT_EQ(packedSavegameBytes(ModularEntityConfigurationNodeData{}), freePoint);
    // 0x93 counts three points, the free one included, and the 0x86 straight after it opens the
    // first child, which must be node 2.
    EXPECT_TRUE(contains(bytes, concatenated({keyBytes("vec_attachmentPoints"), {0x93, 0x86}, keyBytes("id"), {0x02}})));
    EXPECT_TRUE(contains(bytes, freePoint));
    ModularEntityBaseData back;
    // Reading and writing once more must give the same bytes, which covers the members of the
    // nested nodes without comparing them one by one.
    readSavegameBytes(bytes, back);
    ASSERT_EQ(back.vec_activeConfigurationRootNode.size(), 1u);
    EXPECT_EQ(packedSavegameBytes(back), bytes);

    // A plain building: one key, then the common record.
    PlainBuildingData plain;
    plain.id = 0x1100000000000005ULL;
    // The cast packs the object as its common record alone. Those bytes must reappear unchanged as
    // the value of the single key, so the derived type adds one map level and nothing else.
    EXPECT_EQ(packedSavegameBytes(plain),
              concatenated({{0x81}, keyBytes("BuildableEntityData"),
                      packedSavegameBytes(static_cast<const BuildableEntityData&>(plain))}));
    GenericModularBuildingEntityData generic;
    EXPECT_EQ(packedSavegameBytes(generic),
              concatenated({{0x81}, keyBytes("ModularEntityBaseData"),
                      packedSavegameBytes(static_cast<const ModularEntityBaseData&>(generic))}));
}

// Feeds short hand-made maps to the readers, so that one rule at a time is tested: what a missing
// member becomes, which types are accepted and whether a read replaces or adds.
TEST(ModularRecords, ReadByTheTypesOfTheirMembers) {
    // Only the common record: the rest as constructed.
    ModularEntityBaseData base;
    base.mbState = 9;
    base = {};
    // A map of one pair whose value is itself an empty map: the nested common record is present
    // but names no members either.
    readSavegameBytes(concatenated({{0x81}, keyBytes("BuildableEntityData"), {0x80}}), base);
    EXPECT_TRUE(base.map_connectedModules.empty());
    EXPECT_TRUE(base.vec_conveyorModules.empty());
    EXPECT_TRUE(base.vec_activeConfigurationRootNode.empty());
    EXPECT_EQ(base.mbState, 0);
    EXPECT_EQ(base.objectColor, (std::array<uint8_t, 3>{255, 255, 255}));
    // The module counts: integer keys, the last of a repeated one wins.
    readSavegameBytes(concatenated({{0x81}, keyBytes("map_connectedModules"), {0x82, 0x07, 0x01, 0x07, 0x03}}), base);
    EXPECT_EQ(base.map_connectedModules, (std::map<uint64_t, int32_t>{{7, 3}}));
    // The str key "a" cannot become a uint64_t, so the read throws instead of skipping the entry.
    EXPECT_THROW(readSavegameBytes(concatenated({{0x81}, keyBytes("map_connectedModules"), {0x81}, keyBytes("a"), {0x01}}),
                                   base),
                 msgpack::type_error);
    // A node id alone: all 32 bits set is a free point; one more does not fit.
    ModularEntityConfigurationNodeData node = configurationNode(5, 5);
    node = {};
    // A constructed node already has the id -1. Starting from 0 makes sure that the -1 expected
    // below comes from the bytes.
    node.id = 0;
    readSavegameBytes(concatenated({{0x81}, keyBytes("id"), {0xce, 0xff, 0xff, 0xff, 0xff}}), node);
    EXPECT_EQ(node.id, -1);
    EXPECT_EQ(node.botId, 0u);
    // The 64-bit value is 0x100000000, that is 4294967296, one above the largest 32-bit pattern.
    // It has to be refused, since cutting it down to 32 bits would turn it into the id 0.
    EXPECT_THROW(readSavegameBytes(concatenated({{0x81}, keyBytes("id"), {0xcf, 0, 0, 0, 1, 0, 0, 0, 0}}), node),
                 std::exception);
    // A tree three levels deep comes back whole; an empty root list is no tree.
    ModularEntityConfigurationNodeData root = configurationNode(1, 70);
    root.vec_attachmentPoints.push_back(configurationNode(2, 71));
    // The free point takes index 0 here, so node 3 is at index 1, the one used for its reserved
    // area below and again after the read.
    root.vec_attachmentPoints[0].vec_attachmentPoints = {ModularEntityConfigurationNodeData{},
                                                         configurationNode(3, 72)};
    root.vec_attachmentPoints[0].vec_attachmentPoints[1].vec_reservedAreaIds = {0x0d00000000000001ULL};
    ModularEntityBaseData tree;
    tree.vec_targetConfigurationRootNode.push_back(root);
    ModularEntityBaseData treeBack;
    readSavegameBytes(packedSavegameBytes(tree), treeBack);
    ASSERT_EQ(treeBack.vec_targetConfigurationRootNode.size(), 1u);
    // at() throws if a level is missing or if the free point before node 3 was dropped, so
    // reaching the leaf already proves the shape of the tree.
    const auto& leaf = treeBack.vec_targetConfigurationRootNode[0].vec_attachmentPoints.at(0).vec_attachmentPoints.at(1);
    EXPECT_EQ(leaf.id, 3);
    EXPECT_EQ(leaf.vec_reservedAreaIds, std::vector<uint64_t>{0x0d00000000000001ULL});
    // With a root in place beforehand, the empty array must clear the list. A reader that
    // appended, or skipped empty arrays, would leave this root standing.
    treeBack.vec_activeConfigurationRootNode.push_back(root);
    readSavegameBytes(concatenated({{0x81}, keyBytes("vec_activeConfigurationRootNode"), {0x90}}), treeBack);
    EXPECT_TRUE(treeBack.vec_activeConfigurationRootNode.empty());
    // Missing members read as constructed.
    StrutManagerData struts;
    readSavegameBytes(concatenated({{0x81}, keyBytes("vec_strutPillars"), {0x90}}), struts);
    EXPECT_EQ(struts.lastState, 0);
    ModularEntityModuleData module;
    readSavegameBytes(concatenated({{0x81}, keyBytes("modularEntityData"), {0x80}}), module);
    EXPECT_EQ(module.modularEntityBaseId, 0u);
    GenericModularBuildingEntityData generic;
    // 0x80 is a map without pairs: not even the key of the base record is there, and the result
    // must still pack like a newly constructed one.
    readSavegameBytes({0x80}, generic);
    EXPECT_EQ(packedSavegameBytes(generic), packedSavegameBytes(GenericModularBuildingEntityData{}));
    // A super building's own loader states.
    GenericSuperBuildingEntityData super;
    // 0xff is the one-byte form of -1, so level is read as signed. The loader list holds one map
    // of two booleans, c3 for true and c2 for false.
    readSavegameBytes(concatenated({{0x81}, keyBytes("SuperBuildingData"), {0x82}, keyBytes("level"), {0xff},
                              keyBytes("vec_lfb"), {0x91, 0x82}, keyBytes("state_input"), {0xc3},
                              keyBytes("state_output"), {0xc2}}),
                      super);
    EXPECT_EQ(super.level, -1);
    ASSERT_EQ(super.vec_lfb.size(), 1u);
    EXPECT_TRUE(super.vec_lfb[0].state_input);
    // The super building's record declares a vec_lfb of its own that hides the common record's
    // member of the same name. The qualified name reaches the hidden one, which must stay empty
    // when the states belong to the super building.
    EXPECT_TRUE(super.BuildableEntityData::vec_lfb.empty());
}

// The sample content's modular factory with its two modules, a strut platform whose first
// column holds two struts, a geological scanner, a component-based building and a generic
// super building, placed in the open west of the origin.
class ModularWorld : public SampleContentGame {
protected:
    // The building game and the loading game both start from this seed and from the same template
    // ids. Saved buildings refer to their templates by id, so a value that changed between the two
    // starts would leave records without a template.
    static constexpr uint64_t SEED = 5150;
    static constexpr uint64_t SCANNER_TEMPLATE = 0x7a00000000000001ULL;
    static constexpr uint64_t SUPER_TEMPLATE = 0x7a00000000000002ULL;
    static constexpr uint64_t COMPONENT_TEMPLATE = 0x7a00000000000003ULL;

    // Adds the three test templates on every start, the one before a load included. They differ in
    // typeCode, and the buildings placed from them come out as a scanner, a generic super building
    // and an entry in the component-based list.
    void startGame() {
        startSampleGame(SEED, [] {
            for (const auto& [id, identifier, typeCode] :
                 {std::tuple{SCANNER_TEMPLATE, "test_geological_scanner", 34},
                  std::tuple{SUPER_TEMPLATE, "test_super_building", 25},
                  std::tuple{COMPONENT_TEMPLATE, "test_component_based", 40}}) {
                auto made = std::make_unique<BuildableObjectTemplate>();
                made->id = id;
                made->identifier = identifier;
                made->name = identifier;
                made->typeCode = typeCode;
                made->size = {2, 2, 2};
                templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
            }
        });
    }
    static uint64_t building(const char* identifier) {
        return host::templateId(host::TemplateKind::BuildableObject, identifier);
    }
    // Places a building unrotated, as 0, 0, 0, 1 is the identity quaternion, and returns its id;
    // the tests take 0 as a refusal. For a module, additionalData01 is the attachment point on the
    // factory: 0 for the factory module, 1 for the fabricator.
    static uint64_t place(uint64_t templateId, int32_t x, int32_t y, int32_t z, uint64_t additionalData01 = 0) {
        const int32_t at[3] = {x, y, z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(at, templateId, 0, 0, rotation, 0, additionalData01, 0, 0,
                                                         0);
    }
    template <typename T>
    static T* entity(uint64_t id) {
        // Gives null both for an id without a building and for a building of another class, so a
        // null check on the result also checks the class.
        return dynamic_cast<T*>(buildingManager->getEntityById(id));
    }
    static ItemTemplate* item(const char* identifier) {
        return templateManager->umap_itemTemplates.find(host::templateId(host::TemplateKind::Item, identifier));
    }

    // The factory pushed as it stands with a fabricator module at the second node.
    void startRebuild() {
        // The order is fixed: open the push, add the nodes parent first, then start. Nodes 2 and 3
        // both hang on node 1, at points 0 and 1, which are the indices place() takes for the same
        // modules. The factory must already stand, as its id is used throughout.
        modularEntityBase_initPushConstructionModeData(factory, 2);
        modularEntityBase_pushConstructionModeData(factory, 2, 1, building("_base_modular_factory"), 0, 0);
        modularEntityBase_pushConstructionModeData(factory, 2, 2, building("_base_factory_module"), 1, 0);
        modularEntityBase_pushConstructionModeData(factory, 2, 3, building("_base_fabricator_module"), 1, 1);
        ASSERT_EQ(modularEntityBase_startConstruction(factory), 1u);
    }

    // Fills the fixture's ids as it builds, and places buildings only after the 4 by 4 square of
    // chunks is there. The function returns void because a failing ASSERT leaves it with a plain
    // return.
    void buildWorld(bool underConstruction) {
        ASSERT_EQ(streamChunks(chunkSquare(-2, -2, 4)).chunks.size(), 16u);
        factory = place(building("_base_modular_factory"), -40, 180, -40);
        power = place(building("_base_factory_module"), -40, 183, -40, 0);
        // While under construction the fabricator's id stays 0: that module is what the
        // construction site is to add.
        if (!underConstruction) {
            fabricator = place(building("_base_fabricator_module"), -37, 183, -37, 1);
        }
        auto* base = entity<ModularEntityBase>(factory);
        ASSERT_NE(base, nullptr);
        if (underConstruction) {
            // A fabricator module comes: material, part of it delivered. The sample content
            // has no node a standing module could leave while the rules hold, so the rubble
            // is set as a dismantle would leave it.
            startRebuild();
            ItemTemplate* plates = item("_base_xenoferrite_plates");
            // All 4 plates must be accepted. The mid-construction test looks for this same count
            // after the load and the ticks that follow.
            ASSERT_EQ(base->lem_deliverItems(plates, 4), 4);
            base->map_activeConstruction_rubbleData[plates->id] = {plates, 2, 1, 10000};
            // The logistics records do not keep their requests yet: the site's are taken
            // back, so that only what the building keeps is compared.
            base->logisticsEntityManager->withdrawRequestsAndProviderTasks();
            // Without objects at the site, the round trip would have nothing of this kind to bring
            // back and would pass for the wrong reason.
            ASSERT_FALSE(base->vec_managedGO_constructionModules.empty());
        } else {
            // The factory is enabled only after the rules have accepted its modules. On a refusal,
            // code holds the reason and is printed with the failure.
            uint16_t code = 0;
            int32_t values[4] = {};
            ASSERT_TRUE(base->validateEnable(&code, {{&values[0], &values[1], &values[2], &values[3]}}, false))
                << code;
            base->enableModularEntity();
        }
        platform = place(building("_base_strut_platform"), -30, 180, -40);
        // The static_cast checks nothing: the platform's template has to carry a StrutManager as
        // its component, and the assertion below catches only a missing one.
        auto* struts = static_cast<StrutManager*>(buildingManager->getEntityById(platform)->sm.component());
        ASSERT_NE(struts, nullptr);
        // The struts go downwards from just below the platform at height 180. Each link is set by
        // hand on both sides, the strut naming its platform and the column listing the strut, and
        // both directions have to come back from the save.
        for (int32_t y : {179, 178}) {
            const uint64_t strut = place(building("_base_strut_pillar"), -30, y, -39);
            ASSERT_NE(strut, 0u);
            auto* managed = entity<ManagedGenericEntity>(strut);
            managed->ownerType = 2;
            managed->relatedEntityId = platform;
            struts->vec_strutPillars[0].vec_columns[0].vec_builtStruts.push_back(strut);
            strutIds.push_back(strut);
        }
        scanner = place(SCANNER_TEMPLATE, -20, 180, -40);
        ASSERT_NE(scanner, 0u);
        entity<GeologicalScannerEntity>(scanner)->startScan();
        ASSERT_NE(place(COMPONENT_TEMPLATE, -20, 180, -20), 0u);
        superBuilding = place(SUPER_TEMPLATE, -20, 180, -30);
        auto* super = entity<GenericSuperBuildingEntity>(superBuilding);
        ASSERT_NE(super, nullptr);
        // These values differ from zero so that a member lost in the save would show up after the
        // load.
        super->level = 1;
        super->currentState = 2;
        super->constructionTimeRemainingMs_fpm = 12345;
        super->map_inventory[7] = 3;
        super->loaderInterface.inputLoaderState = 1;
        // Some ticks pass before the save so that it catches a world in motion, not one whose
        // buildings have never been updated.
        for (int i = 0; i < 30; ++i) {
            tick();
        }
    }
    std::vector<uint64_t> playOn() { return tickHashes(600); }
    // Saved, played on; loaded into a fresh game, saved again and played on.
    void expectRoundTrip(bool underConstruction) {
        expectRoundTripOf([&] { buildWorld(underConstruction); });
    }
    // Proves the load in two ways: the loaded game saves to the same bytes, and it then yields the
    // same hash for each of the 600 ticks as the game that was never interrupted. The loaded game
    // is left running at the end, so callers can inspect its buildings.
    void expectRoundTripOf(const std::function<void()>& build) {
        startGame();
        build();
        LogCapture saveLog;
        const std::vector<uint8_t> saved = saveThroughExports();
        // The message after << is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(saveLog.lines.empty()) << saveLog.messages().front();
        const size_t buildings = buildingManager->map_buildableEntities.size();
        // Taken before playing on, since that moves tick_ forward by another 600.
        const uint64_t savedAt = tick_;
        const std::vector<uint64_t> wentOn = playOn();
        endGame();
        startGame();
        LogCapture log;
        loadThroughExports(saved);
        EXPECT_TRUE(log.lines.empty()) << log.messages().front();
        EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
        // Has to come before playing on, while the loaded state still matches the moment of the
        // save. Both games have thus saved once before their hashes are taken.
        EXPECT_EQ(saveThroughExports(), saved);
        // Sets the counter back to the moment of the save, so that the second run goes through the
        // same tick numbers as the first.
        tick_ = savedAt;
        LogCapture playLog;
        EXPECT_EQ(playOn(), wentOn);
        EXPECT_TRUE(playLog.lines.empty()) << playLog.messages().front();
    }

public:
    // The ids of the placed buildings outlive endGame(). A load keeps building ids, so after it
    // they name the loaded counterparts.
    uint64_t factory = 0;
    uint64_t power = 0;
    uint64_t fabricator = 0;
    uint64_t platform = 0;
    uint64_t scanner = 0;
    uint64_t superBuilding = 0;
    std::vector<uint64_t> strutIds;
};

TEST_F(ModularWorld, AnEnabledFactoryStrutsAScannerAndASuperBuildingPlayOnWithTheSameHashes) {
    // From here on the loaded game is running, 600 ticks past the save, so the checks below look
    // at objects the load created and linked.
    expectRoundTrip(false);
    auto* base = entity<ModularEntityBase>(factory);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->isEnabled, 1);
    // Records hold ids while the running game uses pointers. These checks show that modules and
    // factory point at each other again, and that pcmModule is the power module and not the
    // fabricator.
    EXPECT_EQ(entity<ModularEntityModule>(power)->baseEntity, base);
    EXPECT_EQ(entity<ModularEntityModule>(fabricator)->baseEntity, base);
    EXPECT_EQ(base->map_connectedModuleEntities.size(), 2u);
    EXPECT_EQ(base->pcmModule, entity<ModularEntityModule>(power));
    EXPECT_EQ(entity<GeologicalScannerEntity>(scanner)->state, 1);
    auto* super = entity<GenericSuperBuildingEntity>(superBuilding);
    EXPECT_EQ(std::tuple(super->level, super->currentState, super->loaderInterface.inputLoaderState),
              std::tuple(1, 2, uint8_t{1}));
    // Fills a section straight from the running game, without going through bytes, to see which
    // list and which member a building is written to.
    BuildingManagerData section;
    populateBuildingManagerSection(*buildingManager, section);
    const auto& superRecord = static_cast<const GenericSuperBuildingEntityData&>(
        *section.classList("vec_genericSuperBuildings")->records.at(0));
    // The loader state has to be in the super building's own list and not also in the common
    // record's list of the same name.
    EXPECT_EQ(superRecord.vec_lfb.size(), 1u);
    EXPECT_TRUE(superRecord.BuildableEntityData::vec_lfb.empty());
    EXPECT_EQ(section.classList("vec_componentBasedEntities")->records.size(), 1u);
    // The struts still belong to the platform: they go with it.
    for (const uint64_t strut : strutIds) {
        EXPECT_EQ(entity<ManagedGenericEntity>(strut)->relatedEntityId, platform);
    }
    // Demolishing only the platform must also remove both struts, which works only if the load
    // restored the links between them.
    QuorInventory refund;
    refund.addSlots(8);
    ASSERT_TRUE(buildingManager->demolishBuildable(buildingManager->getEntityById(platform), nullptr, &refund, false));
    for (const uint64_t strut : strutIds) {
        EXPECT_EQ(buildingManager->getEntityById(strut), nullptr);
    }
}

TEST_F(ModularWorld, AFactoryMidConstructionGoesOnWithItsMaterialRubbleAreasAndObjects) {
    expectRoundTrip(true);
    auto* base = entity<ModularEntityBase>(factory);
    ASSERT_NE(base, nullptr);
    // Even after the 600 further ticks the site is open: the factory is still in state 1 and still
    // listed among the active sites.
    EXPECT_EQ(base->mbState, 1);
    EXPECT_EQ(buildingManager->map_activeConstructionSites.count(factory), 1u);
    EXPECT_FALSE(base->vec_managedGO_constructionModules.empty());
    // The 4 plates delivered before the save are counted once, neither lost nor added again by the
    // load.
    EXPECT_EQ(base->map_activeConstruction_materialData.begin()->second.itemsProcessed, 4);
}

// The factory rebuilt by drones: a stocked construction warehouse, a supply drone port
// whose drones carry its material to the site, and a construction drone port that builds it
// in; saved while the drones are out, it plays on alike after the load.
TEST_F(ModularWorld, ConstructionDronesSavedMidRebuildPlayOnWithTheSameHashes) {
    // Declared outside the lambda and captured by reference, because the build step sets them and
    // the checks after the load need them.
    uint64_t warehouse = 0;
    uint64_t port = 0;
    expectRoundTripOf([&] {
        ASSERT_EQ(streamChunks(chunkSquare(-2, -2, 4)).chunks.size(), 16u);
        factory = place(building("_base_modular_factory"), -40, 180, -40);
        power = place(building("_base_factory_module"), -40, 183, -40, 0);
        fabricator = place(building("_base_fabricator_module"), -37, 183, -37, 1);
        warehouse = place(building("_base_construction_warehouse_i"), -50, 180, -34);
        port = place(building("_base_construction_drone_port_i"), -50, 180, -40);
        ASSERT_NE(place(building("_base_supply_drone_port_i"), -50, 180, -46), 0u);
        // The warehouse and the construction port draw from a floor under them, fed by a
        // generator west of them.
        for (int32_t x = -52; x <= -49; ++x) {
            for (int32_t z = -41; z <= -33; ++z) {
                ASSERT_NE(place(building("_base_floor_i"), x, 179, z), 0u);
            }
        }
        auto* generator = entity<LvgGeneratorEntity>(place(building("_base_lvg_generator_i"), -52, 180, -41));
        ASSERT_NE(generator, nullptr);
        generator->fuelManagerSolid.itemBuffer_fuel.addItems(item("_base_biomass"), 5, false);
        auto* stock = entity<ConstructionWarehouseEntity>(warehouse);
        ASSERT_NE(stock, nullptr);
        // The stock is written straight into the entries, so no delivery has to run first. The 3
        // rubble are there to be used up: the last check expects 0 of them.
        stock->entryOf(item("_base_xenoferrite_plates"))->count = 40;
        stock->entryOf(item("_base_technum_rods"))->count = 20;
        stock->entryOf(item("_base_rubble"))->count = 3;
        startRebuild();
        auto* drones = entity<ConstructionDronePortEntity>(port);
        ASSERT_NE(drones, nullptr);
        // Saved once the construction drone has taken the site delivered to.
        for (int i = 0; i < 2400 && drones->constructionTarget == nullptr; ++i) {
            tick();
        }
        ASSERT_EQ(drones->constructionTarget, entity<ModularEntityBase>(factory));
    });
    auto* drones = entity<ConstructionDronePortEntity>(port);
    auto* base = entity<ModularEntityBase>(factory);
    ASSERT_NE(drones, nullptr);
    // The rebuild is finished within the 600 ticks after the load: the factory is back in state 0
    // and the port has let go of its target, while its managed object is still assigned.
    EXPECT_EQ(base->mbState, 0);
    EXPECT_EQ(drones->constructionTarget, nullptr);
    EXPECT_TRUE(drones->managedObject.isAssigned());
    EXPECT_EQ(entity<ConstructionWarehouseEntity>(warehouse)->entryOf(item("_base_rubble"))->count, 0);
}

// Loads the saved world after the change to its section; answers the log.
class RefusedModularRecords : public ModularWorld {
protected:
    // Builds and saves a world, unpacks the bytes, changes the section, packs it again and loads
    // the result into a fresh game. That game is left running for the caller to inspect and end.
    // The change is a plain function pointer, so its lambdas cannot capture and get the building
    // ids through world.
    std::vector<CapturedLogLine> loadChanged(void (*change)(BuildingManagerData& section, const ModularWorld& world)) {
        startGame();
        buildWorld(false);
        std::vector<uint8_t> saved = saveThroughExports();
        endGame();
        auto root = std::make_unique<SavegameRoot>();
        readSavegameBytes(saved, *root);
        change(root->buildingManagerData, *this);
        saved = packedSavegameBytes(*root);
        startGame();
        LogCapture log;
        loadThroughExports(saved);
        return log.lines;
    }
    template <typename Record>
    static Record& recordOf(BuildingManagerData& section, const char* key, uint64_t id) {
        // Searches the list under the key for the id. The static_cast is unchecked, so Record must
        // fit the records kept under that key. An id that is not found throws, so a case cannot
        // pass by silently changing nothing.
        for (auto& record : section.classList(key)->records) {
            if (record->id == id) {
                return static_cast<Record&>(*record);
            }
        }
        throw std::runtime_error("no record");
    }
};

// Breaks one link or record per case and checks the same things each time: the expected log line,
// the number of buildings left, the factory's links, the strut entries saved again and some ticks
// of play.
TEST_F(RefusedModularRecords, FaultyLinksAreLoggedNothingIsLeftHalfBuiltAndTheRestLoads) {
    struct Case {
        const char* text;
        void (*change)(BuildingManagerData& section, const ModularWorld& world);
        // The buildings the load leaves out, and whether the factory keeps both modules.
        size_t missing;
        bool modulesLinked;
    };
    const Case cases[] = {
        {"ModularEntityModule::finalizeSavegameLoad error01",
         [](BuildingManagerData& section, const ModularWorld& world) {
             // No building has the id 12345, so this module alone is left out and the factory
             // keeps one of its two.
             recordOf<ModularEntityModuleData>(section, "vec_modularEntityModules", world.fabricator)
                 .modularEntityBaseId = 12345;
         },
         1, false},
        {"ModularEntityBase::finalizeSavegameLoad: pcmModuleId did not link to valid module.",
         [](BuildingManagerData& section, const ModularWorld& world) {
             // The id belongs to an existing building that is not a module. Only this link is
             // refused: no building is lost and both modules stay connected.
             recordOf<ModularEntityBaseData>(section, "vec_genericModularBuildingData", world.factory).pcmModuleId =
                 world.scanner;
         },
         0, true},
        {"_crawlAndLoadConstructionNodeData: invalid bot",
         [](BuildingManagerData& section, const ModularWorld& world) {
             recordOf<ModularEntityBaseData>(section, "vec_genericModularBuildingData", world.factory)
                 .vec_activeConfigurationRootNode.at(0)
                 .botId = 999999;
         },
         0, true},
        {"StrutManager::StrutPillar::VoxelColumn::StrutEntityData::finalizeSavegameLoad: invalid entity",
         [](BuildingManagerData& section, const ModularWorld& world) {
             // The struts that stand are in column 0. The unknown id goes into column 1, so a
             // fault in one column is tested beside an intact one.
             recordOf<PlainBuildingData>(section, "vec_generics", world.platform)
                 .vec_sm.at(0)
                 .vec_strutPillars.at(0)
                 .vec_columns.at(1)
                 .vec_builtStruts.push_back(0x3500000000999999ULL);
         },
         0, true},
        // The factory refused: its modules name no base and go with it.
        {"BuildingManager::initFromSavegame: vec_genericModularBuildingData entity ",
         [](BuildingManagerData& section, const ModularWorld& world) {
             // Three buildings go missing: the factory, whose template is unknown, and its two
             // modules. With no factory to look at, the modulesLinked value of this case is not
             // used.
             recordOf<ModularEntityBaseData>(section, "vec_genericModularBuildingData", world.factory)
                 .buildableObjectTemplateId = 999999;
         },
         3, false},
        {"SuperBuildingEntity::initFromSavegame: no loader states, both set off",
         [](BuildingManagerData& section, const ModularWorld& world) {
             recordOf<GenericSuperBuildingEntityData>(section, "vec_genericSuperBuildings", world.superBuilding)
                 .vec_lfb.clear();
         },
         0, true},
    };
    for (const Case& entry : cases) {
        // This first world is built only to count its buildings. loadChanged() builds the same one
        // again and sets the ids anew before it saves.
        startGame();
        buildWorld(false);
        const size_t buildings = buildingManager->map_buildableEntities.size();
        endGame();
        const std::vector<CapturedLogLine> lines = loadChanged(entry.change);
        // The text may match any part of a line, so a message that goes on with an id or other
        // details is still found.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const CapturedLogLine& line) {
                                    return line.message.find(entry.text) != std::string::npos;
                                }))
            << entry.text;
        // Cutting the links to a removed module asks modular buildings only.
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                 [](const CapturedLogLine& line) {
                                     return line.message.find("virtual getMED called") != std::string::npos;
                                 }))
            << entry.text;
        EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings - entry.missing) << entry.text;
        // The super building was saved with its input loader on. It must stay on in the other
        // cases and be off only where its states were cleared; the case texts tell the two apart
        // by their beginning.
        if (auto* super = entity<GenericSuperBuildingEntity>(superBuilding); super != nullptr && entry.missing == 0) {
            const bool statesLost = std::string(entry.text).starts_with("SuperBuildingEntity");
            EXPECT_EQ(super->loaderInterface.inputLoaderState, statesLost ? 0 : 1) << entry.text;
        }
        // Null in the case where the factory itself was refused, so its links are checked only
        // where it still stands.
        if (auto* base = entity<ModularEntityBase>(factory)) {
            EXPECT_EQ(base->map_connectedModuleEntities.size(), entry.modulesLinked ? 2u : 1u) << entry.text;
            for (const BuildableEntity* node : base->modularEntityData.vec_connectionNodes) {
                // A connection node is either empty or the very object the manager holds under
                // that id, so no pointer to a module left out of the load may remain.
                EXPECT_TRUE(node == nullptr || buildingManager->getEntityById(node->id) == node) << entry.text;
            }
        }
        // Saved again, an emptied strut entry is 0.
        BuildingManagerData section;
        populateBuildingManagerSection(*buildingManager, section);
        // The first record of vec_generics is taken as the platform's. If it had no strut manager,
        // at(0) below would throw and fail the test.
        if (auto* platformRecord = section.classList("vec_generics")->records.empty()
                                       ? nullptr
                                       : section.classList("vec_generics")->records.front().get()) {
            for (const auto& column : platformRecord->vec_sm.at(0).vec_strutPillars.at(0).vec_columns) {
                for (const uint64_t strut : column.vec_builtStruts) {
                    EXPECT_TRUE(strut == 0 || buildingManager->getEntityById(strut) != nullptr) << entry.text;
                }
            }
        }
        // The repaired world must also run: 60 ticks go over the links that were cut. No hashes
        // are compared, since the changed save differs from the original game.
        for (int i = 0; i < 60; ++i) {
            tick();
        }
        endGame();
    }
}
