#include "host/SampleContent.h"

#include <array>
#include <string>
#include <vector>

#include "host/AssemblyLine.h"
#include "host/AssemblyLineExportTypes.h"
#include "host/ConstructionExportTypes.h"
#include "host/ContentHash.h"
#include "host/CritterExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/FluidExportTypes.h"
#include "host/Logistics.h"
#include "host/LogisticsExportTypes.h"
#include "host/ResearchExportTypes.h"
#include "host/SkyPlatformExportTypes.h"
#include "host/TemplateExportTypes.h"
#include "host/TrainExportTypes.h"
#include "host/TransportExportTypes.h"
#include "host/UpgradeExportTypes.h"
#include "host/Upgrades.h"
#include "host/WorldExportTypes.h"

namespace host {
namespace {

// Fixed point as the library counts it: 10000 is one.
constexpr int64_t FPM_ONE = 10000;

// Item flags the sample uses.
constexpr uint32_t SOLID_FUEL = 0x10;
constexpr uint32_t CONSTRUCTION_MATERIAL = 0x1000;
constexpr uint32_t RUBBLE = 0x2000;
// What a construction warehouse holds of each material and rubble item.
constexpr int32_t CONSTRUCTION_WAREHOUSE_CAPACITY = 200;
constexpr uint32_t AL_STARTER = 0x200;
// What an assembly line's end consumer may collect.
constexpr uint32_t AL_SELL_ITEM = 0x20000;
// What the sky platform sells and what it pays in (host/SkyPlatform.cpp).
constexpr uint32_t SALES_ITEM = 0x10000;
constexpr uint32_t SALES_CURRENCY = 0x8000;

struct ItemRecord {
    const char* identifier;
    const char* name;
    int32_t stackSize;
    int32_t runningIdx;
    uint32_t renderIdx;
    uint32_t flags;
    int64_t fuelEnergy_kj;
};

// identifier                   name                    stack  index  render  flags                  fuel kJ
const ItemRecord ITEMS[] = {
    {"_base_ore_xenoferrite",      "Xenoferrite ore",      50,    0,     0,      0,                     0},
    {"_base_ore_technum",          "Technum ore",          50,    1,     1,      0,                     0},
    {"_base_xenoferrite_plates",   "Xenoferrite plates",   100,   2,     2,      CONSTRUCTION_MATERIAL, 0},
    {"_base_xenoferrite_gears",    "Xenoferrite gears",    100,   3,     3,      CONSTRUCTION_MATERIAL | SALES_ITEM, 0},
    {"_base_technum_rods",         "Technum rods",         100,   4,     4,      CONSTRUCTION_MATERIAL, 0},
    // A biomass burner's fuel slot holds one stack: a benchmark cell's burner takes 100.
    {"_base_biomass",              "Biomass",              100,   5,     5,      SOLID_FUEL,            600},
    {"_base_power_line_i",         "Power line",           50,    6,     6,      0,                     0},
    {"_base_conveyor_i",           "Conveyor",             100,   7,     7,      0,                     0},
    {"_base_assembler_i",          "Assembler",            20,    8,     8,      0,                     0},
    {"_base_biomass_burner",       "Biomass burner",       20,    9,     9,      0,                     0},
    {"_base_logistic_container_i", "Logistic container",   20,    10,    10,     0,                     0},
    {"_base_power_pole_i",         "Power pole",           50,    11,    11,     0,                     0},
    {"_base_pipe_i",               "Pipe",                 100,   12,    12,     0,                     0},
    {"_base_modular_factory",      "Modular factory",      5,     13,    13,     0,                     0},
    {"_base_factory_module",       "Factory module",       10,    14,    14,     0,                     0},
    // What a rebuild that takes a fabricator module down refunds.
    {"_base_fabricator_module",    "Fabricator module",    10,    121,   121,    0,                     0},
    {"_base_balancer_i",           "Balancer",             20,    15,    15,     0,                     0},
    // The assembly line's (host/AssemblyLine.cpp): the kit that starts a frame, the frame.
    {"_base_frame_kit",            "Frame kit",            20,    16,    16,     AL_STARTER,            0},
    {"_base_frame",                "Frame",                20,    17,    17,     AL_SELL_ITEM,          0},
    // What construction leaves behind; construction warehouses recycle it into plates.
    {"_base_rubble",               "Rubble",               100,   120,   120,    RUBBLE,                0},
    // The building part's (BUILDING_PARTS below).
    {"_base_floor_i",              "Floor",                100,   51,    51,     0,                     0},
    // What research stations research with (host/Research.cpp).
    {"_base_science_pack_i",       "Science pack",         50,    130,   130,    0,                     0},
    // What the sky platform pays for sold gears (host/SkyPlatform.cpp).
    {"_base_credits",              "Credits",              100,   188,   188,    SALES_CURRENCY,        0},
};

struct ElementRecord {
    const char* identifier;
    const char* name;
    int32_t runningIdx;
    // Fuels only (energy 0: not a fuel).
    int64_t energyPerLitre_kj;
    const char* residualElement;
    float residualLitresPerBurntLitre;
    float litresPerBatch;
};

// identifier            name            index  kJ/litre  residue            residue/litre  litres/batch
const ElementRecord ELEMENTS[] = {
    {"_base_water",       "Water",        0,     0,        nullptr,           0.0f,          0.0f},
    {"_base_natural_gas", "Natural gas",  1,     40,       "_base_flue_gas",  1.0f,          10.0f},
    {"_base_flue_gas",    "Flue gas",     2,     0,        nullptr,           0.0f,          0.0f},
    {"_base_slag",        "Slag",         3,     0,        nullptr,           0.0f,          0.0f},
    // The assembly-line painter's (host/AssemblyLineMachines.cpp).
    {"_base_paint",       "Paint",        4,     0,        nullptr,           0.0f,          0.0f},
    // The resource converter's and the blast furnace's.
    {"_base_hot_air",     "Hot air",      5,     0,        nullptr,           0.0f,          0.0f},
    {"_base_molten_xenoferrite", "Molten xenoferrite", 6, 0, nullptr,         0.0f,          0.0f},
    // The boiler's (host/Boilers.cpp).
    {"_base_steam",       "Steam",        12,    0,        nullptr,           0.0f,          0.0f},
};

struct TagRecord {
    const char* name;
    int32_t runningIdx;
};

// "character" marks what characters craft by hand.
const TagRecord CRAFTING_TAGS[] = {
    {"character", 0},
    {"smelter", 1},
    {"assembler", 2},
};

struct Amount {
    const char* identifier;
    int32_t count;
};

struct RecipeRecord {
    const char* identifier;
    const char* name;
    uint64_t craftingTime;
    int32_t sortPriority;
    int32_t runningIdx;
    std::vector<Amount> itemInputs;
    std::vector<Amount> itemOutputs;
    std::vector<Amount> elementInputs;
    std::vector<const char*> tags;
    bool unlocked;
};

// identifier                    name                          time  prio  index  item inputs                                               item outputs                        element inputs          tags                          unlocked
const RecipeRecord RECIPES[] = {
    {"_base_xf_plates_t1",         "Xenoferrite plates",         60,   10,   0,     {{"_base_ore_xenoferrite", 1}},                             {{"_base_xenoferrite_plates", 1}},   {},                     {"character", "smelter", "assembler"}, true},
    {"_base_xf_plates_t2",         "Xenoferrite plates, washed", 90,   5,    1,     {{"_base_ore_xenoferrite", 2}},                             {{"_base_xenoferrite_plates", 3}},   {{"_base_water", 100}}, {"assembler"},                false},
    {"_base_technum_rods_t1",      "Technum rods",               60,   10,   2,     {{"_base_ore_technum", 1}},                                 {{"_base_technum_rods", 2}},         {},                     {"character", "smelter"},     true},
    {"_base_xf_gears",             "Xenoferrite gears",          120,  10,   3,     {{"_base_xenoferrite_plates", 2}},                          {{"_base_xenoferrite_gears", 1}},    {},                     {"character", "assembler"},   true},
    {"_base_conveyor_i",           "Conveyor",                   60,   10,   4,     {{"_base_xenoferrite_gears", 1}, {"_base_xenoferrite_plates", 1}}, {{"_base_conveyor_i", 2}},   {},                     {"character", "assembler"},   true},
    {"_base_assembler_i",          "Assembler",                  300,  10,   5,     {{"_base_xenoferrite_gears", 5}, {"_base_technum_rods", 3}}, {{"_base_assembler_i", 1}},        {},                     {"character", "assembler"},   true},
    {"_base_biomass_burner",       "Biomass burner",             300,  10,   6,     {{"_base_xenoferrite_plates", 5}, {"_base_technum_rods", 2}}, {{"_base_biomass_burner", 1}},   {},                     {"character"},                true},
    {"_base_logistic_container_i", "Logistic container",         120,  10,   7,     {{"_base_xenoferrite_plates", 4}},                          {{"_base_logistic_container_i", 1}}, {},                     {"character", "assembler"},   true},
    {"_base_science_pack_i",       "Science pack",               120,  10,   9,     {{"_base_xenoferrite_plates", 2}, {"_base_xenoferrite_gears", 1}}, {{"_base_science_pack_i", 1}}, {}, {"assembler"}, true},
};

// Recipes that producers craft: their outputs come with every craft (chance 10000). The
// others are crafted by hand or by the base station, which do not read the chance.
const char* const MACHINE_CRAFTED_RECIPES[] = {"_base_xf_plates_t1"};

// Waste gas and element outputs in litres per unit of content.
struct BlastFurnaceModeRecord {
    const char* identifier;
    const char* name;
    Amount wasteGas;
    const char* slag;
    std::vector<Amount> itemInputs;
    std::vector<Amount> elementOutputs;
};

// identifier                 name                    waste gas                 slag          item inputs                       element outputs
const BlastFurnaceModeRecord BLAST_FURNACE_MODES[] = {
    {"_base_bf_xenoferrite",  "Xenoferrite smelting", {"_base_flue_gas", 20},   "_base_slag", {{"_base_ore_xenoferrite", 4}},   {{"_base_molten_xenoferrite", 50}}},
};

struct BuildingRecord {
    const char* identifier;
    const char* name;
    // The item that places it; null for buildings the library places itself.
    const char* item;
    int32_t typeCode;
    std::array<int32_t, 3> size;
    int32_t simulationType;
    // 0 unpowered, 1 a consumer of its own on the grid, 2 a consumer its power consumer
    // manager makes from the flags (producers and modules hold theirs so).
    int32_t powerType;
    // Draws from the building-part energy grid.
    bool energyGrid;
    // 1 energy producer.
    int32_t powerRole;
    int64_t energyDemand_kjPerTick_fpm;
    bool loaderInterface;
    bool solidFuel;
    int32_t runningIdx;
    int32_t energyProducerIdx;
    int32_t itemBufferSlots;
    // Power poles only (0: no pole grid): the longest line and the lines it takes.
    int32_t powerLineRange;
    int32_t maxPowerLines;
};

// Type codes: 49 base station, 4 conveyor, 1 producer, 24 burner generator, 3 storage,
// 17 power pole, 12 pipe, 68 modular building, 36 module of a modular building, 13 world
// decor (generation scatters it), 33 a building the host simulates (the crash site that
// generation places as a special world object), 2 loader, 21 balancer.
// The base station offers no loader interface until its own code comes. The modular
// factory draws its power through its module; it is not simulated until its own code
// comes (the library keeps no simulation container for its kind).
// identifier                    name                  item                          type  size       sim  power  grid   role  demand/tick  loader  fuel   index  producer  slots  range  lines
const BuildingRecord BUILDINGS[] = {
    {"_base_baseStation01",        "Base station",       nullptr,                      49,   {5, 4, 5}, 1,   0,     false, 0,    0,           false,   false, 0,     0,        8,     0,     0},
    {"_base_conveyor_i",           "Conveyor",           "_base_conveyor_i",           4,    {1, 1, 1}, 0,   0,     false, 0,    0,           false,  false, 1,     0,        0,     0,     0},
    {"_base_assembler_i",          "Assembler",          "_base_assembler_i",          1,    {3, 3, 3}, 2,   2,     true,  0,    12500,       true,   false, 2,     0,        4,     0,     0},
    // The pole grid's generator (the biomass burner feeds building-part grids).
    {"_base_burner_generator_i",   "Burner generator",   nullptr,                      24,   {2, 2, 2}, 2,   0,     false, 1,    0,           true,   true,  3,     0,        2,     12,    2},
    {"_base_logistic_container_i", "Logistic container", "_base_logistic_container_i", 3,    {1, 1, 1}, 0,   0,     false, 0,    0,           true,   false, 4,     0,        0,     0,     0},
    {"_base_power_pole_i",         "Power pole",         "_base_power_pole_i",         17,   {1, 5, 1}, 0,   0,     false, 0,    0,           false,  false, 5,     0,        0,     12,    4},
    {"_base_pipe_i",               "Pipe",               "_base_pipe_i",               12,   {1, 1, 1}, 0,   0,     false, 0,    0,           false,  false, 6,     0,        0,     0,     0},
    {"_base_modular_factory",      "Modular factory",    "_base_modular_factory",      68,   {5, 3, 5}, 0,   0,     false, 0,    0,           false,  false, 7,     0,        0,     0,     0},
    {"_base_factory_module",       "Factory module",     "_base_factory_module",       36,   {2, 2, 2}, 0,   2,     true,  0,    5000,        false,  false, 8,     0,        0,     0,     0},
    {"_base_tree",                 "Tree",               nullptr,                      13,   {1, 5, 1}, 0,   0,     false, 0,    0,           false,  false, 9,     0,        0,     0,     0},
    {"_base_boulder",              "Boulder",            nullptr,                      13,   {2, 2, 2}, 0,   0,     false, 0,    0,           false,  false, 10,    0,        0,     0,     0},
    {"_base_rock_small",           "Small rock",         nullptr,                      13,   {1, 1, 1}, 0,   0,     false, 0,    0,           false,  false, 11,    0,        0,     0,     0},
    {"_base_crash_site",           "Crash site",         nullptr,                      33,   {3, 2, 4}, 0,   0,     false, 0,    0,           false,  false, 12,    0,        0,     0,     0},
    {"_base_loader_i",             "Loader",             nullptr,                      2,    {1, 1, 1}, 2,   1,     true,  0,    2500,        false,  false, 13,    0,        0,     0,     0},
    // The benchmark cell's (_dbg_createBenchmarkFactory): a loader on the floor grid below it,
    // and a container four blocks deep that two loaders in a row reach.
    {"_base_loader_1st_i",         "Loader",             nullptr,                      2,    {1, 1, 1}, 2,   1,     true,  0,    2500,        false,  false, 141,   0,        0,     0,     0},
    {"_base_logistic_container_iii", "Logistic container III", nullptr,                3,    {1, 1, 4}, 0,   0,     false, 0,    0,           true,   false, 142,   0,        0,     0,     0},
    {"_base_balancer_i",           "Balancer",           "_base_balancer_i",           21,   {2, 1, 2}, 1,   0,     false, 0,    0,           false,  false, 14,    0,        0,     0,     0},
    // The modular factory's second module, and a platform on strut pillars with its strut.
    {"_base_fabricator_module",    "Fabricator module",  "_base_fabricator_module",    36,   {2, 2, 2}, 0,   0,     false, 0,    0,           false,  false, 15,    0,        0,     0,     0},
    {"_base_strut_platform",       "Strut platform",     nullptr,                      8,    {3, 1, 3}, 0,   0,     false, 0,    0,           false,  false, 16,    0,        0,     0,     0},
    {"_base_strut_pillar",         "Strut pillar",       nullptr,                      33,   {1, 1, 1}, 0,   0,     false, 0,    0,           false,  false, 17,    0,        0,     0,     0},
    // The assembly line's (host/AssemblyLine.cpp): 43 start station, 44 rail.
    {"_base_al_start",             "Assembly-line start", nullptr,                     43,   {1, 1, 1}, 1,   2,     false, 0,    0,           false,  false, 18,    0,        1,     0,     0},
    {"_base_al_rail",              "Assembly-line rail", nullptr,                      44,   {1, 1, 1}, 0,   2,     false, 0,    0,           false,  false, 19,    0,        0,     0,     0},
    // The assembly-line machines (host/AssemblyLineMachines.cpp): 45 producer and painter,
    // 47 splitter, 48 merger, 46 end consumer.
    {"_base_al_producer",          "Assembly-line producer", nullptr,                  45,   {1, 1, 1}, 1,   2,     false, 0,    0,           false,  false, 20,    0,        8,     0,     0},
    {"_base_al_painter",           "Assembly-line painter", nullptr,                   45,   {1, 1, 1}, 1,   2,     false, 0,    0,           false,  false, 21,    0,        0,     0,     0},
    {"_base_al_splitter",          "Assembly-line splitter", nullptr,                  47,   {1, 1, 3}, 1,   2,     false, 0,    0,           false,  false, 22,    0,        0,     0,     0},
    {"_base_al_merger",            "Assembly-line merger", nullptr,                    48,   {1, 1, 3}, 1,   2,     false, 0,    0,           false,  false, 23,    0,        0,     0,     0},
    {"_base_al_end_consumer",      "Assembly-line end consumer", nullptr,              46,   {1, 1, 1}, 1,   2,     false, 0,    0,           false,  false, 24,    0,        0,     0,     0},
    // The boiler (host/Boilers.cpp): 58, burning biomass for 5 kJ a tick at full conversion.
    {"_base_boiler_i",             "Boiler",             nullptr,                      58,   {1, 1, 1}, 2,   2,     false, 0,    50000,       true,   true,  105,   0,        2,     0,     0},
};

// The buildings that sleep while they have nothing to do: the sleep bits their simulation
// needs (1 enabled, 4 work). They start without work.
struct SleepRecord {
    const char* building;
    uint8_t sleepStateMask;
};

// Buildings whose item-buffer slots are not plain ones: 1 fuel, 2 residual.
struct SlotKindsRecord {
    const char* building;
    std::vector<uint8_t> kinds;
};
const SlotKindsRecord SLOT_KINDS[] = {
    {"_base_burner_generator_i", {1, 2}},
    {"_base_boiler_i", {1, 2}},
};

// Energy-grid consumers that attach to the block above them (their connector side, sent as
// the foundation side); the rest attach to the block below. Loaders and modules stand on
// ground or on buildings, so their grid runs over them.
struct ConnectorSideRecord {
    const char* building;
    int32_t side;
};
const ConnectorSideRecord CONNECTOR_ABOVE[] = {
    {"_base_loader_i", 2},
    {"_base_factory_module", 2},
};

const SleepRecord SLEEPING_BUILDINGS[] = {
    {"_base_loader_i", 5},
    {"_base_loader_1st_i", 5},
    {"_base_assembler_i", 5},
    // Biomass from a loader wakes it.
    {"_base_boiler_i", 5},
};

// What the buildings soon placed carry beyond the common data, one table per family.
struct ConveyorRecord {
    const char* building;
    // Slot units per tick.
    uint32_t speed;
};

const ConveyorRecord CONVEYORS[] = {
    {"_base_conveyor_i", 4},
};

// Balancers: the slot units per tick of their four belt sides.
const ConveyorRecord BALANCERS[] = {
    {"_base_balancer_i", 4},
};

struct LoaderRecord {
    const char* building;
    // The belt's block, relative to the loader (one block ahead).
    std::array<int32_t, 3> beltOffset;
    int32_t ticksPerItem;
    int64_t idlePowerPerSecond_kj;
    bool filter;
};

const LoaderRecord LOADERS[] = {
    {"_base_loader_i", {1, 0, 0}, 4, 1, false},
    {"_base_loader_1st_i", {1, 0, 0}, 4, 1, false},
};

struct ProducerRecord {
    const char* building;
    uint64_t craftingSpeed_fpm;
    // The crafting tags whose recipes it accepts.
    std::vector<const char*> tags;
};

const ProducerRecord PRODUCERS[] = {
    {"_base_assembler_i", 10000, {"assembler"}},
};

struct StorageRecord {
    const char* building;
    int32_t slotCount;
};

const StorageRecord STORAGES[] = {
    {"_base_logistic_container_i", 16},
    // 3200 ore at 50 a stack.
    {"_base_logistic_container_iii", 64},
};

struct GeneratorRecord {
    const char* building;
    int64_t outputPerSecond_kj;
};

const GeneratorRecord BURNER_GENERATORS[] = {
    {"_base_burner_generator_i", 600},
};

// A fluid box with one connector per face flag (1 +X, 2 -X, 4 +Y, 8 -Y, 16 +Z, 32 -Z).
struct PipeRecord {
    const char* building;
    float capacity_l;
    std::vector<uint32_t> connectorFaces;
};

const PipeRecord PIPES[] = {
    {"_base_pipe_i", 100.0f, {1, 2, 16, 32}},
};

struct BeltConnection {
    std::array<int32_t, 3> pointA;
    std::array<int32_t, 3> pointB;
    bool isInput;
};

// A module of a modular base: the base's connection node for it and how many of it the base
// needs and takes.
struct ModuleRecord {
    const char* module;
    std::array<int32_t, 3> nodePosition;
    int32_t minModules;
    int32_t maxModules;
};

// A modular base with one connection node per module, whether it needs a power module, and
// the base's belt connections.
struct ModularRecord {
    const char* base;
    bool requiresPowerModule;
    std::vector<ModuleRecord> modules;
    std::vector<Amount> itemCosts;
    std::vector<Amount> demolishRubble;
    std::vector<BeltConnection> beltConnections;
};

// The factory module carries the factory's power consumer; the factory runs only with one
// of it and one fabricator module on its roof.
const ModularRecord MODULAR_BUILDINGS[] = {
    {"_base_modular_factory", true,
     {{"_base_factory_module", {0, 3, 0}, 0, 2}, {"_base_fabricator_module", {3, 3, 3}, 1, 1}},
     {{"_base_xenoferrite_plates", 20}, {"_base_technum_rods", 10}}, {{"_base_xenoferrite_plates", 5}},
     {{{-1, 0, 2}, {0, 0, 2}, true}, {{5, 0, 2}, {4, 0, 2}, false}}},
};

// What a new module costs when a modular building is rebuilt, and the rubble a removed one
// leaves.
struct ModuleCostRecord {
    const char* module;
    std::vector<Amount> itemCosts;
    std::vector<Amount> demolishRubble;
};

const ModuleCostRecord MODULE_COSTS[] = {
    {"_base_factory_module", {{"_base_xenoferrite_plates", 8}, {"_base_technum_rods", 4}},
     {{"_base_xenoferrite_plates", 2}}},
    {"_base_fabricator_module", {{"_base_xenoferrite_plates", 6}}, {{"_base_technum_rods", 1}}},
};

// Buildings on strut pillars: the strut's template and the pillar's top layer (offset and
// size) under the building.
struct StrutRecord {
    const char* building;
    const char* strut;
    std::array<int32_t, 6> pillarBox;
};

const StrutRecord STRUT_BUILDINGS[] = {
    {"_base_strut_platform", "_base_strut_pillar", {0, -1, 0, 3, 1, 2}},
};

// The recipes the base station's furnaces run.
const char* const BASE_STATION_RECIPES[] = {"_base_xf_plates_t1", "_base_technum_rods_t1"};

struct Exports {
    explicit Exports(const NativeLibrary& library)
        : registerItem(library.get<native::RegisterItemTemplateFn>("templateManager_registerItemTemplate")),
          setItemFlag(library.get<native::SetItemTemplateFlagFn>("templateManager_setItemTemplateFlag")),
          setBuilding(library.get<native::SetBuildableObjectTemplateFn>("templateManager_setBuildableObjectTemplate")),
          finalizeItem(library.get<native::FinalizeTemplateFn>("templateManager_finalizeItemTemplate")),
          registerElement(library.get<native::RegisterElementTemplateFn>("templateManager_registerElementTemplate")),
          setElementAsFuel(library.get<native::SetElementTemplateAsFuelFn>("templateManager_setElementTemplateAsFuel")),
          registerTag(library.get<native::RegisterCraftingTagFn>("templateManager_registerCraftingTag")),
          registerRecipe(library.get<native::RegisterCraftingRecipeFn>("templateManager_registerCraftingRecipe")),
          addRecipeItem(library.get<native::AddCraftingRecipeItemIOFn>("templateManager_addCraftingRecipeItemTemplateIO")),
          addRecipeElement(
              library.get<native::AddCraftingRecipeElementIOFn>("templateManager_addCraftingRecipeElementTemplateIO")),
          addRecipeTag(library.get<native::AddCraftingRecipeTagHashFn>("templateManager_addCraftingRecipeTagHash")),
          setRecipeUnlocked(
              library.get<native::SetCraftingRecipeUnlockedStateFn>("templateManager_setCraftingRecipeUnlockedState")),
          registerMode(library.get<native::RegisterBlastFurnaceModeFn>("templateManager_registerBlastFurnaceMode")),
          addModeItem(library.get<native::AddBlastFurnaceModeItemIOFn>("templateManager_addBlastFurnaceModeItemTemplateIO")),
          addModeElement(library.get<native::AddBlastFurnaceModeElementIOFn>(
              "templateManager_addBlastFurnaceModeElementTemplateIO")),
          registerBuilding(
              library.get<native::RegisterBuildableObjectTemplateFn>("templateManager_registerBuildableObjectTemplate")),
          addItemBufferEntry(library.get<native::BotAddItemBufferMapEntryFn>("templateManager_bot_addItemBufferMapEntry")),
          finalizeBuilding(library.get<native::FinalizeTemplateFn>("templateManager_finalizeBuildableObjectTemplate")),
          setConveyor(library.get<native::BotConveyorFn>("templateManager_botTypeSpecific_conveyor")),
          setLoader(library.get<native::BotLoaderFn>("templateManager_botTypeSpecific_loader")),
          setBalancer(library.get<native::BotInt32Fn>("templateManager_botTypeSpecific_conveyorBalancer")),
          setProducer(library.get<native::BotProducerFn>("templateManager_botTypeSpecific_producerEntity")),
          pushProducerTag(
              library.get<native::BotIdValueFn>("templateManager_botTypeSpecific_producerEntity_pushTagHash")),
          setStorage(library.get<native::BotInt32Fn>("templateManager_botTypeSpecific_storageEntity")),
          setBurnerGenerator(
              library.get<native::BotBurnerGeneratorFn>("templateManager_botTypeSpecific_burnerGenerator")),
          addBaseStationRecipe(
              library.get<native::BotIdValueFn>("templateManager_botTypeSpecific_baseStationEntity_addCraftingRecipe")),
          setPipe(library.get<native::BotPipeFn>("templateManager_botTypeSpecific_pipe")),
          enableFluidBoxes(
              library.get<native::EnableFluidBoxManagerFn>("templateManager_enableComponent_FluidBoxManager")),
          addFluidBox(
              library.get<native::RegisterFluidBoxFn>("templateManager_component_FluidBoxManager_registerFluidBox")),
          addFluidBoxConnector(library.get<native::RegisterFluidBoxConnectorFn>(
              "templateManager_component_FluidBoxManager_registerFluidBoxConnector")),
          setModular(library.get<native::SetAsModularBuildingFn>("templateManager_setAsModularBuilding")),
          addConnectionNode(library.get<native::RegisterModularConnectionNodeFn>(
              "templateManager_registerModularBuildingConnectionNode")),
          addConnectionNodeEntry(library.get<native::RegisterModularConnectionNodeDataFn>(
              "templateManager_registerModularConnectionNodeData")),
          placeConnectionNodeEntry(library.get<native::RegisterModularConnectionNodePositionFn>(
              "templateManager_registerModularConnectionNodeData_PositionData")),
          addModuleLimit(
              library.get<native::RegisterModularBuildingLimitFn>("templateManager_registerModularBuildingLimit")),
          addModularCost(library.get<native::RegisterModularItemAmountFn>("templateManager_registerModularItemCost")),
          addModularRubble(
              library.get<native::RegisterModularItemAmountFn>("templateManager_registerModularDemolishRubble")),
          enableBeltConnections(
              library.get<native::EnableComponentFn>("templateManager_enableComponent_ConveyorConnectionManager")),
          addBeltConnection(library.get<native::RegisterConveyorConnectionFn>(
              "templateManager_component_ConveyorConnectionManager_registerConnection")),
          enableStruts(library.get<native::EnableStrutManagerFn>("templateManager_enableComponent_StrutManager")),
          addStrutPillar(library.get<native::RegisterStrutPillarBoxFn>(
              "templateManager_component_StrutManager_registerStrutPillarAABB")) {}

