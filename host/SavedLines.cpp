#include "host/SavedLines.h"

#include "host/AssemblyLine.h"
#include "host/Balancer.h"

namespace host {

uint64_t placeSavedLines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory, uint64_t firstTick,
                         bool paced) {
    placeBalancerLine(library, player, playerInventory);
    return playAssemblyLine(library, player, playerInventory, firstTick, false, paced);
}

}  // namespace host
