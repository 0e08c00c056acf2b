// Pole grids and their power lines through a save and a load into a fresh game.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EnergySystemExports.h"
#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/TemplateBuildableObjectExports.h"
#include "exports/TemplateBuildingDataExports.h"
#include "host/SampleContent.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/BatteryEntity.h"
#include "power/BurnerGeneratorEntity.h"
#include "power/EnergySystem.h"
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/SolarPanelEntity.h"
#include "power/TransformerEntity.h"
#include "power/TransformerGroup.h"
#include "savegame/EnergySystemRecords.h"
#include "fluids/FluidRecords.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// Builds small worlds of poles, power lines, transformers, generators and a battery through the
// host exports, saves them, ends the game and loads the bytes into a fresh one. The round trips
// share a path: build, tick, save, note the tick, record the hashes of the next 60 ticks, end the
// game, start it again, load, compare, save again and replay those ticks. Ids, copied values and
// the saved bytes cross from one game to the next; entities are looked up again after a load. The
// record tests need no game: they pack or read single records and pin their MessagePack bytes and
// their refusals.
class SavedPoleGrids : public SampleContentGame {
protected:
    static constexpr uint64_t POLE_SEED = 4712;
    static constexpr uint64_t POLE_OWNER = 0x5150;
    static constexpr int32_t POLE_GROUND = 150;

    // Gives the new building's id; the tests take 0 to mean that nothing was built and assert on
    // it before they use the id.
    static uint64_t placePole(int32_t x) {
        const int32_t at[3] = {x, POLE_GROUND, 0};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(
            at, host::templateId(host::TemplateKind::BuildableObject, "_base_power_pole_i"), 0, 0, rotation, 0, 0, 0,
            0, 0);
    }
    static uint64_t placeAt(uint64_t templateId, const Int3& p) {
        const int32_t at[3] = {p.x, p.y, p.z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(at, templateId, 0, 0, rotation, 0, 0, 0, 0, 0);
    }
    // The hashes of the next ticks.
    std::vector<uint64_t> hashesOfTicks(int count) {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < count; ++i) {
            // Keeps the hashes in tick order, so two runs compare tick by tick. Callers note tick_
            // before the first run and set it back before the second, so that both series start
            // from the same tick number.
            hashes.push_back(tick());
        }
        return hashes;
    }
    // Looks the building up anew at each call and dereferences straight away, so the id must name
    // a standing building that has a pole grid consumer. A reference taken from it must not be
    // used after endGame().
    static PoleGridManager& consumerOf(uint64_t id) {
        return *PoleGridManager::of(buildingManager->getEntityById(id)->getPGM());
    }
    // The chunks around the origin streamed in, and an owner holding five power lines.
    void streamWithLineOwner() {
        // Chunks -2 to 1 on both axes, 4 x 4 = 16. A failed ASSERT leaves just this helper and not
        // the test, which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(streamChunks(chunkSquare(-2, -2, 4)).chunks.size(), 16u);
        Character* owner = characterManager->createCharacter(POLE_OWNER, "owner");
        ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(owner->inventory.entityId, lineItemId(), 5, 0));
    }
    static uint64_t lineItemId() { return host::templateId(host::TemplateKind::Item, "_base_power_line_i"); }
    // The owner joins the two buildings by a line.
    static bool joinByOwner(uint64_t a, uint64_t b) {
        // The export writes its two extra results through pointers; they are dropped here, and the
        // returned bool alone tells whether the line was made. The event acts for POLE_OWNER, so
        // streamWithLineOwner() has to run first.
        int32_t kind = 0;
        uint64_t item = 0;
        return poleConnectionEvent_processEvent(POLE_OWNER, lineItemId(), a, b, &kind, &item);
    }
};

