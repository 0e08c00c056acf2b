// Ore veins through their exports: spawning, one vein per long chunk, the savegame
// record, the editor view, and block markings on chunks being generated.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "exports/ChunkGenerationExports.h"
#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "savegame/WorldSectionRecords.h"
#include "support/EditorGui.h"
#include "support/LogCapture.h"
#include "tests/world/ChunkGenerationTestSupport.h"
#include "tests/world/ChunkTestSupport.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"

namespace {

// The one template registered by these tests; 999, used further down, stands for an id that is not
// registered.
constexpr uint64_t VEIN_TEMPLATE = 70;

class OreVeins : public ChunkWorld {
protected:
    void SetUp() override {
        ChunkWorld::SetUp();
        // Order matters: the world is set up first, then the template manager, then the template,
        // which has to be there before a vein refers to it by id.
        templateManager_initialize_gameStart();
        templateManager_registerOreVeinTemplate(VEIN_TEMPLATE, "_base_vein", 0, "Vein", 1, 2, 3, 4, 12.5f, 0, 0, 0, 0,
                                                0, 0, 0);
        // The system belongs to the running game, so the pointer is good only until
        // cleanupNativePlugin and has to be fetched again after a restart.
        system = SystemManager::getSystem<OreVeinSystem>("OreVeinSystem");
        // Drops what the setup logged, because the tests compare the complete list of messages.
        log.lines.clear();
    }
    static void spawn(uint64_t id, int32_t x, int32_t z, uint64_t templateId = VEIN_TEMPLATE) {
        const int32_t position[3] = {x, 40, z};
        oreVeinSystem_spawnOreVein(id, templateId, position);
    }

    OreVeinSystem* system = nullptr;
    LogCapture log;
};

TEST_F(OreVeins, ARepeatedIdChangesNothingAndAVeinNeedsALongChunkOfItsOwn) {
    spawn(1, 255, 0);
    // Refused as a whole: the vein keeps x 255, and the new position is not entered for a long
    // chunk either, which the count of two below confirms.
    spawn(1, 600, 600);
    spawn(2, 256, 0);
    spawn(3, 300, 100);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->oreVeinEntitiesById.size(), 3u);
    const OreVeinEntity* first = system->getOreVeinById(1);
    EXPECT_EQ(first->worldCellPos.x, 255);
    EXPECT_EQ(first->oreVeinTemplate->id, VEIN_TEMPLATE);
    EXPECT_EQ(first->miningProgressAvailableForConsumption_fpm, 0);
    // x 255 and 256 lie in two long chunks; vein 3 shares vein 2's, which stays mapped.
    const uint64_t secondLongChunk = LongChunk::worldCoordsToLongChunkId(256, 0);
    EXPECT_NE(LongChunk::worldCoordsToLongChunkId(255, 0), secondLongChunk);
    // Three veins are known by id but only two by long chunk, since the map keeps the first vein
    // of a long chunk.
    EXPECT_EQ(system->oreVeinEntitiesByLongChunkId.size(), 2u);
    EXPECT_EQ(system->oreVeinEntitiesByLongChunkId.at(secondLongChunk)->id, 2u);

    // An unknown template does not prevent the vein: it is created with a null template pointer
    // and one error line. Code that reads oreVeinTemplate has to expect null.
    spawn(4, 2000, 0, 999);
    spawn(5, 0, 3000, 999);
    oreVeinSystem_spawnOreVein(6, VEIN_TEMPLATE, nullptr);
    EXPECT_EQ(system->getOreVeinById(4)->oreVeinTemplate, nullptr);
    EXPECT_EQ(system->getOreVeinById(77), nullptr);
    // The list is complete and in order. The assertion text comes from vein 3, whose long chunk
    // was already taken, and the last line from the lookup of id 77, which logs its miss as well
    // as returning null.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "oreVeinSystem_spawnOreVein: ore vein 1 already exists",
                                  "quor_assert failed: oreVeinEntitiesByLongChunkId.find(longChunkId) == "
                                  "oreVeinEntitiesByLongChunkId.end()",
                                  "OreVeinEntity::OreVeinEntity: invalid template!",
                                  "OreVeinEntity::OreVeinEntity: invalid template!",
                                  "oreVeinSystem_spawnOreVein: null position pointer",
                                  "Could not ore vein with id77",
                              }));
}

