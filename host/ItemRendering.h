#pragma once
// What the game draws of the belts around the base: the chunks there shown in the streaming
// window and the camera frustum, as around the player, so that the library draws their
// belt items while it ticks.
#include <cstddef>
#include <cstdint>

#include "host/NativeLibrary.h"
#include "host/TickLoop.h"

namespace host {

// A render block's floats: up to 1023 instances of a 4 x 4 matrix.
constexpr size_t RENDER_BLOCK_FLOATS = 1023 * 16;
// The render list of the vein's ore ("_base_ore_xenoferrite", render index 0 in the sample
// content): its items on belts and the minecarts loaded with it.
constexpr uint32_t ORE_RENDER_LIST = 0;

using MinecartBlockFn = int32_t (*)(uint32_t blockIdx, float* buffer, int32_t shared, uint32_t listIdx);

// The chunk shown, within the camera frustum and the centre of the streaming window, whose
// inner rings the library draws the items, minecarts and containers of.
void centreItemRenderingOn(const NativeLibrary& library, uint64_t chunkId);

// Shows the chunks; answers what the tick loop prints each second: the blocks of ore drawn
// on belts and where the first is.
SecondReport showBeltItems(const NativeLibrary& library);

}  // namespace host