    native::RegisterItemTemplateFn registerItem;
    native::SetItemTemplateFlagFn setItemFlag;
    native::SetBuildableObjectTemplateFn setBuilding;
    native::FinalizeTemplateFn finalizeItem;
    native::RegisterElementTemplateFn registerElement;
    native::SetElementTemplateAsFuelFn setElementAsFuel;
    native::RegisterCraftingTagFn registerTag;
    native::RegisterCraftingRecipeFn registerRecipe;
    native::AddCraftingRecipeItemIOFn addRecipeItem;
    native::AddCraftingRecipeElementIOFn addRecipeElement;
    native::AddCraftingRecipeTagHashFn addRecipeTag;
    native::SetCraftingRecipeUnlockedStateFn setRecipeUnlocked;
    native::RegisterBlastFurnaceModeFn registerMode;
    native::AddBlastFurnaceModeItemIOFn addModeItem;
    native::AddBlastFurnaceModeElementIOFn addModeElement;
    native::RegisterBuildableObjectTemplateFn registerBuilding;
    native::BotAddItemBufferMapEntryFn addItemBufferEntry;
    native::FinalizeTemplateFn finalizeBuilding;
    native::BotConveyorFn setConveyor;
    native::BotLoaderFn setLoader;
    native::BotInt32Fn setBalancer;
    native::BotProducerFn setProducer;
    native::BotIdValueFn pushProducerTag;
    native::BotInt32Fn setStorage;
    native::BotBurnerGeneratorFn setBurnerGenerator;
    native::BotIdValueFn addBaseStationRecipe;
    native::BotPipeFn setPipe;
    native::EnableFluidBoxManagerFn enableFluidBoxes;
    native::RegisterFluidBoxFn addFluidBox;
    native::RegisterFluidBoxConnectorFn addFluidBoxConnector;
    native::SetAsModularBuildingFn setModular;
    native::RegisterModularConnectionNodeFn addConnectionNode;
    native::RegisterModularConnectionNodeDataFn addConnectionNodeEntry;
    native::RegisterModularConnectionNodePositionFn placeConnectionNodeEntry;
    native::RegisterModularBuildingLimitFn addModuleLimit;
    native::RegisterModularItemAmountFn addModularCost;
    native::RegisterModularItemAmountFn addModularRubble;
    native::EnableComponentFn enableBeltConnections;
    native::RegisterConveyorConnectionFn addBeltConnection;
    native::EnableStrutManagerFn enableStruts;
    native::RegisterStrutPillarBoxFn addStrutPillar;
};

void registerItems(const Exports& exports, ContentSummary& summary) {
    const uint32_t noOffset[3] = {0, 0, 0};
    for (const ItemRecord& item : ITEMS) {
        const uint64_t itemId = id(TemplateKind::Item, item.identifier);
        const bool warehoused = (item.flags & (CONSTRUCTION_MATERIAL | RUBBLE)) != 0;
        exports.registerItem(itemId, item.identifier, 0, item.name, item.name, "", item.stackSize, 0, 0,
                             item.runningIdx, static_cast<uint64_t>(item.fuelEnergy_kj * FPM_ONE), 0, 0, noOffset,
                             item.renderIdx, 0, warehoused ? CONSTRUCTION_WAREHOUSE_CAPACITY : 0,
                             (item.flags & RUBBLE) != 0 ? id(TemplateKind::Item, "_base_xenoferrite_plates") : 0);
        if (item.flags != 0) {
            exports.setItemFlag(itemId, static_cast<int32_t>(item.flags));
        }
        exports.finalizeItem(itemId);
        ++summary.items;
    }
}

void registerElements(const Exports& exports, ContentSummary& summary) {
    for (const ElementRecord& element : ELEMENTS) {
        const uint64_t elementId = id(TemplateKind::Element, element.identifier);
        exports.registerElement(elementId, element.identifier, 0, element.name, "", element.runningIdx);
        if (element.energyPerLitre_kj > 0) {
            const uint64_t residualId =
                element.residualElement == nullptr ? 0 : id(TemplateKind::Element, element.residualElement);
            exports.setElementAsFuel(elementId, element.energyPerLitre_kj * FPM_ONE, residualId,
                                     element.residualLitresPerBurntLitre, 1, element.litresPerBatch);
        }
        ++summary.elements;
    }
}

void registerCrafting(const Exports& exports, ContentSummary& summary) {
    for (const TagRecord& tag : CRAFTING_TAGS) {
        exports.registerTag(id(TemplateKind::CraftingTag, tag.name), tag.name, 0, tag.name, tag.runningIdx);
        ++summary.craftingTags;
    }
    for (const RecipeRecord& recipe : RECIPES) {
        const uint64_t recipeId = id(TemplateKind::CraftingRecipe, recipe.identifier);
        exports.registerRecipe(recipeId, recipe.identifier, 0, recipe.name, "", recipe.craftingTime,
                               recipe.sortPriority, recipe.runningIdx);
        for (const Amount& input : recipe.itemInputs) {
            exports.addRecipeItem(recipeId, 1, id(TemplateKind::Item, input.identifier), input.count, 0);
        }
        uint32_t outputChance = 0;
        for (const char* machineCrafted : MACHINE_CRAFTED_RECIPES) {
            outputChance = std::string(machineCrafted) == recipe.identifier ? 10000 : outputChance;
        }
        for (const Amount& output : recipe.itemOutputs) {
            exports.addRecipeItem(recipeId, 0, id(TemplateKind::Item, output.identifier), output.count, outputChance);
        }
        for (const Amount& input : recipe.elementInputs) {
            exports.addRecipeElement(recipeId, 1, id(TemplateKind::Element, input.identifier),
                                     static_cast<uint64_t>(input.count));
        }
        for (const char* tag : recipe.tags) {
            exports.addRecipeTag(recipeId, id(TemplateKind::CraftingTag, tag));
        }
        exports.setRecipeUnlocked(recipeId, recipe.unlocked ? 1 : 0);
        ++summary.craftingRecipes;
    }
    for (const BlastFurnaceModeRecord& mode : BLAST_FURNACE_MODES) {
        const uint64_t modeId = id(TemplateKind::BlastFurnaceMode, mode.identifier);
        exports.registerMode(modeId, mode.identifier, 0, mode.name, "",
                             id(TemplateKind::Element, mode.wasteGas.identifier),
                             static_cast<uint64_t>(mode.wasteGas.count * FPM_ONE),
                             id(TemplateKind::Element, mode.slag));
        for (const Amount& input : mode.itemInputs) {
            exports.addModeItem(modeId, 1, id(TemplateKind::Item, input.identifier), input.count);
        }
        for (const Amount& output : mode.elementOutputs) {
            exports.addModeElement(modeId, 1, id(TemplateKind::Element, output.identifier),
                                   static_cast<uint64_t>(output.count * FPM_ONE));
        }
        ++summary.blastFurnaceModes;
    }
}

void registerBuildings(const Exports& exports, ContentSummary& summary) {
    const int32_t noOffset[3] = {0, 0, 0};
    // Lines attach at the top of a pole.
    const int32_t poleTop[3] = {0, 4, 0};
    for (const BuildingRecord& building : BUILDINGS) {
        const uint64_t botId = id(TemplateKind::BuildableObject, building.identifier);
        const uint64_t itemId = building.item == nullptr ? 0 : id(TemplateKind::Item, building.item);
        const uint32_t loaderInterfaceByte = building.loaderInterface ? 0 : 1;
        const bool pole = building.powerLineRange > 0;
        uint8_t sleepStateMask = 0;
        for (const SleepRecord& sleeping : SLEEPING_BUILDINGS) {
            sleepStateMask = std::string(sleeping.building) == building.identifier ? sleeping.sleepStateMask
                                                                                    : sleepStateMask;
        }
        int32_t connectorSide = 3;
        for (const ConnectorSideRecord& record : CONNECTOR_ABOVE) {
            connectorSide = std::string(record.building) == building.identifier ? record.side : connectorSide;
        }
        exports.registerBuilding(botId, building.identifier, 0, building.name, itemId, building.typeCode,
                                 building.simulationType, sleepStateMask, sleepStateMask == 0 ? 1 : 0,
                                 building.size.data(), 0, 0, connectorSide, 0, 0, 0, 0,
                                 building.powerRole, building.energyDemand_kjPerTick_fpm,
                                 building.energyGrid ? 1 : 0, 0, pole ? 1 : 0, building.powerLineRange,
                                 pole ? poleTop : noOffset, building.maxPowerLines, 0, pole ? 1 : 0, pole ? 1 : 0,
                                 loaderInterfaceByte, 0, building.solidFuel ? 1 : 0, 0, 0, 0, 1, 0, 0,
                                 building.runningIdx, building.energyProducerIdx, 0, 0, building.powerType, 255, 255,
                                 255, buildingCategory(building.typeCode));
        const std::vector<uint8_t>* kinds = nullptr;
        for (const SlotKindsRecord& record : SLOT_KINDS) {
            kinds = std::string(record.building) == building.identifier ? &record.kinds : kinds;
        }
        for (int32_t slot = 0; slot < building.itemBufferSlots; ++slot) {
            exports.addItemBufferEntry(botId, kinds != nullptr ? (*kinds)[static_cast<size_t>(slot)] : 0);
        }
        exports.finalizeBuilding(botId);
        // Item mode 0 of the item places this building.
        if (building.item != nullptr) {
            exports.setBuilding(itemId, botId, 0);
        }
        ++summary.buildings;
    }
}

void registerBuildingTypeData(const Exports& exports) {
    auto building = [](const char* identifier) { return id(TemplateKind::BuildableObject, identifier); };
    for (const ConveyorRecord& conveyor : CONVEYORS) {
        exports.setConveyor(building(conveyor.building), 0, 0, conveyor.speed);
    }
    for (const ConveyorRecord& balancer : BALANCERS) {
        exports.setBalancer(building(balancer.building), static_cast<int32_t>(balancer.speed));
    }
    for (const LoaderRecord& loader : LOADERS) {
        exports.setLoader(building(loader.building), loader.beltOffset.data(), loader.ticksPerItem,
                          static_cast<uint64_t>(loader.idlePowerPerSecond_kj * FPM_ONE), loader.filter ? 1 : 0);
    }
    for (const ProducerRecord& producer : PRODUCERS) {
        exports.setProducer(building(producer.building), 0, producer.craftingSpeed_fpm, 0, 0xFFFFFFFFu);
        for (const char* tag : producer.tags) {
            exports.pushProducerTag(building(producer.building), id(TemplateKind::CraftingTag, tag));
        }
    }
    for (const StorageRecord& storage : STORAGES) {
        exports.setStorage(building(storage.building), storage.slotCount);
    }
    for (const GeneratorRecord& generator : BURNER_GENERATORS) {
        exports.setBurnerGenerator(building(generator.building),
                                   static_cast<uint64_t>(generator.outputPerSecond_kj * FPM_ONE), FPM_ONE);
    }
    for (const char* recipe : BASE_STATION_RECIPES) {
        exports.addBaseStationRecipe(building("_base_baseStation01"), id(TemplateKind::CraftingRecipe, recipe));
    }
    for (const PipeRecord& pipe : PIPES) {
        const uint64_t pipeId = building(pipe.building);
        exports.enableFluidBoxes(pipeId, 0);
        const uint32_t fluidBox = exports.addFluidBox(pipeId, pipe.capacity_l);
        const int32_t cell[3] = {0, 0, 0};
        for (uint32_t face : pipe.connectorFaces) {
            exports.addFluidBoxConnector(pipeId, fluidBox, 0, cell, face);
        }
        exports.setPipe(pipeId, 1, static_cast<int32_t>(fluidBox));
    }
    for (const ModularRecord& modular : MODULAR_BUILDINGS) {
        const uint64_t baseId = building(modular.base);
        const int32_t noOffset[3] = {0, 0, 0};
        // A module looks for its base one block below itself.
        const int32_t belowModule[3] = {0, -1, 0};
        exports.setModular(baseId, 1, noOffset, 1, 0, modular.requiresPowerModule ? 1 : 0);
        for (const ModuleRecord& module : modular.modules) {
            const uint64_t moduleId = building(module.module);
            exports.setModular(moduleId, 2, belowModule, 1, 0, 0);
            const uint32_t node = exports.addConnectionNode(baseId);
            const uint32_t entry = exports.addConnectionNodeEntry(baseId, node, moduleId);
            exports.placeConnectionNodeEntry(baseId, node, entry, module.nodePosition.data(), 0);
            exports.addModuleLimit(baseId, moduleId, module.minModules, module.maxModules);
        }
        for (const Amount& cost : modular.itemCosts) {
            exports.addModularCost(baseId, id(TemplateKind::Item, cost.identifier), cost.count);
        }
        for (const Amount& rubble : modular.demolishRubble) {
            exports.addModularRubble(baseId, id(TemplateKind::Item, rubble.identifier), rubble.count);
        }
        exports.enableBeltConnections(baseId);
        for (const BeltConnection& connection : modular.beltConnections) {
            exports.addBeltConnection(baseId, connection.pointA.data(), connection.pointB.data(),
                                      connection.isInput ? 1 : 0);
        }
    }
    for (const ModuleCostRecord& module : MODULE_COSTS) {
        const uint64_t moduleId = building(module.module);
        for (const Amount& cost : module.itemCosts) {
            exports.addModularCost(moduleId, id(TemplateKind::Item, cost.identifier), cost.count);
        }
        for (const Amount& rubble : module.demolishRubble) {
            exports.addModularRubble(moduleId, id(TemplateKind::Item, rubble.identifier), rubble.count);
        }
    }
    for (const StrutRecord& struts : STRUT_BUILDINGS) {
        const uint64_t buildingId = building(struts.building);
        exports.enableStruts(buildingId, building(struts.strut));
        exports.addStrutPillar(buildingId, struts.pillarBox.data());
    }
}


// --- the furnace line (host/Production.cpp): a producer that burns biomass and smelts
// ore into plates, two seconds a plate ---
constexpr int32_t FURNACE_RUNNING_IDX = 50;
constexpr int32_t FURNACE_RECIPE_RUNNING_IDX = 8;
// 5 kJ per tick while it crafts.
constexpr int64_t FURNACE_DEMAND_KJ_PER_TICK = 5;

void registerFurnaceContent(const Exports& exports, ContentSummary& summary) {
    const uint64_t recipe = id(TemplateKind::CraftingRecipe, "_base_xf_plates_furnace");
    exports.registerRecipe(recipe, "_base_xf_plates_furnace", 0, "Xenoferrite plates, smelted", "", 2000, 0,
                           FURNACE_RECIPE_RUNNING_IDX);
    exports.addRecipeItem(recipe, 1, id(TemplateKind::Item, "_base_ore_xenoferrite"), 1, 0);
    // Chance 10000: a plate every craft.
    exports.addRecipeItem(recipe, 0, id(TemplateKind::Item, "_base_xenoferrite_plates"), 1, 10000);
    exports.addRecipeTag(recipe, id(TemplateKind::CraftingTag, "smelter"));
    exports.setRecipeUnlocked(recipe, 1);
    ++summary.craftingRecipes;

    const uint64_t furnace = id(TemplateKind::BuildableObject, "_base_furnace_i");
    const int32_t size[3] = {1, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    // Simulated while enabled and at work (sleep bits 1 and 4); a consumer its manager makes
    // from the solid-fuel flag.
    exports.registerBuilding(furnace, "_base_furnace_i", 0, "Furnace", 0, 1, 2, 5, 0, size, 0, 0, 3, 0, 0, 0, 0, 0,
                             FURNACE_DEMAND_KJ_PER_TICK * FPM_ONE, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                             0, 1, 0, 0, FURNACE_RUNNING_IDX, 0, 0, 0, 2, 255, 255, 255, buildingCategory(1));
    // The fuel and residual slots, then the eight inputs and eight outputs.
    exports.addItemBufferEntry(furnace, 1);
    exports.addItemBufferEntry(furnace, 2);
    for (int32_t slot = 0; slot < 16; ++slot) {
        exports.addItemBufferEntry(furnace, 0);
    }
    exports.finalizeBuilding(furnace);
    exports.setProducer(furnace, 0, FPM_ONE, 0, 0xFFFFFFFFu);
    exports.pushProducerTag(furnace, id(TemplateKind::CraftingTag, "smelter"));
    ++summary.buildings;
}

// --- the powered smelter (host/PoweredSmelter.cpp): a producer on a pole grid that draws
// 5 kJ a tick while it crafts, fed by the biomass burner over power poles ---
constexpr int32_t SMELTER_RUNNING_IDX = 58;
constexpr int64_t SMELTER_DEMAND_KJ_PER_TICK = 5;
constexpr int32_t SMELTER_LINE_RANGE = 12;
constexpr int32_t SMELTER_LINES = 2;

void registerSmelterContent(const Exports& exports, ContentSummary& summary) {
    const uint64_t smelter = id(TemplateKind::BuildableObject, "_base_smelter_i");
    const int32_t size[3] = {1, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    // Simulated while enabled and at work, like the furnace; its consumer manager makes the
    // pole-grid consumer from the pole-grid flag; lines of kind 1.
    exports.registerBuilding(smelter, "_base_smelter_i", 0, "Smelter", 0, 1, 2, 5, 0, size, 0, 0, 3, 0, 0, 0, 0, 0,
                             SMELTER_DEMAND_KJ_PER_TICK * FPM_ONE, 0, 0, 1, SMELTER_LINE_RANGE, noOffset,
                             SMELTER_LINES, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, SMELTER_RUNNING_IDX, 0, 0, 0, 2, 255,
                             255, 255, buildingCategory(1));
    for (int32_t slot = 0; slot < 16; ++slot) {
        exports.addItemBufferEntry(smelter, 0);
    }
    exports.finalizeBuilding(smelter);
    exports.setProducer(smelter, 0, FPM_ONE, 0, 0xFFFFFFFFu);
    exports.pushProducerTag(smelter, id(TemplateKind::CraftingTag, "smelter"));
    ++summary.buildings;
}

// --- the drone miner (host/Mining.cpp): three drones that mine the ore around it, a unit a
// tick, twenty a trip, and need no charge ---
constexpr int32_t DRONE_MINER_RUNNING_IDX = 53;
constexpr int32_t DRONE_MINER_RANGE = 13;
constexpr int32_t DRONE_MINER_ORE_PER_TRIP = 20;
constexpr int32_t DRONE_MINER_DRONES = 3;

void registerDroneMinerContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint64_t miner = id(TemplateKind::BuildableObject, "_base_drone_miner_i");
    const int32_t size[3] = {1, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    const int32_t dock[3] = {0, 1, 0};
    // Always simulated: its drones fly while the building sleeps.
    exports.registerBuilding(miner, "_base_drone_miner_i", 0, "Drone miner", 0, 0, 1, 0, 1, size, 0, 0, 3, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                             DRONE_MINER_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255, buildingCategory(0));
    exports.finalizeBuilding(miner);
    library.get<native::BotDroneMinerFn>("templateManager_botTypeSpecific_droneMiner")(
        miner, DRONE_MINER_RANGE, DRONE_MINER_ORE_PER_TRIP, 60 * FPM_ONE, 0, DRONE_MINER_DRONES, noOffset, dock);
    ++summary.buildings;
}

// --- the fluid machines (host/FluidMachines.cpp): a pipe intake, a pump drawing 1 kJ per
// tick from the energy grid, a tank and a modular tank with a tower and a top module ---
constexpr int32_t FLUID_MACHINES_FIRST_RUNNING_IDX = 60;

struct FluidMachineRecord {
    const char* identifier;
    const char* name;
    int32_t typeCode;
    std::array<int32_t, 3> size;
    int32_t simulationType;
    // 2: the power consumer of its manager, on the energy grid.
    int32_t powerType;
    int64_t demandPerTick_kj;
};

// identifier             name             type  size       sim  power  demand/tick
const FluidMachineRecord FLUID_MACHINES[] = {
    {"_base_pipe_intake",   "Pipe intake",   10,   {1, 1, 1}, 1,   0,     0},
    {"_base_pump_i",        "Pump",          50,   {1, 1, 1}, 1,   2,     1},
    {"_base_tank_i",        "Tank",          16,   {1, 1, 1}, 0,   0,     0},
    {"_base_modular_tank",  "Modular tank",  57,   {4, 2, 2}, 0,   0,     0},
    {"_base_tank_tower",    "Tank tower",    36,   {2, 2, 2}, 0,   0,     0},
    {"_base_tank_top",      "Tank top",      36,   {2, 1, 2}, 0,   0,     0},
};

void registerFluidMachineContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t noOffset[3] = {0, 0, 0};
    const int32_t cell[3] = {0, 0, 0};
    const int32_t west[3] = {-1, 0, 0};
    const int32_t east[3] = {1, 0, 0};
    int32_t runningIdx = FLUID_MACHINES_FIRST_RUNNING_IDX;
    // None offers a loader interface (the byte is 1).
    for (const FluidMachineRecord& machine : FLUID_MACHINES) {
        const uint64_t botId = id(TemplateKind::BuildableObject, machine.identifier);
        const bool grid = machine.powerType == 2;
        exports.registerBuilding(botId, machine.identifier, 0, machine.name, 0, machine.typeCode,
                                 machine.simulationType, 0, 1, machine.size.data(), 0, 0, 3, 0, 0, 0, 0, 0,
                                 machine.demandPerTick_kj * FPM_ONE, grid ? 1 : 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 1, 0,
                                 0, 0, 0, 0, 1, 0, 0, runningIdx++, 0, 0, 0, machine.powerType, 255, 255, 255,
                                 buildingCategory(machine.typeCode));
        exports.finalizeBuilding(botId);
        ++summary.buildings;
    }
    const auto building = [](const char* identifier) { return id(TemplateKind::BuildableObject, identifier); };
    const auto addIOBox = library.get<native::RegisterIOFluidBoxFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBox");
    const auto addIOConnector = library.get<native::RegisterIOFluidBoxConnectorFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBoxConnector");
    // The intake gives 120 l/s eastward; the pump takes from the west and gives to the east.
    const uint64_t intake = building("_base_pipe_intake");
    exports.enableFluidBoxes(intake, 0);
    addIOConnector(intake, addIOBox(intake, 0, 0, 50.0f, 120.0f, 0, 0), 0, cell, east);
    const uint64_t pump = building("_base_pump_i");
    exports.enableFluidBoxes(pump, 0);
    addIOConnector(pump, addIOBox(pump, 0, 0, 100.0f, 600.0f, 1, 0), 0, cell, west);
    addIOConnector(pump, addIOBox(pump, 0, 0, 100.0f, 600.0f, 0, 0), 0, cell, east);
    const uint64_t tank = building("_base_tank_i");
    exports.enableFluidBoxes(tank, 0);
    const uint32_t tankBox = exports.addFluidBox(tank, 2000.0f);
    for (const uint32_t face : {1u, 2u, 16u, 32u}) {
        exports.addFluidBoxConnector(tank, tankBox, 0, cell, face);
    }
    // The modular tank: 1000 l, 500 more per tower, fluid only under a top; the tower and
    // the top stand side by side on its roof.
    const uint64_t modular = building("_base_modular_tank");
    exports.enableFluidBoxes(modular, 0);
    exports.addFluidBoxConnector(modular, exports.addFluidBox(modular, 1000.0f), 0, cell, 2);
    const int32_t belowModule[3] = {0, -1, 0};
    exports.setModular(modular, 1, noOffset, 1, 0, 0);
    const std::array<int32_t, 3> nodes[2] = {{0, 2, 0}, {2, 2, 0}};
    const char* modules[2] = {"_base_tank_tower", "_base_tank_top"};
    for (int i = 0; i < 2; ++i) {
        const uint64_t moduleId = building(modules[i]);
        exports.setModular(moduleId, 2, belowModule, 1, 0, 0);
        const uint32_t node = exports.addConnectionNode(modular);
        const uint32_t entry = exports.addConnectionNodeEntry(modular, node, moduleId);
        exports.placeConnectionNodeEntry(modular, node, entry, nodes[i].data(), 0);
        exports.addModuleLimit(modular, moduleId, 0, 1);
    }
    library.get<native::BotModularFluidTankFn>("templateManager_botTypeSpecific_modularFluidTank")(
        modular, 1000.0f, building("_base_tank_tower"), building("_base_tank_top"), 500.0f);
}

// --- the small factories (host/SmallFactories.cpp): an auto smelter that smelts whatever
// ore of the "smelter" tag it is fed, a greenhouse that grows spores with mulch, and an
// item dissolver ---
constexpr int32_t SPORE_ITEM_RUNNING_IDX = 70;
constexpr int32_t MULCH_ITEM_RUNNING_IDX = 71;
constexpr int32_t AUTO_SMELTER_RUNNING_IDX = 70;
constexpr int32_t GREENHOUSE_RUNNING_IDX = 71;
constexpr int32_t DISSOLVER_RUNNING_IDX = 72;
// What a greenhouse's seed carries.
constexpr uint32_t GREENHOUSE_SEED = 0x4000;
constexpr int64_t SMALL_FACTORY_DEMAND_KJ_PER_TICK = 2;

void registerSmallFactoryContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint32_t noItemOffset[3] = {0, 0, 0};
    const ItemRecord items[] = {
        {"_base_spore", "Spore", 100, SPORE_ITEM_RUNNING_IDX, SPORE_ITEM_RUNNING_IDX, GREENHOUSE_SEED, 0},
        {"_base_mulch", "Mulch", 50, MULCH_ITEM_RUNNING_IDX, MULCH_ITEM_RUNNING_IDX, 0, 0},
    };
    for (const ItemRecord& item : items) {
        const uint64_t itemId = id(TemplateKind::Item, item.identifier);
        exports.registerItem(itemId, item.identifier, 0, item.name, item.name, "", item.stackSize, 0, 0,
                             item.runningIdx, 0, 0, 0, noItemOffset, item.renderIdx, 0, 0, 0);
        if (item.flags != 0) {
            exports.setItemFlag(itemId, static_cast<int32_t>(item.flags));
        }
        exports.finalizeItem(itemId);
        ++summary.items;
    }
    // Both ores smelt in the auto smelter by their "smelter" recipes.
    const auto registerAutoRecipe =
        library.get<native::BotIdIdValueFn>("templateManager_itTypeSpecific_registerAutoProducerRecipe");
    const uint64_t smelterTag = id(TemplateKind::CraftingTag, "smelter");
    registerAutoRecipe(id(TemplateKind::Item, "_base_ore_xenoferrite"), smelterTag,
                       id(TemplateKind::CraftingRecipe, "_base_xf_plates_furnace"));
    registerAutoRecipe(id(TemplateKind::Item, "_base_ore_technum"), smelterTag,
                       id(TemplateKind::CraftingRecipe, "_base_technum_rods_t1"));

    struct FactoryRecord {
        const char* identifier;
        const char* name;
        int32_t typeCode;
        int32_t simulationType;
        int32_t runningIdx;
        int32_t slots;
    };
    // 54 auto producer, 63 greenhouse, 60 dissolver; the first two sleep (bits 1 and 4),
    // the dissolver is ticked always. All on the energy grid, fed off-grid in full.
    const FactoryRecord factories[] = {
        {"_base_auto_smelter", "Auto smelter", 54, 2, AUTO_SMELTER_RUNNING_IDX, 9},
        {"_base_greenhouse", "Greenhouse", 63, 2, GREENHOUSE_RUNNING_IDX, 6},
        {"_base_item_dissolver", "Item dissolver", 60, 1, DISSOLVER_RUNNING_IDX, 1},
    };
    const int32_t size[3] = {1, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    for (const FactoryRecord& factory : factories) {
        const uint64_t botId = id(TemplateKind::BuildableObject, factory.identifier);
        exports.registerBuilding(botId, factory.identifier, 0, factory.name, 0, factory.typeCode,
                                 factory.simulationType, factory.simulationType == 2 ? 5 : 0, 0, size, 0, 0, 3, 0, 0,
                                 0, 0, 0, SMALL_FACTORY_DEMAND_KJ_PER_TICK * FPM_ONE, 1, 0, 0, 0, noOffset, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 1, 0, 0, factory.runningIdx, 0, 0, 0, 2, 255, 255, 255,
                                 buildingCategory(factory.typeCode));
        for (int32_t slot = 0; slot < factory.slots; ++slot) {
            exports.addItemBufferEntry(botId, 0);
        }
        exports.finalizeBuilding(botId);
        ++summary.buildings;
    }
    library.get<native::BotAutoProducerFn>("templateManager_botTypeSpecific_autoProducerEntity")(
        id(TemplateKind::BuildableObject, "_base_auto_smelter"), smelterTag, FPM_ONE, -1);
    const uint64_t greenhouse = id(TemplateKind::BuildableObject, "_base_greenhouse");
    // Three seconds a growth, a second spore in one growth of four.
    library.get<native::BotGreenhouseFn>("templateManager_botTypeSpecific_greenhouse")(greenhouse, 3000, 25, -1);
    library.get<native::BotGreenhouseInputFn>("templateManager_botTypeSpecific_greenhouseInput")(
        greenhouse, id(TemplateKind::Item, "_base_mulch"), 1, 0);
    // An item a second at full power (166 progress a tick).
    library.get<native::BotDissolverFn>("templateManager_botTypeSpecific_dissolver")(
        id(TemplateKind::BuildableObject, "_base_item_dissolver"), 0.0f, 9960, 0);
}

// --- the ore-vein miner (host/OreVeinMining.cpp): its rail miner mines a unit in 3 ticks and
// waits 2 blocks from the face; minecarts of 12 run 50 slot units a tick; it needs no power.
// Its belt connection leaves its back block westwards ---
constexpr int32_t ORE_VEIN_MINER_RUNNING_IDX = 56;
constexpr int32_t ORE_VEIN_MINER_TYPE = 55;
// Loaders do not bind to it: its ore leaves by its belt connection.
constexpr uint32_t NO_LOADER_INTERFACE = 1;

void registerOreVeinMinerContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint64_t miner = id(TemplateKind::BuildableObject, "_base_ore_vein_miner_i");
    const int32_t size[3] = {2, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    exports.registerBuilding(miner, "_base_ore_vein_miner_i", 0, "Ore-vein miner", 0, ORE_VEIN_MINER_TYPE, 1, 0, 1,
                             size, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, NO_LOADER_INTERFACE, 0,
                             0, 0, 0, 0, 1, 0, 0, ORE_VEIN_MINER_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(ORE_VEIN_MINER_TYPE));
    exports.finalizeBuilding(miner);
    library.get<native::BotOreVeinMinerFn>("templateManager_botTypeSpecific_oreVeinMiner")(
        miner, 0, 2000, 100, 3 * FPM_ONE, 12, 50, 200, 200, 300, 300, 0.25f, 0.75f, 0, 0);
    const int32_t westOfBack[3] = {-1, 0, 0};
    exports.enableBeltConnections(miner);
    exports.addBeltConnection(miner, westOfBack, noOffset, 0);
    ++summary.buildings;
}

// --- the drills (host/Drilling.cpp): a pumpjack of 6 l/s on the pole grid, drawing 1 kJ a
// tick while it pumps, and a fracking tower whose one module both takes the mining fluid
// (30 l/s) and carries its power consumer (no drain) ---
constexpr int32_t PUMPJACK_RUNNING_IDX = 110;
constexpr int32_t FRACKING_TOWER_RUNNING_IDX = 111;
constexpr int32_t MINING_FLUID_MODULE_RUNNING_IDX = 112;
constexpr int32_t PUMPJACK_TYPE = 23;
constexpr int32_t FRACKING_TOWER_TYPE = 56;
constexpr int32_t MODULE_TYPE = 36;
constexpr int64_t PUMPJACK_YIELD_PER_SECOND_FPM = 6 * FPM_ONE;
constexpr int32_t PUMPJACK_MAX_DRILL_DEPTH = 16;
constexpr int32_t DRILL_LINE_RANGE = 12;
constexpr int32_t FRACKING_MAX_DRILL_DEPTH = 8;
constexpr float FRACKING_LITRES_PER_MODULE_SECOND = 30.0f;
constexpr uint32_t FRACKING_POWER_PER_EXTRA_MODULE = 50;
constexpr int32_t POWER_TYPE_OWN_CONSUMER = 2;

using BotPumpjackFn = void (*)(uint64_t id, uint64_t yieldPerSecond_fpm, const int32_t* drillOffset,
                               int32_t maxDrillDepth);
using BotFrackingTowerFn = void (*)(uint64_t id, const int32_t* drillOffset, float ratePerModulePerSecond,
                                    int32_t maxDrillDepth, uint64_t miningFluidModuleId,
                                    uint32_t powerPerExtraModulePercent);

void registerDrillingContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t noOffset[3] = {0, 0, 0};
    const int32_t cell[3] = {0, 0, 0};
    const int32_t east[3] = {1, 0, 0};
    const int32_t column[3] = {1, 2, 1};
    const int32_t oneBlock[3] = {1, 1, 1};
    const auto addIOBox = library.get<native::RegisterIOFluidBoxFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBox");
    const auto addIOConnector = library.get<native::RegisterIOFluidBoxConnectorFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBoxConnector");
    // The pumpjack: its own pole-grid consumer, two lines, its drill from its bottom cell, a
    // 100-litre output.
    const uint64_t pumpjack = id(TemplateKind::BuildableObject, "_base_pumpjack_i");
    exports.registerBuilding(pumpjack, "_base_pumpjack_i", 0, "Pumpjack", 0, PUMPJACK_TYPE, 1, 0, 1, column, 0, 0, 3,
                             0, 0, 0, 0, 0, FPM_ONE, 0, 0, 1, DRILL_LINE_RANGE, noOffset, 2, 0, 1, 1,
                             NO_LOADER_INTERFACE, 0, 0, 0, 0, 0, 1, 0, 0, PUMPJACK_RUNNING_IDX, 0, 0, 0, 0, 255, 255,
                             255, buildingCategory(PUMPJACK_TYPE));
    exports.enableFluidBoxes(pumpjack, 0);
    addIOConnector(pumpjack, addIOBox(pumpjack, 0, 0, 100.0f, 600.0f, 0, 0), 0, cell, east);
    exports.finalizeBuilding(pumpjack);
    library.get<BotPumpjackFn>("templateManager_botTypeSpecific_pumpjack")(
        pumpjack, static_cast<uint64_t>(PUMPJACK_YIELD_PER_SECOND_FPM), noOffset, PUMPJACK_MAX_DRILL_DEPTH);
    // The tower and its module on its roof, the module's input fed from the east.
    const uint64_t tower = id(TemplateKind::BuildableObject, "_base_fracking_tower");
    const uint64_t module = id(TemplateKind::BuildableObject, "_base_mining_fluid_module");
    // Ticked while enabled (sleep bit 1).
    exports.registerBuilding(tower, "_base_fracking_tower", 0, "Fracking tower", 0, FRACKING_TOWER_TYPE, 2, 1, 1,
                             column, 0, 0, 3, 0, 0, 0, 0, 0, FPM_ONE, 0, 0, 0, 0, noOffset, 0, 0, 0, 0,
                             NO_LOADER_INTERFACE, 0, 0, 0, 0, 0, 1, 0, 0, FRACKING_TOWER_RUNNING_IDX, 0, 0, 0, 0, 255,
                             255, 255, buildingCategory(FRACKING_TOWER_TYPE));
    exports.finalizeBuilding(tower);
    exports.registerBuilding(module, "_base_mining_fluid_module", 0, "Mining-fluid module", 0, MODULE_TYPE, 0, 0, 1,
                             oneBlock, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0,
                             NO_LOADER_INTERFACE, 0, 0, 0, 0, 0, 1, 0, 0, MINING_FLUID_MODULE_RUNNING_IDX, 0, 0, 0,
                             POWER_TYPE_OWN_CONSUMER, 255, 255, 255, buildingCategory(MODULE_TYPE));
    exports.enableFluidBoxes(module, 0);
    addIOConnector(module, addIOBox(module, 0, 0, 100.0f, 600.0f, 1, 0), 0, cell, east);
    exports.finalizeBuilding(module);
    const int32_t belowModule[3] = {0, -1, 0};
    const int32_t onRoof[3] = {0, 2, 0};
    exports.setModular(tower, 1, noOffset, 1, 0, 0);
    exports.setModular(module, 2, belowModule, 1, 0, 0);
    const uint32_t node = exports.addConnectionNode(tower);
    exports.placeConnectionNodeEntry(tower, node, exports.addConnectionNodeEntry(tower, node, module), onRoof, 0);
    exports.addModuleLimit(tower, module, 0, 1);
    const int32_t drillBelow[3] = {0, -1, 0};
    library.get<BotFrackingTowerFn>("templateManager_botTypeSpecific_frackingTower")(
        tower, drillBelow, FRACKING_LITRES_PER_MODULE_SECOND, FRACKING_MAX_DRILL_DEPTH, module,
        FRACKING_POWER_PER_EXTRA_MODULE);
    summary.buildings += 3;
}

// --- research (host/Research.cpp): a station on the pole grid drawing 60 kJ a second while
// it researches with science packs; a first research of ten packs at a second each, and an
// endless one that unlocks mining hardness 2 ---
constexpr int32_t RESEARCH_STATION_TYPE = 52;
constexpr int32_t RESEARCH_STATION_RUNNING_IDX = 130;
constexpr int32_t RESEARCH_STATION_SLOTS = 12;
constexpr int64_t RESEARCH_STATION_KJ_PER_SECOND = 60;
constexpr int32_t RESEARCH_ENDLESS_MINING = 0x88;

void registerResearchContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint64_t station = id(TemplateKind::BuildableObject, "_base_research_station");
    const uint64_t pack = id(TemplateKind::Item, "_base_science_pack_i");
    const int32_t oneBlock[3] = {1, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    // Always simulated; one power line to a pole; its consumer made from the pole-grid flag.
    exports.registerBuilding(station, "_base_research_station", 0, "Research station", 0, RESEARCH_STATION_TYPE, 1, 0,
                             1, oneBlock, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, DRILL_LINE_RANGE, noOffset, 1, 0, 1, 1,
                             0, 0, 0, 0, 0, 0, 1, 0, 0, RESEARCH_STATION_RUNNING_IDX, 0, 0, 0,
                             POWER_TYPE_OWN_CONSUMER, 255, 255, 255,
                             buildingCategory(RESEARCH_STATION_TYPE));
    for (int32_t slot = 0; slot < RESEARCH_STATION_SLOTS; ++slot) {
        exports.addItemBufferEntry(station, 0);
    }
    exports.finalizeBuilding(station);
    library.get<native::BotResearchEntityFn>("templateManager_botTypeSpecific_researchEntity")(
        station, static_cast<uint64_t>(RESEARCH_STATION_KJ_PER_SECOND * FPM_ONE));
    library.get<native::BotResearchEntityScienceItemFn>("templateManager_botTypeSpecific_researchEntity_addScienceItem")(
        station, pack);
    ++summary.buildings;
    const auto registerResearch =
        library.get<native::RegisterResearchTemplateFn>("templateManager_registerResearchTemplate");
    const auto addRequirement =
        library.get<native::AddResearchRequirementFn>("templateManager_researchTemplate_addResearchRequirement");
    const uint64_t basics = id(TemplateKind::Research, "_base_research_basics");
    const uint64_t mining = id(TemplateKind::Research, "_base_research_mining");
    registerResearch(basics, "_base_research_basics", 0, "Research basics", 0, 0, 1, 0);
    addRequirement(basics, pack, 10);
    registerResearch(mining, "_base_research_mining", 0, "Mining research", RESEARCH_ENDLESS_MINING, 2, 1, 0);
    addRequirement(mining, pack, 2);
}

// --- the sky platform (host/SkyPlatform.cpp): gears sell for 3 credits each, 100 gears and
// 1000 credits stored per sales level; its first upgrade opens the sales for 5 gears once the
// first research is done; its hangar takes frames from the start. The two sales warehouses
// hold 50 items, drones land on their roof ---
constexpr int32_t SALES_ITEM_WAREHOUSE_TYPE = 65;
constexpr int32_t SALES_CURRENCY_WAREHOUSE_TYPE = 66;
constexpr int32_t SALES_WAREHOUSE_CAPACITY = 50;
constexpr int32_t SKY_TRADE_UNLOCKS_SALES = 1;

void registerSkyPlatformContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint64_t credits = id(TemplateKind::Item, "_base_credits");
    const uint64_t gears = id(TemplateKind::Item, "_base_xenoferrite_gears");
    library.get<native::RegisterSalesCurrencyDataFn>("templateManager_itTypeSpecific_registerSalesCurrencyData")(
        credits, 1000);
    library.get<native::RegisterSalesItemDataFn>("templateManager_itTypeSpecific_registerSalesItemData")(gears, credits,
                                                                                                        3, 100);
    const uint64_t trade = id(TemplateKind::SkyPlatformUpgrade, "_base_sky_trade");
    library.get<native::RegisterSkyPlatformUpgradeFn>("templateManager_registerSkyPlatformUpgradeTemplate")(
        trade, "_base_sky_trade", 0, "Sky trade", SKY_TRADE_UNLOCKS_SALES, 0, 0, 0, 0, 0);
    library.get<native::AddSkyPlatformUpgradeCostFn>("templateManager_addSkyPlatformUpgradeTemplateCost")(trade, gears,
                                                                                                         5);
    library.get<native::AddSkyPlatformResearchRequirementFn>("templateManager_addSkyPlatformResearchTemplateRequirement")(
        trade, id(TemplateKind::Research, "_base_research_basics"));
    // The hangar asks for frames from the start (host/Logistics.cpp) and gives nothing else.
    const uint64_t hangar = id(TemplateKind::SkyPlatformUpgrade, "_base_sky_hangar");
    library.get<native::RegisterSkyPlatformUpgradeFn>("templateManager_registerSkyPlatformUpgradeTemplate")(
        hangar, "_base_sky_hangar", 0, "Sky hangar", 0, 0, 0, 0, 0, 0);
    library.get<native::AddSkyPlatformUpgradeCostFn>("templateManager_addSkyPlatformUpgradeTemplateCost")(
        hangar, id(TemplateKind::Item, "_base_frame"), SKY_HANGAR_FRAMES);