TEST_F(SavedPoleGrids, LinesAndGridsComeBackWithTheirIdsBlocksAndCharge) {
    startSampleGame(POLE_SEED, [] {});
    ASSERT_NO_FATAL_FAILURE(streamWithLineOwner());
    const uint64_t poles[3] = {placePole(-10), placePole(0), placePole(10)};
    for (const uint64_t pole : poles) {
        ASSERT_NE(pole, 0u);
    }
    // The two joins make a chain from -10 over 0 to 10; the internal line below then closes it to
    // a triangle, which the last checks of this test rely on.
    ASSERT_TRUE(joinByOwner(poles[0], poles[1]));
    ASSERT_TRUE(joinByOwner(poles[1], poles[2]));
    // An internal line is saved and counted too.
    new PowerLine(buildingManager->getEntityById(poles[2]), buildingManager->getEntityById(poles[0]), nullptr, true);
    // Nothing here produces, stores or asks for energy, so the charge is set by hand and expected
    // to stand at 1234 through the ticks before the save.
    consumerOf(poles[0]).poleGrid->battery_storedCharge_kj = 1234;
    const uint64_t gridId = energySystem_getPoleGridIdByEntityId(poles[1]);
    // poles[0] holds two lines by now, the joined one and the internal one. The line picked must
    // have at least one block, because front() is called on its block list.
    const PowerLine* line = consumerOf(poles[0]).map_powerLines.begin()->second;
    const uint64_t lineId = line->id;
    // A copy, as the line itself does not outlive endGame().
    const std::vector<Float3> points = line->vec_renderPoints;
    const uint64_t firstBlock = line->vec_powerLineBlocks.front().id;
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    LogCapture saveLog;
    const std::vector<uint8_t> saved = saveThroughExports();
    // The streamed text is evaluated just when the comparison fails, that is, when there is at
    // least one line, so front() is not called on an empty list.
    EXPECT_EQ(saveLog.lines.size(), 0u) << saveLog.messages().front();
    // 0x91 opens a MessagePack array of one entry: the three poles were saved as a single grid.
    EXPECT_EQ(bytesAfterKey(saved, "vec_poleGrids", 1), std::vector<uint8_t>{0x91});
    const uint64_t savedAt = tick_;
    // The saved game plays on, and its hashes are the yardstick for the loaded one. The tick
    // number is read before this, since these ticks move the game past the moment of the save.
    const std::vector<uint64_t> wentOn = hashesOfTicks(60);
    endGame();

    startSampleGame(POLE_SEED, [] {});
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u) << log.messages().front();
    EXPECT_EQ(energySystem_getPoleGridIdByEntityId(poles[0]), gridId);
    EXPECT_EQ(energySystem_getPoleGridIdByEntityId(poles[2]), gridId);
    ASSERT_EQ(energySystemManager->map_poleGrids.size(), 1u);
    EXPECT_EQ(energySystemManager->map_poleGrids.begin()->second->battery_storedCharge_kj, 1234);
    // The line records parked by id while loading must have been used up by the time the load
    // returns.
    EXPECT_TRUE(energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId.empty());
    PoleGridManager& first = consumerOf(poles[0]);
    // One joined line to poles[1] and the internal line to poles[2]. The middle pole below also
    // has two, both of them joined lines.
    EXPECT_EQ(first.map_powerLines.size(), 2u);
    EXPECT_EQ(first.internalConnectionCount, 1);
    EXPECT_EQ(consumerOf(poles[1]).map_powerLines.size(), 2u);
    ASSERT_EQ(first.map_powerLines.count(lineId), 1u);
    const PowerLine* restored = first.map_powerLines.at(lineId);
    EXPECT_EQ(restored->vec_renderPoints, points);
    EXPECT_EQ(restored->vec_powerLineBlocks.front().id, firstBlock);
    // Three lines stand, yet two are expected here: the building manager's map leaves out the
    // internal one, which the poles themselves hold and count.
    EXPECT_EQ(buildingManager->map_powerLines.size(), 2u);
    // Saved again before any tick, so a difference in the bytes comes from the load and not from
    // play.
    EXPECT_EQ(saveThroughExports(), saved);
    // The fresh game has its own tick number; without setting it back the two hash series would
    // start at different ticks.
    tick_ = savedAt;
    EXPECT_EQ(hashesOfTicks(60), wentOn);
    // The restored line comes down like any other; the loop keeps the grid whole.
    EXPECT_TRUE(poleDisconnectionEventByEntityId_processEvent(POLE_OWNER, lineItemId(), lineId));
    EXPECT_EQ(first.map_powerLines.size(), 1u);
    // A triangle without one of its sides still connects its three corners, so the two poles must
    // still report the same grid id.
    EXPECT_EQ(energySystem_getPoleGridIdByEntityId(poles[0]), energySystem_getPoleGridIdByEntityId(poles[1]));
}

// Transformers stand on a floor of building parts with their energy-grid consumer on the
// part below and a power line to a pole; the template comes through the registration
// exports as the host's would.
class SavedTransformers : public SavedPoleGrids {
protected:
    static constexpr uint64_t TRANSFORMER_TEMPLATE = 0x7A11;
    static constexpr int32_t FLOOR_Y = 160;
    static constexpr int32_t FLOOR_Z = 20;

    // Used for the game that saves and for the one that loads, so the transformer's template is
    // known again before its records are read.
    void startGame() {
        startSampleGame(POLE_SEED, [] {
            const int32_t size[3] = {1, 1, 1};
            const int32_t top[3] = {0, 0, 0};
            templateManager_registerBuildableObjectTemplate(
                TRANSFORMER_TEMPLATE, "_test_transformer", 0, "Transformer", 0, 18, 0, 0, 1, size, 0, 0, 3, 0, 0, 0,
                0, 2, 0, 1, 0, 1, 12, top, 4, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 250, 0, 0, 0, 0, 255, 255, 255, -1);
            // 600 units in fixed point with 10000 to the unit. The groups hold a sixtieth of it
            // per enabled transformer: 6000000 / 60 = 100000, the 10 * 10000 checked after the
            // loads. It is set after the registration and before the template is finalized.
            templateManager_botTypeSpecific_transformer(TRANSFORMER_TEMPLATE, 600 * 10000);
            templateManager_finalizeBuildableObjectTemplate(TRANSFORMER_TEMPLATE);
        });
    }
    static TransformerEntity* transformerOf(uint64_t id) {
        return TransformerEntity::of(buildingManager->getEntityById(id));
    }
    // A group is filed in the transformer's pole grid under the id of the energy system on its
    // floor side, so both the grid and the system decide which group is found. Gives null when
    // there is none, which lets a test assert on it instead of failing in at().
    static const TransformerGroup* groupOf(uint64_t id) {
        TransformerEntity* te = transformerOf(id);
        const auto& groups = te->poleGrid()->map_transformerGroupsByLvgId;
        const auto found = groups.find(te->currentLvgId());
        return found != groups.end() ? found->second : nullptr;
    }
};

