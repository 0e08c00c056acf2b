/*
 * Runs the library's measuring tools one after another and prints what each gave: a chunk profile
 * started through played editor widgets, timed updates of do-nothing buildings, timed dictionary
 * steps, a stamped factory line and the boxes of the reserved areas. Each step fetches its exports
 * by name, and the steps pass each other only the player's inventory id and whatever state the
 * library holds. The order matters: the player has to exist before the stamping, and the ticks run
 * between the stamping and the drawing, because the stamped drone port has nothing reserved before
 * it ticks.
 */
#include "host/Profiling.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/BuildingExportTypes.h"
#include "host/HandCrafting.h"
#include "host/ItemExportTypes.h"
#include "host/SampleContent.h"
#include "host/TickLoop.h"
#include "host/ToolExportTypes.h"

namespace host {
namespace {

// The samples the profiler callbacks saw begin, each once, in the order they first began.
std::vector<std::string> profilerSamples;

// The callback gets no user pointer, so it collects into the file-level list above. The name is
// read by its length and not up to a terminator. A name already in the list is dropped, so a
// sample that begins many times is still printed once.
void sampleBegun(int32_t, const char* name, int32_t length) {
    const std::string text(name, static_cast<size_t>(length));
    for (const std::string& seen : profilerSamples) {
        if (seen == text) {
            return;
        }
    }
    profilerSamples.push_back(text);
}

// The developer opens the chunk profiling system's editor and presses its one button.
uint8_t openProfilingFoldout(uint8_t, const char* label, int32_t length) {
    // Only this one label answers 1 for open; every other foldout answers 0, whatever the unnamed
    // first argument says.
    return std::string(label, static_cast<size_t>(length)) == "ChunkProfilingSystem" ? 1 : 0;
}

// It keeps no state and answers pressed each time a button with this label asks, so the presses
// depend on how often the editors are drawn, which runChunkProfile does once.
uint8_t pressRunProfile(const char* label, int32_t length) {
    return std::string(label, static_cast<size_t>(length)) == "RunProfile" ? 1 : 0;
}

// The steady clock cannot be set back, so a span is never negative. The result keeps the fractions
// of a millisecond.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr int32_t PROFILING_ENTITIES = 100000;
constexpr int32_t PROFILING_UPDATES = 600;
constexpr uint64_t DICTIONARY_KEYS = 100000;
// The stamped line: storage, output loader, belt, input loader, assembler, in the air east of
// the base, and a drone port south of it.
constexpr std::array<int32_t, 3> STAMP_AT = {10, 200, 40};
constexpr float NO_TURN[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t STAMPED_ORE = 20;
constexpr uint32_t RESERVED_AREA_QUEUE = 6;
constexpr uint64_t PROFILING_TICKS = 120;

// Keys as a host's dictionary test draws them: spread over all 64 bits, from a fixed seed.
std::vector<uint64_t> dictionaryKeys() {
    std::vector<uint64_t> keys;
    // The state steps by an odd constant and so does not repeat, and each shift and odd
    // multiplication below can be undone, so no two keys are equal. Every run draws the same keys
    // in the same order.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (uint64_t i = 0; i < DICTIONARY_KEYS; ++i) {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        keys.push_back(z ^ (z >> 31));
    }
    return keys;
}

void runChunkProfile(const NativeLibrary& library) {
    const auto registerBegin = library.get<native::RegisterProfilerCallbackFn>("registerNativeCB_nativeProfilerBegin");
    const auto registerFoldout = library.get<native::RegisterGuiFoldoutFn>("EditorGUILayout_Register_Foldout");
    const auto registerButton = library.get<native::RegisterGuiButtonFn>("GUILayout_Register_Button");
    // The list outlives a run, so the names of an earlier profile have to go first.
    profilerSamples.clear();
    registerBegin(&sampleBegun);
    registerFoldout(&openProfilingFoldout);
    registerButton(&pressRunProfile);
    library.get<native::VoidFn>("buildingManager_drawSystemEditors")();
    // The callbacks are withdrawn before the list is read, so later drawing or ticking presses no
    // button and adds no sample.
    registerButton(nullptr);
    registerFoldout(nullptr);
    registerBegin(nullptr);
    std::string samples;
    for (const std::string& name : profilerSamples) {
        samples += (samples.empty() ? "" : ", ") + name;
    }
    std::printf("host: chunk profile run from its editor button; profiler samples: %s\n", samples.c_str());
}

void runBareTick(const NativeLibrary& library) {
    const auto init = library.get<native::ProfilingSystemInitFn>("BuildableObjectProfilingSystem_init");
    const auto update = library.get<native::VoidFn>("BuildableObjectProfilingSystem_update");
    const bool made = init(PROFILING_ENTITIES) != nullptr;
    // The clock starts after init, so making the buildings is not part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < PROFILING_UPDATES; ++i) {
        update();
    }
    const double elapsed = millisecondsSince(start);
    // Milliseconds times 1.0e6 are nanoseconds, shared out over 600 updates of 100000 buildings:
    // 60 ms in all would print as 1.0 ns per building.
    std::printf("host: %d do-nothing buildings %s; %d updates took %.1f ms, %.1f ns per building\n",
                PROFILING_ENTITIES, made ? "made" : "NOT made", PROFILING_UPDATES, elapsed,
                elapsed * 1.0e6 / (static_cast<double>(PROFILING_UPDATES) * PROFILING_ENTITIES));
}

void runDictionary(const NativeLibrary& library) {
    const std::vector<uint64_t> keys = dictionaryKeys();
    // The steps below take no arguments and work on what this call hands over. The vector lives
    // until the function returns, so the pointer holds through all of them.
    library.get<native::DictionaryResetFn>("DictionaryBenchmark_resetBenchmark")(keys.size(), keys.data());
    // The order counts: the keys have to be inserted before they can be iterated and looked up,
    // and removing them comes last.
    const char* const steps[] = {"DictionaryBenchmark_insertNative", "DictionaryBenchmark_iterateNative",
                                 "DictionaryBenchmark_lookupNative", "DictionaryBenchmark_removeNative"};
    std::string times;
    for (const char* step : steps) {
        const auto run = library.get<native::VoidFn>(step);
        const auto start = std::chrono::steady_clock::now();
        run();
        char time[96];
        // The prefix DictionaryBenchmark_ is 20 characters long, so step + 20 prints the first
        // entry as insertNative. A step with another prefix would need another offset.
        std::snprintf(time, sizeof(time), "%s%s %.2f ms", times.empty() ? "" : ", ", step + 20,
                      millisecondsSince(start));
        times += time;
    }
    std::printf("host: native dictionary of %zu keys: %s\n", keys.size(), times.c_str());
    std::printf("host:   dictionary sum %lld\n",
                static_cast<long long>(library.get<native::DictionarySumFn>("DictionaryBenchmark_getSum")()));
}

void stampLine(const NativeLibrary& library, uint64_t playerInventory) {
    const auto stamp = library.get<native::StampTemplateFn>("FactoryStamper_stampTemplate");
    const auto addItem = library.get<native::StamperAddItemFn>("FactoryStamper_addItem");
    const auto destroy = library.get<native::StamperEntityFn>("FactoryStamper_destroyEntity");
    const auto countItem = library.get<native::CountItemFn>("inventoryManager_countByItemTemplateById");
    // Offsets count blocks east (x) and south (z) at one height: at(4, -1) is (14, 200, 39).
    const auto at = [](int32_t dx, int32_t dz) {
        return std::array<int32_t, 3>{STAMP_AT[0] + dx, STAMP_AT[1], STAMP_AT[2] + dz};
    };
    // The second loader faces back west: the assembler behind it, the belt ahead.
    const uint64_t storage = stamp(at(0, 0).data(), 0, NO_TURN, buildingId("_base_logistic_container_i"), 0, 0, 0);
    const uint64_t outputLoader = stamp(at(1, 0).data(), 0, NO_TURN, buildingId("_base_loader_i"), 0, 0, 0);
    const uint64_t belt = stamp(at(2, 0).data(), 0, NO_TURN, buildingId("_base_conveyor_i"), 0, 0, 0);
    const uint64_t inputLoader = stamp(at(3, 0).data(), 2, NO_TURN, buildingId("_base_loader_i"), 0, 1, 0);
    const uint64_t assembler = stamp(at(4, -1).data(), 0, NO_TURN, buildingId("_base_assembler_i"), 0, 0, 0);
    const bool placed = storage != 0 && outputLoader != 0 && belt != 0 && inputLoader != 0 && assembler != 0;
    std::printf("host: stamped at (%d, %d, %d) east: storage, output loader, belt, input loader, assembler: %s\n",
                STAMP_AT[0], STAMP_AT[1], STAMP_AT[2], placed ? "placed" : "not all placed");
    const uint64_t ore = itemId("_base_ore_xenoferrite");
    int32_t stored = 0;
    for (int32_t i = 0; i < STAMPED_ORE; ++i) {
        // One ore is offered per call and the answers are added up, so a storage that takes fewer
        // than 20 shows in the printed count.
        stored += addItem(storage, ore);
    }
    std::printf("host: %d of %d ore into the storage, %d onto the belt, %d into the assembler\n", stored, STAMPED_ORE,
                addItem(belt, ore), addItem(assembler, ore));
    const uint64_t assemblerItem = itemId("_base_assembler_i");
    // The player may already own assemblers, so only the difference to this count is what the
    // destruction gave back.
    const uint32_t before = countItem(playerInventory, assemblerItem, 0);
    destroy(assembler);
    std::printf("host: assembler destroyed; the player got %u assembler back\n",
                countItem(playerInventory, assemblerItem, 0) - before);
    // A drone port reserves the column its drones take off through once it ticks.
    const uint64_t port = stamp(at(0, 6).data(), 0, NO_TURN, buildingId("_base_supply_drone_port_i"), 0, 0, 0);
    std::printf("host: supply drone port stamped south of the line: %s\n", port != 0 ? "placed" : "not placed");
}

void drawReservedAreas(const NativeLibrary& library) {
    const auto takeBlock = library.get<native::DebugQueueFn>("buildingManager_debugRenderer_queueDrawMeshInstanced");
    // A block of the queue holds up to 1023 matrices of 16 floats.
    std::vector<float> block(1023 * 16);
    // Boxes queued earlier, by the ticks for example, would be counted with the new ones, so the
    // queue is emptied first. The answer is the number of matrices taken, 0 once nothing is left.
    while (takeBlock(RESERVED_AREA_QUEUE, block.data()) > 0) {
    }
    library.get<native::VoidFn>("_dbg_reservedAreas")();
    int32_t drawn = 0;
    // The boxes may need more than one block, so the counts are added until a block comes back
    // empty: 1500 boxes could come as 1023 and 477.
    for (int32_t count = 0; (count = takeBlock(RESERVED_AREA_QUEUE, block.data())) > 0;) {
        drawn += count;
    }
    std::printf("host: _dbg_reservedAreas drew %d boxes into debug queue %u\n", drawn, RESERVED_AREA_QUEUE);
}

}  // namespace

uint64_t playProfiling(const NativeLibrary& library, uint64_t firstTick, bool desync, bool paced) {
    uint64_t playerInventory = 0;
    // This call writes the inventory id that stampLine later uses to count the returned assembler.
    library.get<native::CreateCharacterFn>("characterManager_createNew")(PLAYER, "player", &playerInventory);
    library.get<void (*)(uint64_t)>("characterManager_setClientCharacter")(PLAYER);
    runChunkProfile(library);
    runBareTick(library);
    runDictionary(library);
    stampLine(library, playerInventory);
    playTicks(library, firstTick, PROFILING_TICKS, desync, paced);
    drawReservedAreas(library);
    return firstTick + PROFILING_TICKS;
}

}  // namespace host
