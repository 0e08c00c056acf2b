#pragma once
// A test watcher the liquid system's editor view spawns: it asks the host what liquid each
// cell of its box holds and reports when it becomes submerged or dry.
#include <cstdint>

#include "foundation/ChunkConstants.h"
#include "foundation/Geometry.h"
#include "world/LiquidSystem.h"

struct ElementTemplate;

class LiquidIntakeExample : public LiquidObserver {
public:
    // Submerged when a cell of the box holds at least LIQUID_SUBMERGED_AMOUNT; the element
    // is that of the liquid with the highest amount (the last such cell among equals).
    void OnLiquidChanged(LiquidSystem* system) override;

    bool submerged = false;
    LiquidObserverHandle* handle = nullptr;
    ElementTemplate* element = nullptr;
};

// What the host's liquid-cell answer says of one cell (x and z within the chunk): false for
// a cell above or below the world, which has no block index to ask about, and for a cell
// without liquid.
bool tryGetLiquidCellContents(uint64_t chunkId, int32_t x, int32_t y, int32_t z, uint8_t* liquidIdx, uint8_t* amount);

// Calls visit(chunkId, localX, y, localZ) for every cell from min to max (both included),
// chunk by chunk (x, then z), and inside a chunk by y, z, x. Cells are visited for every y
// of the area, the world's height or not.
template <typename Visit>
void forEachLiquidCell(const Int3& min, const Int3& max, Visit&& visit) {
    const WorldAreaBounds bounds(min, max);
    for (int32_t chunkX = bounds.minChunkX; chunkX <= bounds.maxChunkX; ++chunkX) {
        for (int32_t chunkZ = bounds.minChunkZ; chunkZ <= bounds.maxChunkZ; ++chunkZ) {
            const int64_t originX = static_cast<int64_t>(chunkX) * CHUNKSIZE_XZ;
            const int64_t originZ = static_cast<int64_t>(chunkZ) * CHUNKSIZE_XZ;
            const auto local = [](int64_t value) {
                return static_cast<int32_t>(value < 0 ? 0 : value > CHUNKSIZE_XZ - 1 ? CHUNKSIZE_XZ - 1 : value);
            };
            const int32_t fromX = local(min.x - originX);
            const int32_t toX = local(max.x - originX);
            const int32_t fromZ = local(min.z - originZ);
            const int32_t toZ = local(max.z - originZ);
            const uint64_t chunkId = chunkIdOf(chunkX, chunkZ);
            for (int64_t y = min.y; y <= max.y; ++y) {
                for (int32_t z = fromZ; z <= toZ; ++z) {
                    for (int32_t x = fromX; x <= toX; ++x) {
                        visit(chunkId, x, static_cast<int32_t>(y), z);
                    }
                }
            }
        }
    }
}