    struct Warehouse {
        const char* identifier;
        const char* name;
        int32_t typeCode;
        int32_t runningIdx;
        const char* dataExport;
        const char* pointExport;
    };
    const Warehouse warehouses[] = {
        {"_base_sales_item_warehouse", "Sales item warehouse", SALES_ITEM_WAREHOUSE_TYPE, 188,
         "templateManager_botTypeSpecific_salesItemWarehouse",
         "templateManager_botTypeSpecific_salesItemWarehouse_pushInteractionPoint"},
        {"_base_sales_currency_warehouse", "Sales currency warehouse", SALES_CURRENCY_WAREHOUSE_TYPE, 189,
         "templateManager_botTypeSpecific_salesCurrencyWarehouse",
         "templateManager_botTypeSpecific_salesCurrencyWarehouse_pushInteractionPoint"},
    };
    const int32_t size[3] = {2, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    const int32_t roof[3] = {0, 1, 0};
    const int32_t above[3] = {0, 2, 0};
    for (const Warehouse& warehouse : warehouses) {
        const uint64_t building = id(TemplateKind::BuildableObject, warehouse.identifier);
        // Always simulated: its column is probed while it sleeps. Loaders bind to it.
        exports.registerBuilding(building, warehouse.identifier, 0, warehouse.name, 0, warehouse.typeCode, 1, 0, 1,
                                 size, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                 0, 0, warehouse.runningIdx, 0, 0, 0, 0, 255, 255, 255,
                                 buildingCategory(warehouse.typeCode));
        exports.addItemBufferEntry(building, 0);
        exports.finalizeBuilding(building);
        library.get<native::BotSalesWarehouseFn>(warehouse.dataExport)(building, SALES_WAREHOUSE_CAPACITY);
        library.get<native::BotSalesWarehousePointFn>(warehouse.pointExport)(building, roof, 0.0f, above, 1);
        ++summary.buildings;
    }
}

// --- the world features (host/WorldFeatures.cpp): an emergency beacon whose pod is drawn
// as kind 1 and refunds plates once landed, a chunk scanner of range 1 and 2 seconds a
// chunk with a speed, a range and a power module (the power module on the pole grid), a
// sign, a lamp of 1 kJ a tick and a sapling that grows for 5 seconds ---
constexpr int32_t EMERGENCY_BEACON_RUNNING_IDX = 150;
constexpr int32_t CHUNK_SCANNER_RUNNING_IDX = 151;
constexpr int32_t SCANNER_SPEED_MODULE_RUNNING_IDX = 152;
constexpr int32_t SCANNER_RANGE_MODULE_RUNNING_IDX = 153;
constexpr int32_t SCANNER_POWER_MODULE_RUNNING_IDX = 154;
constexpr int32_t SIGN_RUNNING_IDX = 155;
constexpr int32_t LAMP_RUNNING_IDX = 156;
constexpr int32_t SAPLING_RUNNING_IDX = 157;
constexpr int32_t EMERGENCY_BEACON_TYPE = 69;
constexpr int32_t CHUNK_SCANNER_TYPE = 70;
constexpr int32_t SIGN_TYPE = 38;
constexpr int32_t LAMP_TYPE = 19;
constexpr int32_t WORLD_DECOR_TYPE = 13;
constexpr int32_t POD_RENDER_KIND = 1;
constexpr int32_t SCANNER_RANGE = 1;
constexpr int32_t SCANNER_SECONDS_PER_CHUNK = 2;
constexpr int32_t SAPLING_GROWTH_SECONDS = 5;
constexpr int32_t SCANNER_LINE_RANGE = 12;

using BotEmergencyBeaconFn = void (*)(uint64_t id, int32_t objectKind, uint64_t deployedDemolitionItemId);
using BotScanningEntityFn = void (*)(uint64_t id, int32_t baseScanRange, int32_t scanTimeSeconds,
                                     int32_t rangePerRangeModule, int32_t speedPercentPerSpeedModule,
                                     uint64_t speedModuleTemplateId, uint64_t rangeModuleTemplateId,
                                     uint32_t powerCostPercentPerModule);

void registerWorldFeatureContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t noOffset[3] = {0, 0, 0};
    struct Feature {
        const char* identifier;
        const char* name;
        int32_t typeCode;
        std::array<int32_t, 3> size;
        int32_t runningIdx;
        // 1 ticked always, 2 while enabled.
        int32_t simulationType;
        int64_t energy_kjPerTick;
        bool energyGrid;
        bool poleGrid;
        int32_t powerType;
    };
    const Feature features[] = {
        {"_base_emergency_beacon", "Emergency beacon", EMERGENCY_BEACON_TYPE, {2, 2, 2}, EMERGENCY_BEACON_RUNNING_IDX,
         1, 0, false, false, 0},
        {"_base_chunk_scanner", "Chunk scanner", CHUNK_SCANNER_TYPE, {2, 1, 2}, CHUNK_SCANNER_RUNNING_IDX, 2, 1, false,
         false, 0},
        {"_base_scanner_speed_module", "Scanner speed module", MODULE_TYPE, {1, 1, 1}, SCANNER_SPEED_MODULE_RUNNING_IDX,
         0, 0, false, false, 0},
        {"_base_scanner_range_module", "Scanner range module", MODULE_TYPE, {1, 1, 1}, SCANNER_RANGE_MODULE_RUNNING_IDX,
         0, 0, false, false, 0},
        {"_base_scanner_power_module", "Scanner power module", MODULE_TYPE, {1, 1, 1}, SCANNER_POWER_MODULE_RUNNING_IDX,
         0, 0, false, true, POWER_TYPE_OWN_CONSUMER},
        {"_base_sign", "Sign", SIGN_TYPE, {1, 2, 1}, SIGN_RUNNING_IDX, 0, 0, false, false, 0},
        {"_base_lamp", "Lamp", LAMP_TYPE, {1, 1, 1}, LAMP_RUNNING_IDX, 0, 1, true, false, 0},
        {"_base_sapling", "Sapling", WORLD_DECOR_TYPE, {1, 1, 1}, SAPLING_RUNNING_IDX, 0, 0, false, false, 0},
    };
    for (const Feature& feature : features) {
        const uint64_t botId = id(TemplateKind::BuildableObject, feature.identifier);
        const bool base = feature.typeCode == CHUNK_SCANNER_TYPE;
        exports.registerBuilding(botId, feature.identifier, 0, feature.name, 0, feature.typeCode,
                                 feature.simulationType, base ? 1 : 0, 1,
                                 feature.size.data(), 0, 0, 3, 0, 0, 0, 0, 0, feature.energy_kjPerTick * FPM_ONE,
                                 feature.energyGrid ? 1 : 0, 0, feature.poleGrid ? 1 : 0,
                                 feature.poleGrid ? SCANNER_LINE_RANGE : 0, noOffset, feature.poleGrid ? 2 : 0, 0,
                                 feature.poleGrid ? 1 : 0, feature.poleGrid ? 1 : 0, NO_LOADER_INTERFACE, 0, 0, 0, 0, 0,
                                 1, 0, 0, feature.runningIdx, 0, 0, 0, feature.powerType, 255, 255, 255,
                                 buildingCategory(feature.typeCode));
        exports.finalizeBuilding(botId);
        ++summary.buildings;
    }
    const auto building = [](const char* identifier) { return id(TemplateKind::BuildableObject, identifier); };
    library.get<BotEmergencyBeaconFn>("templateManager_botTypeSpecific_emergencyBeacon")(
        building("_base_emergency_beacon"), POD_RENDER_KIND, id(TemplateKind::Item, "_base_xenoferrite_plates"));
    // The scanner carries its modules on its roof: power, speed and range, one each.
    const uint64_t scanner = building("_base_chunk_scanner");
    const int32_t belowModule[3] = {0, -1, 0};
    exports.setModular(scanner, 1, noOffset, 1, 0, 1);
    const struct {
        const char* module;
        std::array<int32_t, 3> at;
    } modules[] = {{"_base_scanner_power_module", {0, 1, 0}},
                   {"_base_scanner_speed_module", {1, 1, 0}},
                   {"_base_scanner_range_module", {0, 1, 1}}};
    for (const auto& module : modules) {
        const uint64_t moduleId = building(module.module);
        exports.setModular(moduleId, 2, belowModule, 1, 0, 0);
        const uint32_t node = exports.addConnectionNode(scanner);
        exports.placeConnectionNodeEntry(scanner, node, exports.addConnectionNodeEntry(scanner, node, moduleId),
                                         module.at.data(), 0);
        exports.addModuleLimit(scanner, moduleId, 0, 1);
    }
    library.get<BotScanningEntityFn>("templateManager_botTypeSpecific_scanningEntity")(
        scanner, SCANNER_RANGE, SCANNER_SECONDS_PER_CHUNK, 1, 50, building("_base_scanner_speed_module"),
        building("_base_scanner_range_module"), 50);
    library.get<native::BotWorldDecorFn>("templateManager_botTypeSpecific_worldDecor")(
        building("_base_sapling"), 0, 0, 0, SAPLING_GROWTH_SECONDS, 0.0f, 0);
}

// --- the super buildings (host/SuperBuildings.cpp): a monument raised in three stages (20
// plates for 1 s, 10 gears for 2 s, 5 gears at once) that refunds its levels, a research lab
// of two stages of 5 plates (0 s, as the lockstep never ticks labs) that stores science
// packs, its input loader west of it, and a radio tower drawing 1 kJ a tick through a power
// module on its roof on the pole grid ---
constexpr int32_t MONUMENT_RUNNING_IDX = 230;
constexpr int32_t RESEARCH_LAB_RUNNING_IDX = 231;
constexpr int32_t RADIO_TOWER_RUNNING_IDX = 232;
constexpr int32_t RADIO_MODULE_RUNNING_IDX = 233;
constexpr int32_t SUPER_BUILDING_TYPE = 25;
constexpr int32_t RESEARCH_LAB_TYPE = 22;
constexpr int32_t RADIO_TOWER_TYPE = 61;

using BotSuperBuildingFn = void (*)(uint64_t id, uint32_t refundsLevelItems);
using BotSuperBuildingLevelFn = void (*)(uint64_t id, int32_t seconds);
using BotSuperBuildingRequirementFn = void (*)(uint64_t id, uint32_t levelIdx, uint64_t itemId, int32_t count);
using BotSuperBuildingLoaderPositionFn = void (*)(uint64_t id, const int32_t* position);
using BotResearchLabFn = void (*)(uint64_t id, uint64_t sciencePackItemId);

void registerSuperBuildingContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t noOffset[3] = {0, 0, 0};
    struct SuperRecord {
        const char* identifier;
        const char* name;
        int32_t typeCode;
        std::array<int32_t, 3> size;
        int32_t runningIdx;
        // Each level: seconds, then (item, count) pairs.
        std::vector<std::pair<int32_t, std::vector<Amount>>> levels;
    };
    const SuperRecord supers[] = {
        {"_base_monument", "Monument", SUPER_BUILDING_TYPE, {3, 2, 3}, MONUMENT_RUNNING_IDX,
         {{1, {{"_base_xenoferrite_plates", 20}}}, {2, {{"_base_xenoferrite_gears", 10}}},
          {0, {{"_base_xenoferrite_gears", 5}}}}},
        {"_base_research_lab", "Research lab", RESEARCH_LAB_TYPE, {1, 1, 1}, RESEARCH_LAB_RUNNING_IDX,
         {{0, {{"_base_xenoferrite_plates", 5}}}, {0, {{"_base_xenoferrite_plates", 5}}}}},
    };
    for (const SuperRecord& building : supers) {
        const uint64_t botId = id(TemplateKind::BuildableObject, building.identifier);
        // Ticked while a stage's time runs (sleep bit 4); loaders bind where the template says.
        exports.registerBuilding(botId, building.identifier, 0, building.name, 0, building.typeCode, 2, 4, 0,
                                 building.size.data(), 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 1, 0, 0, building.runningIdx, 0, 0, 0, 0, 255, 255, 255,
                                 buildingCategory(building.typeCode));
        exports.finalizeBuilding(botId);
        library.get<BotSuperBuildingFn>("templateManager_botTypeSpecific_superBuilding")(botId, 1);
        uint32_t levelIdx = 0;
        for (const auto& [seconds, requirements] : building.levels) {
            library.get<BotSuperBuildingLevelFn>("templateManager_botTypeSpecific_superBuilding_addLevel")(botId,
                                                                                                          seconds);
            for (const Amount& requirement : requirements) {
                library.get<BotSuperBuildingRequirementFn>(
                    "templateManager_botTypeSpecific_superBuilding_addLevelRequirement")(
                    botId, levelIdx, id(TemplateKind::Item, requirement.identifier), requirement.count);
            }
            ++levelIdx;
        }
        ++summary.buildings;
    }
    const uint64_t lab = id(TemplateKind::BuildableObject, "_base_research_lab");
    const int32_t westOfLab[3] = {-1, 0, 0};
    const char* const loaderPosition = "templateManager_botTypeSpecific_superBuilding_addAllowedLoaderPosition";
    library.get<BotSuperBuildingLoaderPositionFn>(loaderPosition)(lab, westOfLab);
    library.get<BotResearchLabFn>("templateManager_botTypeSpecific_researchLab")(
        lab, id(TemplateKind::Item, "_base_science_pack_i"));

