#pragma once
// The host's solar power: a solar panel, a battery and an assembler that makes gears from
// plates, joined over a power pole. The sun stands at 30 degrees, then at 90: each second
// the host prints the panel's output, the battery's charge and the grid's satisfaction;
// then it cuts the panel's line and joins it again, printing the pole grids of both ends.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// The sun's angle (fixed point, 10000 a degree) is the game's, like its time of day: the
// library keeps no record of it, so a save keeps it beside the document and a load sets it
// again. A new game starts with the sun at 0.
void setSunAngle(const NativeLibrary& library, int64_t angle_fpm);
int64_t sunAngle();

// A solar panel and a battery joined over a power pole, in the air south-west of the
// origin, the player's power-line items spent on the lines; the sun set to 30 degrees.
// Answers the panel's id, 0 when something was not placed or joined.
uint64_t placeSolarPanelAndBattery(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);
// "host: the solar panel gives X kJ/s (in the sun|shaded), the battery holds Y of Z kJ".
void printSolarPanel(const NativeLibrary& library);

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playSolarPower(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                        bool desync, bool paced);

// The assembler line, the pole, the panel and the battery placed, joined and stocked, the
// recipe set, each step printed; placed when all of them stand.
struct SolarPowerScene {
    uint64_t pole = 0;
    uint64_t panel = 0;
    uint64_t battery = 0;
    uint64_t grid = 0;
    bool placed = false;
};
SolarPowerScene placeSolarPower(const NativeLibrary& library, uint64_t player, uint64_t playerInventory);

}  // namespace host
