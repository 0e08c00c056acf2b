// Pole grids and their power lines through a save and a load into a fresh game.
#include <gtest/gtest.h>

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
#include "power/EnergySystemManager.h"
#include "power/PoleGrid.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/SolarPanelEntity.h"
#include "power/TransformerEntity.h"
#include "power/TransformerGroup.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

class SavedPoleGrids : public SampleContentGame {
protected:
    static constexpr uint64_t POLE_SEED = 4712;
    static constexpr uint64_t POLE_OWNER = 0x5150;
    static constexpr int32_t POLE_GROUND = 150;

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
            hashes.push_back(tick());
        }
        return hashes;
    }
    static PoleGridManager& consumerOf(uint64_t id) {
        return *PoleGridManager::of(buildingManager->getEntityById(id)->getPGM());
    }
    // The chunks around the origin streamed in, and an owner holding five power lines.
    void streamWithLineOwner() {
        ASSERT_EQ(streamChunks(chunkSquare(-2, -2, 4)).chunks.size(), 16u);
        Character* owner = characterManager->createCharacter(POLE_OWNER, "owner");
        ASSERT_TRUE(inventoryManager_tryAddItemAtAnyPosition(owner->inventory.entityId, lineItemId(), 5, 0));
    }
    static uint64_t lineItemId() { return host::templateId(host::TemplateKind::Item, "_base_power_line_i"); }
    // The owner joins the two buildings by a line.
    static bool joinByOwner(uint64_t a, uint64_t b) {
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
    ASSERT_TRUE(joinByOwner(poles[0], poles[1]));
    ASSERT_TRUE(joinByOwner(poles[1], poles[2]));
    // An internal line is saved and counted too.
    new PowerLine(buildingManager->getEntityById(poles[2]), buildingManager->getEntityById(poles[0]), nullptr, true);
    consumerOf(poles[0]).poleGrid->battery_storedCharge_kj = 1234;
    const uint64_t gridId = energySystem_getPoleGridIdByEntityId(poles[1]);
    const PowerLine* line = consumerOf(poles[0]).map_powerLines.begin()->second;
    const uint64_t lineId = line->id;
    const std::vector<Float3> points = line->vec_renderPoints;
    const uint64_t firstBlock = line->vec_powerLineBlocks.front().id;
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    LogCapture saveLog;
    const std::vector<uint8_t> saved = saveThroughExports();
    EXPECT_EQ(saveLog.lines.size(), 0u) << saveLog.messages().front();
    EXPECT_EQ(bytesAfterKey(saved, "vec_poleGrids", 1), std::vector<uint8_t>{0x91});
    const uint64_t savedAt = tick_;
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
    EXPECT_TRUE(energySystemManager->_map_savegameLoad_powerLineDataByPowerlineId.empty());
    PoleGridManager& first = consumerOf(poles[0]);
    EXPECT_EQ(first.map_powerLines.size(), 2u);
    EXPECT_EQ(first.internalConnectionCount, 1);
    EXPECT_EQ(consumerOf(poles[1]).map_powerLines.size(), 2u);
    ASSERT_EQ(first.map_powerLines.count(lineId), 1u);
    const PowerLine* restored = first.map_powerLines.at(lineId);
    EXPECT_EQ(restored->vec_renderPoints, points);
    EXPECT_EQ(restored->vec_powerLineBlocks.front().id, firstBlock);
    EXPECT_EQ(buildingManager->map_powerLines.size(), 2u);
    EXPECT_EQ(saveThroughExports(), saved);
    tick_ = savedAt;
    EXPECT_EQ(hashesOfTicks(60), wentOn);
    // The restored line comes down like any other; the loop keeps the grid whole.
    EXPECT_TRUE(poleDisconnectionEventByEntityId_processEvent(POLE_OWNER, lineItemId(), lineId));
    EXPECT_EQ(first.map_powerLines.size(), 1u);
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

    void startGame() {
        startSampleGame(POLE_SEED, [] {
            const int32_t size[3] = {1, 1, 1};
            const int32_t top[3] = {0, 0, 0};
            templateManager_registerBuildableObjectTemplate(
                TRANSFORMER_TEMPLATE, "_test_transformer", 0, "Transformer", 0, 18, 0, 0, 1, size, 0, 0, 3, 0, 0, 0,
                0, 2, 0, 1, 0, 1, 12, top, 4, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 250, 0, 0, 0, 0, 255, 255, 255, -1);
            templateManager_botTypeSpecific_transformer(TRANSFORMER_TEMPLATE, 600 * 10000);
            templateManager_finalizeBuildableObjectTemplate(TRANSFORMER_TEMPLATE);
        });
    }
    static TransformerEntity* transformerOf(uint64_t id) {
        return TransformerEntity::of(buildingManager->getEntityById(id));
    }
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
    ASSERT_TRUE(joinByOwner(first, second));
    ASSERT_TRUE(transformerOf(first)->isRegisteredAtTransformerGroup);
    ASSERT_NE(groupOf(first), nullptr);
    ASSERT_EQ(groupOf(first), groupOf(second));
    transformerOf(second)->setEnabled(false);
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
    EXPECT_EQ(energySystem_getEnergySystemIdByEntityId(second), lvgId);
    const TransformerGroup* group = groupOf(first);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, groupOf(second));
    EXPECT_EQ(group->lvgId, lvgId);
    EXPECT_EQ(group->transmissionCapacity, 10 * 10000);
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
    EXPECT_NE(energySystem_getPoleGridIdByEntityId(first), energySystem_getPoleGridIdByEntityId(second));
    EXPECT_EQ(groupOf(second)->map_transformers_disabled.count(second), 1u);
}

