#pragma once
// The host's save-and-continue check: the base it saves (the base station, ten conveyors,
// a tree and a storage with ore) runs some ticks, is saved, runs 600 more; then a fresh game
// loads the save, saves it again at once and runs the same 600. Both print each tick's
// hash, and the host says whether the two streams and the two documents agree.
#include <cstdint>
#include <functional>
#include <string>

#include "host/NativeLibrary.h"
#include "host/Savegame.h"

namespace host {

constexpr uint64_t ROUNDTRIP_TICKS_AFTER_SAVE = 600;

// Places the base on the streamed start area: base station, ten conveyors, a tree, a
// storage with ore.
void placeSavedBase(const NativeLibrary& library);

// Prints which of the base's buildings a loaded game holds: "host: restored base: base
// station, N of 10 conveyors, the tree" ("no base station", "no tree" for missing ones).
void printRestoredBase(const NativeLibrary& library);

// Runs ticks from firstTick, saves into path (with saved), runs 600 more, restarts the
// game through restart (cleanup, initialise, content), loads path, saves it again into
// path.again and runs the same 600 ticks. Prints "host: tick t hash h" for every tick of
// both runs and the solar panel after each, then "host: roundtrip equal", the first tick
// whose hashes differ or that the second document differs; answers whether all agreed.
bool playRoundtrip(const NativeLibrary& library, uint64_t firstTick, uint64_t ticks, const std::string& path,
                   HostSaveData saved, const std::function<void()>& restart, int32_t startAreaRadius);

}  // namespace host
