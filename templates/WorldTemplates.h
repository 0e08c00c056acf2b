#pragma once
// The world content the registry holds besides terrain block types: liquids, ore-vein
// templates, special world objects and critters. Biome layers and the noise channels
// are content too but live in the chunk manager (world/WorldGenTables.h).
#include <cstdint>
#include <string>
#include <vector>

#include "templates/TemplateHeader.h"

struct ElementTemplate;
struct TerrainBlockType;

struct LiquidTemplate : TemplateHeader {
    std::string thirdName;
    // What a fluid intake draws from a liquid cell of this liquid.
    ElementTemplate* element = nullptr;
    // The liquid's number in the liquid cells; the index into liquidTemplatesByIdx.
    uint8_t liquidIdx = 0;
    int32_t liquidValue1 = 0;
    int32_t liquidValue2 = 0;
    int32_t liquidValue3 = 0;
    int32_t liquidValue4 = 0;
};

struct OreVeinTemplate : TemplateHeader {
    std::string secondName;
    std::string thirdName;
    TerrainBlockType* outerLayerBlockType = nullptr;
    TerrainBlockType* mineableBlockType = nullptr;
    TerrainBlockType* coreBlockType = nullptr;
    ElementTemplate* requiredMiningFluidElementTemplate = nullptr;
    float oreVeinFloat = 25.0f;
    // Map colour as 0xRRGGBB.
    int32_t mapColorRgb = 0;
    int32_t oreVeinValue2 = 0;
    bool oreVeinFlag = false;
    int32_t oreVeinValue3 = 0;
    int32_t oreVeinValue4 = 0;
    int32_t oreVeinValue5 = 0;
    uint32_t oreVeinValue6 = 0;
};

// A building that generation places now and then in the biomes that name it.
struct SpecialWorldObjectTemplate : TemplateHeader {
    uint64_t placedTemplateId = 0;
    // Distance range from the point 132 blocks above the world origin.
    int32_t minDistance = 0;
    int32_t maxDistance = 0;
    uint64_t spawnChancePerMillion = 0;
    bool allowedOnLand = false;
    bool allowedInLiquid = false;
    bool swoFlag3 = false;
    std::vector<uint64_t> vec_biomeIds;
};

struct CritterTemplate : TemplateHeader {
    std::string secondName;
    std::string thirdName;
    // The critter's render kind.
    int32_t critterValue = 0;
};
