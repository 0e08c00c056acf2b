// The tick and frame exports as the host calls them, through the loaded library: the two
// tick calls, the desync record and text, bad pointers and calls outside a game, the
// start-up wait, and the same hash stream for the same game whatever the worker count.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "exports/LockstepExports.h"
#include "foundation/HashFold.h"
#include "foundation/StringHash.h"
#include "host/ContentHash.h"
#include "host/ItemExportTypes.h"
#include "host/SampleContent.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "tests/world/ChunkTestSupport.h"

namespace {

using TickFn = void (*)(uint64_t, uint64_t*);
using PopulateFn = void (*)(uint64_t*);
using GenerateFn = int32_t (*)();
using GetTextFn = int32_t (*)(char*, int32_t);
using WaitFn = bool (*)(int32_t);
using CharacterHashFn = void (*)(uint64_t);
// Written by the crafting interaction through its last argument; the tests need it as a valid
// target and do not read it.
struct InteractionResult {
    uint64_t count;
    uint64_t lastCancelledId;
};
using InteractionFn = void (*)(uint64_t, int32_t, uint64_t, int32_t, uint64_t, uint64_t, InteractionResult*);

// Joined by the preprocessor, so VORLUND_SOURCE_DIR has to be defined as a string literal.
const char* const CONTENT_DIR = VORLUND_SOURCE_DIR "/host/content";

// Hash and detection are switched together, the debug text on its own. The tick returns a hash
// even with both off, as the test of the zero record shows.
LibrarySettings desyncSettings(bool on, bool text = false, int32_t workerThreads = 2) {
    LibrarySettings settings;
    settings.desyncHash = on ? 1 : 0;
    settings.desyncDetection = on ? 1 : 0;
    settings.desyncDebugText = text ? 1 : 0;
    settings.workerThreads = workerThreads;
    return settings;
}

// A game with the sample content and a player who hand-crafts an assembler, so that the
// characters' share of the hash moves from tick to tick.
void startCraftingGame(const LibrarySettings& settings) {
    NativeHost::initialize(settings);
    NativeLibrary& library = NativeHost::library();
    // The order matters: content is registered between the game start and the post-processing, and
    // the character, its items and the recipe follow once the templates are complete.
    NativeHost::fn<native::VoidFn>("templateManager_initialize_gameStart")();
    host::registerSampleContent(library, CONTENT_DIR);
    NativeHost::fn<native::VoidFn>("templateManager_postProcess")();
    const uint64_t player = caseInsensitiveStringHash("player");
    uint64_t inventory = 0;
    NativeHost::fn<native::CreateCharacterFn>("characterManager_createNew")(player, "player", &inventory);
    // The player is also made the client's own character before the inventory is filled through
    // the handle that createNew returned.
    NativeHost::fn<CharacterHashFn>("characterManager_setClientCharacter")(player);
    const auto addItem = NativeHost::fn<native::AddItemFn>("inventoryManager_tryAddItemAtAnyPosition");
    addItem(inventory, host::templateId(host::TemplateKind::Item, "_base_ore_xenoferrite"), 12, 0);
    addItem(inventory, host::templateId(host::TemplateKind::Item, "_base_ore_technum"), 6, 0);
    InteractionResult result{};
    NativeHost::fn<InteractionFn>("character_craftingQueueInteraction")(
        player, 0, host::templateId(host::TemplateKind::CraftingRecipe, "_base_assembler_i"), 1, 0, 0, &result);
}

// The hash of every tick of a game, both tick calls per tick.
std::vector<uint64_t> hashStream(int32_t workerThreads, uint64_t ticks) {
    // Each stream gets a whole game of its own, from initialization to cleanup, so a difference
    // between two streams cannot come from a game still running.
    startCraftingGame(desyncSettings(true, false, workerThreads));
    const auto eventLevel = NativeHost::fn<TickFn>("lockstepTickUpdate_eventLevelActions");
    const auto tick = NativeHost::fn<TickFn>("lockstep_tickUpdate");
    std::vector<uint64_t> hashes;
    hashes.reserve(ticks);
    for (uint64_t t = 0; t < ticks; ++t) {
        // Starts at 1, so the 0 expected below proves that the event-level call wrote its output.
        uint64_t zero = 1;
        uint64_t hash = 0;
        // The event-level call comes before the tick call, and both get the same tick number.
        eventLevel(t, &zero);
        tick(t, &hash);
        EXPECT_EQ(zero, 0u);
        hashes.push_back(hash);
    }
    NativeHost::cleanup();
    return hashes;
}

TEST(LockstepExports, TheSameGameGivesTheSameHashForEveryTickWhateverTheWorkerCount) {
    // The reference stream: 10000 ticks with two workers, against which every other run is
    // compared element by element.
    const std::vector<uint64_t> first = hashStream(2, 10000);
    // Guards the comparisons below: a hash that never moved would be equal in every run and prove
    // nothing.
    EXPECT_NE(first[0], first[100]);
    // Repeats the same worker count first, which separates a difference from run to run from one
    // caused by the number of threads.
    EXPECT_EQ(hashStream(2, 10000), first);
    for (const int32_t workers : {1, 8}) {
        EXPECT_EQ(hashStream(workers, 10000), first) << workers << " workers";
    }
    EXPECT_EQ(countUnexpectedLines(NativeHost::takeLog(), 2), 0u);
}

// The four populate exports, as one record of 62 values.
std::array<uint64_t, 62> populatedRecord() {
    // Slot 0 is the characters' share, slots 1 to 59 the general hash data, slot 60 logistics and
    // slot 61 the sky platform. The exports write through bare pointers, so these offsets must
    // match the sizes they write.
    std::array<uint64_t, 62> values{};
    // A slot an export fails to write keeps this marker and cannot pass for a zero.
    values.fill(0xdead);
    NativeHost::fn<PopulateFn>("lockstepSimulation_populateCharacterHashData")(&values[0]);
    NativeHost::fn<PopulateFn>("lockstepSimulation_populateHashData")(&values[1]);
    NativeHost::fn<PopulateFn>("lockstepSimulation_populateLogisticsSystemHashData")(&values[60]);
    NativeHost::fn<PopulateFn>("lockstepSimulation_populateSkyPlatformSystemHashData")(&values[61]);
    return values;
}

TEST(LockstepExports, WithoutDesyncDetectionTheRecordReadsZeroEvenAfterAGameWithIt) {
    const auto tick = NativeHost::fn<TickFn>("lockstep_tickUpdate");
    startCraftingGame(desyncSettings(true));
    uint64_t hashOn = 0;
    tick(0, &hashOn);
    const std::array<uint64_t, 62> on = populatedRecord();
    // The characters' share, snapshotted by every later step that adds nothing.
    EXPECT_NE(on[0], 0u);
    EXPECT_EQ(on[1], on[0]);
    // The sky platform's snapshot is the last one, so it equals the hash the tick returned.
    EXPECT_EQ(on[61], hashOn);
    // The sky platform folds its state in after the logistics slot.
    EXPECT_NE(on[60], hashOn);
    EXPECT_EQ(on[55], 0u);
    NativeHost::cleanup();

    // A second game in the same process: values left over from the first record would show up here
    // as something other than zero.
    startCraftingGame(desyncSettings(false));
    uint64_t hashOff = 0;
    tick(0, &hashOff);
    std::array<uint64_t, 62> zeros{};
    EXPECT_EQ(populatedRecord(), zeros);
    // The hash still holds the characters and the building-part count; only with desync
    // detection does the logistics step fold in its seven counts (all 0 here), and then the
    // sky platform its state.
    uint64_t withLogistics = hashOff;
    // Rebuilds the first game's logistics snapshot from the second game's hash by folding in the
    // seven zero counts by hand. This works because both games are set up alike and are at tick 0.
    for (int count = 0; count < 7; ++count) {
        withLogistics = hashFold(withLogistics, 0);
    }
    EXPECT_EQ(withLogistics, on[60]);
    NativeHost::cleanup();
    EXPECT_EQ(countUnexpectedLines(NativeHost::takeLog(), 2), 0u);
}

// Adds nothing but a suite name: GoogleTest does not allow TEST and TEST_F, or two fixture
// classes, under the same suite name.
class LockstepExportsLoaded : public LoadedLibraryTest {};

TEST_F(LockstepExportsLoaded, TheDesyncTextIsAZeroByteWhileItsSwitchIsOff) {
    // The size counts the terminator, so an empty text has size 1.
    EXPECT_EQ(fn<GenerateFn>("lockstepSimulation_generateDesyncDebugString")(), 1);
    char buffer[1] = {'x'};
    EXPECT_EQ(fn<GetTextFn>("lockstepSimulation_getDesyncDebugString")(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(countUnexpectedLines(NativeHost::takeLog(), 2), 0u);
}

TEST(LockstepExports, TheDesyncTextHoldsTheThreeSectionsInOrderAndATooSmallBufferGetsNothing) {
    NativeHost::initialize(desyncSettings(true, true));
    NativeHost::clearLog();
    uint64_t hash = 0;
    NativeHost::fn<TickFn>("lockstep_tickUpdate")(0, &hash);
    // With no game content the sections are empty, which leaves just the headings and their line
    // breaks.
    const std::string expected =
        "==[CPP/DESYNCDATA/LP]==\n##manualDebuggingStr:\n\n##energySystem_lvg_beforeBuildingUpdates:\n"
        "\n##energySystem_hvg_beforeBuildingUpdates:\n";
    const int32_t size = NativeHost::fn<GenerateFn>("lockstepSimulation_generateDesyncDebugString")();
    ASSERT_EQ(size, static_cast<int32_t>(expected.size()) + 1);
    const auto getText = NativeHost::fn<GetTextFn>("lockstepSimulation_getDesyncDebugString");
    // Four spare bytes behind the announced size; the first of them must still be 'x' after the
    // call, so a write past the length would show.
    std::vector<char> buffer(static_cast<size_t>(size) + 4, 'x');
    EXPECT_EQ(getText(buffer.data(), size), size);
    EXPECT_EQ(std::string(buffer.data()), expected);
    EXPECT_EQ(buffer[static_cast<size_t>(size)], 'x');

    // Allocated at full size but announced one byte shorter, so a text written in spite of the
    // refusal would land inside the vector and be seen as a changed 'y'.
    std::vector<char> small(static_cast<size_t>(size), 'y');
    EXPECT_EQ(getText(small.data(), size - 1), 0);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(static_cast<size_t>(size), 'y'));
    EXPECT_EQ(NativeHost::countMessage("quor_assert failed: strLenWithTerminator <= bufferLength", 2), 1u);
    NativeHost::cleanup();
}

TEST(LockstepExports, NullPointersAndCallsOutsideAGameAreLoggedAndWriteNothing) {
    const auto eventLevel = NativeHost::fn<TickFn>("lockstepTickUpdate_eventLevelActions");
    const auto tick = NativeHost::fn<TickFn>("lockstep_tickUpdate");
    const char* const populates[] = {"lockstepSimulation_populateHashData",
                                     "lockstepSimulation_populateCharacterHashData",
                                     "lockstepSimulation_populateLogisticsSystemHashData",
                                     "lockstepSimulation_populateSkyPlatformSystemHashData"};
    // The first half runs with the library initialized, so the null pointer is the one thing wrong
    // with these calls.
    NativeHost::initialize();
    NativeHost::clearLog();
    eventLevel(0, nullptr);
    tick(0, nullptr);
    for (const char* name : populates) {
        NativeHost::fn<PopulateFn>(name)(nullptr);
    }
    EXPECT_EQ(NativeHost::fn<GetTextFn>("lockstepSimulation_getDesyncDebugString")(nullptr, 10), 0);
    EXPECT_EQ(countUnexpectedLines(NativeHost::takeLog(), 1), 0u);
    NativeHost::cleanup();
    // Emptied so that the count at the end covers the refused calls alone.
    NativeHost::clearLog();

    // After the cleanup: every call refused, nothing written.
    std::array<uint64_t, 59> values{};
    // 59 values hold the largest of the four records, slots 1 to 59 of populatedRecord. The first
    // and the last are checked below.
    values.fill(0xbeef);
    uint64_t out = 0xbeef;
    eventLevel(1, &out);
    tick(1, &out);
    for (const char* name : populates) {
        NativeHost::fn<PopulateFn>(name)(values.data());
    }
    char text[64] = {'z'};
    EXPECT_EQ(NativeHost::fn<GenerateFn>("lockstepSimulation_generateDesyncDebugString")(), 0);
    EXPECT_EQ(NativeHost::fn<GetTextFn>("lockstepSimulation_getDesyncDebugString")(text, 64), 0);
    EXPECT_FALSE(NativeHost::fn<WaitFn>("waitUntilAllChunksForInitialStartup")(0));
    NativeHost::fn<native::VoidFn>("nativeRenderUpdate")();
    EXPECT_EQ(out, 0xbeefu);
    EXPECT_EQ(values[0], 0xbeefu);
    EXPECT_EQ(values[58], 0xbeefu);
    EXPECT_EQ(text[0], 'z');
    const std::vector<LogLine> log = NativeHost::takeLog();
    // One line per call: two tick calls, four populates, two for the text, the wait and the render
    // update make ten.
    EXPECT_EQ(log.size(), 10u);
    for (const LogLine& line : log) {
        EXPECT_EQ(line.level, 2) << line.text;
    }
}

TEST_F(LockstepExportsLoaded, TheStartUpWaitComparesTheChunkCounts) {
    const auto wait = fn<WaitFn>("waitUntilAllChunksForInitialStartup");
    // There are no chunks yet, so 0 matches. A count of -1 is answered with false, although 0
    // chunks are more than that.
    EXPECT_TRUE(wait(0));
    EXPECT_FALSE(wait(-1));
    EXPECT_FALSE(wait(1));
    EXPECT_EQ(countUnexpectedLines(NativeHost::takeLog(), 1), 0u);
}

// Uses the linked library instead of the loaded one, because the chunks are inserted directly into
// its state.
TEST(LockstepExportsLinked, MoreNativeChunksThanManagedOnesAreWarnedAbout) {
    initializePluginForChunks();
    insertTestChunk(0, 0);
    insertTestChunk(1, 0);
    LogCapture log;
    // Two chunks exist: waiting for 2 is done, waiting for 3 is not, and neither is logged.
    // Waiting for 1 is done as well but warns, so surplus chunks do not hold up the start.
    EXPECT_TRUE(waitUntilAllChunksForInitialStartup(2));
    EXPECT_FALSE(waitUntilAllChunksForInitialStartup(3));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(waitUntilAllChunksForInitialStartup(1));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "waitUntilAllChunksForInitialStartup: more native chunks than managed chunks. "
                                  "(level 1)"}));
    cleanupNativePlugin();
}

}  // namespace
