// The generation of chunks of the host's sample world on the job workers: what a
// finished chunk holds, the host's callbacks, the switches, records the host planned,
// and content the generation cannot use as it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exports/ChunkGenerationExports.h"
#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "foundation/DeterministicRandom.h"
#include "foundation/EntityRegistry.h"
#include "foundation/PluginManager.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/WorldPools.h"
#include "world/generation/ChunkGeneration.h"
#include "world/generation/LongChunkPlanning.h"
#include "world/generation/SurfaceDressing.h"
#include "world/generation/WorldDecorPlacement.h"

namespace {

// The checked-in digests hold for this seed, and the seed is written into their header line.
// Changing it makes both golden tests fail until the file is written again.
constexpr uint64_t GENERATION_SEED = 20240611;
// With more than one worker, chunks may be generated side by side, so the callbacks below take a
// lock before they touch their shared trace.
constexpr int32_t GENERATION_WORKERS = 2;
constexpr uint8_t GENERATION_BEDROCK = 1;
constexpr uint8_t TECHNUM_ORE = 7;

// The prefix is joined to an identifier that brings its own underscore: "_base_tree" is hashed as
// "wd__base_tree", without regard to case.
uint64_t decorId(const char* identifier) {
    return caseInsensitiveStringHash(std::string("wd_") + identifier);
}

uint64_t layerId(const char* identifier) {
    return host::templateId(host::TemplateKind::BiomeLayer, identifier);
}

// A line counts when both its level and a part of its message match. An empty text is found in
// every message, so passing "" counts all lines of that level.
size_t countContaining(const std::vector<CapturedLogLine>& lines, const std::string& text, int32_t level) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const CapturedLogLine& line) {
        return line.level == level && line.message.find(text) != std::string::npos;
    }));
}