    const uint64_t tower = id(TemplateKind::BuildableObject, "_base_radio_tower");
    const uint64_t module = id(TemplateKind::BuildableObject, "_base_radio_module");
    const int32_t towerSize[3] = {1, 3, 1};
    const int32_t oneBlock[3] = {1, 1, 1};
    // Ticked while enabled; its power module is a pole-grid consumer of one line.
    exports.registerBuilding(tower, "_base_radio_tower", 0, "Radio tower", 0, RADIO_TOWER_TYPE, 2, 1, 1, towerSize, 0,
                             0, 3, 0, 0, 0, 0, 0, FPM_ONE, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, NO_LOADER_INTERFACE, 0, 0,
                             0, 0, 0, 1, 0, 0, RADIO_TOWER_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(RADIO_TOWER_TYPE));
    exports.finalizeBuilding(tower);
    exports.registerBuilding(module, "_base_radio_module", 0, "Radio power module", 0, MODULE_TYPE, 0, 0, 1, oneBlock,
                             0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, DRILL_LINE_RANGE, noOffset, 1, 0, 1, 1,
                             NO_LOADER_INTERFACE, 0, 0, 0, 0, 0, 1, 0, 0, RADIO_MODULE_RUNNING_IDX, 0, 0, 0,
                             POWER_TYPE_OWN_CONSUMER, 255, 255, 255, buildingCategory(MODULE_TYPE));
    exports.finalizeBuilding(module);
    summary.buildings += 2;
    const int32_t belowModule[3] = {0, -1, 0};
    const int32_t roof[3] = {0, 3, 0};
    exports.setModular(tower, 1, noOffset, 1, 0, 1);
    exports.setModular(module, 2, belowModule, 1, 0, 0);
    const uint32_t node = exports.addConnectionNode(tower);
    exports.placeConnectionNodeEntry(tower, node, exports.addConnectionNodeEntry(tower, node, module), roof, 0);
    exports.addModuleLimit(tower, module, 0, 1);
}

