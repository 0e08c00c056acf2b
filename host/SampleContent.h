#pragma once
// The game content the headless host registers at every game start: a small but
// coherent set of items, elements, crafting tags, recipes that chain (ore to plates to
// gears to buildings), one blast-furnace mode, a building of each family soon placed
// (conveyor, producer, burner generator, storage, power pole, pipe, a modular factory
// with its module and belt connections) with its per-type data, the base station the
// library builds itself, and a small world. The content is data: the tables
// in SampleContent.cpp and SampleWorld.cpp, one record per line, and the biome grid file
// in host/content (written by scripts/generate_biome_grid.py).
//
// Template ids are derived as the game derives them: caseInsensitiveStringHash of a kind
// prefix and the identifier ("it_" items, "el_" elements, "cr_" recipes, "bfm_"
// blast-furnace modes, "bot_" buildings, so the base station "_base_baseStation01" has
// the id of "bot__base_baseStation01"). A crafting tag's id is the hash of its name,
// which is also the tag hash that recipes carry.
#include <cstdint>
#include <string>

#include "host/NativeLibrary.h"

namespace host {

// Terrain block types take "tbt_", liquids "lt_" (the base water is "lt__base_water"),
// biomes "biome_", biome layers "bl_", train tracks "tt_", train vehicles "tv_", research
// "rt_", sky platform upgrades "spu_" and critters "cri_".
enum class TemplateKind {
    Item,
    Element,
    CraftingRecipe,
    CraftingTag,
    BlastFurnaceMode,
    BuildableObject,
    TerrainBlockType,
    Liquid,
    Biome,
    BiomeLayer,
    TrainTrack,
    TrainVehicle,
    Research,
    SkyPlatformUpgrade,
    Critter
};

uint64_t templateId(TemplateKind kind, const std::string& identifier);
// The same for the content tables' identifiers.
uint64_t id(TemplateKind kind, const char* identifier);
uint64_t itemId(const char* identifier);
uint64_t buildingId(const char* identifier);

struct ContentSummary {
    int items = 0;
    int elements = 0;
    int craftingTags = 0;
    int craftingRecipes = 0;
    int blastFurnaceModes = 0;
    int buildings = 0;
    // The world.
    int terrainBlockTypes = 0;
    int liquids = 0;
    int worldLayers = 0;
    int biomes = 0;
    int biomeLayers = 0;
    int noiseChannels = 0;
    int oreTypes = 0;
    int reservoirTypes = 0;
    int decorTypes = 0;
    int specialWorldObjects = 0;
};

// Registers the whole sample content through the exports into the registry and the
// chunk manager of the current game start (the caller starts it) and returns what it
// registered. contentDir holds the content files (the biome grid).
ContentSummary registerSampleContent(const NativeLibrary& library, const std::string& contentDir);

// The statistics category (0 to 15) the sample gives a building of the type code: 0 belts
// and loaders, 1 machines that make or mine, 2 power, 3 storage, 4 fluids, 5 assembly
// lines, 6 drones and transport, 7 modular buildings and modules, 8 anything else. Building
// parts have none: the statistics count them apart.
int32_t buildingCategory(int32_t typeCode);
constexpr int32_t BUILDING_CATEGORIES = 9;

// The train content (host/Trains.cpp): a straight track piece of 40 slots, four blocks
// long (variant 0 along z, 1 along x), a locomotive of 11 slots, a wagon of 21 and a
// loading station (type 42, 4 x 1 x 2) whose link points are the two end blocks of the
// piece along x beside its north side.
constexpr const char* SAMPLE_TRAIN_TRACK = "_base_train_track_i";
constexpr const char* SAMPLE_LOCOMOTIVE = "_base_locomotive_i";
constexpr const char* SAMPLE_WAGON = "_base_wagon_i";
constexpr const char* SAMPLE_TRAIN_STATION = "_base_train_station_i";

// The name of the sample item with the running index, or null.
const char* sampleItemName(int32_t runningIdx);

// The sample world's grass terrain block type, its meadow's top block.
constexpr uint8_t GRASS = 4;

// The sample world: terrain and bedrock block types, one world layer of stone, the
// water, the biome grid with two biomes and their biome layers, the 19 noise channels,
// two ores with their fixed patches near the start, gas reservoirs and the start
// reservoir, world decor and plants for both biomes, one special world object and an ore
// vein with its exterior, shell and core block types (SampleWorld.cpp). Needs the elements
// and the decor buildings registered.
void registerSampleWorld(const NativeLibrary& library, const std::string& contentDir, ContentSummary& summary);

// The ore a character digs by hand from the start (mining hardness 0): its terrain byte,
// the item its ore units yield and its name.
struct HandOre {
    uint8_t blockIdx = 0;
    const char* item = nullptr;
    const char* name = nullptr;
};
HandOre sampleHandOre();

// The ore vein that ore-vein miners reach: its template id, the terrain bytes of its
// exterior, shell and core, and the item its shell and core yield.
struct SampleOreVein {
    uint64_t templateId = 0;
    uint8_t exterior = 0;
    uint8_t shell = 0;
    uint8_t core = 0;
    const char* item = nullptr;
};
SampleOreVein sampleOreVein();

}  // namespace host