TEST_F(SavedTransformers, TransformersComeBackInTheirGroupsWithTheirFlags) {
    startGame();
    ASSERT_NO_FATAL_FAILURE(streamWithLineOwner());
    const uint64_t floorTemplate = host::templateId(host::TemplateKind::BuildableObject, "_base_floor_i");
    // Three parts in a row, so that the transformers over x = 0 and x = 2 have their consumers in
    // one energy system.
    for (int32_t x = 0; x < 3; ++x) {
        ASSERT_NE(placeAt(floorTemplate, {x, FLOOR_Y, FLOOR_Z}), 0u) << x;
    }
    const uint64_t first = placeAt(TRANSFORMER_TEMPLATE, {0, FLOOR_Y + 1, FLOOR_Z});
    const uint64_t second = placeAt(TRANSFORMER_TEMPLATE, {2, FLOOR_Y + 1, FLOOR_Z});
    const uint64_t pole =
        placeAt(host::templateId(host::TemplateKind::BuildableObject, "_base_power_pole_i"), {-6, FLOOR_Y, FLOOR_Z});
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_NE(pole, 0u);
    ASSERT_TRUE(joinByOwner(pole, first));
    // The second transformer reaches the pole through the first, and so this line alone ties it to
    // the pole grid; the test cuts it at the end.
    ASSERT_TRUE(joinByOwner(first, second));
    ASSERT_TRUE(transformerOf(first)->isRegisteredAtTransformerGroup);
    ASSERT_NE(groupOf(first), nullptr);
    // Same pole grid and same energy system, hence one group with two members.
    ASSERT_EQ(groupOf(first), groupOf(second));
    transformerOf(second)->setEnabled(false);
    // Both flags are written straight into the fields, as no short circuit happens in this world;
    // they must come through the save as true.
    transformerOf(second)->lastDisableWasShortCircuit = true;
    transformerOf(second)->showShortCircuitMessage = true;
    const uint64_t lvgId = transformerOf(first)->currentLvgId();
    const uint64_t gridId = energySystem_getPoleGridIdByEntityId(first);
    ASSERT_EQ(energySystem_getPoleGridIdByEntityId(pole), gridId);
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    LogCapture saveLog;
    const std::vector<uint8_t> saved = saveThroughExports();
    EXPECT_EQ(saveLog.lines.size(), 0u) << saveLog.messages().front();
    const uint64_t savedAt = tick_;
    const std::vector<uint64_t> wentOn = hashesOfTicks(60);
    endGame();

    startGame();
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u) << log.messages().front();
    EXPECT_EQ(energySystem_getPoleGridIdByEntityId(first), gridId);
    // The id a transformer's group is filed under is that of the energy system its building
    // belongs to, and it must be unchanged by the load.
    EXPECT_EQ(energySystem_getEnergySystemIdByEntityId(second), lvgId);
    const TransformerGroup* group = groupOf(first);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, groupOf(second));
    EXPECT_EQ(group->lvgId, lvgId);
    // The enabled transformer alone counts: 600 * 10000 / 60 = 100000. With the second one enabled
    // it would be twice that.
    EXPECT_EQ(group->transmissionCapacity, 10 * 10000);
    // Maps and count arrays have to agree: one member on the enabled side, one on the disabled
    // side, both counted at index 0.
    EXPECT_EQ(group->map_transformers_enabled.count(first), 1u);
    EXPECT_EQ(group->map_transformers_disabled.count(second), 1u);
    EXPECT_EQ(group->enabledTransformerArray[0], 1);
    EXPECT_EQ(group->disabledTransformerArray[0], 1);
    EXPECT_TRUE(transformerOf(first)->isRegisteredAtTransformerGroup);
    EXPECT_TRUE(transformerOf(second)->lastDisableWasShortCircuit);
    EXPECT_TRUE(transformerOf(second)->showShortCircuitMessage);
    EXPECT_EQ(saveThroughExports(), saved);
    tick_ = savedAt;
    EXPECT_EQ(hashesOfTicks(60), wentOn);
    // The restored group follows the transformers as before: the last to leave drops it.
    EXPECT_TRUE(poleDisconnectionEvent_processEvent(POLE_OWNER, lineItemId(), first, second));
    // Without the line between them the second transformer is cut off from the pole and the first
    // one, so the two must now be in different pole grids.
    EXPECT_NE(energySystem_getPoleGridIdByEntityId(first), energySystem_getPoleGridIdByEntityId(second));
    // Looked up in the second transformer's new pole grid under the same energy system id. Its
    // group there must still list it as disabled.
    EXPECT_EQ(groupOf(second)->map_transformers_disabled.count(second), 1u);
}

