// The headless host: stands in for the game. It loads the native library by path,
// registers its callbacks, initialises a game from the command line and plays it
// through the exports, printing short lines for people.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/BenchmarkFactory.h"
#include "host/BuildingPanels.h"
#include "host/ChunkMeshing.h"
#include "host/AssemblyLine.h"
#include "host/AssemblyLineMachines.h"
#include "host/EnergyGrid.h"
#include "host/PowerLines.h"
#include "host/ConstructionDrones.h"
#include "host/Critters.h"
#include "host/DronePorts.h"
#include "host/Drilling.h"
#include "host/DroneShips.h"
#include "host/Elevators.h"
#include "host/FreightElevators.h"
#include "host/MinecartDepots.h"
#include "host/FluidMachines.h"
#include "host/Boilers.h"
#include "host/PoweredSmelter.h"
#include "host/Fluids.h"
#include "host/HandCrafting.h"
#include "host/ItemEvents.h"
#include "host/Mining.h"
#include "host/Logistics.h"
#include "host/ModularBuildings.h"
#include "host/ModularProduction.h"
#include "host/NativeLibrary.h"
#include "host/OreMining.h"
#include "host/OreVeinMining.h"
#include "host/Placement.h"
#include "host/Production.h"
#include "host/Profiling.h"
#include "host/SmallFactories.h"
#include "host/SampleContent.h"
#include "host/Research.h"
#include "host/ResourceMap.h"
#include "host/Roundtrip.h"
#include "host/SavedLines.h"
#include "host/SolarPower.h"
#include "host/Savegame.h"
#include "host/SkyPlatform.h"
#include "host/StartArea.h"
#include "host/SuperBuildings.h"
#include "host/TickLoop.h"
#include "host/Trains.h"
#include "host/Upgrades.h"
#include "host/Walkways.h"
#include "host/WorldFeatures.h"

