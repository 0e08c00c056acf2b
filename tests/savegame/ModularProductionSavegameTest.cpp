// A placed resource converter feeding a blast furnace (the sample content's), saved while
// they work and while the furnace shuts down, loaded into a fresh game: the document comes
// back byte for byte and the hash stream goes on as in the saving game.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/ModularEntityBase.h"
#include "exports/BuildingManagerExports.h"
#include "fluids/FluidBoxManager.h"
#include "exports/ItemExports.h"
#include "exports/ProductionExports.h"
#include "host/SampleContent.h"
#include "power/LvgGeneratorEntity.h"
#include "production/BlastFurnaceEntity.h"
#include "production/ResourceConverterEntity.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"

namespace {

// In the open west of the origin; bases one block under their modules.
constexpr int32_t PRODUCTION_SAVE_Y = 180;
constexpr int32_t PRODUCTION_SAVE_Z = -40;
constexpr int32_t CONVERTER_SAVE_X = -40;
constexpr int32_t FURNACE_SAVE_X = -38;

class SavedModularProduction : public SampleContentGame {
protected:
    static constexpr uint64_t PRODUCTION_SEED = 6202;

    static uint64_t bot(const char* identifier) {
        return host::templateId(host::TemplateKind::BuildableObject, identifier);
    }
    static uint64_t placeProduction(const char* identifier, int32_t x, int32_t y, int32_t z, uint64_t node = 0) {
        const int32_t at[3] = {x, y, z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(at, bot(identifier), 0, 0, rotation, 0, node, 0, 0, 0);
    }
    template <typename T>
    static T* productionEntity(uint64_t id) {
        return dynamic_cast<T*>(buildingManager->getEntityById(id));
    }
    static void enable(uint64_t id) {
        auto* base = productionEntity<ModularEntityBase>(id);
        ASSERT_NE(base, nullptr);
        uint16_t code = 0;
        int32_t values[4] = {};
        ASSERT_TRUE(base->validateEnable(&code, {{&values[0], &values[1], &values[2], &values[3]}}, false)) << code;
        base->enableModularEntity();
    }

    // A tank of water piped into the converter, whose power module draws from a floor with a
    // fuelled generator over it; its hot air goes through a pipe into the furnace, whose
    // hopper holds two loads of ore and whose molten output flows into a tank. A conveyor
    // stands at the tower's belt input.
    void buildProduction() {
        ASSERT_EQ(streamChunks(chunkSquare(-2, -2, 4)).chunks.size(), 16u);
        const int32_t y = PRODUCTION_SAVE_Y;
        const int32_t z = PRODUCTION_SAVE_Z;
        const uint64_t waterTank = placeProduction("_base_tank_i", CONVERTER_SAVE_X - 2, y, z);
        ASSERT_NE(waterTank, 0u);
        ASSERT_NE(placeProduction("_base_pipe_i", CONVERTER_SAVE_X - 1, y, z), 0u);
        // Filled as far as it takes (the debug fill is for pipes only).
        FluidBox* water = buildingManager->getEntityById(waterTank)->fbm->getFluidBox(0);
        ASSERT_NE(water, nullptr);
        water->addContent(templateManager_getElementTemplate(host::templateId(host::TemplateKind::Element, "_base_water")),
                          water->capacity_l);
        converter = placeProduction("_base_resource_converter", CONVERTER_SAVE_X, y - 1, z);
        ASSERT_NE(placeProduction("_base_converter_power_module", CONVERTER_SAVE_X, y, z, 0), 0u);
        ASSERT_NE(placeProduction("_base_floor_i", CONVERTER_SAVE_X, y + 1, z), 0u);
        const uint64_t generatorId = placeProduction("_base_lvg_generator_i", CONVERTER_SAVE_X, y + 2, z);
        auto* generator = productionEntity<LvgGeneratorEntity>(generatorId);
        ASSERT_NE(generator, nullptr);
        generator->fuelManagerSolid.itemBuffer_fuel.addItems(
            templateManager_getItemTemplate(host::templateId(host::TemplateKind::Item, "_base_biomass")), 5, false);
        ASSERT_NE(placeProduction("_base_pipe_i", CONVERTER_SAVE_X + 1, y, z), 0u);
        furnace = placeProduction("_base_blast_furnace", FURNACE_SAVE_X, y - 1, z - 2);
        ASSERT_NE(placeProduction("_base_bf_hot_air_inlet", FURNACE_SAVE_X, y, z, 0), 0u);
        ASSERT_NE(placeProduction("_base_bf_tower", FURNACE_SAVE_X + 1, y, z - 1, 1), 0u);
        ASSERT_NE(placeProduction("_base_bf_output", FURNACE_SAVE_X + 2, y, z, 2), 0u);
        ASSERT_NE(placeProduction("_base_bf_gas_drain", FURNACE_SAVE_X + 2, y, z - 2, 3), 0u);
        ASSERT_NE(placeProduction("_base_tank_i", FURNACE_SAVE_X + 3, y, z), 0u);
        ASSERT_NE(placeProduction("_base_conveyor_i", FURNACE_SAVE_X, y, z - 1), 0u);

        auto* made = productionEntity<BlastFurnaceEntity>(furnace);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(productionEntity<ResourceConverterEntity>(converter), nullptr);
        made->setModeTemplate(
            templateManager_getBlastFurnaceMode(host::templateId(host::TemplateKind::BlastFurnaceMode,
                                                                 "_base_bf_xenoferrite")));
        ASSERT_NO_FATAL_FAILURE(enable(converter));
        ASSERT_NO_FATAL_FAILURE(enable(furnace));
        BlastFurnaceHopper& hopper = made->hopper;
        ASSERT_EQ(hopper.slotCount, 1);
        hopper.itemCounts[0] = hopper.maxItemCounts[0];
        hopper.sufficientItemsStates[0] = true;
        hopper.sufficientItemsTotal = true;
    }

    std::vector<uint64_t> productionTicks(int count) {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < count; ++i) {
            hashes.push_back(tick());
        }
        return hashes;
    }