// --- the generators of the building-part grid (host/Placement.cpp powers scenes with the
// first, the benchmark factory's cells burn in the second): each burns biomass for 600 kJ a
// second into the floor block it stands on ---
constexpr int64_t LVG_GENERATOR_OUTPUT_KJ_PER_SECOND = 600;

struct LvgGeneratorRecord {
    const char* identifier;
    const char* name;
    // The item that places it; null for one the host places itself.
    const char* item;
    int32_t runningIdx;
    // The burner generator counts as producer type 0.
    int32_t producerIdx;
};

const LvgGeneratorRecord LVG_GENERATORS[] = {
    {"_base_lvg_generator_i", "Generator", nullptr, 90, 1},
    {"_base_biomass_burner", "Biomass burner", "_base_biomass_burner", 140, 2},
};

void registerLvgGeneratorContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t size[3] = {1, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    for (const LvgGeneratorRecord& record : LVG_GENERATORS) {
        const uint64_t generator = id(TemplateKind::BuildableObject, record.identifier);
        const uint64_t itemId = record.item == nullptr ? 0 : id(TemplateKind::Item, record.item);
        // Always simulated (no sleep bits); an energy producer on the grid below it, with a
        // solid-fuel manager and loaders for its fuel.
        exports.registerBuilding(generator, record.identifier, 0, record.name, itemId, 20, 2, 0, 1, size, 0, 0, 3, 0,
                                 0, 0, 0, 1, 0, 1, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                                 record.runningIdx, record.producerIdx, 0, 0, 0, 255, 255, 255,
                                 buildingCategory(20));
        // The fuel slot, then the residual slot.
        exports.addItemBufferEntry(generator, 1);
        exports.addItemBufferEntry(generator, 2);
        exports.finalizeBuilding(generator);
        library.get<native::BotLvgGeneratorFn>("templateManager_botTypeSpecific_lvgGenerator")(
            generator, id(TemplateKind::Item, "_base_biomass"),
            static_cast<uint64_t>(LVG_GENERATOR_OUTPUT_KJ_PER_SECOND * FPM_ONE), FPM_ONE);
        if (record.item != nullptr) {
            exports.setBuilding(itemId, generator, 0);
        }
        ++summary.buildings;
    }
}

