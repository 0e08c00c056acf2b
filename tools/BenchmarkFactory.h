#pragma once
// The benchmark factory's lattice: cells of 30 x 10 x 15 blocks from the world origin
// upwards of y 175, one layer above the other, built one cell per tick once the chunks
// under the whole lattice exist.
#include <cstdint>

namespace BenchmarkFactory {

constexpr int32_t CELL_SIZE_X = 30;
constexpr int32_t CELL_SIZE_Y = 10;
constexpr int32_t CELL_SIZE_Z = 15;
constexpr int32_t FIRST_LAYER_Y = 175;
// The eighth layer's top block is y 254: a ninth would build above the world.
constexpr int32_t MAX_LAYERS = 8;

// Whether a request's counts make a lattice inside the world: none negative, at most
// MAX_LAYERS layers and chunk bounds that stay in 32 bits (0 counts as one cell). Logs
// "BenchmarkFactory: invalid counts (x, y, z)" when they do not.
bool countsAccepted(int32_t countX, int32_t countY, int32_t countZ);

}  // namespace BenchmarkFactory