TEST_F(SavedTransformers, AChangedTemplateKeepsTheSavedCapacityAndSaysSoEachTick) {
    startGame();
    // No line is drawn in this test, so no owner is needed; the lone transformer has a pole grid
    // and a group of its own.
    ASSERT_EQ(streamChunks(chunkSquare(-2, -2, 4)).chunks.size(), 16u);
    const uint64_t floorTemplate = host::templateId(host::TemplateKind::BuildableObject, "_base_floor_i");
    ASSERT_NE(placeAt(floorTemplate, {0, FLOOR_Y, FLOOR_Z}), 0u);
    const uint64_t te = placeAt(TRANSFORMER_TEMPLATE, {0, FLOOR_Y + 1, FLOOR_Z});
    ASSERT_NE(te, 0u);
    const std::vector<uint8_t> saved = saveThroughExports();
    endGame();

    // The content now gives the transformer twice the capacity.
    startSampleGame(POLE_SEED, [] {
        const int32_t size[3] = {1, 1, 1};
        const int32_t top[3] = {0, 0, 0};
        // The arguments must stay the same as in startGame(), so that the capacity set below is
        // the one thing that differs between the two contents.
        templateManager_registerBuildableObjectTemplate(
            TRANSFORMER_TEMPLATE, "_test_transformer", 0, "Transformer", 0, 18, 0, 0, 1, size, 0, 0, 3, 0, 0, 0, 0, 2,
            0, 1, 0, 1, 12, top, 4, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 250, 0, 0, 0, 0, 255, 255, 255, -1);
        templateManager_botTypeSpecific_transformer(TRANSFORMER_TEMPLATE, 1200 * 10000);
        templateManager_finalizeBuildableObjectTemplate(TRANSFORMER_TEMPLATE);
    });
    loadThroughExports(saved);
    const TransformerGroup* group = groupOf(te);
    ASSERT_NE(group, nullptr);
    // The load takes 100000 from the save although the new template would give 200000.
    EXPECT_EQ(group->transmissionCapacity, 10 * 10000);
    // The capture starts after the load, so it holds what the two ticks log and nothing else.
    LogCapture log;
    tick();
    tick();
    // calc follows the new template, 1200 * 10000 / 60 = 200000; cache is the saved 600 * 10000 /
    // 60 = 100000.
    const std::string expected = "transmission capacity mismatch, tgLVGid: " + std::to_string(group->lvgId) +
                                 ", calc: 200000, cache: 100000 (level 1)";
    // Two ticks, two equal messages: the first tick reports the difference without putting the
    // cached value right, or the second would have been silent.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{expected, expected}));
}

