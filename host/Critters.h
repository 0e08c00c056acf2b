#pragma once
// The host's buddy: a kennel by the base makes its critter, which roams around it while the
// host keeps critter simulation enabled where its player stands (renewed every second). The
// player holds the buddy still for five seconds and chats with it every ten seconds (four
// voice lines, two angry ones). Each second the host prints the buddy's cell and render word
// as its game object shows them, and each chat's answer.
#include <array>
#include <cstdint>

#include "host/NativeLibrary.h"
#include "host/Placement.h"

namespace host {

// The kennel's place by the base, in the base's visible chunks.
constexpr std::array<int32_t, 3> BUDDY_KENNEL_AT = {8, GROUND_Y, 8};

// Places a kennel at the place and enables critter simulation around it from the tick on;
// answers the kennel (0 when it does not fit).
uint64_t placeBuddyKennel(const NativeLibrary& library, uint64_t tick);

// Needs the base's chunks shown (host/ItemRendering.cpp); answers the tick after the last
// one run.
uint64_t playCritters(const NativeLibrary& library, uint64_t player, uint64_t firstTick, bool desync, bool paced);

}  // namespace host