TEST_F(SavedTransformers, AChangedTemplateKeepsTheSavedCapacityAndSaysSoEachTick) {
    startGame();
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
        templateManager_registerBuildableObjectTemplate(
            TRANSFORMER_TEMPLATE, "_test_transformer", 0, "Transformer", 0, 18, 0, 0, 1, size, 0, 0, 3, 0, 0, 0, 0, 2,
            0, 1, 0, 1, 12, top, 4, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 250, 0, 0, 0, 0, 255, 255, 255, -1);
        templateManager_botTypeSpecific_transformer(TRANSFORMER_TEMPLATE, 1200 * 10000);
        templateManager_finalizeBuildableObjectTemplate(TRANSFORMER_TEMPLATE);
    });
    loadThroughExports(saved);
    const TransformerGroup* group = groupOf(te);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->transmissionCapacity, 10 * 10000);
    LogCapture log;
    tick();
    tick();
    const std::string expected = "transmission capacity mismatch, tgLVGid: " + std::to_string(group->lvgId) +
                                 ", calc: 200000, cache: 100000 (level 1)";
    EXPECT_EQ(log.messages(), (std::vector<std::string>{expected, expected}));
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
    ASSERT_EQ(consumerOf(smelter).poleGrid->energyProducedPerTick, 3 * 10000);
    const std::vector<uint8_t> saved = saveThroughExports();
    const uint64_t savedAt = tick_;
    const fpm store = generator->fuelManagerSolid.preGeneratedKJ_fpm;
    const std::vector<uint64_t> wentOn = hashesOfTicks(60);
    endGame();

    startSampleGame(POLE_SEED, [] {});
    LogCapture log;
    loadThroughExports(saved);
    EXPECT_EQ(log.lines.size(), 0u) << log.messages().front();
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
    consumerOf(pole).setPermanentPowerDemand(5000);
    for (int i = 0; i < 70; ++i) {
        tick();
    }
    auto* sunlit = dynamic_cast<SolarPanelEntity*>(buildingManager->getEntityById(panel));
    ASSERT_NE(sunlit, nullptr);
    ASSERT_EQ(sunlit->totalOutputPerSecond_fpm, 60 * 10000);
    const std::vector<uint8_t> saved = saveThroughExports();
    const uint64_t savedAt = tick_;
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
    EXPECT_EQ(sunlit->totalOutputPerSecond_fpm, 60 * 10000);
    EXPECT_FALSE(sunlit->isPathToSunBlocked);
    EXPECT_EQ(sunlit->ticksUntilNextSunPathRefresh, countdown);
    EXPECT_NE(dynamic_cast<BatteryEntity*>(buildingManager->getEntityById(battery)), nullptr);
    EXPECT_EQ(consumerOf(battery).poleGrid->battery_storedCharge_kj, charge);
    EXPECT_EQ(saveThroughExports(), saved);
    tick_ = savedAt;
    EXPECT_EQ(hashesOfTicks(60), wentOn);
    setSunAngle(0);
}

}  // namespace
