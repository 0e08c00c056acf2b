// World-generation registration as the host drives it: the library loaded by path, the
// host's sample world registered by export name, and the errors the host sees.
#include <gtest/gtest.h>

#include "host/SampleContent.h"
#include "host/TemplateExportTypes.h"
#include "host/WorldExportTypes.h"
#include "support/NativeHost.h"

namespace {

// Drives the plugin through functions looked up by export name and judges it by two things: the
// counts that registerSampleContent returns and the lines collected in the log. Plugin and log are
// shared state behind NativeHost, so each test brackets its calls with initialize and cleanup and
// clears the log before the part it judges. A game start comes before any registration; the sample
// run also ends each round with the post-process step.
const char* const CONTENT_DIR = VORLUND_SOURCE_DIR "/host/content";

// The same plugin, two game starts: the second registers the whole content again
// without a complaint (the world's tables start empty again).
TEST(WorldGenExports, TwoGameStartsInOnePluginRegisterTheSampleWorldCleanly) {
    NativeHost::initialize();
    NativeHost::clearLog();
    for (int game = 0; game < 2; ++game) {
        NativeHost::fn<native::VoidFn>("templateManager_initialize_gameStart")();
        const host::ContentSummary summary = host::registerSampleContent(NativeHost::library(), CONTENT_DIR);
        NativeHost::fn<native::VoidFn>("templateManager_postProcess")();
        EXPECT_EQ(summary.terrainBlockTypes, 11);
        EXPECT_EQ(summary.biomes, 2);
        EXPECT_EQ(summary.noiseChannels, 19);
        EXPECT_EQ(summary.oreTypes, 2);
        EXPECT_EQ(summary.reservoirTypes, 2);
        EXPECT_EQ(summary.decorTypes, 8);
        EXPECT_EQ(summary.specialWorldObjects, 1);
    }
    NativeHost::cleanup();
    // Taken after cleanup, so complaints made while the plugin shuts down count as well.
    const std::vector<LogLine> log = NativeHost::takeLog();
    EXPECT_EQ(countUnexpectedLines(log, 1), 0u);
    EXPECT_EQ(countUnexpectedLines(log, 2), 0u);
}

TEST(WorldGenExports, UnknownIdsAndBadInputAreReportedThroughTheLog) {
    NativeHost::initialize();
    NativeHost::fn<native::VoidFn>("templateManager_initialize_gameStart")();
    // Cleared after the game start, so that the total at the end covers just the calls below.
    NativeHost::clearLog();

    NativeHost::fn<native::RegisterFixedOrePatchDataFn>("chunks_registerFixedOrePatchData")(12, 0, 0, 1, 1, 0, 0);
    NativeHost::fn<native::LoadBiomeGridFromPathFn>("chunks_loadBiomeGridFromPath")("/nonexistent/grid.bin");
    NativeHost::fn<native::AddBiomeLayerDataFn>("templateManager_addBiomeLayerData")(
        13, 4, 0, 1, 0, 0, 1, 0.01f, 3, 2.0f, 0.0f, 0.5f, 0.0f, 1, 1, 1.0f, 50.0f, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0);
    NativeHost::fn<native::SetNoiseFromNoiseTemplateFn>("templateManager_setNoiseFromNoiseTemplate")(
        0, "", 0, 19, 0, 1, 0.01f, 3, 2.0f, 0.0f, 0.5f, 2.0f, 1, 1, 1.0f, 0, 1.0f);
    NativeHost::fn<native::RegisterTerrainTypeFn>("chunks_registerTerrainType")(200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The address of a local variable is a handle that no create call returned. Layer 13 is
    // unknown too, yet this call is expected to report the decor type alone.
    int notADecorType = 0;
    NativeHost::fn<native::AddBiomeLayerDecorFn>("templateManager_addBiomeLayerDecor")(13, 0, &notADecorType, 0);
    // Both ids are unknown and both are reported, so seven calls give eight lines.
    NativeHost::fn<native::RegisterBiomeLayerWithBiomeFn>("templateManager_registerBiomeLayerWithBiome")(13, 14);

    const char* expected[] = {
        "TerrainBlockType not found! id: 12",
        "Could not load BiomeGrid from file /nonexistent/grid.bin: not a regular file",
        "Biome Layer Template not found! id: 13",
        "templateManager_setNoiseFromNoiseTemplate: Missing implementation!",
        "chunks_registerTerrainType: block type 200 is not a terrain block type (1 to 127)",
        "templateManager_addBiomeLayerDecor: unknown decor type",
        "Could not find biome layer with id13",
        "Could not find biome with id14",
    };
    for (const char* message : expected) {
        EXPECT_EQ(NativeHost::countMessage(message, 2), 1u) << message;
    }
    // The loop finds each expected line once; the equal total rules out further lines at any
    // level.
    EXPECT_EQ(NativeHost::takeLog().size(), std::size(expected));
    NativeHost::cleanup();
}

}  // namespace