TEST_F(OreVeins, TheSavegameRecordRestoresEveryVeinFromVersion16On) {
    spawn(1, 10, 10);
    spawn(2, 1000, 10, 999);
    OreVeinEntity* vein = system->getOreVeinById(1);
    // Set by hand to values that differ from each other and from a new vein's, so a field left out
    // of the record or swapped with another shows up after loading.
    vein->miningProgressAvailableForConsumption_fpm = 12345;
    vein->maxMiningProgressAvailableForConsumption_fpm = 99999;
    vein->connectedMinerCount = 2;
    const std::vector<uint8_t> saved = packSavegameRecord(system->populateSaveData());
    EditorGui::install();
    system->drawEditor();
    // Copied, because the second drawing is recorded in the same static list.
    const std::vector<std::string> editorView = EditorGui::calls;
    // Ends the first game; system and vein must not be used from here on. What survives are the
    // packed bytes and the copied editor calls.
    cleanupNativePlugin();

    initializePluginForChunks();
    templateManager_initialize_gameStart();
    // The template has to be registered before the record is loaded, so that the stored id of vein
    // 1 can be turned into a pointer again.
    templateManager_registerOreVeinTemplate(VEIN_TEMPLATE, "_base_vein", 0, "Vein", 1, 2, 3, 4, 12.5f, 0, 0, 0, 0, 0,
                                            0, 0);
    system = SystemManager::getSystem<OreVeinSystem>("OreVeinSystem");
    OreVeinSystemDataV2 record;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(saved.data(), saved.size(), record, error)) << error;
    EXPECT_EQ(record.saveDataVersion, 16);
    OreVeinSystemDataV2 older = record;
    // Only the version number is changed, so the veins are still in the record and it is the
    // version check that keeps them out.
    older.saveDataVersion = 15;
    system->loadSaveData(older);
    EXPECT_TRUE(system->oreVeinEntitiesById.empty());

    log.lines.clear();
    system->loadSaveData(record);
    ASSERT_EQ(system->oreVeinEntitiesById.size(), 2u);
    const OreVeinEntity* restored = system->getOreVeinById(1);
    EXPECT_EQ(restored->worldCellPos.z, 10);
    EXPECT_EQ(restored->miningProgressAvailableForConsumption_fpm, 12345);
    EXPECT_EQ(restored->maxMiningProgressAvailableForConsumption_fpm, 99999);
    EXPECT_EQ(restored->connectedMinerCount, 2);
    // The unknown template is saved under its id all the same.
    EXPECT_EQ(packSavegameRecord(system->populateSaveData()), saved);
    EditorGui::install();
    system->drawEditor();
    // Equal drawings show that the restored veins also look the same in the editor, including the
    // one without a template.
    EXPECT_EQ(EditorGui::calls, editorView);
    EXPECT_EQ(editorView.front(), "label id=1, templateId=70, longChunkId" +
                                      std::to_string(LongChunk::worldCoordsToLongChunkId(10, 10)));
    // Loading the record again meets every id a second time.
    system->loadSaveData(record);
    // Both veins are refused as duplicates, one assertion line for each, and those already loaded
    // stay.
    EXPECT_EQ(system->oreVeinEntitiesById.size(), 2u);
    EXPECT_EQ(log.count("quor_assert failed: oreVeinEntitiesById.find(vein->id) == oreVeinEntitiesById.end()", 2),
              2u);
}

