// The host's own steps run in the linked library: the hash lines it prints and the
// save-and-continue check's verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/FoundationExports.h"
#include "exports/ItemExports.h"
#include "exports/LockstepExports.h"
#include "exports/TemplateExports.h"
#include "host/Roundtrip.h"
#include "host/SampleContent.h"
#include "host/Savegame.h"
#include "host/TickLoop.h"
#include "production/ProducerEntity.h"
#include "templates/CraftingRecipe.h"
#include "templates/TemplateManager.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"
#include "support/SavegameDocument.h"
#include "tests/savegame/SavegameTestSupport.h"
#include "tests/world/ChunkGenerationTestSupport.h"

namespace {

constexpr uint64_t LINES_SEED = 4242;
constexpr int32_t LINES_GROUND = 133;

class HostTickLines : public testing::Test {
protected:
    void TearDown() override {
        if (running_) {
            cleanupNativePlugin();
        }
    }

    // A game of the sample content with desync checks (a sixteenth of the buildings hashed
    // each tick) or without.
    void start(bool desync) {
        const uint32_t flag = desync ? 1 : 0;
        initializeLinkedLibrary({.seed = LINES_SEED, .desyncHash = flag, .desyncDetection = flag, .workerThreads = 2});
        running_ = true;
        templateManager_initialize_gameStart();
        host::registerSampleContent(NativeHost::linkedLibrary(), VORLUND_SOURCE_DIR "/host/content");
        templateManager_postProcess();
    }
    void end() {
        cleanupNativePlugin();
        running_ = false;
    }

    // The base station on the streamed chunks around the origin and a furnace beside it;
    // furnaces are placed until one has an id in the given hash group. That one makes
    // plates from its 5 ore and 3 biomass.
    static ProducerEntity* baseWithFurnaceInGroup(uint64_t group) {
        streamChunks(chunkSquare(-2, -2, 4));
        buildingManager_spawnInitialBuildings();
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint64_t furnace = host::templateId(host::TemplateKind::BuildableObject, "_base_furnace_i");
        ItemTemplate* ore =
            templateManager_getItemTemplate(host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite"));
        for (int32_t x = -12; x < 52; x += 4) {
            const int32_t at[3] = {x, LINES_GROUND, 10};
            const uint64_t id =
                buildingManager_constructBuildableWrapper(at, furnace, 0, 0, rotation, 0, 0, 0, 0, 0);
            if ((id & 15) == group) {
                auto* producer = static_cast<ProducerEntity*>(buildingManager->getEntityById(id));
                producer->setTask(templateManager_getCraftingRecipe(
                                      host::templateId(host::TemplateKind::CraftingRecipe, "_base_xf_plates_furnace")),
                                  nullptr);
                ItemTemplate* biomass =
                    templateManager_getItemTemplate(host::templateId(host::TemplateKind::Item, "_base_biomass"));
                for (int i = 0; i < 5; ++i) {
                    producer->loader_tryAddItem(ore);
                    producer->loader_tryAddItem(i < 3 ? biomass : ore);
                }
                return producer;
            }
        }
        return nullptr;
    }

    bool running_ = false;
};

// One ore taken out of a working furnace changes only the furnace's hash, and with desync
// checks a building of hash group 5 is hashed on the ticks whose number ends in 5 (base
// 16) alone. The line the host prints each second folds every tick since the last: it
// differs, although the last tick's own hash, all that a line once showed, does not.
TEST_F(HostTickLines, AnItemTakenFromABuildingOfHashGroupFiveChangesTheNextLine) {
    start(true);
    ProducerEntity* furnace = baseWithFurnaceInGroup(5);
    ASSERT_NE(furnace, nullptr);
    const uint64_t furnaceId = furnace->id;
    const std::vector<uint8_t> saved = saveThroughExports();
    end();
    // The load's 9th tick is the first of group 5.
    constexpr uint64_t FIRST = 16 * 20 + 13;
    struct Run {
        std::string line;
        std::vector<uint64_t> hashes;
    };
    const auto loadAndRun = [&](bool taken) {
        Run run;
        for (const bool printed : {true, false}) {
            start(true);
            loadThroughExports(saved);
            auto* loaded = dynamic_cast<ProducerEntity*>(buildingManager->getEntityById(furnaceId));
            EXPECT_NE(loaded, nullptr);
            if (loaded != nullptr && taken) {
                bool one = false;
                for (ItemBufferSlot& slot : loaded->itemBuffer_input) {
                    if (!one && slot.itemCount > 0) {
                        slot.removeItems(1);
                        one = true;
                    }
                }
                EXPECT_TRUE(one);
            }
            if (printed) {
                testing::internal::CaptureStdout();
                host::playTicks(NativeHost::linkedLibrary(), FIRST, 60, true, false);
                const std::string output = testing::internal::GetCapturedStdout();
                run.line = output.substr(output.find("host: tick "));
            } else {
                for (uint64_t tick = FIRST; tick < FIRST + 60; ++tick) {
                    uint64_t ignored = 0;
                    uint64_t hash = 0;
                    lockstepTickUpdate_eventLevelActions(tick, &ignored);
                    lockstep_tickUpdate(tick, &hash);
                    run.hashes.push_back(hash);
                }
            }
            end();
        }
        return run;
    };
    const Run asSaved = loadAndRun(false);
    const Run taken = loadAndRun(true);
    EXPECT_EQ(asSaved.line.rfind("host: tick 392 hash ", 0), 0u) << asSaved.line;
    EXPECT_NE(taken.line, asSaved.line);
    ASSERT_EQ(taken.hashes.size(), 60u);
    for (size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(taken.hashes[i] != asSaved.hashes[i], ((FIRST + i) & 15) == 5) << "tick " << FIRST + i;
    }
    EXPECT_EQ(taken.hashes.back(), asSaved.hashes.back());
}

std::vector<uint8_t> fileOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The loaded game saves other bytes than it was loaded from (the file was damaged behind
// its back: a record the load refuses): the check fails, and says why, although the tick
// hashes agree (without desync checks no building is hashed).
TEST_F(HostTickLines, ARoundtripWhoseSecondSaveDiffersFails) {
    start(false);
    ASSERT_NE(baseWithFurnaceInGroup(1), nullptr);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlund_host_lines_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "base.sav").string();
    host::HostSaveData saved;
    saved.seed = LINES_SEED;
    const auto restart = [&] {
        end();
        start(false);
        SavegameDocument document(fileOf(path));
        msgpack::object* furnace = document.find({"buildingManagerData", "vec_producers", 0, "BuildableEntityData",
                                                  "buildableObjectTemplateId"});
        ASSERT_NE(furnace, nullptr);
        SavegameDocument::setUnsigned(*furnace, 999999);
        const std::vector<uint8_t> bytes = document.bytes();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    testing::internal::CaptureStdout();
    const bool equal = host::playRoundtrip(NativeHost::linkedLibrary(), 0, 0, path, saved, restart, 1);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(equal);
    EXPECT_NE(output.find("host: roundtrip: saved again at once: different bytes\n"), std::string::npos) << output;
    EXPECT_NE(output.find("host: roundtrip differs: the loaded game saved other bytes\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("host: roundtrip differs at tick"), std::string::npos) << output;
    EXPECT_EQ(output.find("host: roundtrip equal"), std::string::npos) << output;
    std::filesystem::remove_all(folder);
}

}  // namespace