// A burner feeds the pole grid; a transformer on the floor passes its energy to the floor's
// energy system, where the transformer's own part asks for it. A group filed under a key that
// is not its own system's, or names no system, is not restored: the system goes unfed.
TEST_F(SavedTransformers, AGroupNamingAnotherOrNoEnergySystemIsNotRestoredAndFeedsNothing) {
    startGame();
    ASSERT_NO_FATAL_FAILURE(streamWithLineOwner());
    const uint64_t floorTemplate = host::templateId(host::TemplateKind::BuildableObject, "_base_floor_i");
    ASSERT_NE(placeAt(floorTemplate, {0, FLOOR_Y, FLOOR_Z}), 0u);
    const uint64_t te = placeAt(TRANSFORMER_TEMPLATE, {0, FLOOR_Y + 1, FLOOR_Z});
    const uint64_t pole =
        placeAt(host::templateId(host::TemplateKind::BuildableObject, "_base_power_pole_i"), {-6, FLOOR_Y, FLOOR_Z});
    const uint64_t burner = placeAt(host::templateId(host::TemplateKind::BuildableObject, "_base_burner_generator_i"),
                                    {-14, FLOOR_Y, FLOOR_Z + 4});
    ASSERT_NE(te, 0u);
    ASSERT_NE(pole, 0u);
    ASSERT_NE(burner, 0u);
    ASSERT_TRUE(joinByOwner(burner, pole));
    ASSERT_TRUE(joinByOwner(pole, te));
    auto* generator = dynamic_cast<BurnerGeneratorEntity*>(buildingManager->getEntityById(burner));
    ASSERT_NE(generator, nullptr);
    // The fuel has to last for the ticks before the save and for the 600 after a load, as the
    // intact case expects a full supply at the end.
    generator->fuelManagerSolid.itemBuffer_fuel.addItems(
        templateManager_getItemTemplate(host::templateId(host::TemplateKind::Item, "_base_biomass")), 20, false);
    // The demand sits on the floor side, not in the pole grid, so it can be met through the
    // transformer alone. 2 * 10000 is well within the group's 10 * 10000.
    transformerOf(te)->energyGridManager.setPermanentPowerDemand(2 * 10000);
    const uint64_t lvgId = transformerOf(te)->currentLvgId();
    const uint64_t gridId = energySystem_getPoleGridIdByEntityId(te);
    ASSERT_NE(lvgId, 0u);
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    // Goes through the global manager at each call, so the same lambda serves every game started
    // below. at() throws if the system did not come back.
    const auto systemFed = [&] { return energySystemManager->map_energySystems.at(lvgId)->energySatisfactionLevel; };
    // 10000 stands for a demand met in full.
    ASSERT_EQ(systemFed(), 10000);
    const std::vector<uint8_t> saved = saveThroughExports();
    endGame();

    struct Damage {
        const char* what;
        // The key the group is filed under in the map; lvgId below is what the group's own record
        // says. A sound save has the same id in both.
        uint64_t key;
        uint64_t lvgId;
    };
    const uint64_t noSystem = lvgId + 1000;
    // The intact case takes the same way through unpacking and repacking, which shows that a
    // refusal in the other two comes from the changed ids.
    for (const Damage& damage : {Damage{"intact", lvgId, lvgId}, Damage{"key differs from lvgId", lvgId, noSystem},
                                 Damage{"key names no system", noSystem, noSystem}}) {
        SCOPED_TRACE(damage.what);
        // Read afresh from the saved bytes for each case, so that one case's changes do not carry
        // over into the next.
        auto root = std::make_unique<SavegameRoot>();
        readSavegameBytes(saved, *root);
        ASSERT_EQ(root->energySystemManagerData.vec_poleGrids.size(), 1u);
        auto& groups = root->energySystemManagerData.vec_poleGrids[0].map_transformerGroups;
        ASSERT_EQ(groups.count(lvgId), 1u);
        // A copy and not a reference, because the assignment two lines down replaces the whole map
        // and would destroy the entry referred to.
        TransformerGroupData group = groups.at(lvgId);
        group.lvgId = damage.lvgId;
        groups = {{damage.key, group}};
        startGame();
        LogCapture log;
        loadThroughExports(packedSavegameBytes(*root));
        for (int i = 0; i < 600; ++i) {
            tick();
        }
        PoleGrid* grid = energySystemManager->map_poleGrids.at(gridId);
        // Both comparisons are needed. The second case fails the first one, while the third has
        // key and lvgId equal to each other and is told apart only by the saved id.
        const bool intact = damage.key == damage.lvgId && damage.key == lvgId;
        EXPECT_EQ(grid->map_transformerGroupsByLvgId.size(), intact ? 1u : 0u);
        // The burner still runs in the damaged cases, but without a group nothing crosses to the
        // floor, so the level is 0.
        EXPECT_EQ(systemFed(), intact ? 10000 : 0);
        const std::string error = "EnergySystemManager::finalizeSavegameLoad: transformer group " +
                                  std::to_string(damage.key) + " (lvgId " + std::to_string(damage.lvgId) +
                                  ") of pole grid " + std::to_string(gridId) +
                                  " names no restored energy system; not restored";
        // The capture spans the load and 600 ticks, and one message is expected: the refusal is
        // told once at the load and not repeated while playing.
        EXPECT_EQ(log.count(error, 2), intact ? 0u : 1u) << ::testing::PrintToString(log.messages());
        endGame();
    }
}

using EnergyRecordBytes = std::vector<uint8_t>;

// Writes the numbers as a plain list under one key, so a test can offer a record more entries or
// larger values than its own member could hold.
EnergyRecordBytes energyRecordNumbers(const char* key, std::vector<int64_t> values) {
    return packedOneKeyMap(key, [&](auto& packer) { packer.pack(values); });
}

// Takes a signed 64-bit value, which covers both the negative ids and the full unsigned 32-bit
// range tried below.
EnergyRecordBytes energyRecordNumber(const char* key, int64_t value) {
    return packedOneKeyMap(key, [&](auto& packer) { packer.pack(value); });
}