// --- solar power (host/SolarPower.cpp): a solar panel of 60 kJ/s at midday (12 at dawn and
// dusk), a battery of 100 kJ, and an assembler on the pole grid that draws 0.5 kJ a tick
// while it crafts ---
constexpr int32_t SOLAR_PANEL_RUNNING_IDX = 85;
constexpr int32_t BATTERY_RUNNING_IDX = 86;
constexpr int32_t POLE_ASSEMBLER_RUNNING_IDX = 87;
constexpr int32_t SOLAR_PANEL_TYPE = 14;
constexpr int32_t BATTERY_TYPE = 7;
constexpr int32_t SOLAR_POWER_ROLE_PRODUCER = 1;
constexpr int32_t SOLAR_POWER_ROLE_BATTERY = 3;
constexpr int64_t POLE_ASSEMBLER_DEMAND_KJ_PER_TICK_FPM = FPM_ONE / 2;
constexpr int32_t SOLAR_LINE_RANGE = 12;

void registerSolarPowerContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t noOffset[3] = {0, 0, 0};
    const int32_t panelSize[3] = {2, 1, 2};
    const int32_t batterySize[3] = {1, 2, 1};
    const int32_t oneBlock[3] = {1, 1, 1};
    // Both on the pole grid (lines of kind 1); the panel ticks always, the battery never.
    const uint64_t panel = id(TemplateKind::BuildableObject, "_base_solar_panel_i");
    exports.registerBuilding(panel, "_base_solar_panel_i", 0, "Solar panel", 0, SOLAR_PANEL_TYPE, 1, 0, 1, panelSize, 0,
                             0, 3, 0, 0, 0, 0, SOLAR_POWER_ROLE_PRODUCER, 0, 0, 1, 1, SOLAR_LINE_RANGE, noOffset, 2, 0, 1,
                             1, 1, 0, 0, 0, 0, 0, 1, 0, 0, SOLAR_PANEL_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(SOLAR_PANEL_TYPE));
    exports.finalizeBuilding(panel);
    library.get<native::BotSolarPanelFn>("templateManager_botTypeSpecific_solarPanel")(panel, 60 * FPM_ONE,
                                                                                       12 * FPM_ONE, 0);
    const uint64_t battery = id(TemplateKind::BuildableObject, "_base_battery_i");
    exports.registerBuilding(battery, "_base_battery_i", 0, "Battery", 0, BATTERY_TYPE, 0, 0, 1, batterySize, 0, 0, 3,
                             0, 0, 0, 0, SOLAR_POWER_ROLE_BATTERY, 0, 0, 0, 1, SOLAR_LINE_RANGE, noOffset, 2, 0, 1, 1,
                             1, 0, 0, 0, 0, 0, 1, 0, 0, BATTERY_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(BATTERY_TYPE));
    exports.finalizeBuilding(battery);
    library.get<native::BotBatteryFn>("templateManager_botTypeSpecific_battery")(battery, 100 * FPM_ONE);
    // Simulated while enabled and at work, like the smelter; its consumer manager makes the
    // pole-grid consumer from the pole-grid flag.
    const uint64_t assembler = id(TemplateKind::BuildableObject, "_base_pole_assembler_i");
    exports.registerBuilding(assembler, "_base_pole_assembler_i", 0, "Pole-grid assembler", 0, 1, 2, 5, 0, oneBlock, 0,
                             0, 3, 0, 0, 0, 0, 0, POLE_ASSEMBLER_DEMAND_KJ_PER_TICK_FPM, 0, 0, 1, SOLAR_LINE_RANGE,
                             noOffset, 2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, POLE_ASSEMBLER_RUNNING_IDX, 0, 0, 0, 2,
                             255, 255, 255, buildingCategory(1));
    for (int32_t slot = 0; slot < 16; ++slot) {
        exports.addItemBufferEntry(assembler, 0);
    }
    exports.finalizeBuilding(assembler);
    exports.setProducer(assembler, 0, FPM_ONE, 0, 0xFFFFFFFFu);
    exports.pushProducerTag(assembler, id(TemplateKind::CraftingTag, "assembler"));
    summary.buildings += 3;
}

// --- the transport drone port (host/DronePorts.cpp): three drones of four items each on its
// roof, cruising at y 240 at 20 blocks a second ---
constexpr int32_t DRONE_PORT_RUNNING_IDX = 80;
constexpr int32_t DRONE_PORT_TYPE = 64;
constexpr int32_t DRONE_PORT_CAPACITY = 4;

void registerDronePortContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint64_t port = id(TemplateKind::BuildableObject, "_base_transport_drone_port_i");
    const int32_t size[3] = {2, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    // Always simulated: its drones fly and its column is probed while it sleeps. Loaders do
    // not bind to it: it holds no items of its own.
    exports.registerBuilding(port, "_base_transport_drone_port_i", 0, "Transport drone port", 0, DRONE_PORT_TYPE, 1, 0,
                             1, size, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, NO_LOADER_INTERFACE,
                             0, 0, 0, 0, 0, 1, 0, 0, DRONE_PORT_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(DRONE_PORT_TYPE));
    exports.finalizeBuilding(port);
    library.get<native::BotTransportDronePortFn>("templateManager_botTypeSpecific_transportDronePort")(
        port, 0, DRONE_PORT_CAPACITY, 240.0f, 20.0f, 180.0f);
    const auto pushDock = library.get<native::BotTransportDronePortOffsetFn>(
        "templateManager_botTypeSpecific_transportDronePort_pushDroneOffset");
    const int32_t docks[3][3] = {{0, 1, 0}, {1, 1, 0}, {0, 1, 1}};
    for (const auto& dock : docks) {
        pushDock(port, dock);
    }
    ++summary.buildings;
}

// --- the boiler (host/Boilers.cpp, among the buildings above): water to steam, 60 l/s in
// and 120 l/s out at full conversion ---
void registerBoilerContent(const NativeLibrary& library, const Exports& exports) {
    const uint64_t boiler = id(TemplateKind::BuildableObject, "_base_boiler_i");
    const int32_t cell[3] = {0, 0, 0};
    const int32_t north[3] = {0, 0, -1};
    // Its water box opens south (+z); its steam leaves north.
    exports.enableFluidBoxes(boiler, 0);
    exports.addFluidBoxConnector(boiler, exports.addFluidBox(boiler, 100.0f), 0, cell, 16);
    const auto addIOBox = library.get<native::RegisterIOFluidBoxFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBox");
    library.get<native::RegisterIOFluidBoxConnectorFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBoxConnector")(
        boiler, addIOBox(boiler, 0, 0, 20.0f, 120.0f, 0, 0), 0, cell, north);
    library.get<native::BotBoilerFn>("templateManager_botTypeSpecific_boilerEntity")(
        boiler, id(TemplateKind::Element, "_base_water"), id(TemplateKind::Element, "_base_steam"), 60.0f, 120.0f);
}

// --- the blast furnace and the resource converter (host/ModularProduction.cpp): a converter
// whose grid power module turns 60 l/s of water into as much hot air, and a furnace with a
// tower (its belt input from the west), a hot-air inlet, an output module for the molten
// metal and the slag of a shutdown, and a gas drain; it heats 20 degrees a tick to 1000,
// works from 500 and melts a unit a second at full heat, 10 units to a tower ---
constexpr int32_t CONVERTER_RUNNING_IDX = 100;
constexpr int32_t CONVERTER_POWER_MODULE_RUNNING_IDX = 101;
constexpr int32_t BLAST_FURNACE_RUNNING_IDX = 102;
constexpr int32_t FURNACE_TOWER_RUNNING_IDX = 103;
constexpr int32_t FURNACE_HOT_AIR_INLET_RUNNING_IDX = 104;
constexpr int32_t FURNACE_OUTPUT_MODULE_RUNNING_IDX = 125;
constexpr int32_t FURNACE_GAS_DRAIN_RUNNING_IDX = 126;
constexpr int32_t RESOURCE_CONVERTER_TYPE = 39;
constexpr int32_t BLAST_FURNACE_TYPE = 35;
// Simulated while the sleep bit "enabled" allows.
constexpr int32_t SIMULATED_WHILE_AWAKE = 2;
constexpr uint8_t ENABLED_SLEEP_BIT = 1;
constexpr int64_t CONVERTER_WATER_LITRES_PER_SECOND = 60;
constexpr int64_t CONVERTER_POWER_KJ_PER_TICK = 1;

void registerModularProductionContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    struct ModularPart {
        const char* identifier;
        const char* name;
        int32_t typeCode;
        std::array<int32_t, 3> size;
        int32_t runningIdx;
        // 2: carries its base's power consumer, on the energy grid above it.
        int32_t powerType;
    };
    const ModularPart parts[] = {
        {"_base_resource_converter", "Resource converter", RESOURCE_CONVERTER_TYPE, {1, 1, 1}, CONVERTER_RUNNING_IDX, 0},
        {"_base_converter_power_module", "Converter power module", MODULE_TYPE, {1, 1, 1},
         CONVERTER_POWER_MODULE_RUNNING_IDX, 2},
        {"_base_blast_furnace", "Blast furnace", BLAST_FURNACE_TYPE, {3, 1, 3}, BLAST_FURNACE_RUNNING_IDX, 0},
        {"_base_bf_tower", "Blast furnace tower", MODULE_TYPE, {1, 1, 1}, FURNACE_TOWER_RUNNING_IDX, 0},
        {"_base_bf_hot_air_inlet", "Hot-air inlet", MODULE_TYPE, {1, 1, 1}, FURNACE_HOT_AIR_INLET_RUNNING_IDX, 0},
        {"_base_bf_output", "Blast furnace output", MODULE_TYPE, {1, 1, 1}, FURNACE_OUTPUT_MODULE_RUNNING_IDX, 0},
        {"_base_bf_gas_drain", "Gas exhaust drain", MODULE_TYPE, {1, 1, 1}, FURNACE_GAS_DRAIN_RUNNING_IDX, 0},
    };
    const int32_t noOffset[3] = {0, 0, 0};
    for (const ModularPart& part : parts) {
        const uint64_t botId = id(TemplateKind::BuildableObject, part.identifier);
        const bool base = part.typeCode != MODULE_TYPE;
        const bool powered = part.powerType == 2;
        exports.registerBuilding(botId, part.identifier, 0, part.name, 0, part.typeCode,
                                 base ? SIMULATED_WHILE_AWAKE : 0, base ? ENABLED_SLEEP_BIT : 0, base ? 0 : 1,
                                 part.size.data(), 0, 0, powered ? 2 : 3, 0, 0, 0, 0, 0,
                                 powered ? CONVERTER_POWER_KJ_PER_TICK * FPM_ONE : 0, powered ? 1 : 0, 0, 0, 0,
                                 noOffset, 0, 0, 0, 0, NO_LOADER_INTERFACE, 0, 0, 0, 0, 0, 1, 0, 0, part.runningIdx, 0,
                                 0, 0, part.powerType, 255, 255, 255, buildingCategory(part.typeCode));
        exports.finalizeBuilding(botId);
        ++summary.buildings;
    }
    const auto building = [](const char* identifier) { return id(TemplateKind::BuildableObject, identifier); };
    const auto element = [](const char* identifier) { return id(TemplateKind::Element, identifier); };
    // Bases carry their modules on the roof; a module finds its base one block below.
    const int32_t belowModule[3] = {0, -1, 0};
    const auto addModules = [&](const char* base, bool requiresPowerModule,
                                std::initializer_list<ModuleRecord> modules) {
        exports.setModular(building(base), 1, noOffset, 1, 0, requiresPowerModule ? 1 : 0);
        for (const ModuleRecord& module : modules) {
            const uint64_t moduleId = building(module.module);
            exports.setModular(moduleId, 2, belowModule, 1, 0, 0);
            const uint32_t node = exports.addConnectionNode(building(base));
            const uint32_t entry = exports.addConnectionNodeEntry(building(base), node, moduleId);
            exports.placeConnectionNodeEntry(building(base), node, entry, module.nodePosition.data(), 0);
            exports.addModuleLimit(building(base), moduleId, module.minModules, module.maxModules);
        }
    };
    addModules("_base_resource_converter", true, {{"_base_converter_power_module", {0, 1, 0}, 1, 1}});
    addModules("_base_blast_furnace", false,
               {{"_base_bf_hot_air_inlet", {0, 1, 2}, 1, 1},
                {"_base_bf_tower", {1, 1, 1}, 1, 1},
                {"_base_bf_output", {2, 1, 2}, 1, 1},
                {"_base_bf_gas_drain", {2, 1, 0}, 0, 1}});

    // The modules' fluid boxes, with a fixed element where one belongs (the drain takes the
    // mode's waste gas); a connector from the module's cell to the neighbour given.
    const auto addIOBox = library.get<native::RegisterIOFluidBoxFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBox");
    const auto addIOConnector = library.get<native::RegisterIOFluidBoxConnectorFn>(
        "templateManager_component_FluidBoxManager_registerIOFluidBoxConnector");
    const int32_t cell[3] = {0, 0, 0};
    const int32_t west[3] = {-1, 0, 0};
    const int32_t east[3] = {1, 0, 0};
    const int32_t above[3] = {0, 1, 0};
    struct ModuleBox {
        const char* module;
        float capacity_l;
        float transferRate;
        bool isInput;
        const char* element;
        const int32_t* neighbour;
    };
    const ModuleBox boxes[] = {
        {"_base_converter_power_module", 20.0f, 120.0f, true, "_base_water", west},
        {"_base_converter_power_module", 20.0f, 120.0f, false, "_base_hot_air", east},
        {"_base_bf_hot_air_inlet", 50.0f, 120.0f, true, "_base_hot_air", west},
        {"_base_bf_output", 200.0f, 600.0f, false, "_base_molten_xenoferrite", east},
        // The slag of a shutdown stays in its box.
        {"_base_bf_output", 4000.0f, 600.0f, false, "_base_slag", nullptr},
        {"_base_bf_gas_drain", 200.0f, 1200.0f, false, nullptr, above},
    };
    std::string enabledModule;
    for (const ModuleBox& box : boxes) {
        const uint64_t moduleId = building(box.module);
        if (enabledModule != box.module) {
            exports.enableFluidBoxes(moduleId, 0);
            enabledModule = box.module;
        }
        const uint32_t idx = addIOBox(moduleId, 0, 0, box.capacity_l, box.transferRate, box.isInput ? 1 : 0,
                                      box.element == nullptr ? 0 : element(box.element));
        if (box.neighbour != nullptr) {
            addIOConnector(moduleId, idx, 0, cell, box.neighbour);
        }
    }
    // Ore enters the tower from a belt on its west.
    exports.enableBeltConnections(building("_base_bf_tower"));
    exports.addBeltConnection(building("_base_bf_tower"), west, cell, 1);

    library.get<native::BotResourceConverterFn>("templateManager_botTypeSpecific_resourceConverter")(
        building("_base_resource_converter"), 0, 0, 0, CONVERTER_POWER_KJ_PER_TICK * FPM_ONE);
    const auto addElemental = library.get<native::BotResourceConverterElementalFn>(
        "templateManager_botTypeSpecific_resourceConverter_addElemental");
    addElemental(1, building("_base_resource_converter"), element("_base_water"),
                 CONVERTER_WATER_LITRES_PER_SECOND * FPM_ONE);
    addElemental(0, building("_base_resource_converter"), element("_base_hot_air"),
                 CONVERTER_WATER_LITRES_PER_SECOND * FPM_ONE);

    // The speed counts a 3600th of it a tick: 60 is a unit a second. Temperatures in
    // degrees, half a litre of hot air a tick.
    library.get<native::BotBlastFurnaceFn>("templateManager_botTypeSpecific_blastFurnace")(
        building("_base_blast_furnace"), 60 * FPM_ONE, 2 * FPM_ONE, 1000 * FPM_ONE, 500 * FPM_ONE,
        element("_base_hot_air"), 1, 3, 10 * FPM_ONE, 0, building("_base_bf_tower"), building("_base_bf_gas_drain"), 0,
        FPM_ONE / 2, 10 * FPM_ONE, 20 * FPM_ONE, 0);
}

// --- construction (host/ConstructionDrones.cpp): a construction drone port whose drone
// builds a quarter item a tick, a construction warehouse that recycles five rubble a step,
// and a fast transport drone port that carries material to construction sites ---
constexpr int32_t CONSTRUCTION_PORT_RUNNING_IDX = 120;
constexpr int32_t CONSTRUCTION_WAREHOUSE_RUNNING_IDX = 121;
constexpr int32_t SUPPLY_PORT_RUNNING_IDX = 122;
constexpr int32_t CONSTRUCTION_PORT_TYPE = 41;
constexpr int32_t CONSTRUCTION_WAREHOUSE_TYPE = 62;
// Their consumer manager holds an energy-grid consumer: the port recharges and the warehouse
// recycles from the floor grid under them (its connector side, below).
constexpr int32_t CONSUMER_MANAGER_POWER = 2;
constexpr uint32_t ENERGY_GRID_CONSUMER = 1;

void registerConstructionContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t size[3] = {2, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    const uint64_t port = id(TemplateKind::BuildableObject, "_base_construction_drone_port_i");
    exports.registerBuilding(port, "_base_construction_drone_port_i", 0, "Construction drone port", 0,
                             CONSTRUCTION_PORT_TYPE, 1, 0, 1, size, 0, 0, 3, 0, 0, 0, 0, 0, 0, ENERGY_GRID_CONSUMER, 0,
                             0, 0, noOffset,
                             0, 0, 0, 0, NO_LOADER_INTERFACE, 0, 0, 0, 0, 0, 1, 0, 0, CONSTRUCTION_PORT_RUNNING_IDX, 0,
                             0, 0, CONSUMER_MANAGER_POWER, 255, 255, 255, buildingCategory(CONSTRUCTION_PORT_TYPE));
    exports.finalizeBuilding(port);
    // A quarter item a tick; 300 kJ to pay back first at 60 kJ a second, 1 kJ per item built.
    library.get<native::BotConstructionDronePortFn>("templateManager_botTypeSpecific_constructionDronePort")(
        port, FPM_ONE / 4, 0, 1.0f, 192.0f, 30.0f, 360.0f, 300 * FPM_ONE, FPM_ONE, 60 * FPM_ONE);

    const uint64_t warehouse = id(TemplateKind::BuildableObject, "_base_construction_warehouse_i");
    exports.registerBuilding(warehouse, "_base_construction_warehouse_i", 0, "Construction warehouse", 0,
                             CONSTRUCTION_WAREHOUSE_TYPE, 1, 0, 1, size, 0, 0, 3, 0, 0, 0, 0, 0, 0,
                             ENERGY_GRID_CONSUMER, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, CONSTRUCTION_WAREHOUSE_RUNNING_IDX, 0, 0, 0,
                             CONSUMER_MANAGER_POWER, 255, 255, 255, buildingCategory(CONSTRUCTION_WAREHOUSE_TYPE));
    exports.finalizeBuilding(warehouse);
    library.get<native::BotConstructionWarehouseFn>("templateManager_botTypeSpecific_constructionWarehouse")(
        warehouse, 5, 60 * FPM_ONE);
    // Two landing places on its roof: two drones may descend within one landing interval.
    const auto pushPoint = library.get<native::BotConstructionWarehousePointFn>(
        "templateManager_botTypeSpecific_constructionWarehouse_pushInteractionPoint");
    const int32_t points[2][3] = {{0, 1, 0}, {1, 1, 1}};
    const int32_t above[2][3] = {{0, 2, 0}, {1, 2, 1}};
    for (int i = 0; i < 2; ++i) {
        pushPoint(warehouse, points[i], 0.0f, above[i], 1);
    }

    const uint64_t supply = id(TemplateKind::BuildableObject, "_base_supply_drone_port_i");
    exports.registerBuilding(supply, "_base_supply_drone_port_i", 0, "Supply drone port", 0, DRONE_PORT_TYPE, 1, 0, 1,
                             size, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, NO_LOADER_INTERFACE, 0,
                             0, 0, 0, 0, 1, 0, 0, SUPPLY_PORT_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(DRONE_PORT_TYPE));
    exports.finalizeBuilding(supply);
    // Ten items a drone, low and fast: a trip over the short distances of the scene.
    library.get<native::BotTransportDronePortFn>("templateManager_botTypeSpecific_transportDronePort")(
        supply, 0, 10, 188.0f, 60.0f, 720.0f);
    const auto pushDock = library.get<native::BotTransportDronePortOffsetFn>(
        "templateManager_botTypeSpecific_transportDronePort_pushDroneOffset");
    const int32_t docks[2][3] = {{0, 1, 0}, {1, 1, 1}};
    for (const auto& dock : docks) {
        pushDock(supply, dock);
    }
    summary.buildings += 3;
}

// --- drone-ship stations (host/DroneShips.cpp): a ship station whose ship carries ten stacks,
// and a receiving station; both take loaders and are always simulated ---
constexpr int32_t DRONE_SHIP_STATION_RUNNING_IDX = 115;
constexpr int32_t DRONE_RECEIVING_STATION_RUNNING_IDX = 116;
constexpr int32_t DRONE_TRANSPORT_TYPE = 59;

void registerDroneShipContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t size[3] = {2, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    const auto droneTransport = library.get<native::BotDroneTransportFn>("templateManager_botTypeSpecific_droneTransport");
    const struct {
        const char* identifier;
        const char* name;
        int32_t runningIdx;
        bool hasShip;
    } stations[] = {{"_base_drone_ship_station_i", "Drone-ship station", DRONE_SHIP_STATION_RUNNING_IDX, true},
                    {"_base_drone_receiving_station_i", "Drone receiving station", DRONE_RECEIVING_STATION_RUNNING_IDX,
                     false}};
    for (const auto& station : stations) {
        const uint64_t bot = id(TemplateKind::BuildableObject, station.identifier);
        exports.registerBuilding(bot, station.identifier, 0, station.name, 0, DRONE_TRANSPORT_TYPE, 1, 0, 1, size, 0,
                                 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                 station.runningIdx, 0, 0, 0, 0, 255, 255, 255, buildingCategory(DRONE_TRANSPORT_TYPE));
        for (int32_t slot = 0; slot < 10; ++slot) {
            exports.addItemBufferEntry(bot, 0);
        }
        exports.finalizeBuilding(bot);
        // A kJ a second of flight charged at 30 kJ a second; 120 blocks and 360 degrees a
        // second; docked a block above the base.
        droneTransport(bot, station.hasShip ? 1 : 0, FPM_ONE, 30 * FPM_ONE, 120.0f, 360.0f, 0, 1.0f);
        ++summary.buildings;
    }
}
// --- trains (host/Trains.cpp) ---
constexpr int32_t TRAIN_STATION_RUNNING_IDX = 181;
constexpr int32_t TRAIN_STATION_TYPE = 42;

void registerTrainContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint64_t track = id(TemplateKind::TrainTrack, SAMPLE_TRAIN_TRACK);
    library.get<native::RegisterTrainTrackTemplateFn>("templateManager_registerTrainTrackTemplate")(
        track, SAMPLE_TRAIN_TRACK, 0, "Train track", "", 40, 0);
    const auto addVariant = library.get<native::AddTrainTrackVariantFn>("templateManager_addTrainTrackTemplateOrientationVariant");
    const auto connect = library.get<native::SetTrainTrackConnectionFn>(
        "templateManager_addTrainTrackTemplateOrientationVariantData");
    const auto addBox = library.get<native::AddTrainTrackBoxFn>("templateManager_addTrainTrackTemplateOrientationAABB");
    // Per variant: its two end blocks, the blocks they lead into and the piece's box.
    const int32_t ends[2][4][3] = {{{0, 0, 0}, {0, 0, -1}, {0, 0, 3}, {0, 0, 4}},
                                   {{0, 0, 0}, {-1, 0, 0}, {3, 0, 0}, {4, 0, 0}}};
    const int32_t boxes[2][6] = {{0, 0, 0, 1, 1, 4}, {0, 0, 0, 4, 1, 1}};
    for (uint32_t variant = 0; variant < 2; ++variant) {
        addVariant(track);
        connect(track, variant, 0, ends[variant][0], ends[variant][1], 1);
        connect(track, variant, 1, ends[variant][2], ends[variant][3], 1);
        addBox(track, variant, boxes[variant]);
    }
    const auto registerVehicle =
        library.get<native::RegisterTrainVehicleTemplateFn>("templateManager_registerTrainVehicleTemplate");
    // Bogies of 3 slots, 1 and 2 slots from the ends.
    registerVehicle(id(TemplateKind::TrainVehicle, SAMPLE_LOCOMOTIVE), SAMPLE_LOCOMOTIVE, 0, "Locomotive", "", 0, 11,
                    3, 1, 0);
    registerVehicle(id(TemplateKind::TrainVehicle, SAMPLE_WAGON), SAMPLE_WAGON, 0, "Wagon", "", 0, 21, 3, 2, 0);

    const uint64_t station = id(TemplateKind::BuildableObject, SAMPLE_TRAIN_STATION);
    const int32_t size[3] = {4, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    exports.registerBuilding(station, SAMPLE_TRAIN_STATION, 0, "Train loading station", 0, TRAIN_STATION_TYPE, 1, 0, 1,
                             size, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                             0, TRAIN_STATION_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(TRAIN_STATION_TYPE));
    exports.finalizeBuilding(station);
    const int32_t linkPoints[2][3] = {{0, 0, -1}, {3, 0, -1}};
    library.get<native::BotTrainStationFn>("templateManager_botTypeSpecific_trainLoadingStation")(
        station, 0, linkPoints[0], linkPoints[1]);
    library.get<native::BotTrainStationTrackFn>("templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplate")(
        station, track);
    library.get<native::BotTrainStationTrackOrientationFn>(
        "templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation")(station, 0, 0, 1);
    ++summary.buildings;
}


// --- elevators (host/Elevators.cpp): a station three levels high on a 2 x 2 footprint, on
// a pole grid, whose shaft is built of one-level structures ---
constexpr int32_t ELEVATOR_STATION_RUNNING_IDX = 182;
constexpr int32_t ELEVATOR_STRUCTURE_RUNNING_IDX = 183;
constexpr int32_t ELEVATOR_STATION_TYPE = 32;
constexpr int32_t ELEVATOR_STRUCTURE_TYPE = 33;

void registerElevatorContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t stationSize[3] = {2, 3, 2};
    const int32_t structureSize[3] = {2, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    const uint64_t station = id(TemplateKind::BuildableObject, "_base_elevator_station_i");
    const uint64_t structure = id(TemplateKind::BuildableObject, "_base_elevator_shaft_i");
    // The station replaces a level of shaft as it joins: the shaft gives back its plates.
    const uint64_t shaftItem = id(TemplateKind::Item, "_base_xenoferrite_plates");
    exports.registerBuilding(structure, "_base_elevator_shaft_i", 0, "Elevator shaft", shaftItem,
                             ELEVATOR_STRUCTURE_TYPE, 0, 0, 1, structureSize, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 1, 0,
                             0, 0, 0, 0, 1, 0, 0, ELEVATOR_STRUCTURE_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(ELEVATOR_STRUCTURE_TYPE));
    exports.finalizeBuilding(structure);
    exports.registerBuilding(station, "_base_elevator_station_i", 0, "Elevator station", 0, ELEVATOR_STATION_TYPE, 0,
                             0, 1, stationSize, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, noOffset, 4, 0, 1, 1, 1, 0, 0,
                             0, 0, 0, 1, 0, 0, ELEVATOR_STATION_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(ELEVATOR_STATION_TYPE));
    exports.finalizeBuilding(station);
    library.get<native::BotElevatorStationFn>("templateManager_botTypeSpecific_elevatorStation")(station, structure);
    summary.buildings += 2;
}

// --- minecart depots (host/MinecartDepots.cpp): a depot of 3 x 3 x 4 on a pole grid whose
// track connection faces west, track pieces of 4 x 1 x 4 blocks (400 slots) placed by their
// item, and a rail miner of two pieces' length (its targets stay on the line) mining stone
// and the ore vein's core ---
constexpr int32_t MINECART_DEPOT_TYPE = 28;
constexpr int32_t MINECART_TRACKS_TYPE = 29;
constexpr int32_t MINECART_DEPOT_RUNNING_IDX = 231;
constexpr int32_t MINECART_TRACKS_RUNNING_IDX = 232;
constexpr int32_t MINECART_TRACK_ITEM_RUNNING_IDX = 431;
constexpr int32_t RAIL_MINER_ITEM_RUNNING_IDX = 432;
constexpr uint32_t MINECART_PIECE_SLOTS = 400;
constexpr uint32_t RAIL_MINER_FLAG = 0x100;

