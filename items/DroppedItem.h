#pragma once
#include <cstdint>

#include "foundation/FixedPoint.h"

struct ItemTemplate;

// A stack lying in the world; its chunk owns it.
struct DroppedItem {
    // Id tag 0x27.
    uint64_t id = 0;
    uint64_t chunkId = 0;
    ItemTemplate* itemTemplate = nullptr;
    // Fixed point, 10000 = one block.
    fpm x_fpm = 0;
    fpm y_fpm = 0;
    fpm z_fpm = 0;
    int32_t count = 0;
};
