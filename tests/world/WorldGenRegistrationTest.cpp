// The world-generation tables the host registers at game start: block types, ore and
// reservoir types, world layers, the biome grid and biomes, map colour priorities and
// world decor types, called through the exports with the library's code linked in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"
#include "tests/world/ChunkTestSupport.h"

namespace {

// Calls the registration exports directly and then reads what they left in the global chunkManager
// and templateManager, since most of them return nothing and report failure through the log. SetUp
// starts the plugin and a game, and TearDown cleans it up, so each fixture test begins with fresh
// tables. Order matters in several tests: templates and elements are registered before the records
// that look them up, and the biome grid is loaded before the biomes that take their position from
// it. The last test leaves the fixture out to run without a plugin.
class WorldGenRegistration : public testing::Test {
protected:
    void SetUp() override {
        // The seed is read through a virtual call, which reaches a derived fixture's value because
        // SetUp runs after construction.
        initializePluginForChunks(seed());
        templateManager_initialize_gameStart();
        // Drops the lines of the start-up, so a check for an empty log speaks of the test's own
        // calls.
        log.lines.clear();
    }
    void TearDown() override { cleanupNativePlugin(); }
    virtual uint64_t seed() const { return 1337; }

    // A building template of the given id and size, registered straight into the registry.
    BuildableObjectTemplate* addBuilding(uint64_t id, Int3 size) {
        auto bot = std::make_unique<BuildableObjectTemplate>();
        bot->id = id;
        bot->size = size;
        bot->isNotIndexed = true;
        // Ownership moves to the registry here, so bot is null afterwards. The pointer handed back
        // is looked up again by id and must not be deleted by the test.
        templateManager->registerBuildableObjectTemplate(std::move(bot), 0, false);
        return templateManager->umap_buildableObjectTemplates.find(id);
    }

    // The array holds untyped pointers: the caller must pass a list of ore types and an index
    // below its count.
    static OreType* oreAt(const PointerArray& list, uint32_t i) { return static_cast<OreType*>(list.items[i]); }

    // The block type 0x106 does not fit in a byte, which lets a test see it narrowed to 0x06. The
    // flags decide which lists the ore joins, and the three maximum sizes default to values below
    // the clamping limits.
    static void registerOre(uint64_t id, int32_t flags, uint32_t maxX = 8, uint32_t maxY = 8, uint32_t maxZ = 8) {
        chunks_registerOreType(id, 0x106, 10, 100, flags, 1, 2, 3, maxX, maxY, maxZ, 4, 5, 6, 7, 8, 9);
    }

    LogCapture log;
};

// A file in the test's temporary folder, removed with the object.
class TempFile {
public:
    // The checks are EXPECT and not ASSERT, because a fatal assertion returns from its function
    // and cannot be used in a constructor.
    explicit TempFile(const std::vector<unsigned char>& bytes) {
        // mkstemp replaces the X characters in place, so the name has to be a writable array and
        // is copied to path_ only afterwards.
        char name[] = "/tmp/biome_grid_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        // An empty vector may have a null data pointer; the empty file that one case needs already
        // exists after mkstemp.
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        }
        close(fd);
        path_ = name;
    }
    // The file lives as long as the object, so the object must outlast each use of path().
    ~TempFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Lays out a grid file: the side as four bytes, then eight bytes for each id, low byte first. A
// side of 3 with nine ids gives 4 + 72 = 76 bytes. The side is not checked against the number of
// ids, which lets the bad-file test write a header that contradicts its content.
std::vector<unsigned char> biomeGridBytes(int32_t side, const std::vector<uint64_t>& ids) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 4; ++i) {
        // The cast to unsigned keeps the shifts well defined for a negative side: -4 becomes the
        // bytes FC FF FF FF.
        bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(side) >> (8 * i)));
    }
    for (uint64_t id : ids) {
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<unsigned char>(id >> (8 * i)));
        }
    }
    return bytes;
}