TEST(EnergySectionRecords, FixedArraysAndCountsKeepTheirFormsWhateverTheyHold) {
    BuildingPartChunkGroupData group;
    group.enabledBuildingsArray[3] = 300;
    group.enabledBuildingsArray[4] = 5;
    PoleGridData grid;
    grid.enabledBuildingsArray[3] = 300;
    grid.enabledBuildingsArray[4] = 5;
    // 0xdc 0x01 0x00 announces 256 entries; then three zeros, 300 as 0xcd 0x01 0x2c, 5 in one byte
    // and the next zero. The array is written at its full length with its zeros, while each number
    // takes its shortest form.
    const EnergyRecordBytes counts = {0xdc, 0x01, 0x00, 0x00, 0x00, 0x00, 0xcd, 0x01, 0x2c, 0x05, 0x00};
    for (const EnergyRecordBytes& bytes : {packedSavegameBytes(group), packedSavegameBytes(grid)}) {
        EXPECT_EQ(bytesAfterKey(bytes, "enabledBuildingsArray", counts.size()), counts);
        EXPECT_EQ(bytesAfterKey(bytes, "disabledBuildingsArray", 4), (EnergyRecordBytes{0xdc, 0x01, 0x00, 0x00}));
        EXPECT_EQ(bytesAfterKey(bytes, "permanentEnergyDemand", 4), (EnergyRecordBytes{0xdc, 0x01, 0x00, 0x00}));
    }
    const EnergyRecordBytes gridBytes = packedSavegameBytes(grid);
    // 0xde is the map form for 16 keys and more; a smaller record would open with a byte from 0x80
    // to 0x8f.
    EXPECT_EQ(gridBytes.front(), 0xde);
    // A list of nine entries fits the one-byte header, 0x90 + 9. Empty maps and zero numbers are
    // written too, as 0x80 and 0x00, and their keys are not left out.
    EXPECT_EQ(bytesAfterKey(gridBytes, "energyPerProducerPriorityGroup", 1), EnergyRecordBytes{0x99});
    EXPECT_EQ(bytesAfterKey(gridBytes, "map_transformerGroups", 1), EnergyRecordBytes{0x80});
    EXPECT_EQ(bytesAfterKey(gridBytes, "maxTotalProducerOutputPerTick_lastTick", 1), EnergyRecordBytes{0x00});
    const EnergyRecordBytes transformers = packedSavegameBytes(TransformerGroupData{});
    // Sixteen entries are one too many for the one-byte header, which ends at 15, so the count
    // follows 0xdc in two bytes.
    EXPECT_EQ(bytesAfterKey(transformers, "enabledTransformerArray", 3), (EnergyRecordBytes{0xdc, 0x00, 0x10}));
    EXPECT_EQ(bytesAfterKey(transformers, "disabledTransformerArray", 3), (EnergyRecordBytes{0xdc, 0x00, 0x10}));
    PowerLineData internal;
    internal.isInternalConnection = true;
    const EnergyRecordBytes line = packedSavegameBytes(internal);
    // An internal line without blocks or points still writes both keys, each with an empty list.
    EXPECT_EQ(bytesAfterKey(line, "vec_powerLineBlocks", 1), EnergyRecordBytes{0x90});
    EXPECT_EQ(bytesAfterKey(line, "vec_renderPoints", 1), EnergyRecordBytes{0x90});
    PumpjackEntityData pumpjack;
    pumpjack.drillPos = {5, -3, 40};
    // A list of three, with -3 as the single byte 0xfd and 40 as 0x28.
    EXPECT_EQ(bytesAfterKey(packedSavegameBytes(pumpjack), "drillPos", 4), (EnergyRecordBytes{0x93, 0x05, 0xfd, 0x28}));
    // A pipe keeps all it saves in its common record.
    PipeEntityData pipe;
    pipe.id = 0x0c00000000000005ULL;
    // 0x81 opens a map of one key and 0xb3 a string of 0xb3 - 0xa0 = 19 characters, the length of
    // the key below.
    EnergyRecordBytes onlyCommon = {0x81, 0xb3};
    const std::string key = "BuildableEntityData";
    onlyCommon.insert(onlyCommon.end(), key.begin(), key.end());
    // The cast packs the pipe as its base record, which gives the bytes that must follow the key.
    const EnergyRecordBytes common = packedSavegameBytes(static_cast<const BuildableEntityData&>(pipe));
    onlyCommon.insert(onlyCommon.end(), common.begin(), common.end());
    EXPECT_EQ(packedSavegameBytes(pipe), onlyCommon);
}

