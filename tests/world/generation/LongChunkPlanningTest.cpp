// The planning of new long chunks: the host's callbacks around it, the start area's
// fixed objects, the limits per chunk and content that cannot be planned.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "support/NativeHost.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/LongChunkSystem.h"
#include "world/generation/LongChunkPlanning.h"
#include "world/generation/OrePatches.h"

namespace {

// Drives the planning of deposits for whole long chunks, 8 by 8 regular chunks each, and checks
// the planned records rather than carved blocks. The fixture starts the sample world with one seed
// and captures the log; a test registers extra ore or reservoir types, then plans a long chunk
// through a shared helper and inspects the copies it returns. Types must be registered before the
// helper runs, since planning happens inside it. The last test takes another path: it goes through
// the exported functions of the loaded library and records the order in which the host's callbacks
// run.
constexpr uint64_t PLANNING_SEED = 20240611;
const char* const PLANNING_CONTENT_DIR = VORLUND_SOURCE_DIR "/host/content";

// Gives the value an ore record carries in shared_subTypeId; reservoir records carry the reservoir
// type's id there instead.
uint64_t terrainBlockTypeId(const char* identifier) {
    return host::templateId(host::TemplateKind::TerrainBlockType, identifier);
}

// Plans the long chunk of the chunk with native planning, as the generation loop does.
std::vector<LongChunkEntityData> planLongChunkOf(int32_t chunkX, int32_t chunkZ) {
    const uint64_t chunkId = chunkIdOf(chunkX, chunkZ);
    // spawnEntitiesInChunk is handed in as the planner, and the records are copied out afterwards,
    // so a test's data does not depend on the long chunk any more. Any chunk inside the long chunk
    // names it: (40, 40) stands for chunks 40 to 47 on both axes.
    LongChunkSystem::singleton->createLongChunkThatOverlapsRegularChunk(chunkId, &spawnEntitiesInChunk);
    std::vector<LongChunkEntityData> records;
    EXPECT_TRUE(LongChunkSystem::singleton->copyEntities(LongChunk::chunkIdToLongChunkId(chunkId), records));
    return records;
}

// The tag inside the entity id tells the two kinds of deposit apart; the tests treat a record
// without the ore patch tag as a reservoir.
bool isOrePatch(const LongChunkEntityData& record) {
    return entityIdTag(record.entityId) == ORE_PATCH_ENTITY_TAG;
}

// An ore type of the test's own: a terrain block type id, block 6, the flags and chances
// given, sizes (min, max) on every axis.
void registerOre(uint64_t id, int32_t flags, int32_t minSize, uint32_t maxSize, int32_t undergroundChance,
                 int32_t surfaceChance) {
    // Equal minSize and maxSize fix the size. In the calls below, flag 0x2 goes with types drawn
    // for the surface and 0x4 with types placed at a fixed spot, whose chances are then 0.
    chunks_registerOreType(id, 6, 40, 100, flags, minSize, minSize, minSize, maxSize, maxSize, maxSize, 0, 100, 0, 0,
                           undergroundChance, surfaceChance);
}

void registerReservoir(uint64_t id, int32_t flags, int32_t minSize, uint32_t maxSize, int32_t surfaceChance,
                       int32_t fixedChunkX = 0, int32_t fixedChunkZ = 0) {
    chunks_registerReservoirType(id, host::templateId(host::TemplateKind::Element, "_base_natural_gas"), 100, 8, 10,
                                 30, 100, minSize, minSize, minSize, maxSize, maxSize, maxSize, 0, flags, 0,
                                 surfaceChance, fixedChunkX, fixedChunkZ);
}

class LongChunkPlanning : public testing::Test {
protected:
    void SetUp() override {
        startSampleWorld(PLANNING_SEED);
        // Starting the world may log lines of its own; dropping them lets a test check what
        // planning alone reported.
        log.lines.clear();
    }
    void TearDown() override { cleanupNativePlugin(); }

