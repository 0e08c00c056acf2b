/*
 * Checks that a saved game, once loaded, goes on exactly as the game that wrote it. playRoundtrip
 * runs some ticks, saves, notes the hashes of the ticks after the save, restarts, loads the file
 * and compares the hashes of those same ticks. It also saves the loaded game at once and compares
 * the two files byte by byte, and both checks have to hold for the answer true. placeSavedBase and
 * printRestoredBase belong together: the second looks for buildings at the positions the first
 * gave them.
 */
#include "host/Roundtrip.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/BuildingExportTypes.h"
#include "host/ChunkMeshing.h"
#include "host/Placement.h"
#include "host/SampleContent.h"
#include "host/SolarPower.h"
#include "host/TickLoop.h"
#include "host/Trains.h"

namespace host {
namespace {

constexpr int32_t STORED_ORE = 40;
// The tree's yaw and scale as generation packs them: 90 degrees, scale 1.
constexpr uint64_t CREATION_DATA = 90 | (uint64_t{0x3f800000} << 32);

// Entry i of the answer belongs to tick firstTick + i; playRoundtrip relies on this to name the
// tick that differs.
std::vector<uint64_t> runPrintingEachHash(const NativeLibrary& library, uint64_t firstTick, uint64_t count) {
    const auto eventLevelActions = library.get<TickFn>("lockstepTickUpdate_eventLevelActions");
    const auto tickUpdate = library.get<TickFn>("lockstep_tickUpdate");
    std::vector<uint64_t> hashes;
    hashes.reserve(count);
    for (uint64_t tick = firstTick; tick < firstTick + count; ++tick) {
        uint64_t ignored = 0;
        uint64_t hash = 0;
        // The event-level actions of a tick run before its update, here as in runQuietly. Their
        // own output is not part of the comparison.
        eventLevelActions(tick, &ignored);
        tickUpdate(tick, &hash);
        std::printf("host: tick %llu hash %016llx\n", static_cast<unsigned long long>(tick),
                    static_cast<unsigned long long>(hash));
        hashes.push_back(hash);
    }
    return hashes;
}

// The same two calls per tick as above with the hashes dropped, for the ticks before the save,
// which are not compared with anything.
void runQuietly(const NativeLibrary& library, uint64_t firstTick, uint64_t count) {
    const auto eventLevelActions = library.get<TickFn>("lockstepTickUpdate_eventLevelActions");
    const auto tickUpdate = library.get<TickFn>("lockstep_tickUpdate");
    for (uint64_t tick = firstTick; tick < firstTick + count; ++tick) {
        uint64_t ignored = 0;
        eventLevelActions(tick, &ignored);
        tickUpdate(tick, &ignored);
    }
}

std::vector<char> fileBytes(const std::string& path) {
    // Opened as binary so that no line ending is translated and the comparison sees the bytes as
    // they were written.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void placeSavedBase(const NativeLibrary& library) {
    library.get<native::SpawnInitialBuildingsFn>("buildingManager_spawnInitialBuildings")();
    int32_t belts = 0;
    // The belts run east from x = -5 at z = -4. printRestoredBase walks the same positions, so a
    // change here has to be made there too.
    for (int32_t x = -5; x < -5 + BASE_CONVEYORS; ++x) {
        belts += placeValidated(library, "_base_conveyor_i", {x, GROUND_Y, -4}, 0) != 0 ? 1 : 0;
    }
    const uint64_t tree = placeValidated(library, "_base_tree", {-7, GROUND_Y, 3}, 0, CREATION_DATA);
    const uint64_t storage = placeValidated(library, "_base_logistic_container_i", {-4, GROUND_Y, 3}, 0);
    // A storage id of 0 stops the expression before its inventory is asked for.
    const bool filled = storage != 0 && fillWithOre(library, storageInventory(library, storage), STORED_ORE);
    std::printf("host: the saved base: base station, %d conveyors, a tree %016llx, storage %016llx with %d ore: %s\n",
                belts, static_cast<unsigned long long>(tree), static_cast<unsigned long long>(storage), STORED_ORE,
                filled ? "yes" : "no");
}

// Looks the buildings up by anchor position and template, so it needs no ids from before the
// restart. It only prints: a missing building does not by itself fail the roundtrip.
void printRestoredBase(const NativeLibrary& library) {
    const auto findByAnchor = library.get<native::FindByAnchorFn>("buildingManager_tryGetBuildableEntityByAnchorPos");
    const std::array<int32_t, 3> stationAnchor = {-2, GROUND_Y, -2};
    const bool station = findByAnchor(stationAnchor.data(), buildingId("_base_baseStation01")) != 0;
    int32_t belts = 0;
    for (int32_t x = -5; x < -5 + BASE_CONVEYORS; ++x) {
        const std::array<int32_t, 3> at = {x, GROUND_Y, -4};
        belts += findByAnchor(at.data(), buildingId("_base_conveyor_i")) != 0 ? 1 : 0;
    }
    const std::array<int32_t, 3> treeAnchor = {-7, GROUND_Y, 3};
    const bool tree = findByAnchor(treeAnchor.data(), buildingId("_base_tree")) != 0;
    std::printf("host: restored base: %s, %d of %d conveyors, %s\n", station ? "base station" : "no base station",
                belts, BASE_CONVEYORS, tree ? "the tree" : "no tree");
}

bool playRoundtrip(const NativeLibrary& library, uint64_t firstTick, uint64_t ticks, const std::string& path,
                   HostSaveData saved, const std::function<void()>& restart, int32_t startAreaRadius) {
    runQuietly(library, firstTick, ticks);
    // The first tick after the save, where both compared runs start: with firstTick 0 and 600
    // ticks it is 600, as ticks 0 to 599 have run.
    saved.nextTick = firstTick + ticks;
    // The file beside the save holds what the host keeps itself, the chunk block included.
    if (!saveGame(library, path, saved) || !readHostSaveData(path, saved)) {
        return false;
    }
    std::printf("host: roundtrip: the saving game runs on\n");
    // These ticks run after the save, so the file holds the state before them and the loaded game
    // can repeat them.
    const std::vector<uint64_t> expected = runPrintingEachHash(library, saved.nextTick, ROUNDTRIP_TICKS_AFTER_SAVE);
    // Printed again after the loaded game has run as many ticks, so the two outputs can be
    // compared by eye.
    printSolarPanel(library);
    // The expected hashes are kept in the host's own vector and so outlast the restart; the game's
    // state has to come back from the file.
    restart();
    if (!loadGame(library, path, saved)) {
        return false;
    }
    meshStartArea(library, startAreaRadius);
    printRestoredBase(library);
    // Saved again before it ticks, the loaded game must write the document it was read from.
    const std::string again = path + ".again";
    if (!saveGame(library, again, saved)) {
        return false;
    }
    const bool sameBytes = fileBytes(again) == fileBytes(path);
    std::printf("host: roundtrip: saved again at once: %s\n", sameBytes ? "the same bytes" : "different bytes");
    // Not saved: after the check, as new ids move the counters the save holds.
    relayTrainTracks(library);
    std::printf("host: roundtrip: the loaded game runs\n");
    const std::vector<uint64_t> loaded = runPrintingEachHash(library, saved.nextTick, ROUNDTRIP_TICKS_AFTER_SAVE);
    printSolarPanel(library);
    // Both runs cover ROUNDTRIP_TICKS_AFTER_SAVE ticks, so one index serves both vectors. The
    // first difference ends the check, as the ticks after it start from states that have already
    // parted.
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != loaded[i]) {
            std::printf("host: roundtrip differs at tick %llu\n",
                        static_cast<unsigned long long>(saved.nextTick + i));
            return false;
        }
    }
    // A document the loaded game does not write back as it was read lost or changed
    // something, even where the hashes cannot see it.
    if (!sameBytes) {
        std::printf("host: roundtrip differs: the loaded game saved other bytes\n");
        return false;
    }
    std::printf("host: roundtrip equal\n");
    return true;
}

}  // namespace host
