#pragma once
// The host's second assembly line, through every machine: a belt-fed start station, a
// producer that welds the frame's brace from plates its own belt brings, a painter fed with
// paint by a pipe beside it, a splitter onto three lanes, a merger joining them and an end
// consumer that sells the frames. Each second it prints the frames consumed (the host empties
// the consumer, as drones would), the reasons items wait in front of the machines and the
// hash.
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

// The machines' content; after the start station's and the rail's.
void registerAssemblyLineMachineContent(const NativeLibrary& library, uint64_t spline);

// Where the end consumer stands: its anchor block.
std::array<int32_t, 3> machineEndConsumerAnchor();

// Needs the chunks around the origin loaded; answers the tick after the last one run.
uint64_t playAssemblyLineMachines(const NativeLibrary& library, uint64_t player, uint64_t playerInventory,
                                  uint64_t firstTick, bool desync, bool paced);

}  // namespace host