    LogCapture log;
};

TEST_F(LongChunkPlanning, RecordsClaimTheirBoxesInTheirChunkAndNeverOverlap) {
    for (auto [chunkX, chunkZ] : {std::pair{20, 20}, {-30, 9}, {12, -40}, {0, 0}}) {
        const std::vector<LongChunkEntityData> records = planLongChunkOf(chunkX, chunkZ);
        ASSERT_FALSE(records.empty());
        std::set<uint64_t> ids;
        for (size_t i = 0; i < records.size(); ++i) {
            const LongChunkEntityData& record = records[i];
            EXPECT_EQ(LongChunk::chunkIdToLongChunkId(record.regularChunkId),
                      LongChunk::chunkIdToLongChunkId(chunkIdOf(chunkX, chunkZ)));
            EXPECT_TRUE(ids.insert(record.entityId).second);
            const int32_t cx = chunkXOfId(record.regularChunkId);
            const int32_t cz = chunkZOfId(record.regularChunkId);
            // Positions in a record are local to its chunk, while its box is in world blocks.
            // Halving a size gives the radius the claim functions take, and only x and z need the
            // chunk offset: local x 5 in chunk 20 is world x 645.
            const auto claim = isOrePatch(record) ? &oreClaimBox : &reservoirClaimBox;
            const AABB local = claim(record.shared_posX, record.shared_posY, record.shared_posZ,
                                     record.shared_sizeX / 2, record.shared_sizeY / 2, record.shared_sizeZ / 2);
            EXPECT_EQ(record.aabb.x, cx * 32 + local.x);
            EXPECT_EQ(record.aabb.y, local.y);
            EXPECT_EQ(record.aabb.z, cz * 32 + local.z);
            EXPECT_EQ(record.aabb.wx, local.wx);
            EXPECT_EQ(record.aabb.wy, local.wy);
            EXPECT_EQ(record.aabb.wz, local.wz);
            // With a vertical radius of 3 the centre must be at y 8 or higher; the claim box,
            // which reaches the radius plus 2 below the centre, then starts at y 3.
            EXPECT_GE(record.shared_posY, record.shared_sizeY / 2 + 5) << "deposits keep clear of the bedrock";
            AABB box;
            box.set(record.aabb.x, record.aabb.y, record.aabb.z, record.aabb.wx, record.aabb.wy, record.aabb.wz);
            for (size_t j = 0; j < i; ++j) {
                AABB other;
                other.set(records[j].aabb.x, records[j].aabb.y, records[j].aabb.z, records[j].aabb.wx,
                          records[j].aabb.wy, records[j].aabb.wz);
                EXPECT_FALSE(box.overlaps(other)) << "records " << j << " and " << i;
            }
        }
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LongChunkPlanning, TheStartAreaGetsOnlyTheFixedPatchesAndTheStartReservoir) {
    std::vector<LongChunkEntityData> records;
    for (auto [chunkX, chunkZ] : {std::pair{-8, -8}, {0, -8}, {-8, 0}, {0, 0}}) {
        const std::vector<LongChunkEntityData> planned = planLongChunkOf(chunkX, chunkZ);
        records.insert(records.end(), planned.begin(), planned.end());
    }
    // The sample world: xenoferrite in chunk 1 or 2 of row 1 on the surface, technum in
    // chunk -3 of row -3 or -2 in the stone layer, the gas spring in chunk (1, -2).
    ASSERT_EQ(records.size(), 3u);
    // The map is keyed by type, so three records and three successful lookups below mean that each
    // type was planned exactly once; at throws if one is missing.
    std::map<uint64_t, LongChunkEntityData> byType;
    for (const LongChunkEntityData& record : records) {
        EXPECT_EQ(record.shared_isFixedStartObject, 1u);
        byType[record.shared_subTypeId] = record;
    }
    const LongChunkEntityData& xenoferrite = byType.at(terrainBlockTypeId("_base_ore_xenoferrite"));
    EXPECT_TRUE(isOrePatch(xenoferrite));
    EXPECT_TRUE(chunkXOfId(xenoferrite.regularChunkId) == 1 || chunkXOfId(xenoferrite.regularChunkId) == 2);
    EXPECT_EQ(chunkZOfId(xenoferrite.regularChunkId), 1);
    EXPECT_EQ(xenoferrite.shared_isSurface, 1u);
    EXPECT_EQ(xenoferrite.shared_miningLayerHardness, 0u);
    EXPECT_EQ(xenoferrite.shared_posY, getSurfaceHeight(chunkXOfId(xenoferrite.regularChunkId), 1,
                                                        xenoferrite.shared_posX, xenoferrite.shared_posZ));

    const LongChunkEntityData& technum = byType.at(terrainBlockTypeId("_base_ore_technum"));
    EXPECT_EQ(chunkXOfId(technum.regularChunkId), -3);
    EXPECT_TRUE(chunkZOfId(technum.regularChunkId) == -3 || chunkZOfId(technum.regularChunkId) == -2);
    EXPECT_EQ(technum.shared_isSurface, 0u);
    EXPECT_EQ(technum.shared_miningLayerHardness, 1u);

    const LongChunkEntityData& spring = byType.at(caseInsensitiveStringHash("rt__base_gas_spring"));
    EXPECT_EQ(entityIdTag(spring.entityId), RESERVOIR_ENTITY_TAG);
    EXPECT_EQ(spring.regularChunkId, chunkIdOf(1, -2));
    EXPECT_EQ(spring.shared_isSurface, 1u);
}

TEST_F(LongChunkPlanning, AFixedPatchLandsInTheFirstTwoChunksOfItsRectangle) {
    // Rectangles 4 to 5 and 4 to 6 on x: the noise and the seed choose chunk 4 or 5.
    const uint64_t narrow = 9001;
    const uint64_t wide = 9002;
    registerOre(narrow, 0x4, 4, 4, 0, 0);
    registerOre(wide, 0x4, 4, 4, 0, 0);
    // The corners may come in either order: this rectangle runs from chunk 5 back to 4 on x, in
    // row 2. The wide one spans 4 to 6 in row 6, yet chunk 6 is not an accepted result.
    chunks_registerFixedOrePatchData(narrow, 5, 2, 4, 2, 0, 0);
    chunks_registerFixedOrePatchData(wide, 4, 6, 6, 6, 0, 0);
    std::set<int32_t> narrowChunks;
    for (const LongChunkEntityData& record : planLongChunkOf(4, 4)) {
        if (record.shared_subTypeId == narrow) {
            narrowChunks.insert(chunkXOfId(record.regularChunkId));
            EXPECT_EQ(chunkZOfId(record.regularChunkId), 2);
        } else if (record.shared_subTypeId == wide) {
            EXPECT_TRUE(chunkXOfId(record.regularChunkId) == 4 || chunkXOfId(record.regularChunkId) == 5);
            EXPECT_EQ(chunkZOfId(record.regularChunkId), 6);
        }
    }
    // Counting distinct chunks fails both when the narrow patch was not planned at all and when it
    // landed in two chunks.
    EXPECT_EQ(narrowChunks.size(), 1u);
}

TEST_F(LongChunkPlanning, AChunkGetsAtMostOneSurfaceReservoirAndOneSurfaceOrePatch) {
    // Two surface ores and two surface reservoirs that every chunk draws.
    registerOre(9101, 0x2, 4, 4, 0, 1);
    registerOre(9102, 0x2, 4, 4, 0, 1);
    registerReservoir(9201, 0x2, 4, 4, 1);
    registerReservoir(9202, 0x2, 4, 4, 1);
    std::map<uint64_t, int> surfaceOres;
    std::map<uint64_t, int> surfaceReservoirs;
    for (const LongChunkEntityData& record : planLongChunkOf(40, 40)) {
        if (record.shared_isSurface == 1) {
            // The conditional picks one of the two maps by reference, so the kinds are counted
            // apart: a chunk with one surface ore and one surface reservoir passes.
            ++(isOrePatch(record) ? surfaceOres : surfaceReservoirs)[record.regularChunkId];
        }
    }
    // A long chunk has 64 chunks, so more than half of them must hold a surface deposit of each
    // kind. Without this, the check for at most one would also pass on empty maps.
    EXPECT_GT(surfaceOres.size(), 32u);
    EXPECT_GT(surfaceReservoirs.size(), 32u);
    for (const auto& counts : {surfaceOres, surfaceReservoirs}) {
        for (const auto& [chunkId, count] : counts) {
            EXPECT_EQ(count, 1) << chunkId;
        }
    }
}

TEST_F(LongChunkPlanning, OreVeinDebuggingLeavesNewLongChunksWithoutNativeRecords) {
    chunkManager->oreVeinDebuggingEnabled = 1;
    // The helper still expects copyEntities to succeed, so the long chunk has to exist and merely
    // be empty, even at (0, 0), where the fixed start objects would otherwise be planned.
    EXPECT_TRUE(planLongChunkOf(0, 0).empty());
    EXPECT_TRUE(planLongChunkOf(40, 40).empty());
}

TEST_F(LongChunkPlanning, ContentTooWideForAChunkIsReportedNotPlanned) {
    // A surface ore 40 blocks wide, a start reservoir 31 wide (no position between its
    // margins) and a fixed patch whose margin passes the chunk's middle.
    registerOre(9301, 0x2, 40, 40, 0, 1);
    registerReservoir(9302, 0x4, 31, 31, 0, 3, 3);
    registerOre(9303, 0x4, 24, 24, 0, 0);
    chunks_registerFixedOrePatchData(9303, 5, 5, 5, 5, 0, 0);
    for (const LongChunkEntityData& record : planLongChunkOf(40, 40)) {
        EXPECT_NE(record.shared_subTypeId, 9301u);
    }
    for (const LongChunkEntityData& record : planLongChunkOf(3, 3)) {
        EXPECT_NE(record.shared_subTypeId, 9302u);
        EXPECT_NE(record.shared_subTypeId, 9303u);
    }
    size_t tooWide = 0;
    for (const CapturedLogLine& line : log.lines) {
        tooWide += line.message.find("too wide to fit in a chunk") != std::string::npos;
    }
    EXPECT_GT(tooWide, 0u);
}

// Through the loaded library, as the host calls it: each new long chunk is framed by the
// host's two callbacks, and the native records appear between them.
std::vector<std::string> planningEvents;

TEST(LongChunkPlanningExports, HostCallbacksFrameTheNativePlanningOfEachLongChunkOnce) {
    NativeHost::initialize();
    NativeHost::clearLog();
    NativeHost::fn<void (*)()>("templateManager_initialize_gameStart")();
    host::registerSampleContent(NativeHost::library(), PLANNING_CONTENT_DIR);
    NativeHost::fn<void (*)()>("templateManager_postProcess")();
    // The callbacks are lambdas without captures, turned into plain function pointers, so they
    // reach the events through a variable at namespace scope, which is emptied before use.
    planningEvents.clear();
    using CountFn = int64_t (*)(uint64_t);
    NativeHost::fn<void (*)(void (*)(uint64_t))>("LongChunkSystem_registerLongChunkGenerateEntitiesCB")(
        [](uint64_t longChunkId) {
            // The host may call straight back in while its long chunk is being made.
            const int64_t count = NativeHost::fn<CountFn>("LongChunkSystem_getEntityCountForLongChunk")(longChunkId);
            planningEvents.push_back("generate " + std::to_string(longChunkId) + " " + std::to_string(count));
        });
    NativeHost::fn<void (*)(void (*)(uint64_t, uint8_t))>("LongChunkSystem_registerLongChunkAddedToSimCB")(
        [](uint64_t longChunkId, uint8_t fromSavegame) {
            const int64_t count = NativeHost::fn<CountFn>("LongChunkSystem_getEntityCountForLongChunk")(longChunkId);
            // fromSavegame is a uint8_t, which to_string prints as a number and not as a
            // character. The count is reduced to planned or empty so that the expected text does
            // not depend on how many records the content yields.
            planningEvents.push_back("added " + std::to_string(longChunkId) + " " + std::to_string(fromSavegame) +
                             (count > 0 ? " planned" : " empty"));
        });
    const auto createLongChunk = NativeHost::fn<void (*)(uint64_t)>("chunks_createLongChunkThatOverlapsRegularChunk");
    // Four requests for two long chunks: (20, 3) and (23, 7) both fall in chunks 16 to 23 by 0 to
    // 7, and (1, 1) and (0, 0) in the long chunk with id 0. The repeats must add no events.
    createLongChunk(chunkIdOf(20, 3));
    createLongChunk(chunkIdOf(23, 7));
    createLongChunk(chunkIdOf(1, 1));
    createLongChunk(chunkIdOf(0, 0));
    const std::string far = std::to_string(LongChunk::chunkIdToLongChunkId(chunkIdOf(20, 3)));
    // A count of 0 in the generate event and the word planned in the added event place the native
    // planning between the two callbacks.
    EXPECT_EQ(planningEvents, (std::vector<std::string>{"generate " + far + " 0", "added " + far + " 0 planned",
                                                "generate 0 0", "added 0 0 planned"}));
    NativeHost::fn<void (*)(void (*)(uint64_t))>("LongChunkSystem_registerLongChunkGenerateEntitiesCB")(nullptr);
    NativeHost::fn<void (*)(void (*)(uint64_t, uint8_t))>("LongChunkSystem_registerLongChunkAddedToSimCB")(nullptr);
    EXPECT_EQ(countUnexpectedLines(NativeHost::takeLog(), 2), 0u);
    NativeHost::cleanup();
}

}  // namespace
