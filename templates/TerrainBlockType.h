#pragma once
#include <cstdint>
#include <string>

#include "templates/TemplateHeader.h"

struct ItemTemplate;

// Flag bits of a terrain block type as the simulation tests them.
namespace TerrainBlockFlag {
// Mining yields ore units.
constexpr uint32_t ORE = 0x1;
// What a pumpjack drills for.
constexpr uint32_t PUMPJACK_TARGET = 0x2;
// The exterior of an ore vein (fracking towers).
constexpr uint32_t ORE_VEIN_EXTERIOR = 0x8;
// Tested together by the ore-vein miner for blocks that carry ore-vein block data.
constexpr uint32_t ORE_VEIN_BLOCK_MASK = 0x14;
}  // namespace TerrainBlockFlag

namespace TerrainBlockDecorFlag {
// World decor that needs plantable ground may stand on this block type.
constexpr uint32_t PLANTABLE_GROUND = 0x1;
}  // namespace TerrainBlockDecorFlag

// A kind of terrain block: what one byte 1 to 127 of the terrain array means.
struct TerrainBlockType : TemplateHeader {
    std::string thirdName;
    // The byte in the terrain array; the index into the registry's terrainBlockTypesByIdx.
    uint8_t blockIdx = 0;
    uint32_t flags = 0;
    uint32_t decorFlags = 0;
    // Terrain removal, explosions and the ore-vein searches leave a block without it.
    bool isRemovable = false;
    // One is dropped per removed block; null for none.
    ItemTemplate* blockDropItem = nullptr;
    ItemTemplate* oreItem = nullptr;
    ItemTemplate* extraItem = nullptr;
    // Truncated to bytes by the resource distribution map.
    float mapColorRed = 0.0f;
    float mapColorGreen = 0.0f;
    float mapColorBlue = 0.0f;
    bool blockFlag = false;
    // A player removes the block only from this unlocked mining-hardness level on.
    int32_t miningHardness = 0;
    int16_t reserved16a = 0;
    int16_t reserved16b = 0;
    int32_t reserved32 = 0;
    // A rail miner's pass over one block takes railMiningTime x 10000 and divides its yield
    // rate by it: a block a depot mines must not have 0.
    int32_t railMiningTime = 0;
    ItemTemplate* railMiningYieldItem = nullptr;
    int32_t railMiningPasses = 0;
};
