#pragma once
// The host's savegame: the library's document in one file, and beside it (FILE.host) what
// the host keeps of its own, as the game keeps it in its own save: the world seed, the
// next tick, the two characters' inventories, the sun's angle, the active research with the
// level it was registered at, and the chunk library block.
#include <cstdint>
#include <string>
#include <vector>

#include "host/NativeLibrary.h"

namespace host {

struct HostSaveData {
    uint64_t seed = 0;
    uint64_t nextTick = 0;
    uint64_t playerInventory = 0;
    uint64_t partnerInventory = 0;
    int64_t sunAngle_fpm = 0;
    // 0 for none: registered again after a load, as the game does.
    uint64_t activeResearch = 0;
    uint64_t activeResearchLevel = 0;
    std::vector<uint8_t> chunkLibraryBlock;
};

// The version the host saves under and loads with.
constexpr int32_t SAVEGAME_VERSION[3] = {1, 2, 3};

// Saves through the savegame exports and the chunk library block into path and
// path.host (with the sun's angle as it stands), printing "host: saved N bytes"; false
// (printed) when a file cannot be written.
bool saveGame(const NativeLibrary& library, const std::string& path, HostSaveData data);
// Reads path.host; false (printed) when it is missing or short.
bool readHostSaveData(const std::string& path, HostSaveData& data);
// Loads the document in path into the initialised library with its content registered,
// in place of a new game, reads the library block back, sets the sun again and registers
// the active research again; false (printed) when the file cannot be read. Prints how many
// chunks joined the simulation and how many buildings of each class (by id tag) the
// library restored.
bool loadGame(const NativeLibrary& library, const std::string& path, const HostSaveData& data);

// What a person checks after a load against the run that saved: the start area's chunks,
// the characters' inventories and crafting queues.
void printWorldAndCharacters(const NativeLibrary& library, int32_t startAreaRadius, const HostSaveData& data);

}  // namespace host