TEST(EnergySectionRecords, AreReadByTheWidthsAndBoundsOfTheirOwnMembers) {
    BuildingPartChunkGroupData group;
    // Ten numbers for an array of 256: a shorter list fills the front, and the entry after it
    // stays at 0.
    readSavegameBytes(energyRecordNumbers("enabledBuildingsArray", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), group);
    EXPECT_EQ(group.enabledBuildingsArray[9], 10);
    EXPECT_EQ(group.enabledBuildingsArray[10], 0);
    // One entry more than the 256 the array holds is refused, not cut off.
    EXPECT_THROW(readSavegameBytes(energyRecordNumbers("enabledBuildingsArray", std::vector<int64_t>(257)), group),
                 msgpack::type_error);
    // 65535 is the largest value of the unsigned 16-bit entries; one more must raise an error
    // instead of wrapping to 0.
    EXPECT_THROW(readSavegameBytes(energyRecordNumbers("enabledBuildingsArray", {65536}), group), msgpack::type_error);
    PoleGridData grid;
    readSavegameBytes(energyRecordNumbers("energyPerProducerPriorityGroup", std::vector<int64_t>(9, 4)), grid);
    EXPECT_EQ(grid.energyPerProducerPriorityGroup[8], 4);
    EXPECT_THROW(readSavegameBytes(energyRecordNumbers("energyPerProducerPriorityGroup", std::vector<int64_t>(10)), grid),
                 msgpack::type_error);
    // gridState is signed in a pole grid, a byte in an energy system.
    readSavegameBytes(packedOneKeyMap("gridState", [](auto& packer) { packer.pack(-1); }), grid);
    EXPECT_EQ(grid.gridState, -1);
    EnergySystemData system;
    EXPECT_THROW(readSavegameBytes(packedOneKeyMap("gridState", [](auto& packer) { packer.pack(-1); }), system),
                 msgpack::type_error);
    // Key 5 twice: one entry, the second value's member over the first's.
    readSavegameBytes(packedOneKeyMap("map_transformerGroups",
                                [](auto& packer) {
                                    // Packed by hand because a std::map could not hold the key
                                    // twice. The counts given to pack_map have to match the pairs
                                    // that follow, or the reader would take later values for keys.
                                    packer.pack_map(2);
                                    packer.pack(5);
                                    packer.pack_map(3);
                                    packer.pack(std::string("lvgId"));
                                    packer.pack(5);
                                    packer.pack(std::string("transmissionCapacity"));
                                    packer.pack(3);
                                    packer.pack(std::string("vec_transformers_enabled"));
                                    packer.pack(std::vector<uint64_t>{9});
                                    packer.pack(5);
                                    packer.pack_map(1);
                                    packer.pack(std::string("transmissionCapacity"));
                                    packer.pack(7);
                                }),
                      grid);
    ASSERT_EQ(grid.map_transformerGroups.size(), 1u);
    // The first value sets lvgId 5, capacity 3 and the list {9}; the second names the capacity
    // alone and makes it 7. What it does not name stays as the first left it.
    EXPECT_EQ(grid.map_transformerGroups.at(5).lvgId, 5u);
    EXPECT_EQ(grid.map_transformerGroups.at(5).transmissionCapacity, 7);
    EXPECT_EQ(grid.map_transformerGroups.at(5).vec_transformers_enabled, std::vector<uint64_t>{9});
    EXPECT_THROW(readSavegameBytes(packedOneKeyMap("map_transformerGroups",
                                             [](auto& packer) {
                                                 packer.pack_map(1);
                                                 // Group keys are unsigned, so a negative key fails
                                                 // the read even though the group under it is empty.
                                                 packer.pack(-1);
                                                 packer.pack_map(0);
                                             }),
                                   grid),
                 msgpack::type_error);
    // Ids signed where the document has them signed.
    PowerLineData line;
    readSavegameBytes(energyRecordNumber("entity1Id", -5), line);
    EXPECT_EQ(line.entity1Id, -5);
    PoleGridManagerData poleConsumer;
    EXPECT_THROW(readSavegameBytes(energyRecordNumber("poleGridId", -5), poleConsumer), msgpack::type_error);
    readSavegameBytes(energyRecordNumber("connectedBuildingPartIdWithGrid", -5), poleConsumer);
    EXPECT_EQ(poleConsumer.connectedBuildingPartIdWithGrid, -5);
    EnergyGridManagerData partConsumer;
    readSavegameBytes(energyRecordNumber("connectedBuildingPartIdWithGrid", -5), partConsumer);
    EXPECT_EQ(partConsumer.connectedBuildingPartIdWithGrid, -5);
    // 2^32 - 1 is the largest value the member takes. The -1 tried next would wrap to this same
    // number if it were converted silently, so it has to throw.
    readSavegameBytes(energyRecordNumber("nativeEnergySystemState", 4294967295), partConsumer);
    EXPECT_EQ(partConsumer.nativeEnergySystemState, 4294967295u);
    EXPECT_THROW(readSavegameBytes(energyRecordNumber("nativeEnergySystemState", -1), partConsumer),
                 msgpack::type_error);
    // A pumpjack's drill: at most three numbers, the missing ones kept; no position record.
    PumpjackEntityData pumpjack;
    // Preset, so that the read of a single number shows which places it touches: {1, 2, 3} becomes
    // {4, 2, 3}.
    pumpjack.drillPos = {1, 2, 3};
    readSavegameBytes(energyRecordNumbers("drillPos", {4}), pumpjack);
    EXPECT_EQ(pumpjack.drillPos, (std::array<int32_t, 3>{4, 2, 3}));
    EXPECT_THROW(readSavegameBytes(energyRecordNumbers("drillPos", {1, 2, 3, 4}), pumpjack), msgpack::type_error);
    EXPECT_THROW(readSavegameBytes(packedOneKeyMap("drillPos", [](auto& packer) { packer.pack(Int3{1, 2, 3}); }), pumpjack),
                 msgpack::type_error);
}