// Tells whether any block of the box is not air. The box is in world blocks with exclusive upper
// ends; x and z are made local by subtracting the chunk's corner, so x = -60 in chunk -2 becomes
// -60 + 64 = 4. The box must lie inside the chunk, because a negative local value would wrap in
// the unsigned cast and index outside the terrain.
bool holdsBlock(const std::vector<uint8_t>& terrain, const AABB& box, const chunk_t& chunk) {
    for (int32_t y = box.y; y < box.y2; ++y) {
        for (int32_t z = box.z; z < box.z2; ++z) {
            for (int32_t x = box.x; x < box.x2; ++x) {
                const uint32_t idx = chunks_getBlockIdx(static_cast<uint32_t>(x - chunk.chunkX * 32),
                                                        static_cast<uint32_t>(y),
                                                        static_cast<uint32_t>(z - chunk.chunkZ * 32));
                if (terrain[idx] != 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The upper ends are exclusive, so a box may end exactly on the chunk's far edge: chunk -1 covers
// x from -32 and x2 may be 0. The lowest layer is bedrock, which is why y starts at 1 and not at
// 0.
bool insideChunk(const AABB& box, const chunk_t& chunk) {
    return box.x >= chunk.chunkX * 32 && box.x2 <= chunk.chunkX * 32 + 32 && box.z >= chunk.chunkZ * 32 &&
           box.z2 <= chunk.chunkZ * 32 + 32 && box.y >= 1 && box.y2 <= 256;
}

// Gives each test a freshly started sample world and a log that holds only what the test itself
// caused.
class ChunkGeneration : public testing::Test {
protected:
    // Lines logged while the world starts are dropped, since several tests expect an empty log or
    // an exact number of lines.
    void SetUp() override {
        startSampleWorld(GENERATION_SEED, GENERATION_WORKERS);
        log.lines.clear();
    }
    // Runs also when an ASSERT ends a test early, so a test may register these three callbacks
    // without undoing it. A callback of another kind has to be cleared by the test that sets it.
    void TearDown() override {
        cleanupNativePlugin();
        managedCallbacks.stampOreVein = nullptr;
        managedCallbacks.liquidFinishChunkGeneration = nullptr;
        managedCallbacks.longChunkGenerateEntities = nullptr;
    }

    LogCapture log;
};

TEST_F(ChunkGeneration, EveryChunkLeavesCompressedWithItsSurfaceDressed) {
    // The 20 x 20 chunks around the start: the start area, the start square and beyond.
    const std::vector<chunk_t*> chunks = generateChunks(chunkSquare(-10, -10, 20));
    size_t plants = 0;
    size_t patches = 0;
    size_t reservoirs = 0;
    size_t decor = 0;
    size_t special = 0;
    // Terrain is decompressed only while a chunk is being worked on, so once generation is done
    // nothing may remain in this list.
    EXPECT_EQ(chunkManager->list_decompressedChunks.count, 0u);
    for (const chunk_t* chunk : chunks) {
        SCOPED_TRACE(testing::Message() << "chunk " << chunk->chunkX << ", " << chunk->chunkZ);
        ASSERT_NE(chunk->terrainArrayCompressed, nullptr);
        EXPECT_EQ(chunk->terrainArrayDecompressed, nullptr);
        const uint32_t size = chunk->terrainArrayCompressedDataSize;
        // The buffer is about six times the data: 1000 bytes give 1000 + 5000 = 6000. The
        // expression divides in floating point and cuts the result to a whole number, so it has to
        // keep this form to agree for sizes where the quotient is not exact.
        EXPECT_EQ(chunk->terrainArrayCompressedBufferSize, size + static_cast<uint32_t>(size / 0.2));
        const std::vector<uint8_t> terrain = decompressedTerrain(*chunk);
        // Blocks are stored layer by layer, so the first CHUNK_COLUMN_COUNT entries are the layer
        // at y 0, and adding or subtracting that count moves one block up or down in the same
        // column.
        for (uint32_t column = 0; column < CHUNK_COLUMN_COUNT; ++column) {
            ASSERT_EQ(terrain[column], GENERATION_BEDROCK);
            uint32_t top = CHUNK_BLOCK_COUNT - CHUNK_COLUMN_COUNT + column;
            // Walks down from the highest layer to the first block that is not air. The bedrock
            // asserted just before ends the walk; without it the index would run below zero and
            // wrap.
            while (terrain[top] == 0) {
                top -= CHUNK_COLUMN_COUNT;
            }
            ASSERT_EQ(chunk->mapTopBlockType[column], terrain[top]);
        }

        std::set<uint32_t> kinds;
        for (size_t i = 0; i < chunk->vec_vegetation.size(); ++i) {
            const VegetationEntry& plant = chunk->vec_vegetation[i];
            kinds.insert(plant.vegetationKind);
            // A plant occupies an air block and stands directly on a solid one. Subtracting one
            // layer is valid because no plant can be in the bedrock layer, which is not air.
            EXPECT_EQ(terrain[plant.blockIdx], 0);
            EXPECT_NE(terrain[plant.blockIdx - CHUNK_COLUMN_COUNT], 0);
            if (i > 0) {
                // Strictly rising indices mean two things at once: the plants are sorted by block,
                // and no two of them share one.
                EXPECT_LT(chunk->vec_vegetation[i - 1].blockIdx, plant.blockIdx);
            }
        }
        EXPECT_EQ(static_cast<size_t>(chunk->vegetationKindCount), kinds.size());

        // Serials count from 1; a few are spent on decor the tree refused.
        std::set<uint64_t> serials;
        for (const WorldDecorRecord* record : chunk->generationData->vec_worldDecorRecords) {
            EXPECT_GE(record->serial, 1u);
            // The insertion reports false for a value already in the set, so a serial used twice
            // within a chunk fails here. Gaps are allowed.
            EXPECT_TRUE(serials.insert(record->serial).second);
            EXPECT_TRUE(insideChunk(record->box, *chunk));
            // World decor has to keep clear of the start square. Special objects below are not
            // held to this.
            EXPECT_FALSE(touchesStartSquare(record->box));
            EXPECT_FALSE(holdsBlock(terrain, record->box, *chunk));
        }
        for (const SpecialObjectRecord* record : chunk->generationData->vec_specialObjectRecords) {
            EXPECT_GE(record->serial, 1u);
            EXPECT_TRUE(insideChunk(record->box, *chunk));
            EXPECT_FALSE(holdsBlock(terrain, record->box, *chunk));
        }
        plants += chunk->vec_vegetation.size();
        patches += chunk->vec_orePatches.size();
        reservoirs += chunk->vec_reservoirs.size();
        decor += chunk->generationData->vec_worldDecorRecords.size();
        special += chunk->generationData->vec_specialObjectRecords.size();
    }
    // The checks inside the loop say nothing about a list that is empty. These lower bounds make
    // sure that each kind of content was really generated and looked at.
    EXPECT_GT(plants, 1000u);
    EXPECT_GT(patches, 10u);
    EXPECT_GT(reservoirs, 2u);
    EXPECT_GT(decor, 100u);
    EXPECT_GT(special, 0u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ChunkGeneration, TheColumnPassRoundsDecorSizesUpAndTheLayerPassDoesNot) {
    // Trees (1 x 5 x 1, scaled by 1.0 to 1.5) come from the column pass, boulders (2 x 2 x
    // 2, up to 1.2) from the layer pass.
    size_t trees = 0;
    size_t boulders = 0;
    for (const chunk_t* chunk : generateChunks(chunkSquare(-6, -6, 12))) {
        for (const WorldDecorRecord* record : chunk->generationData->vec_worldDecorRecords) {
            if (record->decorId == decorId("_base_tree")) {
                ++trees;
                // A width of 1 scaled by 1.3 takes up 2 blocks, and a height of 5 scaled by 1.3 is
                // 6.5 and takes up 7. Below the scale limit of 1.5 the height stays under 7.5,
                // hence at most 8.
                EXPECT_EQ(record->box.wx, 2);
                EXPECT_EQ(record->box.wz, 2);
                EXPECT_TRUE(record->box.wy >= 6 && record->box.wy <= 8) << record->box.wy;
                EXPECT_TRUE(record->scale >= 1.0f && record->scale < 1.5f);
            } else if (record->decorId == decorId("_base_boulder")) {
                // A side of 2 scaled by 1.2 is 2.4 and stays 2 in this pass; rounding up as the
                // column pass does would give 3.
                ++boulders;
                EXPECT_EQ(record->box.wx, 2);
                EXPECT_EQ(record->box.wy, 2);
                EXPECT_EQ(record->box.wz, 2);
            }
        }
    }
    // Both types must turn up, or one half of the comparison would pass without having checked a
    // single record.
    EXPECT_GT(trees, 0u);
    EXPECT_GT(boulders, 0u);
}

// The chunks of the host's sample world, pinned: the digests of a block around the start
// (the fixed objects) and one beyond it (the random deposits), compared with the
// checked-in file. Written once by this test (VORLUND_WRITE_CHUNK_GOLDEN=1); rewrite it
// only for a deliberate change of world generation.
std::vector<uint64_t> pinnedChunkIds() {
    // The first square gives 25 chunks and the second 16, so the golden file has 41 chunk lines in
    // this order. Reordering or resizing the squares changes the file even if the world stays the
    // same.
    std::vector<uint64_t> ids = chunkSquare(-2, -3, 5);
    const std::vector<uint64_t> far = chunkSquare(18, 21, 4);
    ids.insert(ids.end(), far.begin(), far.end());
    return ids;
}

// Both ways of producing chunks go through this one formatter, so their texts can be compared with
// the same golden file character by character.
std::string chunkDigestLines(const std::vector<std::pair<const chunk_t*, ChunkDigest>>& digests) {
    std::string text =
        "# chunk x z: terrain maps vegetation deposits records; seed " + std::to_string(GENERATION_SEED) + "\n";
    for (const auto& [chunk, digest] : digests) {
        text += fmt::format("{} {}: {:016x} {:016x} {:016x} {:016x} {:016x}\n", chunk->chunkX, chunk->chunkZ,
                            digest.terrain, digest.maps, digest.vegetation, digest.deposits, digest.records);
    }
    // This digest is not passed in but read from the running world, so the text must be built
    // after the chunks are generated and before the world is cleaned up.
    text += fmt::format("long chunk records: {:016x}\n", longChunkRecordsDigest());
    return text;
}

std::string generatedChunkDigestLines() {
    std::vector<std::pair<const chunk_t*, ChunkDigest>> digests;
    for (const chunk_t* chunk : generateChunks(pinnedChunkIds())) {
        digests.emplace_back(chunk, digestOf(*chunk));
    }
    return chunkDigestLines(digests);
}

// Digests taken when each chunk is registered with rendering: its generation records are
// consumed when it joins the simulation.
std::map<uint64_t, ChunkDigest>& digestsAtRendering() {
    // The rendering callback is a plain function pointer and cannot carry state, so the digests
    // are kept in a static that both the callback and the function reading them can reach.
    static std::map<uint64_t, ChunkDigest> digests;
    return digests;
}

// Produces the same text as the direct generation, but from chunks streamed in as in play. Digests
// are collected by chunk id while streaming and then put in the order of the pinned ids, so the
// order in which chunks arrive does not matter.
std::string streamedChunkDigestLines() {
    digestsAtRendering().clear();
    managedCallbacks.chunkRegisteredWithRendering = [](uint64_t chunkId, uint8_t) {
        digestsAtRendering()[chunkId] = digestOf(*chunkManager->findRenderChunk(chunkId));
    };
    const StreamedChunks streamed = streamChunks(pinnedChunkIds());
    // The fixture's TearDown does not clear this callback, so it is taken back here, before a
    // later test could stream chunks into the static map.
    managedCallbacks.chunkRegisteredWithRendering = nullptr;
    std::vector<std::pair<const chunk_t*, ChunkDigest>> digests;
    for (const chunk_t* chunk : streamed.chunks) {
        // A chunk that was not registered with rendering has no entry, and at() then throws. The
        // test fails there instead of comparing an all-zero digest.
        digests.emplace_back(chunk, digestsAtRendering().at(chunk->id));
    }
    return chunkDigestLines(digests);
}

std::string goldenChunkDigestLines() {
    std::ifstream file(VORLUND_SOURCE_DIR "/tests/world/golden/sample_world_chunks.txt");
    // An ASSERT cannot be used in a function that returns a value. If the file is missing, the
    // failure is recorded and an empty text is returned, so the caller's comparison fails as well.
    EXPECT_TRUE(file);
    std::stringstream expected;
    expected << file.rdbuf();
    return expected.str();
}

TEST_F(ChunkGeneration, SampleWorldChunksMatchTheCheckedInDigests) {
    const std::string actual = generatedChunkDigestLines();
    // The mere presence of the variable counts, whatever its value: setting it to 0 also rewrites
    // the file. The run is then reported as skipped, so that writing the file is not mistaken for
    // having passed the comparison.
    if (std::getenv("VORLUND_WRITE_CHUNK_GOLDEN") != nullptr) {
        std::ofstream(VORLUND_SOURCE_DIR "/tests/world/golden/sample_world_chunks.txt") << actual;
        GTEST_SKIP() << "wrote the golden file";
    }
    EXPECT_EQ(actual, goldenChunkDigestLines());
}

// Streaming must give exactly the chunks that direct generation gives. This test compares with the
// file but does not write it, so after a deliberate change the other test has to write it first.
TEST_F(ChunkGeneration, StreamedChunksMatchTheCheckedInDigests) {
    EXPECT_EQ(streamedChunkDigestLines(), goldenChunkDigestLines());
    // Joining the simulation consumed the generation records.
    for (uint64_t id : pinnedChunkIds()) {
        EXPECT_EQ(chunkManager->findChunk(id)->generationData, nullptr);
    }
    // The polls come faster than the workers: the wait's info lines, nothing else.
    EXPECT_EQ(countContaining(log.lines, "", 1) + countContaining(log.lines, "", 2), 0u);
}

// What the host's generation callbacks saw.
struct CallbackTrace {
    // Held by both callbacks while they add to the trace. The test reads the trace without it,
    // after generateChunks has returned.
    std::mutex lock;
    std::vector<std::pair<std::string, uint64_t>> calls;
    std::set<std::thread::id> threads;
    // For each chunk id, the number of liquid blocks in each of its columns, counted from the
    // decompressed frames.
    std::map<uint64_t, std::vector<uint32_t>> liquidPerColumn;
    // Counts the calls whose buffers were not as expected. The callbacks only count, and the test
    // thread makes the assertion once afterwards.
    size_t wrongBuffers = 0;
};
// Global because the callbacks are registered as plain function pointers. It outlives a test, so
// the test that uses it empties it first.
CallbackTrace trace;

// The host stamps a block of technum ore at (3, 2, 3) and checks the buffers it gets.
void stampOreVein(uint64_t chunkId, uint8_t* terrain, void* chunkRecord, uint8_t* liquidTypes, uint8_t* liquidLevels) {
    auto* chunk = static_cast<chunk_t*>(chunkRecord);
    // The null check comes before the array behind the pointer is read, so the order of these
    // conditions matters. Bedrock in the first block shows that the terrain has already been
    // filled when the host is called.
    const bool buffersRight = chunk->id == chunkId && chunk->terrainArrayDecompressed != nullptr &&
                              chunk->terrainArrayDecompressed->terrainArray == terrain &&
                              terrain[0] == GENERATION_BEDROCK && liquidTypes != nullptr && liquidLevels != nullptr;
    // Written straight into the chunk's uncompressed terrain. The test later finds the block in
    // the compressed data, which shows that the host is called before compression.
    terrain[chunks_getBlockIdx(3, 2, 3)] = TECHNUM_ORE;
    const std::lock_guard guard(trace.lock);
    trace.calls.emplace_back("stamp", chunkId);
    trace.threads.insert(std::this_thread::get_id());
    trace.wrongBuffers += buffersRight ? 0 : 1;
}

void finishLiquid(uint64_t chunkId, const uint8_t* liquidTypes, uint32_t typesSize, const uint8_t* liquidLevels,
                  uint64_t levelsSize) {
    std::vector<uint8_t> types(CHUNK_BLOCK_COUNT);
    std::vector<uint8_t> levels(CHUNK_BLOCK_COUNT);
    // On failure ZSTD_decompress returns an error code as a very large size, not a negative
    // number. Comparing the result with the exact block count below therefore catches both errors
    // and frames of the wrong length.
    const size_t typesBytes = ZSTD_decompress(types.data(), types.size(), liquidTypes, typesSize);
    const size_t levelsBytes = ZSTD_decompress(levels.data(), levels.size(), liquidLevels, levelsSize);
    std::vector<uint32_t> perColumn(CHUNK_COLUMN_COUNT);
    bool levelsMatch = true;
    for (uint32_t block = 0; block < CHUNK_BLOCK_COUNT; ++block) {
        // The remainder is the block's column, because whole layers follow one another. The
        // comparison adds 1 for a block with liquid and 0 for one without.
        perColumn[block % CHUNK_COLUMN_COUNT] += types[block] != 0;
        // A liquid type and a level must come together: a type without a level, or a level without
        // a type, makes the buffers count as wrong.
        levelsMatch = levelsMatch && (types[block] != 0) == (levels[block] != 0);
    }
    const std::lock_guard guard(trace.lock);
    trace.calls.emplace_back("finish", chunkId);
    trace.threads.insert(std::this_thread::get_id());
    trace.wrongBuffers += typesBytes == CHUNK_BLOCK_COUNT && levelsBytes == CHUNK_BLOCK_COUNT && levelsMatch ? 0 : 1;
    trace.liquidPerColumn[chunkId] = std::move(perColumn);
}

TEST_F(ChunkGeneration, HostCallbacksRunOnWorkersWithTheChunksBuffers) {
    chunks_registerStampOreVeinAsyncCB(&stampOreVein);
    LiquidSystem_registerFinishChunkGenerationCB(&finishLiquid);
    trace.calls.clear();
    trace.threads.clear();
    trace.liquidPerColumn.clear();
    trace.wrongBuffers = 0;
    // Sea and land east of the start.
    const std::vector<uint64_t> ids = chunkSquare(10, -2, 4);
    const std::vector<chunk_t*> chunks = generateChunks(ids);

    EXPECT_EQ(trace.wrongBuffers, 0u);
    // The test thread must not be among the callers, so both callbacks ran on other threads.
    EXPECT_FALSE(trace.threads.contains(std::this_thread::get_id()));
    for (const chunk_t* chunk : chunks) {
        std::vector<std::string> calls;
        for (const auto& [name, id] : trace.calls) {
            if (id == chunk->id) {
                calls.push_back(name);
            }
        }
        // Calls for different chunks may be interleaved in the trace, so they are picked out by id
        // first. What has to hold is the order within one chunk: stamped once, then finished once.
        EXPECT_EQ(calls, (std::vector<std::string>{"stamp", "finish"}));
        const uint32_t stamped = chunks_getBlockIdx(3, 2, 3);
        // Blocks of an ore patch have an entry in this map. A stamped position that has one may
        // hold the patch's block by now, so it is not held to the stamped type.
        if (!chunk->map_additionalBlockData.contains(stamped)) {
            EXPECT_EQ(decompressedTerrain(*chunk)[stamped], TECHNUM_ORE);
        }
        // The generated liquid all lies above each column's terrain: the map counts it.
        const std::vector<uint32_t>& liquid = trace.liquidPerColumn.at(chunk->id);
        for (uint32_t column = 0; column < CHUNK_COLUMN_COUNT; ++column) {
            // The count is narrowed to a byte before it is compared. With bedrock at y 0, at most
            // 255 blocks of a column can be liquid, so nothing is lost.
            EXPECT_EQ(static_cast<uint8_t>(liquid[column]), chunk->mapLiquidAmount[column]);
        }
    }
}

// What one generation handed on: its compressed terrain and liquid frames.
struct GeneratedBytes {
    std::vector<uint8_t> terrain;
    std::vector<uint8_t> liquid;
    // Left out of the comparison. It serves to confirm that the chosen chunks really are one with
    // liquid and one without, as the test would prove little otherwise.
    bool hasLiquid = false;

    bool operator==(const GeneratedBytes& other) const {
        return terrain == other.terrain && liquid == other.liquid;
    }
};
// Filled by a callback that cannot capture anything. It needs no lock, because this test calls the
// generation directly on its own thread.
std::vector<uint8_t> handedLiquid;

// A scratch record keeps its buffers from chunk to chunk: a chunk with liquid after one
// without and the other way round give the bytes they give first.
TEST_F(ChunkGeneration, AScratchRecordsChunksDoNotDependOnWhatItGeneratedBefore) {
    LiquidSystem_registerFinishChunkGenerationCB(
        [](uint64_t, const uint8_t* types, uint32_t typesSize, const uint8_t* levels, uint64_t levelsSize) {
            // Assigning replaces what the previous chunk left; the levels are then appended to the
            // types. A difference in either frame thus shows up in one comparison.
            handedLiquid.assign(types, types + typesSize);
            handedLiquid.insert(handedLiquid.end(), levels, levels + levelsSize);
        });
    // Sea east of the start; the start itself is dry.
    const uint64_t wet = chunkIdOf(5, -1);
    const uint64_t dry = chunkIdOf(0, 0);
    // Generates one chunk with a given scratch record on the calling thread. Going around the job
    // workers is what makes it known which chunks a record has seen before, and in what order.
    const auto generate = [](ChunkGenerationScratch* scratch, uint64_t id) {
        LongChunkSystem::singleton->createLongChunkThatOverlapsRegularChunk(id, &spawnEntitiesInChunk);
        chunk_t* chunk = chunk_t::create(id, false, nullptr);
        _workerPopulateTerrainArray(chunk, scratch, 1, 1);
        scratch->clearForNextChunk();
        GeneratedBytes bytes;
        // The bytes are copied after the scratch record is cleared and before the chunk is
        // destroyed. They must belong to the chunk and not to the record.
        bytes.terrain.assign(chunk->terrainArrayCompressed,
                             chunk->terrainArrayCompressed + chunk->terrainArrayCompressedDataSize);
        bytes.liquid = handedLiquid;
        bytes.hasLiquid = std::any_of(std::begin(chunk->mapLiquidAmount), std::end(chunk->mapLiquidAmount),
                                      [](uint8_t amount) { return amount != 0; });
        chunk_t::destroy(chunk);
        return bytes;
    };
    // Each chunk's bytes as a record's first generation gives them.
    ChunkGenerationScratch* reused = worldPools->chunkGenerationScratches.acquire();
    ChunkGenerationScratch* fresh = worldPools->chunkGenerationScratches.acquire();
    const GeneratedBytes wetFirst = generate(reused, wet);
    const GeneratedBytes dryFirst = generate(fresh, dry);
    // From here the reused record sees dry, dry, wet and wet after its first wet chunk. That
    // covers all four transitions: wet to dry, dry to dry, dry to wet and wet to wet.
    const GeneratedBytes dryAfterWet = generate(reused, dry);
    const GeneratedBytes dryAfterDry = generate(reused, dry);
    const GeneratedBytes wetAfterDry = generate(reused, wet);
    const GeneratedBytes wetAfterWet = generate(reused, wet);
    worldPools->chunkGenerationScratches.release(fresh);
    worldPools->chunkGenerationScratches.release(reused);
    LiquidSystem_registerFinishChunkGenerationCB(nullptr);

    ASSERT_TRUE(wetFirst.hasLiquid);
    ASSERT_FALSE(dryFirst.hasLiquid);
    EXPECT_TRUE(dryAfterWet == dryFirst);
    EXPECT_TRUE(dryAfterDry == dryFirst);
    EXPECT_TRUE(wetAfterDry == wetFirst);
    EXPECT_TRUE(wetAfterWet == wetFirst);
}

TEST_F(ChunkGeneration, ConsistencyChecksReportTerrainMarkedAsLiquid) {
    // A global switch, so it is turned off again as soon as the chunk is done. Leaving it on would
    // carry the checks into later tests.
    extraConsistencyChecks = true;
    chunks_registerStampOreVeinAsyncCB([](uint64_t, uint8_t*, void*, uint8_t* liquidTypes, uint8_t* liquidLevels) {
        // Liquid in the bedrock block (0, 0, 0).
        liquidTypes[0] = 1;
        liquidLevels[0] = 255;
    });
    const chunk_t* chunk = generateChunk(11, -3);
    extraConsistencyChecks = false;
    EXPECT_EQ(log.count(fmt::format("ChunkGeneration: Block is marked as terrain and liquid! Chunk: ({} / {}), "
                                    "Pos: (0 / 0 / 0)",
                                    chunk->chunkX, chunk->chunkZ),
                        2),
              1u);
    EXPECT_EQ(countContaining(log.lines, "marked as terrain and liquid", 2), 1u);
}

TEST(ChunkGenerationWithoutContent, AChunkOfAnEmptyWorldIsCompletedAndTheGapsLogged) {
    LogCapture log;
    // The fixture is not used here because it would load the sample world. Only the plugin and the
    // game start are run, without any templates, and the lines they log are dropped.
    initializePluginForChunks(GENERATION_SEED);
    templateManager_initialize_gameStart();
    log.lines.clear();
    const chunk_t* chunk = generateChunk(5, 5);
    EXPECT_NE(chunk->terrainArrayCompressed, nullptr);
    EXPECT_EQ(chunk->terrainArrayDecompressed, nullptr);
    EXPECT_EQ(countContaining(log.lines, "\"lt__base_water\" not found", 2), 1u);
    EXPECT_EQ(log.count("Base Biome Layer Template not found! id: 0. Biome id: 0. Map seed: " +
                            std::to_string(GENERATION_SEED),
                        2),
              1u);
    cleanupNativePlugin();
}

// One noise channel set again with one setting replaced, as content might send it.
void setNoiseChannel(int32_t channel, bool frequency, float value) {
    // Exactly one of the two settings is replaced: the frequency when the flag is true, the gain
    // when it is false. Everything else is sent back as the channel already has it, so a change in
    // behaviour can be traced to that one value.
    const auto replaced = [&](bool isIt, float own) { return isIt ? value : own; };
    const FastNoiseLite& own = chunkManager->noiseGenerators[static_cast<size_t>(channel)];
    templateManager_setNoiseFromNoiseTemplate(
        0, "", 0, channel, static_cast<int32_t>(own.noiseType()), static_cast<int32_t>(own.fractalType()),
        replaced(frequency, own.frequency()), own.octaves(), own.lacunarity(), own.weightedStrength(),
        replaced(!frequency, own.gain()), own.pingPongStrength(), static_cast<int32_t>(own.cellularDistanceFunction()),
        static_cast<int32_t>(own.cellularReturnType()), own.cellularJitter(), static_cast<int32_t>(own.domainWarpType()),
        own.domainWarpAmp());
}

// Every height query over columns near the origin, in the blends and far out, so that
// each branch of the surface arithmetic runs.
void queryHeights() {
    for (const int32_t x : {-100000, -300, -140, -20, 0, 5, 90, 170, 250, 4000, 2000000}) {
        for (const int32_t z : {-70000, -200, -60, 0, 3, 120, 190, 600, 3000000}) {
            const int32_t height = chunkManager_getHeightMapHeight(x, z);
            // Height 0 is left to bedrock, so a surface lies at 1 or above, and it must stay at
            // 254 or below however odd the noise is.
            EXPECT_GE(height, 1);
            EXPECT_LE(height, 254);
            // The results of these two calls are not compared; they are made so that their
            // arithmetic runs with the odd settings too.
            chunkManager_getHeightValueAtWorldPos(x, z);
            // The shift and the mask split a world position into chunk and local column, also
            // below zero: -20 >> 5 is -1 and -20 & 31 is 12, and -1 * 32 + 12 is -20 again.
            getMiningHardnessAtHeight(x >> 5, z >> 5, x & 31, 100, z & 31);
        }
    }
}

TEST(OddNoiseTemplates, NonFiniteSettingsAreRefusedAndHugeOnesGiveHeightsWithoutOverflow) {
    const float inf = std::numeric_limits<float>::infinity();
    // The first three are not finite and must be refused. The last two are finite, though huge,
    // and must be accepted without a log line.
    const float values[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e30f, 3.4e38f};
    const uint64_t meadow = layerId("_base_meadow");
    for (const bool frequency : {true, false}) {
        for (const float value : values) {
            const std::string setting = frequency ? "frequency" : "gain";
            SCOPED_TRACE(setting + " " + std::to_string(value));
            startSampleWorld(GENERATION_SEED, GENERATION_WORKERS);
            const int32_t worldLayers = chunkManager->worldLayerCount;
            const size_t meadowEntries = chunkManager->getBiomeLayerById(meadow)->vec_layerData.size();
            // Created after the world has started, so the exact line counts below cover only what
            // this round sends.
            LogCapture log;
            // One odd channel among sound ones reaches every branch of the heights (the
            // river banks only where the land stands high).
            for (int32_t channel = 0; channel < CHUNK_MANAGER_NOISE_CHANNELS; ++channel) {
                // A copy, not a reference: the channel is overwritten next and has to be put back
                // from this afterwards, so that one channel at a time is odd.
                const FastNoiseLite sound = chunkManager->noiseGenerators[static_cast<size_t>(channel)];
                setNoiseChannel(channel, frequency, value);
                const FastNoiseLite& now = chunkManager->noiseGenerators[static_cast<size_t>(channel)];
                // The left side says that nothing changed. That must be true for a refused value
                // and false for an accepted one, so a finite value that was silently dropped fails
                // here as well.
                EXPECT_EQ(now.frequency() == sound.frequency() && now.gain() == sound.gain(), !std::isfinite(value));
                queryHeights();
                chunkManager->noiseGenerators[static_cast<size_t>(channel)] = sound;
            }
            // Then all of them at once, dirt patches with lakes on the meadow and a second
            // world layer, and chunks generated on the workers.
            for (int32_t channel = 0; channel < CHUNK_MANAGER_NOISE_CHANNELS; ++channel) {
                setNoiseChannel(channel, frequency, value);
            }
            const auto replaced = [&](bool isIt, float own) { return isIt ? value : own; };
            const uint64_t water = host::templateId(host::TemplateKind::Liquid, "_base_water");
            templateManager_addBiomeLayerData(meadow, 4, 30, 1, 0, 0, 1, replaced(frequency, 0.05f), 3, 2.0f, 0.0f,
                                              replaced(!frequency, 0.5f), 0.0f, 1, 1, 1.0f, 60.0f, 0, 1, 3, 3, 5, 0,
                                              0, 1, water, 4);
            // The value is passed in one place only in this call, so it is made in the frequency
            // rounds alone. That is why the expected line counts below differ between the two
            // settings.
            if (frequency) {
                chunks_registerWorldLayer(-20, 6, 1, value, 0.0f, 5);
            }
            if (std::isfinite(value)) {
                EXPECT_TRUE(log.lines.empty());
            } else {
                const std::string what = setting + " is ";
                // Each channel is set twice in a round, once on its own and once together with the
                // others, and each attempt logs one line.
                EXPECT_EQ(countContaining(log.lines, "templateManager_setNoiseFromNoiseTemplate: " + what, 2),
                          2u * CHUNK_MANAGER_NOISE_CHANNELS);
                EXPECT_EQ(countContaining(log.lines, "templateManager_addBiomeLayerData: " + what, 2), 1u);
                EXPECT_EQ(countContaining(log.lines, "chunks_registerWorldLayer: " + what, 2), frequency ? 1u : 0u);
                // The total leaves no room for other lines: two for each channel, one for the
                // biome layer data and, in the frequency rounds, one more for the world layer.
                EXPECT_EQ(log.lines.size(), 2u * CHUNK_MANAGER_NOISE_CHANNELS + (frequency ? 2u : 1u));
                EXPECT_EQ(chunkManager->worldLayerCount, worldLayers);
                EXPECT_EQ(chunkManager->getBiomeLayerById(meadow)->vec_layerData.size(), meadowEntries);
            }
            queryHeights();
            generateChunks({chunkIdOf(0, 0), chunkIdOf(4, -3), chunkIdOf(-7, 6), chunkIdOf(40, 40)});
            cleanupNativePlugin();
        }
    }
}

struct SwitchCase {
    const char* name;
    // This field and the next are the switches to set; the two after them say whether deposits and
    // dressing are expected as a result.
    uint8_t decorAndVegetation;
    bool worldDecor;
    bool deposits;
    bool dressing;
};

TEST_F(ChunkGeneration, TheSwitchesCopiedAtTheStartDecideWhatIsPlaced) {
    // The two switches do not reach equally far: turning decor and vegetation off also stops
    // patches and reservoirs, while the resource map's switch leaves those in place.
    const SwitchCase cases[] = {
        {"both on", 1, true, true, true},
        {"decor and vegetation off", 0, true, false, false},
        {"resource map's world decor off", 1, false, true, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already started a world. Each case replaces it, so that the switches are
        // set before anything is generated; TearDown cleans up the last one.
        cleanupNativePlugin();
        startSampleWorld(GENERATION_SEED, GENERATION_WORKERS);
        chunkManager->decorAndVegetationGenerationEnabled = c.decorAndVegetation;
        pluginManager.resourceMapRequest.worldDecorGenerationEnabled = c.worldDecor;
        size_t deposits = 0;
        size_t dressing = 0;
        size_t special = 0;
        for (const chunk_t* chunk : generateChunks(chunkSquare(-10, -10, 20))) {
            deposits += chunk->vec_orePatches.size() + chunk->vec_reservoirs.size();
            dressing += chunk->vec_vegetation.size();
            // Rocks stand on surface ore patches with the patches; the passes place the rest.
            for (const WorldDecorRecord* record : chunk->generationData->vec_worldDecorRecords) {
                dressing += record->decorId != decorId("_base_rocks");
            }
            special += chunk->generationData->vec_specialObjectRecords.size();
        }
        EXPECT_EQ(deposits > 0, c.deposits);
        EXPECT_EQ(dressing > 0, c.dressing);
        EXPECT_GT(special, 0u) << "special world objects are placed whatever the switches";
        // The request lives in the global plugin manager, so the value is put back for the next
        // case and for later tests.
        pluginManager.resourceMapRequest.worldDecorGenerationEnabled = true;
    }
}

// Records the host planned itself, in the order it registered them.
void registerHostRecords(uint64_t longChunkId) {
    // Builds records that differ only in id, type and height. They share one position in chunk
    // (20, 20), so generating that chunk brings all of them up.
    auto record = [](uint64_t entityId, uint64_t subTypeId, int32_t sizeY) {
        LongChunkEntityData data{};
        data.regularChunkId = chunkIdOf(20, 20);
        data.entityId = entityId;
        data.shared_posX = 10;
        data.shared_posY = 60;
        data.shared_posZ = 10;
        data.shared_sizeX = 6;
        data.shared_sizeY = sizeY;
        data.shared_sizeZ = 6;
        data.shared_subTypeId = subTypeId;
        return data;
    };
    const uint64_t xenoferrite = host::templateId(host::TemplateKind::TerrainBlockType, "_base_ore_xenoferrite");
    LongChunkSystem& system = *LongChunkSystem::singleton;
    // A patch, one no walk could finish, a patch of an unknown ore, then a reservoir.
    system.registerEntity(longChunkId, record(0x4a00000000000001, xenoferrite, 6));
    system.registerEntity(longChunkId, record(0x4a00000000000002, xenoferrite, 1000000000));
    system.registerEntity(longChunkId, record(0x4a00000000000003, 12345, 6));
    system.registerEntity(longChunkId, record(0x4b00000000000004, caseInsensitiveStringHash("rt__base_gas_pocket"), 6));
}

TEST_F(ChunkGeneration, HostRecordsAreCarvedUntilOneNamesAnUnknownType) {
    chunkManager->oreVeinDebuggingEnabled = 1;
    managedCallbacks.longChunkGenerateEntities = &registerHostRecords;
    const chunk_t* chunk = generateChunk(20, 20);
    // Asserted, not just expected, because front() on an empty list is undefined. One patch also
    // means that the oversized second record produced none.
    ASSERT_EQ(chunk->vec_orePatches.size(), 1u);
    EXPECT_EQ(chunk->vec_orePatches.front()->id, 0x4a00000000000001u);
    // The reservoir record has a known type, so its absence shows that the third record ended the
    // work on this chunk's records.
    EXPECT_TRUE(chunk->vec_reservoirs.empty());
    EXPECT_EQ(log.count("world gen: chunks_createOrePatch failed, chunkIdx:" + std::to_string(chunkIdOf(20, 20)) +
                            ", isFixed: 0",
                        2),
              1u);
    EXPECT_EQ(log.count("spawn ores: invalid ore type.", 2), 1u);
}

// A decor type whose template is missing (sizes 0), a plant without variants and an ore
// whose yield variance no fixed-point product holds.
TEST_F(ChunkGeneration, ContentThatCannotBeUsedAsItStandsIsSkippedOrClampedWithAWarning) {
    void* sizeless = WorldDecorGenerationSystem_createDecorType(decorId("_test_sizeless"), 0, 0, 0, 0, 0, 0, 10000,
                                                                100000, 100000, 1000, 0x1, 0, 0);
    templateManager_addBiomeLayerDecor(layerId("_base_meadow"), 0, sizeless, 0);
    templateManager_addBiomeLayerDecor(layerId("_base_meadow"), 1, sizeless, 0);
    void* plain = WorldDecorGenerationSystem_createDecorType(decorId("_test_plain"), 77, 1, 1, 1, 1, 0, 10000, 0, 0,
                                                             100000, 0x1, 0, 0);
    templateManager_addBiomeLayerDecor(layerId("_base_meadow"), 0, plain, 2);
    const uint64_t rich = 9401;
    // The largest signed 64-bit value is about 9.2 * 10^18, so multiplying this 10^18 by as little
    // as 10 already goes past it.
    chunks_registerOreType(rich, 6, 40, 100, 0x1, 6, 6, 6, 8, 8, 8, 0, 100, 1'000'000'000'000'000'000ULL, 0, 0, 0);
    chunkManager->oreVeinDebuggingEnabled = 1;
    managedCallbacks.longChunkGenerateEntities = [](uint64_t longChunkId) {
        LongChunkEntityData data{};
        data.regularChunkId = chunkIdOf(20, 20);
        data.entityId = 0x4a00000000000009;
        data.shared_posX = 10;
        data.shared_posY = 60;
        data.shared_posZ = 10;
        data.shared_sizeX = data.shared_sizeY = data.shared_sizeZ = 8;
        // Has to stay equal to the ore type id registered above, or the record would name an
        // unknown type.
        data.shared_subTypeId = 9401;
        LongChunkSystem::singleton->registerEntity(longChunkId, data);
    };

    std::vector<uint64_t> ids = chunkSquare(8, -4, 4);
    // The host's record lies in this chunk, far from the square, so it has to be asked for
    // separately.
    ids.push_back(chunkIdOf(20, 20));
    size_t plainPlants = 0;
    for (const chunk_t* chunk : generateChunks(ids)) {
        for (const WorldDecorRecord* record : chunk->generationData->vec_worldDecorRecords) {
            EXPECT_NE(record->decorId, decorId("_test_sizeless"));
        }
        for (const VegetationEntry& plant : chunk->vec_vegetation) {
            if (plant.vegetationKind == 77) {
                ++plainPlants;
                EXPECT_EQ(plant.variant, 0u);
            }
        }
        if (chunk->id == chunkIdOf(20, 20)) {
            ASSERT_EQ(chunk->vec_orePatches.size(), 1u);
            for (uint32_t block : chunk->vec_orePatches.front()->vec_blocks) {
                // The amount must come out as at least 1 despite the enormous variance. A patch
                // block without an entry in the map makes at() throw and fails the test.
                EXPECT_GE(chunk->map_additionalBlockData.at(block)->amount, 1u);
            }
        }
    }
    EXPECT_GT(plainPlants, 0u);
    EXPECT_GT(countContaining(log.lines, "outside 1 to 32 blocks: not placed", 1), 0u);
    EXPECT_GT(countContaining(log.lines, "has 0 variants: its plants take variant 0", 1), 0u);
}

TEST_F(ChunkGeneration, TheThirtyThirdVegetationKindOfAChunkIsNeverPlaced) {
    // Forty kinds, 100 to 139, are more than one chunk can hold, and all of them are offered on
    // the same layer so that they compete within a chunk.
    for (int32_t kind = 100; kind < 140; ++kind) {
        const uint64_t plantId = decorId(("_test_plant" + std::to_string(kind)).c_str());
        void* plant =
            WorldDecorGenerationSystem_createDecorType(plantId, kind, 1, 1, 1, 1, 0, 10000, 0, 0, 1000, 0x1, 0, 2);
        templateManager_addBiomeLayerDecor(layerId("_base_meadow"), 0, plant, 2);
    }
    int32_t mostKinds = 0;
    for (const chunk_t* chunk : generateChunks(chunkSquare(8, -4, 4))) {
        std::set<uint32_t> kinds;
        for (const VegetationEntry& plant : chunk->vec_vegetation) {
            kinds.insert(plant.vegetationKind);
        }
        EXPECT_LE(kinds.size(), static_cast<size_t>(MAX_VEGETATION_KINDS_PER_CHUNK));
        EXPECT_EQ(static_cast<size_t>(chunk->vegetationKindCount), kinds.size());
        mostKinds = std::max(mostKinds, chunk->vegetationKindCount);
    }
    // At least one chunk must reach the limit. Otherwise the upper bound checked above could hold
    // simply because too few kinds came up.
    EXPECT_EQ(mostKinds, MAX_VEGETATION_KINDS_PER_CHUNK);
}

TEST_F(ChunkGeneration, ASpecialWorldObjectWithoutChanceIsNeverPlaced) {
    SpecialWorldObjectTemplate* crashSite =
        templateManager_getSpecialWorldObjectTemplate(caseInsensitiveStringHash("swo__base_crash_site"));
    // Checked before the loop, since the lookup there is dereferenced at once. This pointer is not
    // used again, because the world it was taken from is torn down.
    ASSERT_NE(crashSite, nullptr);
    size_t placed[2] = {};
    // Per million, 0 is no chance at all and 1000000 is certainty. The second run shows that the
    // first one's zero comes from the chance and not from a lack of suitable places.
    const uint64_t chances[2] = {0, 1000000};
    for (int i = 0; i < 2; ++i) {
        cleanupNativePlugin();
        startSampleWorld(GENERATION_SEED, GENERATION_WORKERS);
        // Looked up again in each round, after the restart, and changed before the first chunk is
        // generated.
        templateManager_getSpecialWorldObjectTemplate(caseInsensitiveStringHash("swo__base_crash_site"))
            ->spawnChancePerMillion = chances[i];
        for (const chunk_t* chunk : generateChunks(chunkSquare(-10, -10, 20))) {
            placed[i] += chunk->generationData->vec_specialObjectRecords.size();
        }
    }
    EXPECT_EQ(placed[0], 0u);
    EXPECT_GT(placed[1], 16u);
}

// --- The placement helpers on their own ---

class DecorPlacer : public testing::Test {
protected:
    // Sets up flat ground at height 10 with every column allowed, so a test sees the placer's own
    // rules and nothing of the terrain. The corner (64, -32) is that of chunk (2, -1), for which
    // the tree is made.
    void SetUp() override {
        initChunkPlacementTree(tree, 2, -1);
        std::fill(std::begin(heights), std::end(heights), 10);
        std::fill(std::begin(mask), std::end(mask), 1);
        placer.reset(heights, mask, &tree, &generator, 64, 0, -32);
    }

    int32_t heights[CHUNK_COLUMN_COUNT];
    uint8_t mask[CHUNK_COLUMN_COUNT];
    ChunkPlacementTree tree;
    DeterministicRandomWrapper generator{7};
    WorldDecorPlacer placer;
    AABB box;
    WorldDecorPlacer::Position at;
};

TEST_F(DecorPlacer, AFootprintOf31HasOnlyTheCornerAndOneOf32None) {
    // The last start column for a footprint is 31 minus its size: 30 for size 1, 0 for size 31 and
    // none for size 32. Things stand one block above the ground, hence y 11 on height 10.
    ASSERT_TRUE(placer.findPosition(31, 2, 31, box, at));
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 11);
    EXPECT_EQ(at.z, 0);
    EXPECT_EQ(box.x, 64);
    EXPECT_EQ(box.z, -32);
    // The single position for this size was used up by the first call. Offering it again would let
    // a caller loop without end.
    EXPECT_FALSE(placer.findPosition(31, 2, 31, box, at));
    EXPECT_FALSE(placer.findPosition(32, 1, 1, box, at));
    EXPECT_FALSE(placer.findPosition(1, 1, 32, box, at));
}

TEST_F(DecorPlacer, EachPositionIsOfferedOnceAndOnlyWhereTheMaskAndTheTreeAllow) {
    // Changed after SetUp has called reset, so the test relies on the placer reading the mask when
    // a position is asked for and not when it is reset.
    mask[5 + 7 * 32] = 0;
    AABB taken;
    // The box is in world blocks, at local column (20, 20) and at the height where the placer
    // would put something. At another height it would not be in the way.
    taken.set(64 + 20, 11, -32 + 20, 1, 1, 1);
    tree.insert(&taken, &taken);
    std::set<std::pair<int32_t, int32_t>> offered;
    // Runs until the placer has nothing left, which is how the test gets to see every position: 31
    // * 31 - 2 = 959 of them.
    while (placer.findPosition(1, 1, 1, box, at)) {
        EXPECT_TRUE(offered.insert({at.x, at.z}).second);
    }
    // Columns 0 to 30 on both axes, less the masked one and the taken one.
    EXPECT_EQ(offered.size(), 31u * 31u - 2u);
    EXPECT_FALSE(offered.contains({5, 7}));
    EXPECT_FALSE(offered.contains({20, 20}));
    // A new chunk builds its lists again.
    placer.reset(heights, mask, &tree, &generator, 64, 0, -32);
    // The loop above used up all positions for this size, so finding one now shows that reset has
    // filled the lists again.
    EXPECT_TRUE(placer.findPosition(1, 1, 1, box, at));
}

TEST(DecorPlacement, TheStartSquareIsWorldBlocksMinus9To9) {
    struct Case {
        int32_t x, z, sizeX, sizeZ;
        bool touches;
    } cases[] = {
        {-10, 0, 1, 1, false}, {-10, 0, 2, 1, true}, {9, 9, 1, 1, true},  {10, 0, 1, 1, false},
        {0, -12, 1, 3, false}, {0, -12, 1, 4, true}, {-30, -30, 60, 60, true},
    };
    // The boxes end exclusively: from -10, size 1 stops short of the square and size 2 reaches -9;
    // from -12, size 3 ends at -10 and size 4 reaches -9. The last box surrounds the whole square
    // with no corner inside it, which a test of corners alone would miss.
    for (const Case& c : cases) {
        AABB box;
        box.set(c.x, 130, c.z, c.sizeX, 3, c.sizeZ);
        EXPECT_EQ(touchesStartSquare(box), c.touches) << c.x << ", " << c.z << " size " << c.sizeX << " x " << c.sizeZ;
    }
}

TEST(DecorPlacement, TheInstanceCountOfAChunkComesFromItsRangeAndAHash) {
    WorldDecorType type;
    // Counts are in ten-thousandths, so 15000 is 1.5. With minimum and maximum equal the hash adds
    // nothing, and only the rounding is tested.
    type.minCount_fpm = 15000;
    type.maxCount_fpm = 15000;
    EXPECT_EQ(decorSpawnCount(type, 3, 4, 99), 2) << "1.5 rounds half up";
    type.minCount_fpm = type.maxCount_fpm = 14999;
    EXPECT_EQ(decorSpawnCount(type, 3, 4, 99), 1);
    // A minimum of -5.0 against the maximum of 1.4999 still set from before gives 0 here, not a
    // negative count.
    type.minCount_fpm = -50000;
    EXPECT_EQ(decorSpawnCount(type, 3, 4, 99), 0);
    // A range of 3.0 from 1.0: h mod 30000 plus the minimum's fraction, in whole units.
    type.minCount_fpm = 10000;
    type.maxCount_fpm = 40000;
    // Repeats the hash independently: the chunk's z of -2, its x of 5 and the 99 are each
    // multiplied by their own constant and added. The casts turn -2 into 2^64 - 2, and the
    // unsigned arithmetic wraps by definition, so negative coordinates give the same result
    // everywhere.
    const uint64_t h = static_cast<uint64_t>(int64_t{-2}) * 0xba8927cff8322d99ULL +
                       static_cast<uint64_t>(int64_t{5}) * 0xa632349b5903c302ULL + 99 * 0x9805341298321533ULL;
    const uint64_t r = h % 30000;
    // Whole units are added to the minimum of 1 and the remainder rounds half up: r = 17000 gives
    // 1 + 1 + 1 = 3, and r = 14999 gives 1 + 1 + 0 = 2. The largest r, 29999, gives 1 + 2 + 1 = 4,
    // so the maximum can be reached.
    EXPECT_EQ(decorSpawnCount(type, 5, -2, 99), static_cast<int32_t>(1 + r / 10000 + (r % 10000 >= 5000 ? 1 : 0)));
}

}  // namespace
