#pragma once
// The host builds a small base on the start area: the base station at the origin, a belt
// of ten conveyors, a storage and an assembler, a storage at each end of the belt with a
// loader between it and the belt (ore goes from the west one over the belt into the east
// one; both loaders draw from a floor of building parts over the line with a generator on
// it), a balancer line (host/Balancer.h), prints the polling records the library sent,
// stores plates, runs ten seconds of ticks (paced at 60 Hz unless unpaced) printing both end
// storages' ore, the input loader's last move and the balancer's two storages' ore each
// second, and demolishes the storage into the player, printing the refund (the container
// and its contents).
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// The base station's ground is cleared from y 133 up; the base's belt runs east along its
// north edge, from x -5 along z -4.
constexpr int32_t GROUND_Y = 133;
constexpr int32_t BASE_CONVEYORS = 10;
// A placed loader's direction (its extra datum).
constexpr uint64_t INPUT_LOADER = 0;
constexpr uint64_t OUTPUT_LOADER = 2;
// Orientations in quarter turns.
constexpr uint8_t FACING_EAST = 0;
constexpr uint8_t FACING_WEST = 2;

// Validates the placement first, as the game does, then places the building (orientation
// in quarter turns, the building's extra datum as the host sends it, the item mode its item
// gives). A scene's own set-up must stand: a refusal throws, with its reason, and ends the
// run.
uint64_t placeValidated(const NativeLibrary& library, const char* identifier, std::array<int32_t, 3> at,
                        uint8_t orientation, uint64_t additionalData01 = 0, uint32_t itemMode = 0);

// A line east from at: a storage, an output loader, a belt and an input loader, the
// machine, then the same back out into a second storage. Any id is 0 when its placement was
// refused; placed tells whether all nine stand.
struct MachineLine {
    uint64_t inputStorage = 0;
    uint64_t machine = 0;
    uint64_t outputStorage = 0;
    bool placed = false;
};
MachineLine placeMachineLine(const NativeLibrary& library, const char* machine, std::array<int32_t, 3> at);

// Powers the energy-grid consumers of a scene from the building-part grid: a building-part
// block on every cell of the box from..to (the cells the consumers' connector sides touch,
// face to face), and a generator standing on the block at from into which the player
// quick-inserts the biomass that runs the scene. Throws, saying what is missing, unless all
// stand; answers true.
bool powerFromFloor(const NativeLibrary& library, std::array<int32_t, 3> from, std::array<int32_t, 3> to,
                    uint64_t player, uint64_t playerInventory);

// The storage's inventory.
uint64_t storageInventory(const NativeLibrary& library, uint64_t storage);
// Puts the ore into the inventory as the player would, so that its storage offers it to its
// loaders; answers whether it fitted.
bool fillWithOre(const NativeLibrary& library, uint64_t inventory, int32_t count);
// The same with any item.
bool fillWithItems(const NativeLibrary& library, uint64_t inventory, uint64_t item, int32_t count);

// Needs the chunks around the origin loaded and the player's character with its
// inventory's id; answers the tick after the last one run.
uint64_t playPlacement(const NativeLibrary& library, uint64_t player, uint64_t inventory, uint64_t firstTick,
                       bool desync, bool paced);

}  // namespace host