// The sample content's powered smelter: a biomass burner feeding a smelter over two poles.
TEST_F(SavedPoleGrids, ABurnerFeedingASmelterComesBackAndTheHashStreamGoesOn) {
    startSampleGame(POLE_SEED, [] {});
    ASSERT_NO_FATAL_FAILURE(streamWithLineOwner());
    const uint64_t burner =
        placeAt(host::templateId(host::TemplateKind::BuildableObject, "_base_burner_generator_i"), {-14, POLE_GROUND, 4});
    const uint64_t pole = placePole(-6);
    const uint64_t smelter =
        placeAt(host::templateId(host::TemplateKind::BuildableObject, "_base_smelter_i"), {2, POLE_GROUND, 0});
    ASSERT_NE(burner, 0u);
    ASSERT_NE(pole, 0u);
    ASSERT_NE(smelter, 0u);
    ASSERT_TRUE(joinByOwner(burner, pole));
    ASSERT_TRUE(joinByOwner(pole, smelter));
    auto* generator = dynamic_cast<BurnerGeneratorEntity*>(buildingManager->getEntityById(burner));
    ASSERT_NE(generator, nullptr);
    generator->fuelManagerSolid.itemBuffer_fuel.addItems(
        templateManager_getItemTemplate(host::templateId(host::TemplateKind::Item, "_base_biomass")), 5, false);
    consumerOf(smelter).setPermanentPowerDemand(3 * 10000);
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    // The burner gives just what the smelter asks for, 3 * 10000 per tick, so the world is saved
    // while it is running steadily.
    ASSERT_EQ(consumerOf(smelter).poleGrid->energyProducedPerTick, 3 * 10000);
    const std::vector<uint8_t> saved = saveThroughExports();
    const uint64_t savedAt = tick_;
    // Read before the 60 further ticks, since burning goes on in them and the store would no
    // longer be that of the saved moment.
    const fpm store = generator->fuelManagerSolid.preGeneratedKJ_fpm;
    const std::vector<uint64_t> wentOn = hashesOfTicks(60);
    endGame();

    startSampleGame(POLE_SEED, [] {});
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u) << log.messages().front();
    // The pointer from the first game died with it, so the generator is looked up again by its id,
    // which the load keeps.
    generator = dynamic_cast<BurnerGeneratorEntity*>(buildingManager->getEntityById(burner));
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->fuelManagerSolid.preGeneratedKJ_fpm, store);
    EXPECT_EQ(generator->loaderInterface.inputLoaderState, 0);
    EXPECT_EQ(energySystem_getPoleGridIdByEntityId(burner), energySystem_getPoleGridIdByEntityId(smelter));
    EXPECT_EQ(saveThroughExports(), saved);
    tick_ = savedAt;
    EXPECT_EQ(hashesOfTicks(60), wentOn);
    EXPECT_EQ(consumerOf(smelter).poleGrid->energySatisfactionLevel, 10000);
}

TEST_F(SavedPoleGrids, ASolarPanelAndABatteryComeBackAndTickOnAlike) {
    // Set once before the first game and used for both; the last line of the test puts it back to
    // 0 for whatever runs next.
    setSunAngle(90 * 10000);
    startSampleGame(POLE_SEED, [] {});
    ASSERT_NO_FATAL_FAILURE(streamWithLineOwner());
    const uint64_t panel =
        placeAt(host::templateId(host::TemplateKind::BuildableObject, "_base_solar_panel_i"), {-12, POLE_GROUND, 4});
    const uint64_t pole = placePole(-6);
    const uint64_t battery =
        placeAt(host::templateId(host::TemplateKind::BuildableObject, "_base_battery_i"), {-2, POLE_GROUND, 4});
    ASSERT_NE(panel, 0u);
    ASSERT_NE(pole, 0u);
    ASSERT_NE(battery, 0u);
    ASSERT_TRUE(joinByOwner(panel, pole));
    ASSERT_TRUE(joinByOwner(pole, battery));
    // Half a unit per tick. The panel's 60 * 10000 per second is 10000 per tick at 60 ticks a
    // second, so 5000 per tick are left over for the battery.
    consumerOf(pole).setPermanentPowerDemand(5000);
    // Long enough for the panel to reach its full output and for the surplus to show as a charge,
    // both of which are asserted before going on.
    for (int i = 0; i < 70; ++i) {
        tick();
    }
    auto* sunlit = dynamic_cast<SolarPanelEntity*>(buildingManager->getEntityById(panel));
    ASSERT_NE(sunlit, nullptr);
    ASSERT_EQ(sunlit->totalOutputPerSecond_fpm, 60 * 10000);
    const std::vector<uint8_t> saved = saveThroughExports();
    const uint64_t savedAt = tick_;
    // The countdown and the charge are copied now, as the 60 ticks that follow would change them.
    const int32_t countdown = sunlit->ticksUntilNextSunPathRefresh;
    const fpm charge = consumerOf(pole).poleGrid->battery_storedCharge_kj;
    ASSERT_GT(charge, 0);
    const std::vector<uint64_t> wentOn = hashesOfTicks(60);
    endGame();

    startSampleGame(POLE_SEED, [] {});
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u) << log.messages().front();
    sunlit = dynamic_cast<SolarPanelEntity*>(buildingManager->getEntityById(panel));
    ASSERT_NE(sunlit, nullptr);
    // Checked before the loaded game has ticked, so output, path state and countdown must come out
    // of the load itself.
    EXPECT_EQ(sunlit->totalOutputPerSecond_fpm, 60 * 10000);
    EXPECT_FALSE(sunlit->isPathToSunBlocked);
    EXPECT_EQ(sunlit->ticksUntilNextSunPathRefresh, countdown);
    EXPECT_NE(dynamic_cast<BatteryEntity*>(buildingManager->getEntityById(battery)), nullptr);
    // The charge was read through the pole and is now asked for through the battery; the same
    // number shows that both are back in one grid.
    EXPECT_EQ(consumerOf(battery).poleGrid->battery_storedCharge_kj, charge);
    EXPECT_EQ(saveThroughExports(), saved);
    tick_ = savedAt;
    EXPECT_EQ(hashesOfTicks(60), wentOn);
    setSunAngle(0);
}

}  // namespace