TEST_F(WorldGenRegistration, TerrainTypesFillTheirTablesAndKeepTheMesher) {
    // Mesher and tiler get made-up addresses that the test only compares. Registration has to keep
    // the first and reset the second to null.
    auto* mesher = reinterpret_cast<VoxelMesher*>(0x1000);
    chunkManager->blockRenderInfos[7].voxelMesher = mesher;
    chunkManager->blockRenderInfos[7].voxelTiler = reinterpret_cast<VoxelTiler*>(0x2000);
    chunks_registerTerrainType(7, 11, 12, 13, 14, 15, 16, 0x3, 0x30, 1, 2);

    const TerrainTypeInfo& info = chunkManager->terrainTypeInfos[7];
    EXPECT_EQ(info.blockType, 7);
    EXPECT_EQ(info.visual0, 11);
    EXPECT_EQ(info.visual2, 13);
    // A registered row carries 255 here, while a refused block type leaves 0, so the field also
    // shows whether a row was written.
    EXPECT_EQ(info.reserved, 255);
    EXPECT_EQ(info.extra0, 14);
    EXPECT_EQ(info.extra2, 16);
    EXPECT_EQ(info.flags, 0x3);
    EXPECT_EQ(info.decorMask, 0x30);
    const BlockRenderInfo& render = chunkManager->blockRenderInfos[7];
    EXPECT_EQ(render.blockType, 7);
    EXPECT_EQ(render.isTerrain, 1);
    EXPECT_EQ(render.visual1, 12);
    EXPECT_EQ(render.voxelMesher, mesher);
    EXPECT_EQ(render.voxelTiler, nullptr);
    // A host boolean is true only when its low byte is 1.
    EXPECT_EQ(render.renderFlagA, 1);
    // The 2 passed as the last argument is nonzero, yet it is stored as 0.
    EXPECT_EQ(render.renderFlagB, 0);
    EXPECT_EQ(render.terrainFlag, 1);

    chunks_registerBedrockIdx(9);
    EXPECT_EQ(chunkManager->bedrockBlockType, 9);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(WorldGenRegistration, BlockTypesOfTheOtherRangeAreRefused) {
    // The template exists, so the refusal of block type 127 below can only come from its range.
    addBuilding(500, {1, 1, 1});
    // 0 and 128 lie directly outside the terrain range on either side, and 255 is the largest
    // value a byte can hold.
    for (uint8_t blockType : {0, 128, 255}) {
        chunks_registerTerrainType(blockType, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
        EXPECT_EQ(log.count("chunks_registerTerrainType: block type " + std::to_string(blockType) +
                                " is not a terrain block type (1 to 127)",
                            2),
                  1u);
        EXPECT_EQ(chunkManager->blockRenderInfos[blockType].isTerrain, 0);
        EXPECT_EQ(chunkManager->terrainTypeInfos[blockType].reserved, 0);
    }
    chunks_registerBuildingPartType(500, 127, 1, 1, 1);
    EXPECT_EQ(log.count("chunks_registerBuildingPartType: block type 127 is not a building-part block type (128 "
                        "to 255)",
                        2),
              1u);
    EXPECT_EQ(chunkManager->blockRenderInfos[127].blockType, 0);
    // The refusal comes before the template is marked, so its block type stays 0.
    EXPECT_EQ(templateManager->umap_buildableObjectTemplates.find(500)->buildingPartBlockType, 0);
}

TEST_F(WorldGenRegistration, BuildingPartTypesMarkTheirTemplate) {
    BuildableObjectTemplate* bot = addBuilding(500, {1, 1, 1});
    // Set beforehand to show that registering a building part clears a flag left in the row.
    chunkManager->blockRenderInfos[200].renderFlagA = 1;
    chunks_registerBuildingPartType(500, 200, 21, 22, 23);
    const BuildingPartTypeInfo& info = chunkManager->buildingPartTypeInfos[200];
    EXPECT_EQ(info.blockType, 200);
    EXPECT_EQ(info.visual0, 21);
    EXPECT_EQ(info.visual2, 23);
    const BlockRenderInfo& render = chunkManager->blockRenderInfos[200];
    EXPECT_EQ(render.isTerrain, 0);
    EXPECT_EQ(render.visual1, 22);
    EXPECT_EQ(render.renderFlagA, 0);
    EXPECT_EQ(render.terrainFlag, 0);
    EXPECT_EQ(bot->buildingPartBlockType, 200);
    EXPECT_TRUE(log.lines.empty());

    // An unknown template: the lookup warns, the export logs, the tables stay written.
    chunks_registerBuildingPartType(501, 201, 1, 2, 3);
    EXPECT_EQ(log.count("templateManager_getBuildableObjectTemplate: could not get bot 501", 1), 1u);
    EXPECT_EQ(log.count("chunks_registerBuildingPartType: bot 501 is nullptr", 2), 1u);
    EXPECT_EQ(chunkManager->buildingPartTypeInfos[201].visual2, 3);
}

TEST_F(WorldGenRegistration, OreTypesAreClampedAndFiledByTheirFlags) {
    // Flags 7 is 1 + 2 + 4 and files the ore in all three lists. The sizes 40, 300 and 40 exceed
    // the limits and are cut to 32, 256 and 32.
    registerOre(1, 7, 40, 300, 40);
    registerOre(2, 2);
    registerOre(3, 1);
    registerOre(4, 4);

    ASSERT_EQ(chunkManager->oreTypes.count, 4u);
    const OreType* first = oreAt(chunkManager->oreTypes, 0);
    EXPECT_EQ(first->maxSizeX, 32u);
    EXPECT_EQ(first->maxSizeY, 256u);
    EXPECT_EQ(first->maxSizeZ, 32u);
    // The block type is passed as an i32 and stored as its byte.
    EXPECT_EQ(first->blockType, 0x06);
    EXPECT_EQ(first->minCenterY, 10);
    EXPECT_EQ(first->maxCenterY, 100);
    EXPECT_EQ(first->minSizeZ, 3);
    EXPECT_EQ(first->yieldVariance, 6u);
    EXPECT_EQ(first->surfaceChance, 9);
    EXPECT_EQ(first->decorTypeCount, 0);
    EXPECT_EQ(oreAt(chunkManager->oreTypes, 1)->maxSizeX, 8u);

    // Collects the ids in list order, so the comparisons below also check that ores keep the order
    // of their registration.
    auto ids = [](const PointerArray& list) {
        std::vector<uint64_t> result;
        for (uint32_t i = 0; i < list.count; ++i) {
            result.push_back(oreAt(list, i)->terrainBlockTypeId);
        }
        return result;
    };
    // Bit 2 files an ore as surface, bit 1 as underground and bit 4 as fixed. Ore 2 with flags 2
    // therefore appears in this list and in neither of the others.
    EXPECT_EQ(ids(chunkManager->surfaceOreTypes), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(ids(chunkManager->undergroundOreTypes), (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(ids(chunkManager->fixedOreTypes), (std::vector<uint64_t>{1, 4}));
}

TEST_F(WorldGenRegistration, FixedPatchDataGoesToTheLatestOreOfTheId) {
    // Two records share id 5. Patch data goes to the later one, whereas decor types go to the
    // first ore of an id, as a test further down shows.
    registerOre(5, 4);
    registerOre(5, 4);
    chunks_registerFixedOrePatchData(5, -1, -2, 3, 4, 5, 6);
    EXPECT_TRUE(oreAt(chunkManager->oreTypes, 0)->fixedPatches.empty());
    const std::vector<FixedOrePatchData>& patches = oreAt(chunkManager->oreTypes, 1)->fixedPatches;
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].chunkX0, -1);
    EXPECT_EQ(patches[0].chunkZ1, 4);
    EXPECT_EQ(patches[0].hardnessKey, 6);

    chunks_registerFixedOrePatchData(9, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(log.count("TerrainBlockType not found! id: 9", 2), 1u);
}

TEST_F(WorldGenRegistration, ReservoirTypesResolveTheirElementAndKeepEveryRecord) {
    // The element has to be registered first, because the reservoir registration looks it up at
    // once and stores the pointer.
    auto water = std::make_unique<ElementTemplate>();
    water->id = 77;
    templateManager->registerElementTemplate(std::move(water));

    // The maximum sizes 33 and 257 are one above their limits and become 32 and 256, while 31 is
    // kept. The larger content, 900, is passed before the smaller, 100.
    chunks_registerReservoirType(3, 77, 900, 9, 100, 20, 60, 1, 2, 3, 33, 257, 31, 5, 3, 10, 11, 4, -4);
    chunks_registerReservoirType(3, 78, 1, 9, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);

    ASSERT_EQ(chunkManager->reservoirTypes.count, 2u);
    auto* first = static_cast<ReservoirType*>(chunkManager->reservoirTypes.items[0]);
    auto* second = static_cast<ReservoirType*>(chunkManager->reservoirTypes.items[1]);
    EXPECT_EQ(first->element, templateManager->umap_elementTemplates.find(77));
    EXPECT_EQ(first->maxSizeX, 32u);
    EXPECT_EQ(first->maxSizeY, 256u);
    EXPECT_EQ(first->maxSizeZ, 31u);
    EXPECT_EQ(first->minContent, 100u);
    EXPECT_EQ(first->maxContent, 900u);
    EXPECT_EQ(first->contentPerDepth, 5u);
    EXPECT_EQ(first->minCenterY, 20);
    EXPECT_EQ(first->maxCenterY, 60);
    EXPECT_EQ(first->undergroundChance, 10);
    EXPECT_EQ(first->surfaceChance, 11);
    EXPECT_EQ(first->fixedChunkZ, -4);
    // Unknown element: logged, the record stays with a null element.
    EXPECT_EQ(log.count("chunks_registerReservoirType: invalid element id: 78", 2), 1u);
    EXPECT_EQ(second->element, nullptr);
    // Both records stay in the array, but the map by id holds the later one.
    EXPECT_EQ(chunkManager->reservoirTypesById.at(3), second);
}

// The seed has to be in place before SetUp starts the plugin, hence a fixture of its own. The low
// word of this seed is 1000; the high word is set so that a use of the full 64 bits would show.
class WorldGenRegistrationHighSeed : public WorldGenRegistration {
protected:
    // Only the low 32 bits seed the noise.
    uint64_t seed() const override { return 0xABCD00000000ULL + 1000; }
};

TEST_F(WorldGenRegistrationHighSeed, WorldLayersSeedFromTheLowWordAndStopAt32) {
    chunks_registerWorldLayer(-6, 4, 2, 0.02f, 0.0f, 5);
    chunks_registerWorldLayer(10, 3, 3, 0.5f, 2.5f, -2000);
    ASSERT_EQ(chunkManager->worldLayerCount, 2);
    const WorldLayer& stone = chunkManager->worldLayers[0];
    EXPECT_EQ(stone.baseHeight, -6);
    EXPECT_EQ(stone.amplitude, 4);
    EXPECT_EQ(stone.blockType, 2);
    EXPECT_EQ(stone.noiseType, 2);
    const FastNoise& first = *chunkManager->worldLayerNoise[0];
    // Low seed word plus the layer's own offset: 1000 + 5.
    EXPECT_EQ(first.seed(), 1005);
    EXPECT_EQ(first.noiseType(), FastNoise::NoiseType::Perlin);
    EXPECT_EQ(first.frequency(), 0.02f);
    // No perturbation: the library's default amplitude stays.
    EXPECT_EQ(first.gradientPerturbAmp(), 1.0f);
    EXPECT_EQ(first.octaves(), 3);
    EXPECT_EQ(first.interp(), FastNoise::Interp::Quintic);
    const FastNoise& second = *chunkManager->worldLayerNoise[1];
    // The sum is signed: 1000 - 2000 gives -1000.
    EXPECT_EQ(second.seed(), -1000);
    EXPECT_EQ(second.gradientPerturbAmp(), 2.5f);
    EXPECT_EQ(chunkManager->worldLayers[1].perturbAmplitude, 2.5f);

    // Makes 31 more calls on top of the two layers present, 33 in all. The last one, with i = 32,
    // finds the table full and is dropped without a log line.
    for (int i = 2; i < 33; ++i) {
        chunks_registerWorldLayer(i, 1, static_cast<uint8_t>(i), 0.1f, 0.0f, i);
    }
    EXPECT_EQ(chunkManager->worldLayerCount, 32);
    EXPECT_EQ(chunkManager->worldLayers[31].baseHeight, 31);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(WorldGenRegistration, BiomeGridCellsSpreadOverAHundredAndAccumulate) {
    // N = 3; the cell in row 2, column 1 lies at x 33, y 66. Zero ids are no cells.
    TempFile grid(biomeGridBytes(3, {0, 0, 0, 0, 0, 0, 0, 42, 0}));
    chunks_loadBiomeGridFromPath(grid.path());
    ASSERT_EQ(chunkManager->biomeGridCells.size(), 1u);
    EXPECT_EQ(chunkManager->biomeGridCells[0].biomeId, 42u);
    // The id 42 is at index 7, which is 2 * 3 + 1. Column 1 of 3 is 33.3 and row 2 of 3 is 66.6 on
    // a scale of 100, and both lose their fraction.
    EXPECT_EQ(chunkManager->biomeGridCells[0].gridX, 33u);
    EXPECT_EQ(chunkManager->biomeGridCells[0].gridY, 66u);

    TempFile second(biomeGridBytes(2, {7, 8, 9, 10}));
    chunks_loadBiomeGridFromPath(second.path());
    // A second load appends: one cell from the first file and four from this one.
    ASSERT_EQ(chunkManager->biomeGridCells.size(), 5u);
    // Row order, then column order.
    EXPECT_EQ(chunkManager->biomeGridCells[2].biomeId, 8u);
    EXPECT_EQ(chunkManager->biomeGridCells[2].gridX, 50u);
    EXPECT_EQ(chunkManager->biomeGridCells[2].gridY, 0u);
    EXPECT_EQ(chunkManager->biomeGridCells[3].gridX, 0u);
    EXPECT_EQ(chunkManager->biomeGridCells[3].gridY, 50u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(WorldGenRegistration, ABadBiomeGridFileLeavesTheGridUnchanged) {
    // One good cell serves as the baseline: a failed load may neither clear it nor add to it.
    TempFile good(biomeGridBytes(1, {5}));
    chunks_loadBiomeGridFromPath(good.path());
    ASSERT_EQ(chunkManager->biomeGridCells.size(), 1u);

    std::vector<unsigned char> truncated = biomeGridBytes(2, {1, 2, 3, 4});
    // A 2 x 2 grid takes 4 + 4 * 8 = 36 bytes; without the last one, 35 are left and the fourth id
    // is incomplete.
    truncated.pop_back();
    // Such a side would need about 2^65 bytes, more than a 64-bit number can hold, so this case
    // also tries the size comparison at its extreme.
    std::vector<unsigned char> huge = biomeGridBytes(0x7fffffff, {1});
    struct Case {
        std::vector<unsigned char> bytes;
        std::string reason;
    };
    // The first two files are too short for the four-byte side, the next two have a side that is
    // not positive, and the last two hold fewer ids than their side asks for.
    const std::vector<Case> cases = {
        {{}, "shorter than its grid size"},
        {{3, 0}, "shorter than its grid size"},
        {biomeGridBytes(0, {}), "grid size 0"},
        {biomeGridBytes(-4, {1, 2}), "grid size -4"},
        {truncated, "35 bytes hold fewer than 2 x 2 biome ids"},
        {huge, "12 bytes hold fewer than 2147483647 x 2147483647 biome ids"},
    };
    for (const Case& bad : cases) {
        TempFile file(bad.bytes);
        log.lines.clear();
        chunks_loadBiomeGridFromPath(file.path());
        EXPECT_EQ(log.count(std::string("Could not load BiomeGrid from file ") + file.path() + ": " + bad.reason, 2),
                  1u)
            << bad.reason;
        EXPECT_EQ(chunkManager->biomeGridCells.size(), 1u) << bad.reason;
    }

    // Only regular files are read: opening a FIFO would wait for a writer for good.
    const std::string fifo = std::filesystem::temp_directory_path() / ("biome_grid_fifo_" + std::to_string(getpid()));
    // mkfifo fails on a name that exists, so the name carries the process id to keep parallel runs
    // apart.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    log.lines.clear();
    // The folder /tmp exists but is no regular file, so a test for existence alone would not be
    // enough.
    for (const std::string& path : {std::string("/nonexistent/biome_grid.bin"), std::string("/tmp"), fifo}) {
        chunks_loadBiomeGridFromPath(path.c_str());
    }
    std::filesystem::remove(fifo);
    // Comparing the whole list checks the order and also that each path gave exactly one line.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "Could not load BiomeGrid from file /nonexistent/biome_grid.bin: not a regular file",
                  "Could not load BiomeGrid from file /tmp: not a regular file",
                  "Could not load BiomeGrid from file " + fifo + ": not a regular file"}));
    // A null path has a message of its own, since there is no file name to put in the usual one.
    chunks_loadBiomeGridFromPath(nullptr);
    EXPECT_EQ(log.count("chunks_loadBiomeGridFromPath: null path", 2), 1u);
    EXPECT_EQ(chunkManager->biomeGridCells.size(), 1u);
}

TEST_F(WorldGenRegistration, BiomesAreOrderedByTheirLowestGridCells) {
    // Grid 4 x 4: biome 1 everywhere in row 0, biome 2 from (x 50, y 25), biome 3 from
    // (x 50, y 75), biome 4 from (x 25, y 75).
    TempFile grid(biomeGridBytes(4, {1, 1, 1, 1,  //
                                     0, 0, 2, 2,  //
                                     0, 0, 2, 0,  //
                                     0, 4, 3, 0}));
    chunks_registerBiome(9, 1, 1);  // before the grid: never matched
    chunks_loadBiomeGridFromPath(grid.path());
    for (uint64_t id : {1, 2, 3, 4}) {
        chunks_registerBiome(id, static_cast<uint8_t>(id + 10), static_cast<uint8_t>(id + 20));
    }
    ASSERT_EQ(chunkManager->biomeCount, 5);
    std::vector<uint64_t> order;
    for (int32_t i = 0; i < chunkManager->biomeCount; ++i) {
        order.push_back(chunkManager->biomes[i].id);
    }
    // Biomes with the larger lowest x come first, and equal x is decided by the larger lowest y.
    // Biomes 3 and 2 share x 50, so y 75 goes before y 25; biome 4 follows with x 25 although its
    // y is 75, and biome 1 at the origin is last.
    EXPECT_EQ(order, (std::vector<uint64_t>{9, 3, 2, 4, 1}));
    // 1000 marks a biome without a cell. Grid positions stay below 100, so such a biome sorts
    // ahead of those that have one.
    EXPECT_EQ(chunkManager->biomes[0].minGridX, 1000);
    EXPECT_EQ(chunkManager->biomes[0].minGridY, 1000);
    EXPECT_EQ(chunkManager->biomes[1].minGridX, 50);
    EXPECT_EQ(chunkManager->biomes[1].minGridY, 75);
    EXPECT_EQ(chunkManager->biomes[2].minGridY, 25);
    EXPECT_EQ(chunkManager->biomes[4].minGridX, 0);
    EXPECT_EQ(chunkManager->biomes[4].minGridY, 0);
    EXPECT_EQ(chunkManager->biomes[4].defaultTopBlock, 11);
    EXPECT_EQ(chunkManager->biomes[4].defaultFillerBlock, 21);
    // Registration leaves the base layer at 0; a biome gets one through
    // templateManager_registerBiomeLayerWithBiome.
    EXPECT_EQ(chunkManager->biomes[4].baseBiomeLayerId, 0u);

    // Thirty more biomes after the first five make 35, but the table holds 32. The last three ids,
    // 127 to 129, are dropped, so the search for 129 finds nothing.
    for (uint64_t id = 100; id < 130; ++id) {
        chunks_registerBiome(id, 0, 0);
    }
    EXPECT_EQ(chunkManager->biomeCount, 32);
    EXPECT_EQ(chunkManager->findBiome(129), nullptr);
}

TEST_F(WorldGenRegistration, TheLaterOfTwoBiomesWithOneIdTakesTheLayer) {
    chunks_registerBiome(6, 1, 1);
    chunks_registerBiome(6, 2, 2);
    // The layer has to exist before it can be bound to a biome.
    templateManager_addBiomeLayer(40);
    templateManager_registerBiomeLayerWithBiome(40, 6);
    // The table is ordered by grid position and not by call, so the test searches it for the bound
    // biome instead of assuming an index. The count shows that the other biome with id 6 got
    // nothing.
    int32_t bound = 0;
    for (int32_t i = 0; i < chunkManager->biomeCount; ++i) {
        if (chunkManager->biomes[i].baseBiomeLayerId == 40) {
            ++bound;
            EXPECT_EQ(chunkManager->biomes[i].defaultTopBlock, 2);
        }
    }
    EXPECT_EQ(bound, 1);
}

TEST_F(WorldGenRegistration, MapColorPrioritiesAreStoredByIndex) {
    // Uses the highest index a byte can name, so the table needs 256 entries.
    chunks_registerMapColorPriority(255, 1, 2, 3, 4);
    const uint8_t expected[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(chunkManager->mapColorPriorities[255]->values, expected, 4), 0);
}

TEST_F(WorldGenRegistration, DecorTypesTakeTheirTemplatesSize) {
    // The size differs from the 9 x 9 x 9 passed below, so the checks can tell which of the two
    // was stored.
    addBuilding(600, {3, 5, 2});
    auto* rock = static_cast<WorldDecorType*>(
        WorldDecorGenerationSystem_createDecorType(11, 4, 0, 9, 9, 9, 1, 5000, 20000, 30000, 6, 0x3, 600, 2));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->decorId, 11u);
    EXPECT_EQ(rock->vegetationKind, 4);
    // The template's 3 x 5 x 2 replaces the sizes passed in. The scale passed is 5000, half of
    // 1.0, and is raised to 10000.
    EXPECT_EQ(rock->sizeX, 3);
    EXPECT_EQ(rock->sizeY, 5);
    EXPECT_EQ(rock->sizeZ, 2);
    // Never scaled below 1.0.
    EXPECT_EQ(rock->maxScale_fpm, 10000);
    EXPECT_TRUE(rock->randomYaw);
    EXPECT_EQ(rock->minCount_fpm, 20000);
    EXPECT_EQ(rock->maxCount_fpm, 30000);
    EXPECT_EQ(rock->weight, 6);
    EXPECT_EQ(rock->spawnMask, 0x3);
    EXPECT_EQ(rock->variantCount, 2);
    EXPECT_EQ(rock->buildableObjectTemplate, templateManager->umap_buildableObjectTemplates.find(600));
    EXPECT_EQ(chunkManager->map_decorTypesByBot.at(600), rock);

    // Vegetation without a template keeps the sizes given.
    auto* grass = static_cast<WorldDecorType*>(
        WorldDecorGenerationSystem_createDecorType(12, 1, 1, 1, 2, 1, 2, 15000, 0, 0, 1, 1, 0, 1));
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass->sizeY, 2);
    // Already above 10000, so it is stored as given.
    EXPECT_EQ(grass->maxScale_fpm, 15000);
    // The yaw argument is 2, which does not count as true for a host boolean.
    EXPECT_FALSE(grass->randomYaw);
    EXPECT_EQ(grass->buildableObjectTemplate, nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(WorldGenRegistration, DecorTypesWithoutATemplateAreLogged) {
    auto* rock = static_cast<WorldDecorType*>(
        WorldDecorGenerationSystem_createDecorType(13, 0, 0, 4, 4, 4, 0, 10000, 0, 0, 1, 1, 0, 0));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(log.count("chunks_createDecorType: botID is zero", 2), 1u);
    // Decor of kind 0 needs a template. Without one the record is still created and returned, but
    // its size is 0 and not the 4 passed in.
    EXPECT_EQ(rock->sizeX, 0);

    auto* tree = static_cast<WorldDecorType*>(
        WorldDecorGenerationSystem_createDecorType(14, 0, 1, 4, 4, 4, 0, 10000, 0, 0, 1, 1, 601, 0));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(log.count("chunks_createDecorType: invalid bot for decor id 14", 2), 1u);
    // A template id that is given but unknown also sets the size to 0, even for kind 1, which may
    // do without a template when the id is 0.
    EXPECT_EQ(tree->sizeZ, 0);
    EXPECT_EQ(chunkManager->map_decorTypesByBot.at(601), tree);

    // Generation knows only decor kinds 0 and 1.
    EXPECT_EQ(WorldDecorGenerationSystem_createDecorType(15, 0, 2, 1, 1, 1, 0, 10000, 0, 0, 1, 1, 0, 0), nullptr);
    EXPECT_EQ(log.count("WorldDecorGenerationSystem_createDecorType: invalid decor kind 2 for decor id 15", 2), 1u);
    // The refused kind leaves no record behind: only decor 13 and 14 are stored.
    EXPECT_EQ(chunkManager->vec_worldDecorTypes.size(), 2u);
}

TEST_F(WorldGenRegistration, MappingADecorIdTwiceKeepsTheSecondTemplate) {
    BuildableObjectTemplate* first = addBuilding(700, {1, 1, 1});
    BuildableObjectTemplate* second = addBuilding(701, {1, 1, 1});
    WorldDecorGenerationSystem_mapDecorIdToBot(5, 700);
    EXPECT_EQ(chunkManager->map_decorIdToBot.at(5), first);
    WorldDecorGenerationSystem_mapDecorIdToBot(5, 701);
    // The later mapping replaces the earlier one without a log line.
    EXPECT_EQ(chunkManager->map_decorIdToBot.at(5), second);
    EXPECT_TRUE(log.lines.empty());

    WorldDecorGenerationSystem_mapDecorIdToBot(6, 702);
    EXPECT_EQ(log.count("chunks_mapDecorIdToBot: invalid bot for decor id 6", 1), 1u);
    // The entry is made even though the template is unknown, so whoever reads this map must expect
    // a null pointer under an existing key.
    EXPECT_EQ(chunkManager->map_decorIdToBot.at(6), nullptr);
}

TEST_F(WorldGenRegistration, AnOreTypeTakesSixteenDecorTypes) {
    registerOre(30, 2);
    registerOre(30, 2);
    std::vector<WorldDecorTypeHandle> decor;
    for (uint64_t i = 0; i < 17; ++i) {
        // Creates 17 decor types and offers each one to ore 30. An ore has 16 slots, so the last
        // is left out, and the empty log further down shows that this happens silently.
        decor.push_back(WorldDecorGenerationSystem_createDecorType(i, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0));
        WorldDecorGenerationSystem_registerDecorWithTerrainBlockType(30, decor.back());
    }
    const OreType* first = oreAt(chunkManager->oreTypes, 0);
    EXPECT_EQ(first->decorTypeCount, 16);
    EXPECT_EQ(first->decorTypes[15], decor[15]);
    // The first ore type of the id takes them.
    EXPECT_EQ(oreAt(chunkManager->oreTypes, 1)->decorTypeCount, 0);

    // A known decor type with an ore id that nobody registered is ignored without a message,
    // unlike an unknown decor type.
    WorldDecorGenerationSystem_registerDecorWithTerrainBlockType(31, decor[0]);
    EXPECT_TRUE(log.lines.empty());
    // The export accepts only handles that a create call returned, so a foreign address and null
    // are both refused with the same message.
    int notHandedOut = 0;
    WorldDecorGenerationSystem_registerDecorWithTerrainBlockType(30, &notHandedOut);
    WorldDecorGenerationSystem_registerDecorWithTerrainBlockType(30, nullptr);
    EXPECT_EQ(log.count("WorldDecorGenerationSystem_registerDecorWithTerrainBlockType: unknown decor type", 2), 2u);
}

// Uses plain TEST, since the fixture would start a plugin. It relies on earlier tests having
// cleaned up, which the assertion on chunkManager confirms before any call is made.
TEST(WorldGenRegistrationExports, WithoutAPluginTheyOnlyLog) {
    LogCapture log;
    ASSERT_EQ(chunkManager, nullptr);
    chunks_registerBedrockIdx(1);
    chunks_registerTerrainType(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    chunks_loadBiomeGridFromPath("x");
    EXPECT_EQ(WorldDecorGenerationSystem_createDecorType(1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0), nullptr);
    templateManager_addBiomeLayer(1);
    EXPECT_EQ(log.count("chunks_registerBedrockIdx: no chunk manager (initializeNativePlugin was not called)", 2), 1u);
    EXPECT_EQ(log.count("templateManager_addBiomeLayer: no chunk manager (initializeNativePlugin was not called)", 2),
              1u);
    // Five calls leave five lines in all. The path "x" therefore gets no second message about a
    // file that could not be loaded.
    EXPECT_EQ(log.lines.size(), 5u);
}

}  // namespace