namespace {

// The start area: 8 x 8 chunks around the world origin.
constexpr int32_t START_AREA_RADIUS_IN_CHUNKS = 4;

// The defaults describe a paced scripted play of a new game that is not saved. When several modes
// are asked for, main takes the first of benchmark factory, profile, roundtrip and load.
struct HostOptions {
    // The build supplies this default path; --lib replaces it.
    std::string library = VORLUND_DEFAULT_LIB;
    uint64_t seed = 1337;
    int32_t workerThreads = 2;
    bool logLimit = false;
    bool desyncChecks = false;
    // With desync checks: every building hashed every tick, not a sixteenth of them.
    bool hashAll = false;
    bool resourceMap = false;
    // Ticks and start-up polls one after the other, without the 60 Hz clock.
    bool unpaced = false;
    // Ticks run after the scripted play, 0 for none.
    uint64_t ticks = 0;
    // Where the game is saved after the run, and loaded from in place of a new game.
    std::string savePath;
    // An empty path means the option was not given; main tests both paths that way.
    std::string loadPath;
    // Ticks before the save-and-continue check, when it is asked for.
    bool roundtrip = false;
    // Kept apart from the flag above, so that a roundtrip after 0 ticks can still be asked for.
    uint64_t roundtripTicks = 0;
    // A benchmark factory of these cells in place of the scripted play.
    bool benchmarkFactory = false;
    // Read only when the flag above is set, and by then the parser has written all three counts.
    host::BenchmarkFactoryCounts benchmarkFactoryCounts;
    // The measuring tools in place of the scripted play.
    bool profile = false;
};

// Levels 1 and 2 are the ones onDebugLine counts; a number outside 0 to 2 is still printed, as
// "log".
const char* levelName(int32_t level) {
    switch (level) {
        case 0:
            return "info";
        case 1:
            return "warning";
        case 2:
            return "error";
        default:
            return "log";
    }
}

// Warnings and errors the library logged, to tell whether the content went in cleanly.
int warningLines = 0;
// These only grow. A caller that wants the count for one stretch takes the values before it and
// subtracts.
int errorLines = 0;

// Called by the library for each line it logs, and also handed to the benchmark and the resource
// map as their output.
void onDebugLine(const char* text, int32_t level) {
    // Each comparison adds 1 when it holds and 0 when it does not.
    warningLines += level == 1;
    errorLines += level == 2;
    std::printf("[native %s] %s", levelName(level), text);
    size_t length = std::strlen(text);
    // Text may come with or without its own line end, and one is added only where it is missing.
    // The length test has to come first: for empty text, length - 1 would wrap around to a huge
    // index.
    if (length == 0 || text[length - 1] != '\n') {
        std::printf("\n");
    }
    // Flushed line by line, so that what the library logged last is still seen if the process ends
    // abruptly inside a call.
    std::fflush(stdout);
}

// Shown for an argument the parser does not know. A new option needs an entry here as well as a
// branch in parseArguments.
void printUsage() {
    std::printf(
        "usage: vorlund_host [--lib PATH] [--seed N] [--threads N] [--log-limit] [--desync] [--hash-all]\n"
        "                    [--ticks N] [--resource-map] [--unpaced] [--save FILE] [--load FILE] [--roundtrip N]\n"
        "                    [--benchmark-factory X Y Z] [--profile]\n"
        "  Loads the native library, initialises a game and plays it through the exports;\n"
        "  --desync hashes a sixteenth of the buildings each tick (--hash-all: every building);\n"
        "  --ticks runs N more ticks at 60 Hz, printing every 60 ticks the hashes of those ticks folded;\n"
        "  --unpaced runs the ticks and the start-up polls without waiting for the clock;\n"
        "  --resource-map also writes the start area's resource map to Temp/map_resources_<time>.bmp;\n"
        "  --save writes the game after the run to FILE (and FILE.host);\n"
        "  --load plays the game saved in FILE (with its seed) in place of a new game's start;\n"
        "  --roundtrip places the saved base and lines, runs N ticks, saves, runs 600 more, loads the save\n"
        "    into a fresh game and runs the same 600, printing every tick's hash of both (the save\n"
        "    goes to the --save FILE, else to vorlund_roundtrip_SEED.sav);\n"
        "  --benchmark-factory builds X x Y x Z benchmark cells after the start area and runs them unpaced\n"
        "    (60 seconds, or --ticks N rounded up to whole seconds), printing every second their cost;\n"
        "  --profile runs the measuring tools after the start area: the chunk profile, the bare tick,\n"
        "    the dictionary benchmark, a stamped line and the reserved areas' debug boxes.\n");
}

// Fills options from left to right, so a repeated option keeps its last value. A false answer
// makes main end with code 2 before anything is loaded; the reason has been printed by then.
bool parseArguments(int argc, char** argv, HostOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Takes the next argument as it stands and moves i onto it, so the loop's own step goes on
        // behind the value. At the end of the line it prints which option lacks its value and
        // answers null, which each caller has to test.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (argument == "--lib") {
            const char* v = value("--lib");
            if (!v) return false;
            options.library = v;
        } else if (argument == "--seed") {
            const char* v = value("--seed");
            if (!v) return false;
            // Read as decimal; text that does not start with a number gives 0. The other numeric
            // options are read in the same way.
            options.seed = std::strtoull(v, nullptr, 10);
        } else if (argument == "--threads") {
            const char* v = value("--threads");
            if (!v) return false;
            options.workerThreads = static_cast<int32_t>(std::strtol(v, nullptr, 10));
        } else if (argument == "--log-limit") {
            options.logLimit = true;
        } else if (argument == "--desync") {
            options.desyncChecks = true;
        } else if (argument == "--hash-all") {
            options.hashAll = true;
        } else if (argument == "--resource-map") {
            options.resourceMap = true;
        } else if (argument == "--unpaced") {
            options.unpaced = true;
        } else if (argument == "--save" || argument == "--load") {
            // Both options share this branch; passing the argument itself makes the message for a
            // missing value name the right one.
            const char* v = value(argument.c_str());
            if (!v) return false;
            (argument == "--save" ? options.savePath : options.loadPath) = v;
        } else if (argument == "--roundtrip") {
            const char* v = value("--roundtrip");
            if (!v) return false;
            options.roundtrip = true;
            options.roundtripTicks = std::strtoull(v, nullptr, 10);
        } else if (argument == "--benchmark-factory") {
            // Three values are read in the order x, y, z: "--benchmark-factory 4 1 2" gives x 4, y
            // 1 and z 2. With only two values at the end of the line the third read fails, and the
            // whole parse with it.
            int32_t* counts[3] = {&options.benchmarkFactoryCounts.x, &options.benchmarkFactoryCounts.y,
                                  &options.benchmarkFactoryCounts.z};
            for (int32_t* count : counts) {
                const char* v = value("--benchmark-factory");
                if (!v) return false;
                *count = static_cast<int32_t>(std::strtol(v, nullptr, 10));
            }
            options.benchmarkFactory = true;
        } else if (argument == "--profile") {
            options.profile = true;
        } else if (argument == "--ticks") {
            const char* v = value("--ticks");
            if (!v) return false;
            options.ticks = std::strtoull(v, nullptr, 10);
        } else {
            printUsage();
            return false;
        }
    }
    return true;
}

}  // namespace

