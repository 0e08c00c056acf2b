// The text dump of one chunk's energy systems and chunk groups, appended to "QZDBG.txt".
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "exports/EnergySystemExports.h"
#include "support/LogCapture.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

// Runs in a folder of its own, so that the dump's file starts missing.
class EnergyDebugDump : public EnergyGridWorld {
protected:
    // The dump opens its file by a relative name, so the working folder decides where it lands.
    // The former folder is noted before the change, and the process id keeps test processes
    // running side by side out of each other's folder.
    void SetUp() override {
        EnergyGridWorld::SetUp();
        formerFolder = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("vorlund_qzdbg_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    // Undoes SetUp in reverse: the process leaves the folder before it is deleted, and the base
    // fixture goes last.
    void TearDown() override {
        std::filesystem::current_path(formerFolder);
        std::filesystem::remove_all(folder);
        EnergyGridWorld::TearDown();
    }
    // A missing file reads as an empty string, just like an empty one, so tests that care about
    // the difference ask for the file's existence.
    static std::string dumped() {
        std::ifstream file("QZDBG.txt", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path formerFolder;
    std::filesystem::path folder;
};

TEST_F(EnergyDebugDump, AChunksSystemsAndGroupsAreAppendedOncePerCall) {
    // Two groups of one system: a row across the border of chunks (0, 0) and (-1, 0).
    placePart({5, 20, 5});
    placePart({0, 30, 3});
    placePart({-1, 30, 3});
    const BuildingPartChunkGroup* inner = part({5, 20, 5})->chunkGroup;
    const BuildingPartChunkGroup* border = part({0, 30, 3})->chunkGroup;
    const BuildingPartChunkGroup* west = part({-1, 30, 3})->chunkGroup;
    const uint64_t innerSystem = inner->parentEnergySystem->id;
    const uint64_t borderSystem = border->parentEnergySystem->id;
    // The expected text lists systems and groups by rising id, so the inner ones have to be the
    // smaller.
    ASSERT_LT(innerSystem, borderSystem);
    ASSERT_LT(inner->id, border->id);
    const uint64_t chunkId = chunkOf({0, 0, 0})->id;
    const std::string groups = border->id < west->id ? fmt::format("{}, {}, ", border->id, west->id)
                                                     : fmt::format("{}, {}, ", west->id, border->id);
    // The west group appears in its system's list and as a link, but gets no section, since it
    // lies in the other chunk. The edge counts follow from local x: 5 is inside, 0 is on the
    // border.
    const std::string expected = fmt::format(
        "EnergySystem: {0}\nChunkGroups: 1 ({2}, )\n------------------\n"
        "EnergySystem: {1}\nChunkGroups: 2 ({3})\n------------------\n"
        "ChunkGroup: {2} (chunk: {4} | 0/0), parentES: {0}\nBPCount: 1 (edge: 0)\n"
        "Connected ChunkGroups: 0 ()\n------------------\n"
        "ChunkGroup: {5} (chunk: {4} | 0/0), parentES: {1}\nBPCount: 1 (edge: 1)\n"
        "Connected ChunkGroups: 1 ({6}, )\n------------------\n",
        innerSystem, borderSystem, inner->id, groups, chunkId, border->id, west->id);
    qzDbg_dumpChunkEnergySystemData(chunkId);
    EXPECT_EQ(dumped(), expected);
    qzDbg_dumpChunkEnergySystemData(chunkId);
    EXPECT_EQ(dumped(), expected + expected);
}

TEST_F(EnergyDebugDump, AChunkWithoutPartsMakesTheFileAndAnUnknownOneIsLogged) {
    LogCapture log;
    qzDbg_dumpChunkEnergySystemData(chunkOf({-5, 0, -5})->id);
    EXPECT_TRUE(std::filesystem::exists("QZDBG.txt"));
    EXPECT_EQ(dumped(), "");
    // Deleted so that the check below shows whether the unknown id creates the file again.
    std::filesystem::remove("QZDBG.txt");
    qzDbg_dumpChunkEnergySystemData(chunkIdOf(40, 40));
    EXPECT_FALSE(std::filesystem::exists("QZDBG.txt"));
    // The capture began before the first dump, so the single line also shows that the empty chunk
    // logged nothing.
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