    uint64_t converter = 0;
    uint64_t furnace = 0;
};

TEST_F(SavedModularProduction, AWorkingAndAShuttingDownFurnaceGoOnAfterTheLoadAsBefore) {
    for (const bool shuttingDown : {false, true}) {
        SCOPED_TRACE(shuttingDown ? "shutting down" : "working");
        startSampleGame(PRODUCTION_SEED, [] {});
        ASSERT_NO_FATAL_FAILURE(buildProduction());
        // Hot, converting, with molten metal in the buffer and hot air in the boxes.
        productionTicks(120);
        auto* before = productionEntity<BlastFurnaceEntity>(furnace);
        ASSERT_NE(before->tickStatusBits & BlastFurnaceStatus::CONVERTED, 0);
        ASSERT_GT(productionEntity<ResourceConverterEntity>(converter)->conversionRate, 0);
        if (shuttingDown) {
            before->disableModularEntity();
            productionTicks(30);
            ASSERT_TRUE(before->shutdownProcedureActive);
        }
        BlastFurnacePollingData saved{};
        ASSERT_TRUE(blastFurnaceEntity_queryPollingData(furnace, &saved));
        LogCapture saveLog;
        const std::vector<uint8_t> document = saveThroughExports();
        EXPECT_TRUE(saveLog.lines.empty()) << saveLog.messages().front();
        const uint64_t savedAt = tick_;
        // Long enough for the shutdown to end and the furnace to switch itself off.
        const std::vector<uint64_t> wentOn = productionTicks(360);
        const bool enabledAfter = productionEntity<BlastFurnaceEntity>(furnace)->isEnabled != 0;
        EXPECT_EQ(enabledAfter, !shuttingDown);
        endGame();

        startSampleGame(PRODUCTION_SEED, [] {});
        LogCapture log;
        loadThroughExports(document);
        EXPECT_TRUE(log.lines.empty()) << log.messages().front();
        BlastFurnacePollingData loaded{};
        ASSERT_TRUE(blastFurnaceEntity_queryPollingData(furnace, &loaded));
        EXPECT_EQ(loaded.modeId, saved.modeId);
        EXPECT_EQ(loaded.temperature, saved.temperature);
        EXPECT_EQ(loaded.amountContent, saved.amountContent);
        EXPECT_EQ(loaded.itemCounts[0], saved.itemCounts[0]);
        EXPECT_EQ(loaded.outputBufferContent[0], saved.outputBufferContent[0]);
        EXPECT_EQ(loaded.shutdownTimer_ticksLeft, saved.shutdownTimer_ticksLeft);
        EXPECT_EQ(loaded.shutdown_slagBuffer, saved.shutdown_slagBuffer);
        ResourceConverterPollingData conversion{};
        ASSERT_TRUE(resourceConverterEntity_queryPollingData(converter, &conversion));
        EXPECT_NE(conversion.powerModuleId, 0u);
        EXPECT_EQ(saveThroughExports(), document);
        tick_ = savedAt;
        LogCapture playLog;
        EXPECT_EQ(productionTicks(360), wentOn);
        EXPECT_TRUE(playLog.lines.empty()) << playLog.messages().front();
        EXPECT_EQ(productionEntity<BlastFurnaceEntity>(furnace)->isEnabled != 0, enabledAfter);
        endGame();
    }
}

}  // namespace
