#pragma once
#include <cstdint>

// A chunk is a column of 32 x 256 x 32 blocks.
constexpr int32_t CHUNKSIZE_XZ = 32;
constexpr int32_t CHUNKSIZE_Y = 256;
