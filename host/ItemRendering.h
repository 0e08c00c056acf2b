#pragma once
// What the game draws of the belts around the base: the chunks there shown in the streaming
// window and the camera frustum, as around the player, so that the library draws their
// belt items while it ticks.
#include <cstddef>

#include "host/NativeLibrary.h"
#include "host/TickLoop.h"

namespace host {

// A render block's floats: up to 1023 instances of a 4 x 4 matrix.
constexpr size_t RENDER_BLOCK_FLOATS = 1023 * 16;

// Shows the chunks; answers what the tick loop prints each second: the blocks of ore drawn
// on belts and where the first is.
SecondReport showBeltItems(const NativeLibrary& library);

}  // namespace host