TEST_F(OreVeins, MarkingsNeedAChunkOfThisGameABlockInsideItAndAKnownKind) {
    chunk_t* chunk = insertTestChunk(0, 0);
    // A valid address that holds no chunk. It has to be told apart by the pointer value alone,
    // since reading it as a chunk_t would run past the int.
    int notAChunk = 0;
    oreVeinSystem_setAdditionalBlockDataByPtr(nullptr, 5, 2, 1, 1);
    oreVeinSystem_setAdditionalBlockDataByPtr(&notAChunk, 5, 2, 1, 1);
    oreVeinSystem_setAdditionalBlockDataByPtr(chunk, -1, 2, 1, 1);
    // A chunk has 262144 blocks, so this is the first index past the end and 262143, used below,
    // the last valid one. The index -1 is reported as 4294967295 because it is treated as
    // unsigned.
    oreVeinSystem_setAdditionalBlockDataByPtr(chunk, 262144, 2, 1, 1);
    // The low byte of 0x104 is 4, an unknown kind, while the message prints the full value 260.
    // Below, 0x103 passes as kind 3.
    oreVeinSystem_setAdditionalBlockDataByPtr(chunk, 5, 0x104, 1, 1);
    EXPECT_TRUE(chunk->map_additionalBlockData.empty());
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "Invalid Chunk Ptr",
                                  "oreVeinSystem_setAdditionalBlockDataByPtr: not a chunk of this game",
                                  "oreVeinSystem_setAdditionalBlockDataByPtr: block index 4294967295 out of range",
                                  "oreVeinSystem_setAdditionalBlockDataByPtr: block index 262144 out of range",
                                  "oreVeinSystem_setAdditionalBlockDataByPtr: unknown kind 260",
                              }));

    // The kind's low byte counts; a second marking of a block changes nothing.
    oreVeinSystem_setAdditionalBlockDataByPtr(chunk, 262143, 0x103, 9, -1);
    oreVeinSystem_setAdditionalBlockDataByPtr(chunk, 262143, 2, 10, 5);
    const AdditionalBlockData& entry = *chunk->map_additionalBlockData.at(262143);
    EXPECT_EQ(entry.kind, 3);
    EXPECT_EQ(entry.refId, 9u);
    // The amount -1 is kept as its unsigned 32-bit pattern, without clamping.
    EXPECT_EQ(entry.amount, 0xFFFFFFFFu);
    EXPECT_EQ(chunk->map_additionalBlockData.size(), 1u);

    // A chunk destroyed is no chunk of this game any more.
    chunkManager->map_chunks.erase(chunk->id);
    chunkManager->map_renderChunks.erase(chunk->id);
    // Taken out of both maps first, so that neither keeps a pointer to freed memory. The call
    // below passes the old address only to be looked up.
    chunk_t::destroy(chunk);
    log.lines.clear();
    oreVeinSystem_setAdditionalBlockDataByPtr(chunk, 5, 2, 1, 1);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"oreVeinSystem_setAdditionalBlockDataByPtr: not a chunk of this game"});
}

// The host marks the vein blocks it stamps, from the stamping callback on the worker.
void stampAndMark(uint64_t, uint8_t*, void* chunk, uint8_t*, uint8_t*) {
    // Runs while the chunk is still being generated, so the chunk must already be recognised as
    // one of this game at that point. The fixed block index makes the mark easy to find
    // afterwards.
    oreVeinSystem_setAdditionalBlockDataByPtr(chunk, 1234, 2, 55, 800);
}

TEST(OreVeinMarking, TheStampingCallbackMarksTheChunkItIsGenerating) {
    startSampleWorld(20240611, 2);
    // Registered before any chunk is requested, since a chunk generated without the callback would
    // carry no mark.
    chunks_registerStampOreVeinAsyncCB(&stampAndMark);
    LogCapture log;
    const std::vector<chunk_t*> chunks = streamChunks(chunkSquare(3, 3, 2)).chunks;
    chunks_registerStampOreVeinAsyncCB(nullptr);
    for (const chunk_t* chunk : chunks) {
        // at() throws for a chunk that was not marked, so a missed callback fails the test.
        const AdditionalBlockData& entry = *chunk->map_additionalBlockData.at(1234);
        EXPECT_EQ(entry.refId, 55u);
        EXPECT_EQ(entry.amount, 800u);
    }
    // A refused marking would not stop the generation, only log an error, so the levels of all
    // lines are checked too.
    for (const CapturedLogLine& line : log.lines) {
        EXPECT_EQ(line.level, 0) << line.message;
    }
    // This test uses no fixture, so it has to end the game itself.
    cleanupNativePlugin();
}

}  // namespace