using BotMinecartTracksFn = void (*)(uint64_t id, const int32_t* row0Block, const int32_t* row1Block,
                                     int32_t row0Direction, int32_t row1Direction, uint32_t trackSlotLength);
using BotMinecartDepotFn = void (*)(uint64_t id, const int32_t* connectionBlock, int32_t connectionDirection,
                                    int32_t outputSlotCount, int32_t unused, uint64_t trackItemId);
using ItRailMinerFn = void (*)(uint64_t itemId, int32_t minecartSpeed, int32_t railMinerSpeed,
                               int32_t railMinerSlotLength);

void registerMinecartContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint32_t noItemOffset[3] = {0, 0, 0};
    const int32_t noOffset[3] = {0, 0, 0};
    const uint64_t trackItem = id(TemplateKind::Item, "_base_minecart_track_i");
    const uint64_t railMiner = id(TemplateKind::Item, "_base_rail_miner");
    exports.registerItem(trackItem, "_base_minecart_track_i", 0, "Minecart track", "Minecart track", "", 50, 0, 0,
                         MINECART_TRACK_ITEM_RUNNING_IDX, 0, 0, 0, noItemOffset, MINECART_TRACK_ITEM_RUNNING_IDX, 0,
                         0, 0);
    exports.registerItem(railMiner, "_base_rail_miner", 0, "Rail miner", "Rail miner", "", 1, 0, 0,
                         RAIL_MINER_ITEM_RUNNING_IDX, 0, 0, 0, noItemOffset, RAIL_MINER_ITEM_RUNNING_IDX, 0, 0, 0);
    exports.setItemFlag(railMiner, static_cast<int32_t>(RAIL_MINER_FLAG));
    const uint64_t depot = id(TemplateKind::BuildableObject, "_base_minecart_depot_i");
    const uint64_t tracks = id(TemplateKind::BuildableObject, "_base_minecart_track_i");
    const int32_t depotSize[3] = {3, 3, 4};
    const int32_t trackSize[3] = {4, 1, 4};
    exports.registerBuilding(depot, "_base_minecart_depot_i", 0, "Minecart depot", 0, MINECART_DEPOT_TYPE, 1, 0, 1,
                             depotSize, 0, 0, 3, 0, 0, 0, 0, 0, FPM_ONE, 0, 0, 1, 12, noOffset, 2, 0, 1, 1, 0, 0, 0,
                             0, 0, 0, 1, 0, 0, MINECART_DEPOT_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(MINECART_DEPOT_TYPE));
    exports.finalizeBuilding(depot);
    exports.registerBuilding(tracks, "_base_minecart_track_i", 0, "Minecart track", trackItem, MINECART_TRACKS_TYPE,
                             0, 0, 1, trackSize, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0,
                             NO_LOADER_INTERFACE, 0, 0, 0, 0, 0, 1, 0, 0, MINECART_TRACKS_RUNNING_IDX, 0, 0, 0, 0, 255,
                             255, 255, buildingCategory(MINECART_TRACKS_TYPE));
    exports.finalizeBuilding(tracks);
    exports.setBuilding(trackItem, tracks, 0);
    exports.finalizeItem(trackItem);
    exports.finalizeItem(railMiner);
    const int32_t row0[3] = {0, 0, 1};
    const int32_t row1[3] = {3, 0, 1};
    library.get<BotMinecartTracksFn>("templateManager_botTypeSpecific_minecartTracks")(tracks, row0, row1, 2, 0,
                                                                                      MINECART_PIECE_SLOTS);
    library.get<BotMinecartDepotFn>("templateManager_botTypeSpecific_minecartTrackDepot")(depot, row0, 2, 4, 0,
                                                                                         trackItem);
    library.get<ItRailMinerFn>("templateManager_itTypeSpecific_railMiner")(railMiner, 30, 20,
                                                                           2 * MINECART_PIECE_SLOTS);
    summary.items += 2;
    summary.buildings += 2;
}

// The rail miner's targets, once the world's terrain types exist.
void registerRailMinerTargets(const NativeLibrary& library) {
    const auto addTarget = library.get<native::BotIdValueFn>("templateManager_itTypeSpecific_railMiner_addMiningTarget");
    for (const char* terrain : {"_base_stone", "_base_vein_core"}) {
        addTarget(id(TemplateKind::Item, "_base_rail_miner"), id(TemplateKind::TerrainBlockType, terrain));
    }
}

// --- the buddy kennel (host/Critters.cpp): its buddy, drawn as game object kind 1, lives on
// the kennel's inner corner cell ---
constexpr int32_t BUDDY_KENNEL_TYPE = 67;
constexpr int32_t BUDDY_KENNEL_RUNNING_IDX = 190;
constexpr int32_t BUDDY_RENDER_KIND = 1;

void registerCritterContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const uint64_t buddy = id(TemplateKind::Critter, "_base_buddy");
    library.get<native::RegisterCritterTemplateFn>("templateManager_registerCritterTemplate")(
        buddy, "_base_buddy", 0, "Buddy", "", "", BUDDY_RENDER_KIND);
    const int32_t size[3] = {2, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    const int32_t spawnCell[3] = {1, 0, 1};
    const uint64_t kennel = id(TemplateKind::BuildableObject, "_base_buddy_kennel");
    exports.registerBuilding(kennel, "_base_buddy_kennel", 0, "Buddy kennel", 0, BUDDY_KENNEL_TYPE, 0, 0, 1, size, 0,
                             0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0,
                             BUDDY_KENNEL_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(BUDDY_KENNEL_TYPE));
    exports.finalizeBuilding(kennel);
    library.get<native::BotBuddyKennelFn>("templateManager_botTypeSpecific_buddyKennel")(kennel, buddy, spawnCell);
    ++summary.buildings;
}

// --- the freight elevator (host/FreightElevators.cpp): one template for both parts, 2 x 2
// and one level high, taking loaders at its floor; containers move 6 slots a tick, parts
// of link value 1 pair. Ticked while it has work: a bottom part always has ---
constexpr int32_t FREIGHT_ELEVATOR_TYPE = 30;
constexpr int32_t FREIGHT_ELEVATOR_RUNNING_IDX = 210;
constexpr int32_t FREIGHT_ELEVATOR_SPEED = 6;
constexpr uint64_t FREIGHT_ELEVATOR_LINK_VALUE = 1;

void registerFreightElevatorContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t size[3] = {2, 1, 2};
    const int32_t noOffset[3] = {0, 0, 0};
    const uint64_t elevator = id(TemplateKind::BuildableObject, "_base_freight_elevator");
    exports.registerBuilding(elevator, "_base_freight_elevator", 0, "Freight elevator", 0, FREIGHT_ELEVATOR_TYPE, 2, 4,
                             0, size, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             1, 0, 0, FREIGHT_ELEVATOR_RUNNING_IDX, 0, 0, 0, 0, 255, 255, 255,
                             buildingCategory(FREIGHT_ELEVATOR_TYPE));
    exports.finalizeBuilding(elevator);
    library.get<native::BotFreightElevatorFn>("templateManager_botTypeSpecific_freightElevator")(
        elevator, FREIGHT_ELEVATOR_SPEED, FREIGHT_ELEVATOR_LINK_VALUE);
    ++summary.buildings;
}

// --- walkways, escalators and doors (host/Walkways.cpp): a one-block walkway tile (item
// mode 1 places it sloped), a one-block escalator piece of kind 0 running its own way, and
// a door two blocks high ---
constexpr int32_t WALKWAY_TYPE = 37;
constexpr int32_t ESCALATOR_TYPE = 53;
constexpr int32_t DOOR_TYPE = 31;
constexpr int32_t WALKWAY_RUNNING_IDX = 215;
constexpr int32_t ESCALATOR_RUNNING_IDX = 216;
constexpr int32_t DOOR_RUNNING_IDX = 217;

using BotEscalatorFn = void (*)(uint64_t id, int32_t escalatorByte, int32_t escalatorValue);

void registerWalkwayContent(const NativeLibrary& library, const Exports& exports, ContentSummary& summary) {
    const int32_t noOffset[3] = {0, 0, 0};
    const struct {
        const char* identifier;
        const char* name;
        int32_t typeCode;
        std::array<int32_t, 3> size;
        int32_t runningIdx;
    } pieces[] = {
        {"_base_walkway", "Walkway", WALKWAY_TYPE, {1, 1, 1}, WALKWAY_RUNNING_IDX},
        {"_base_escalator", "Escalator", ESCALATOR_TYPE, {1, 1, 1}, ESCALATOR_RUNNING_IDX},
        {"_base_door", "Door", DOOR_TYPE, {1, 2, 1}, DOOR_RUNNING_IDX},
    };
    for (const auto& piece : pieces) {
        const uint64_t botId = id(TemplateKind::BuildableObject, piece.identifier);
        exports.registerBuilding(botId, piece.identifier, 0, piece.name, 0, piece.typeCode, 0, 0, 1, piece.size.data(),
                                 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, noOffset, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0,
                                 piece.runningIdx, 0, 0, 0, 0, 255, 255, 255, buildingCategory(piece.typeCode));
        exports.finalizeBuilding(botId);
        ++summary.buildings;
    }
    // Kind 0, one direction byte: the piece runs toward its orientation.
    library.get<BotEscalatorFn>("templateManager_botTypeSpecific_escalator")(
        id(TemplateKind::BuildableObject, "_base_escalator"), 0, 0);
}
}  // namespace

int32_t buildingCategory(int32_t typeCode) {
    struct Kind {
        int32_t typeCode;
        int32_t category;
    };
    static constexpr Kind KINDS[] = {
        {2, 0},  {4, 0},  {21, 0},                                                            // belts
        {0, 1},  {1, 1},  {23, 1}, {35, 1}, {39, 1}, {49, 1}, {54, 1}, {55, 1}, {56, 1},     // machines
        {60, 1}, {63, 1},                                                                     //
        {7, 2},  {14, 2}, {17, 2}, {18, 2}, {20, 2}, {24, 2},                                 // power
        {3, 3},                                                                               // storage
        {10, 4}, {12, 4}, {15, 4}, {16, 4}, {50, 4}, {57, 4}, {58, 4},                        // fluids
        {43, 5}, {44, 5}, {45, 5}, {46, 5}, {47, 5}, {48, 5},                                 // assembly lines
        {28, 6}, {29, 6}, {30, 6}, {32, 6}, {41, 6}, {42, 6}, {59, 6}, {62, 6}, {64, 6},      // transport
        {36, 7}, {68, 7},                                                                     // modular
    };
    if (typeCode == 5) {
        return -1;
    }
    for (const Kind& kind : KINDS) {
        if (kind.typeCode == typeCode) {
            return kind.category;
        }
    }
    return BUILDING_CATEGORIES - 1;
}

const char* sampleItemName(int32_t runningIdx) {
    for (const ItemRecord& item : ITEMS) {
        if (item.runningIdx == runningIdx) {
            return item.name;
        }
    }
    return nullptr;
}

uint64_t templateId(TemplateKind kind, const std::string& identifier) {
    switch (kind) {
        case TemplateKind::Item:
            return caseInsensitiveStringHash("it_" + identifier);
        case TemplateKind::Element:
            return caseInsensitiveStringHash("el_" + identifier);
        case TemplateKind::CraftingRecipe:
            return caseInsensitiveStringHash("cr_" + identifier);
        case TemplateKind::CraftingTag:
            return caseInsensitiveStringHash(identifier);
        case TemplateKind::BlastFurnaceMode:
            return caseInsensitiveStringHash("bfm_" + identifier);
        case TemplateKind::BuildableObject:
            return caseInsensitiveStringHash("bot_" + identifier);
        case TemplateKind::TerrainBlockType:
            return caseInsensitiveStringHash("tbt_" + identifier);
        case TemplateKind::Liquid:
            return caseInsensitiveStringHash("lt_" + identifier);
        case TemplateKind::Biome:
            return caseInsensitiveStringHash("biome_" + identifier);
        case TemplateKind::BiomeLayer:
            return caseInsensitiveStringHash("bl_" + identifier);
        case TemplateKind::TrainTrack:
            return caseInsensitiveStringHash("tt_" + identifier);
        case TemplateKind::TrainVehicle:
            return caseInsensitiveStringHash("tv_" + identifier);
        case TemplateKind::Research:
            return caseInsensitiveStringHash("rt_" + identifier);
        case TemplateKind::SkyPlatformUpgrade:
            return caseInsensitiveStringHash("spu_" + identifier);
        case TemplateKind::Critter:
            return caseInsensitiveStringHash("cri_" + identifier);
    }
    return 0;
}

uint64_t id(TemplateKind kind, const char* identifier) {
    return templateId(kind, identifier);
}

uint64_t itemId(const char* identifier) {
    return templateId(TemplateKind::Item, identifier);
}

uint64_t buildingId(const char* identifier) {
    return templateId(TemplateKind::BuildableObject, identifier);
}

// Building parts: blocks of the building-part energy grid, placed one block at a time
// (type 5) and written into the terrain as their block type (128 to 255).
struct BuildingPartRecord {
    const char* identifier;
    const char* name;
    // The item its demolition refunds (among ITEMS); it places the part of its own name.
    const char* item;
    uint8_t blockType;
    int32_t runningIdx;
};

const BuildingPartRecord BUILDING_PARTS[] = {
    {"_base_floor_i", "Floor", "_base_floor_i", 130, 51},
    // The benchmark factory's floor; it refunds a floor item and no item places it.
    {"_base_building_part", "Building part", "_base_floor_i", 131, 143},
};

void registerBuildingPartContent(const NativeLibrary& library, ContentSummary& summary) {
    const auto registerBuilding =
        library.get<native::RegisterBuildableObjectTemplateFn>("templateManager_registerBuildableObjectTemplate");
    const auto finalizeBuilding =
        library.get<native::FinalizeTemplateFn>("templateManager_finalizeBuildableObjectTemplate");
    const auto registerBlockType = library.get<native::RegisterBuildingPartTypeFn>("chunks_registerBuildingPartType");
    const auto setBuilding = library.get<native::SetBuildableObjectTemplateFn>("templateManager_setBuildableObjectTemplate");
    const int32_t oneBlock[3] = {1, 1, 1};
    const int32_t noOffset[3] = {0, 0, 0};
    for (const BuildingPartRecord& part : BUILDING_PARTS) {
        const uint64_t itemId = id(TemplateKind::Item, part.item);
        const uint64_t botId = id(TemplateKind::BuildableObject, part.identifier);
        registerBuilding(botId, part.identifier, 0, part.name, itemId, 5, 0, 0, 1, oneBlock, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, noOffset, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, part.runningIdx, 0, 0, 0, 0, 255,
                         255, 255, buildingCategory(5));
        finalizeBuilding(botId);
        if (std::string(part.item) == part.identifier) {
            setBuilding(itemId, botId, 0);
        }
        registerBlockType(botId, part.blockType, 0, 0, 0);
        ++summary.buildings;
    }
}

ContentSummary registerSampleContent(const NativeLibrary& library, const std::string& contentDir) {
    const Exports exports(library);
    ContentSummary summary;
    // Items and elements first: recipes, modes, buildings and the water name them at once.
    registerItems(exports, summary);
    registerElements(exports, summary);
    registerCrafting(exports, summary);
    registerBuildings(exports, summary);
    registerBuildingTypeData(exports);
    registerFurnaceContent(exports, summary);
    registerSmelterContent(exports, summary);
    registerDroneMinerContent(library, exports, summary);
    registerFluidMachineContent(library, exports, summary);
    registerSmallFactoryContent(library, exports, summary);
    registerOreVeinMinerContent(library, exports, summary);
    registerLvgGeneratorContent(library, exports, summary);
    registerDrillingContent(library, exports, summary);
    registerResearchContent(library, exports, summary);
    registerSkyPlatformContent(library, exports, summary);
    registerWorldFeatureContent(library, exports, summary);
    registerSuperBuildingContent(library, exports, summary);

    registerSolarPowerContent(library, exports, summary);
    registerDronePortContent(library, exports, summary);
    registerBoilerContent(library, exports);
    registerModularProductionContent(library, exports, summary);
    registerConstructionContent(library, exports, summary);
    registerDroneShipContent(library, exports, summary);
    registerTrainContent(library, exports, summary);
    registerElevatorContent(library, exports, summary);
    registerCritterContent(library, exports, summary);
    registerFreightElevatorContent(library, exports, summary);
    registerWalkwayContent(library, exports, summary);
    registerMinecartContent(library, exports, summary);
    registerAssemblyLineContent(library);
    registerUpgradeContent(library, summary);
    registerSampleWorld(library, contentDir, summary);
    // After the world: the part's block type joins the world's block types.
    registerBuildingPartContent(library, summary);
    registerRailMinerTargets(library);
    return summary;
}

}  // namespace host
