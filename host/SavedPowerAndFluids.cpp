/*
 * Places eight power and fluid scenes one after another, reduces each scene's own kind of answer
 * to a yes or no, and prints them in one line. A scene that fails is only reported: the ones after
 * it are still tried, and the caller gets no result to check.
 */
#include "host/SavedPowerAndFluids.h"

#include <cstdio>

#include "host/Boilers.h"
#include "host/Drilling.h"
#include "host/EnergyGrid.h"
#include "host/FluidMachines.h"
#include "host/Fluids.h"
#include "host/PowerLines.h"
#include "host/PoweredSmelter.h"
#include "host/SolarPower.h"

namespace host {

void placeSavedPowerAndFluids(const NativeLibrary& library, uint64_t player, uint64_t playerInventory) {
    const bool grid = placeEnergyGrid(library).placed;
    // The first element alone decides; the others are not looked at.
    const bool lines = placePowerLines(library, player, playerInventory)[0] != 0;
    const bool smelter = placePoweredSmelter(library, player, playerInventory).placed;
    const bool solar = placeSolarPower(library, player, playerInventory).placed;
    // Counts as placed once the answer holds at least one element.
    const bool pipe = !placeFluids(library).empty();
    // The boiler stands against the intake run's tank.
    const bool intake = placeFluidMachines(library, player, playerInventory).tank != 0;
    const bool boiler = placeBoilers(library, player, playerInventory).placed;
    // The fracking tower's vein is the ore-vein scene's: the pumpjack only.
    const bool drills = placeDrilling(library, player, playerInventory, false).placed;
    std::printf("host: the saved power and fluid scenes: energy grid %s, power lines %s, powered smelter %s, solar "
                "power %s, pipe %s, intake run %s, boiler %s, pumpjack %s\n",
                grid ? "yes" : "no", lines ? "yes" : "no", smelter ? "yes" : "no", solar ? "yes" : "no",
                pipe ? "yes" : "no", intake ? "yes" : "no", boiler ? "yes" : "no", drills ? "yes" : "no");
}

}  // namespace host