// Loads the library, starts a game with its content, then runs one mode. The benchmark, profile
// and roundtrip modes clean up and return on their own; the scripted play and a loaded game share
// the closing steps for more ticks, the resource map and saving. The exit code is 2 for bad
// arguments, 1 for a failed load, save, build or comparison or a caught exception, and 0
// otherwise.
int main(int argc, char** argv) {
    HostOptions options;
    if (!parseArguments(argc, argv, options)) {
        return 2;
    }
    std::printf("host: loading %s\n", options.library.c_str());
    // The host's own part of a save. It is read from the file here, or filled in along the way,
    // and handed to saveGame or playRoundtrip.
    host::HostSaveData saved;
    if (!options.loadPath.empty()) {
        if (!host::readHostSaveData(options.loadPath, saved)) {
            return 1;
        }
        // Has to happen before the game is initialised, since the seed is passed there. The saved
        // seed wins over one given with --seed.
        options.seed = saved.seed;
    }
    try {
        // Constructed inside the try block, so an exception while loading ends in the message
        // below. It lives until the block is left, so the library's functions must not be called
        // after that.
        NativeLibrary library(options.library);
        // Registered before the other calls, so that lines logged during initialisation are
        // printed and counted too.
        library.get<native::RegisterDebugFn>("registerNativeDebugCallback")(onDebugLine);
        // Run once per process; a restart for the roundtrip repeats only the game start, not this.
        library.get<native::VoidFn>("templateManager_initialize_appStart")();

        auto initialize = library.get<native::InitializeFn>("initializeNativePlugin");
        // A game: initialised, then its registry made anew and filled with the content.
        const auto initializeGame = [&](bool report) {
            // Passed in three places of the call below, whose arguments go by position alone, so a
            // shifted one would compile without a word.
            const uint32_t desync = options.desyncChecks ? 1 : 0;
            // With --desync the desync record and its debug text too.
            initialize(options.seed, desync, 0, desync, options.hashAll ? 1 : 0, desync, 0, 0, 1, 2, 3, 0,
                       options.workerThreads, options.logLimit ? 1 : 0, 0, 0, 0);
            // The library keeps the sun through a restart; a new game starts at sunrise.
            host::setSunAngle(library, 0);
            // Only the first start reports; the restart within the roundtrip passes false to keep
            // its output short.
            if (report) {
                std::printf("host: compiler version %d, release build %d\n",
                            library.get<int32_t (*)()>("getCompilerVersion")(),
                            library.get<uint8_t (*)()>("isNativePluginBuiltInRelease")());
                library.get<native::VoidFn>("debugLogTest")();
            }
        };
        // The game start has to come before the content, which goes into the registry made by it.
        // Callers must still run templateManager_postProcess afterwards.
        const auto registerContent = [&] {
            library.get<native::VoidFn>("templateManager_initialize_gameStart")();
            return host::registerSampleContent(library, VORLUND_CONTENT_DIR);
        };
        std::printf("host: initialising (seed %llu, %d worker threads)\n",
                    static_cast<unsigned long long>(options.seed), options.workerThreads);
        initializeGame(true);
        // Taken after initialisation, so the summary counts only lines logged from here on: with 3
        // warnings before and 5 after, it prints 2.
        const int warningsBefore = warningLines;
        const int errorsBefore = errorLines;
        const host::ContentSummary content = registerContent();
        // Runs once all the content is in and before the first play step. The counts in the
        // summary are read after it, so its own warnings and errors are included.
        library.get<native::VoidFn>("templateManager_postProcess")();
        std::printf(
            "host: world registered: terrain block types %d, world layers %d, liquids %d, biomes %d, "
            "biome layers %d, noise channels %d, ore types %d, reservoir types %d, decor types %d, "
            "special world objects %d\n",
            content.terrainBlockTypes, content.worldLayers, content.liquids, content.biomes, content.biomeLayers,
            content.noiseChannels, content.oreTypes, content.reservoirTypes, content.decorTypes,
            content.specialWorldObjects);
        std::printf(
            "host: content registered: items %d, elements %d, crafting tags %d, crafting recipes %d, "
            "blast-furnace modes %d, buildings %d (%d warnings, %d errors)\n",
            content.items, content.elements, content.craftingTags, content.craftingRecipes,
            content.blastFurnaceModes, content.buildings, warningLines - warningsBefore, errorLines - errorsBefore);

        if (options.unpaced) {
            std::printf("host: unpaced: ticks and start-up polls follow each other without waiting for the clock\n");
        }
        // The next tick to run. Play functions that run ticks are given it and answer the tick
        // after their last, so it has to be passed on without gaps or repeats.
        uint64_t tick = 0;
        if (options.benchmarkFactory) {
            host::streamStartArea(library, START_AREA_RADIUS_IN_CHUNKS, !options.unpaced);
            // Rounds up to whole seconds: 60 ticks give 1, while 61 and 90 both give 2. Without
            // --ticks it is 60 seconds.
            const uint64_t seconds = options.ticks > 0 ? (options.ticks + 59) / 60 : 60;
            const bool built = host::playBenchmarkFactory(library, options.benchmarkFactoryCounts, seconds,
                                                          options.desyncChecks, onDebugLine);
            // This mode returns from here, so it has to clean up itself; the shared clean-up at
            // the end is not reached.
            library.get<native::VoidFn>("cleanupNativePlugin")();
            std::printf("host: done\n");
            return built ? 0 : 1;
        }
        if (options.profile) {
            host::streamStartArea(library, START_AREA_RADIUS_IN_CHUNKS, !options.unpaced);
            // Starts from tick 0, because no play has run before it in this mode.
            host::playProfiling(library, tick, options.desyncChecks, !options.unpaced);
            library.get<native::VoidFn>("cleanupNativePlugin")();
            std::printf("host: done\n");
            return 0;
        }
        if (options.roundtrip) {
            // Comes first because it yields the player, the inventory and the tick count that the
            // following steps are given.
            const host::HandCraftingSummary crafting = host::playHandCrafting(library);
            // Both inventories are noted in saved, which playRoundtrip receives along with the
            // path.
            saved.playerInventory = crafting.inventoryEntityId;
            saved.partnerInventory = host::playItemEvents(library, crafting.player, crafting.inventoryEntityId);
            host::streamStartArea(library, START_AREA_RADIUS_IN_CHUNKS, !options.unpaced);
            host::meshStartArea(library, START_AREA_RADIUS_IN_CHUNKS);
            host::placeSavedBase(library);
            // The tick reached by the lines, counted on from the hand crafting's ticks;
            // playRoundtrip continues from it.
            const uint64_t linesPlayed =
                host::placeSavedLines(library, crafting.player, crafting.inventoryEntityId, crafting.ticks,
                                      !options.unpaced, saved);
            saved.seed = options.seed;
            // With the default seed and no --save this gives vorlund_roundtrip_1337.sav, so runs
            // with different seeds do not overwrite each other's file.
            const std::string path = options.savePath.empty()
                                         ? "vorlund_roundtrip_" + std::to_string(options.seed) + ".sav"
                                         : options.savePath;
            // Gives playRoundtrip a fresh game in the same process, in the order used at start-up:
            // clean up, initialise, register the content, post-process. The seed and the settings
            // are the same as before, so a difference in the hashes cannot come from them.
            const auto restart = [&] {
                library.get<native::VoidFn>("cleanupNativePlugin")();
                initializeGame(false);
                registerContent();
                library.get<native::VoidFn>("templateManager_postProcess")();
            };
            const bool equal = host::playRoundtrip(library, linesPlayed, options.roundtripTicks, path, saved,
                                                   restart, START_AREA_RADIUS_IN_CHUNKS);
            library.get<native::VoidFn>("cleanupNativePlugin")();
            std::printf("host: done\n");
            // A mismatch shows in the exit code, so a script can tell without reading the output.
            return equal ? 0 : 1;
        }
        // A new game plays the whole script; a loaded one takes the other branch and skips it.
        if (options.loadPath.empty()) {
            const host::HandCraftingSummary crafting = host::playHandCrafting(library);
            saved.playerInventory = crafting.inventoryEntityId;
            // The second inventory is kept in saved and not in a local, because later steps use it
            // and it also belongs to the save.
            saved.partnerInventory = host::playItemEvents(library, crafting.player, crafting.inventoryEntityId);
            host::streamStartArea(library, START_AREA_RADIUS_IN_CHUNKS, !options.unpaced);
            // All but the outer ring of the start area have their eight neighbours.
            host::meshStartArea(library, START_AREA_RADIUS_IN_CHUNKS);
            // Takes its start from the hand crafting's tick count, not from the 0 in tick; from
            // here on tick carries the chain.
            tick = host::playPlacement(library, crafting.player, crafting.inventoryEntityId, crafting.ticks,
                                       options.desyncChecks, !options.unpaced);
            // Takes no tick and answers none, so the chain goes on unchanged behind it. The
            // building panels and the walkways further down work the same way.
            host::digOreNearBase(library, START_AREA_RADIUS_IN_CHUNKS, crafting.player, crafting.inventoryEntityId);
            tick = host::playFluids(library, tick, options.desyncChecks, !options.unpaced);
            tick = host::playFluidMachines(library, crafting.player, crafting.inventoryEntityId, tick,
                                           options.desyncChecks, !options.unpaced);
            tick = host::playBoilers(library, crafting.player, crafting.inventoryEntityId, tick, options.desyncChecks,
                                     !options.unpaced);
            tick = host::playModularBuildings(library, crafting.player, tick, options.desyncChecks, !options.unpaced);
            tick = host::playAssemblyLine(library, crafting.player, crafting.inventoryEntityId, tick,
                                          options.desyncChecks, !options.unpaced);
            tick = host::playAssemblyLineMachines(library, crafting.player, crafting.inventoryEntityId, tick,
                                                  options.desyncChecks, !options.unpaced);
            tick = host::playLogistics(library, tick, options.desyncChecks, !options.unpaced);
            // Works from the partner's inventory, not the player's, although the player is still
            // the one passed as acting.
            tick = host::playProduction(library, crafting.player, saved.partnerInventory, tick,
                                        options.desyncChecks, !options.unpaced);
            tick = host::playSmallFactories(library, crafting.player, crafting.inventoryEntityId,
                                            saved.partnerInventory, tick, options.desyncChecks, !options.unpaced);
            tick = host::playEnergyGrid(library, crafting.player, tick, options.desyncChecks, !options.unpaced);
            tick = host::playPowerLines(library, crafting.player, crafting.inventoryEntityId, tick,
                                        options.desyncChecks, !options.unpaced);
            tick = host::playPoweredSmelter(library, crafting.player, crafting.inventoryEntityId, tick,
                                            options.desyncChecks, !options.unpaced);
            tick = host::playSolarPower(library, crafting.player, crafting.inventoryEntityId, tick,
                                        options.desyncChecks, !options.unpaced);
            tick = host::playDronePorts(library, crafting.player, tick, options.desyncChecks, !options.unpaced);
            tick = host::playConstructionDrones(library, crafting.player, saved.partnerInventory, tick,
                                                options.desyncChecks, !options.unpaced);
            tick = host::playDroneShips(library, crafting.player, crafting.inventoryEntityId, tick,
                                        options.desyncChecks, !options.unpaced);
            tick = host::playMining(library, START_AREA_RADIUS_IN_CHUNKS, crafting.player, crafting.inventoryEntityId,
                                    tick, options.desyncChecks, !options.unpaced);
            tick = host::playOreVeinMining(library, crafting.player, crafting.inventoryEntityId, tick,
                                           options.desyncChecks, !options.unpaced);
            host::showBuildingPanels(library, crafting.player, crafting.inventoryEntityId);
            tick = host::playUpgradesAndDynamite(library, crafting.player, crafting.inventoryEntityId, tick,
                                                 options.desyncChecks, !options.unpaced);
            tick = host::playDrilling(library, crafting.player, crafting.inventoryEntityId, tick, options.desyncChecks,
                                      !options.unpaced);
            tick = host::playModularProduction(library, crafting.player, crafting.inventoryEntityId, tick,
                                               options.desyncChecks, !options.unpaced);
            tick = host::playTrains(library, tick, options.desyncChecks, !options.unpaced);
            tick = host::playElevators(library, tick, options.desyncChecks, !options.unpaced, false);
            host::playWalkways(library, crafting.player);
            tick = host::playMinecartDepots(library, crafting.player, crafting.inventoryEntityId, tick,
                                            options.desyncChecks, !options.unpaced);
            tick = host::playResearch(library, crafting.player, crafting.inventoryEntityId, tick, options.desyncChecks,
                                      !options.unpaced, saved);
            tick = host::playSkyPlatform(library, crafting.player, crafting.inventoryEntityId, tick,
                                         options.desyncChecks, !options.unpaced);
            tick = host::playCritters(library, crafting.player, tick, options.desyncChecks, !options.unpaced);
            // Registers the scan callbacks before its scanner is placed; the load branch below
            // skips this step and has to register them itself.
            tick = host::playWorldFeatures(library, crafting.player, crafting.inventoryEntityId, tick,
                                           options.desyncChecks, !options.unpaced);
            tick = host::playSuperBuildings(library, crafting.player, crafting.inventoryEntityId, tick,
                                            options.desyncChecks, !options.unpaced);
            tick = host::playFreightElevator(library, crafting.player, crafting.inventoryEntityId, tick,
                                             options.desyncChecks, !options.unpaced);
        } else {
            // Needs the content registered above, as a new game does. On success saved.nextTick
            // tells where to go on.
            if (!host::loadGame(library, options.loadPath, saved)) {
                return 1;
            }
            host::printWorldAndCharacters(library, START_AREA_RADIUS_IN_CHUNKS, saved);
            host::meshStartArea(library, START_AREA_RADIUS_IN_CHUNKS);
            host::printRestoredBase(library);
            // The host keeps no list of scanned chunks in its save: the loaded scanners start
            // from an empty one.
            host::registerScanCallbacks(library);
            // The loaded game continues with the tick that the saved one would have run next.
            tick = saved.nextTick;
        }
        // Applies to a new and a loaded game alike.
        if (options.ticks > 0) {
            host::playTicks(library, tick, options.ticks, options.desyncChecks, !options.unpaced);
            // tick is moved on by hand here, because the answer of playTicks is not used;
            // otherwise the save below would note a tick that has already run.
            tick += options.ticks;
        }
        if (options.resourceMap) {
            // The radius of 4 chunks is doubled to the full side of 8 chunks.
            host::writeResourceMap(library, 2 * START_AREA_RADIUS_IN_CHUNKS, onDebugLine);
        }
        // Comes after the additional ticks, so the save holds the state the run ended in.
        if (!options.savePath.empty()) {
            saved.seed = options.seed;
            // Read back as the starting tick when the file is loaded with --load.
            saved.nextTick = tick;
            host::printWorldAndCharacters(library, START_AREA_RADIUS_IN_CHUNKS, saved);
            if (!host::saveGame(library, options.savePath, saved)) {
                return 1;
            }
        }

        std::printf("host: cleaning up\n");
        // Has to run while library is still in scope, as the function called lives in the loaded
        // library.
        library.get<native::VoidFn>("cleanupNativePlugin")();
    } catch (const std::exception& error) {
        // Pushes out the buffered output first, so that the error on stderr appears after the
        // lines that led up to it.
        std::fflush(stdout);
        std::fprintf(stderr, "host: %s\n", error.what());
        return 1;
    }
    std::printf("host: done\n");
    return 0;
}
