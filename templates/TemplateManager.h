#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/ChunkConstants.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/CraftingRecipe.h"
#include "templates/ElementTemplate.h"
#include "templates/ItemTemplate.h"
#include "templates/ProgressionTemplates.h"
#include "templates/SplineDataContainerTemplate.h"
#include "templates/TemplateHeader.h"
#include "templates/TerrainBlockType.h"
#include "templates/TrainTemplates.h"
#include "templates/WorldTemplates.h"

// Capacities of the running-index arrays. Indices are chosen by the host; one outside
// its array is refused with an error log.
constexpr int32_t ITEM_TEMPLATE_ARRAY_SIZE = 512;
constexpr int32_t CRAFTING_RECIPE_ARRAY_SIZE = 512;
constexpr int32_t CRAFTING_TAG_ARRAY_SIZE = 512;
constexpr int32_t BUILDABLE_OBJECT_TEMPLATE_ARRAY_SIZE = 256;
// Indexed by one byte, as terrain block types are (TERRAIN_BLOCK_TYPE_ARRAY_SIZE).
constexpr int32_t LIQUID_TEMPLATE_ARRAY_SIZE = 256;
// Post-processing builds one item-rendering list per render index up to the highest, each
// with a 64 KB render block taken at once, so the index must stay where the memory is
// sure to be there: at the bound the lists take 256 MB. Eight times the indexed item
// capacity leaves room for content whose rendering containers are numbered sparsely.
constexpr uint32_t ITEM_RENDER_IDX_LIMIT = 4096;

// The registry of all game content, registered anew by the host at every game start.
// Every other subsystem reaches templates through its lookups and keeps the pointers:
// a template lives until the next game start. After post-processing nothing changes
// but the recipes' unlocked state.
class TemplateManager {
public:
    TemplateManager() = default;
    TemplateManager(const TemplateManager&) = delete;
    TemplateManager& operator=(const TemplateManager&) = delete;

    // Items and elements.
    void registerItemTemplate(std::unique_ptr<ItemTemplate> item);
    void setItemTemplateFlag(ItemTemplate& item, uint32_t flags);
    void setBuildableObjectTemplate(ItemTemplate& item, uint64_t buildableObjectTemplateId, int32_t itemModeIdx);
    void addRailMinerMiningTarget(ItemTemplate& item, uint64_t terrainBlockTypeId);
    void registerElementTemplate(std::unique_ptr<ElementTemplate> element);

    // Buildable objects; the item is looked up at once.
    void registerBuildableObjectTemplate(std::unique_ptr<BuildableObjectTemplate> bot, uint64_t itemTemplateId,
                                         bool pipeLoaderSupportRequested);
    void enableFuelManagerElemental(BuildableObjectTemplate& bot, uint8_t fuelCategoryMask, uint64_t elementId);

    // Crafting; the items and elements named are looked up at once.
    void registerCraftingRecipe(std::unique_ptr<CraftingRecipe> recipe);
    void addCraftingRecipeItemIO(CraftingRecipe& recipe, bool isInput, uint64_t itemId, int32_t count,
                                 uint32_t outputValue);
    void addCraftingRecipeElementIO(CraftingRecipe& recipe, bool isInput, uint64_t elementId, uint64_t amount);
    void addCraftingRecipeTagHash(CraftingRecipe& recipe, uint64_t tagHash);
    void registerCraftingTag(std::unique_ptr<CraftingTag> tag);
    void registerBlastFurnaceMode(std::unique_ptr<BlastFurnaceMode> mode, uint64_t wasteGasElementId,
                                  uint64_t wasteGasAmount, uint64_t slagElementId);
    void addBlastFurnaceModeItemInput(BlastFurnaceMode& mode, uint64_t itemId, int32_t count);
    void addBlastFurnaceModeElementOutput(BlastFurnaceMode& mode, uint64_t elementId, uint64_t amount);

    // World content; the items and elements named are looked up at once.
    void registerTerrainBlockType(std::unique_ptr<TerrainBlockType> type, uint64_t blockDropItemId,
                                  uint64_t oreItemId, uint64_t extraItemId, uint64_t railMiningYieldItemId);
    void registerLiquidTemplate(std::unique_ptr<LiquidTemplate> liquid, uint64_t elementId);
    void registerOreVeinTemplate(std::unique_ptr<OreVeinTemplate> oreVein, uint64_t outerLayerBlockTypeId,
                                 uint64_t mineableBlockTypeId, uint64_t coreBlockTypeId,
                                 uint64_t requiredMiningFluidElementId);
    void registerSpecialWorldObjectTemplate(std::unique_ptr<SpecialWorldObjectTemplate> swo);
    // False (after the log line) when the template is not registered; the export then
    // names the template in the world's biome of that id.
    bool registerBiomeIdWithSpecialWorldObjectTemplate(uint64_t templateId, uint64_t biomeId);
    void registerCritterTemplate(std::unique_ptr<CritterTemplate> critter);

    // Per-type building data. Items and elements named here are looked up at once; an
    // unknown one is logged and nothing is appended for it.
    void setConveyorData(BuildableObjectTemplate& bot, bool isSlopeConveyor, uint64_t upgradeTemplateId,
                         uint32_t speed);
    // After the drone-miner data is set: raises the registry's drone-miner extents.
    void raiseDroneMinerExtents(const BuildableObjectTemplate& bot);
    void setWorldDecorData(BuildableObjectTemplate& bot, bool isDebris, bool spawnsVisualWhenBlownUp,
                           bool needsPlantableGround, int32_t growthTimeSeconds, float growthScaleOffset,
                           uint64_t decorItemId);
    void addWorldDecorMiningYield(BuildableObjectTemplate& bot, uint64_t itemId, int32_t count);
    void addWorldDecorSpecialDrop(BuildableObjectTemplate& bot, uint64_t itemId, int32_t count, fpm chance);
    void addSuperBuildingLevelRequirement(BuildableObjectTemplate& bot, uint32_t levelIdx, uint64_t itemId,
                                          int32_t count);
    void addResearchEntityScienceItem(BuildableObjectTemplate& bot, uint64_t itemId);
    void addResourceConverterElemental(BuildableObjectTemplate& bot, bool isInput, uint64_t elementId,
                                       uint64_t amount);
    void addTrainLoadingStationTrackOrientation(BuildableObjectTemplate& bot, uint32_t trackIdx, uint32_t variant,
                                                uint32_t orientation);
    void addGreenhouseInput(BuildableObjectTemplate& bot, uint64_t templateId, uint32_t amount, bool isElement);
    // An item a building names by id, or null; a non-zero id that names no item is logged.
    ItemTemplate* buildingItem(const char* exportName, const BuildableObjectTemplate& bot, uint64_t itemId) const;
    // The spline container of an assembly-line building, or null with "<exportName>: invalid
    // <what> for <identifier>".
    SplineDataContainerTemplate* assemblyLineSpline(const char* exportName, const char* what,
                                                    const BuildableObjectTemplate& bot, uint64_t splineId) const;

    // Modular buildings and building components. The index-returning ones answer
    // NO_TEMPLATE_INDEX when they append nothing.
    uint32_t addModularConnectionNode(BuildableObjectTemplate& bot);
    uint32_t addModularConnectionNodeEntry(BuildableObjectTemplate& bot, uint32_t nodeIdx, uint64_t moduleTemplateId);
    void setModularConnectionNodeEntryPosition(BuildableObjectTemplate& bot, uint32_t nodeIdx, uint32_t entryIdx,
                                               const Int3& position, uint32_t rotation);
    void addModularBuildingLimit(BuildableObjectTemplate& bot, uint64_t moduleTemplateId, int32_t minCount,
                                 int32_t maxCount);
    void addConveyorConnection(BuildableObjectTemplate& bot, const ConveyorConnectionTemplate& connection);
    uint32_t addFluidBox(BuildableObjectTemplate& bot, float capacity_l);
    void addFluidBoxConnector(BuildableObjectTemplate& bot, uint32_t fluidBoxIdx,
                              const FluidBoxConnectorTemplate& connector);
    uint32_t addIOFluidBox(BuildableObjectTemplate& bot, IOFluidBoxTemplate box, uint64_t fixedElementId);
    void addIOFluidBoxConnector(BuildableObjectTemplate& bot, uint32_t ioFluidBoxIdx,
                                const IOFluidBoxConnectorTemplate& connector);

    // Trains, spline containers, sky-platform upgrades and research.
    void registerTrainTrackTemplate(std::unique_ptr<TrainTrackTemplate> track);
    // Answers the orientation value as given.
    uint32_t setTrainTrackConnection(TrainTrackTemplate& track, uint32_t variantIdx, uint32_t connectionIdx,
                                     const TrackConnection& connection);
    void addTrainTrackAABB(TrainTrackTemplate& track, uint32_t variantIdx, const TemplateAABB& box);
    void registerTrainVehicleTemplate(std::unique_ptr<TrainVehicleTemplate> vehicle);
    void registerSplineDataContainerTemplate(std::unique_ptr<SplineDataContainerTemplate> container);
    void addSplineDataContainerPoint(SplineDataContainerTemplate& container, uint32_t variant, const Float3& point,
                                     const std::array<fpm, 3>& point_fpm, const Quaternion& orientation);
    void registerSkyPlatformUpgradeTemplate(std::unique_ptr<SkyPlatformUpgradeTemplate> upgrade);
    void addSkyPlatformUpgradeCost(SkyPlatformUpgradeTemplate& upgrade, uint64_t itemId, int32_t count);
    // The mining hardness is kept only when the flags say the research unlocks one.
    void registerResearchTemplate(std::unique_ptr<ResearchTemplate> research, int32_t unlockedMiningHardness);
    void addResearchRequirement(ResearchTemplate& research, uint64_t itemId, int32_t count);

    // Assembly-line objects and producer actions.
    void registerAssemblyLineObjectTemplate(std::unique_ptr<AssemblyLineObjectTemplate> alot, uint64_t itemId);
    // Answers maxColorVariantIdx after the update.
    int32_t addAssemblyLineObjectPartColorVariant(AssemblyLineObjectTemplate& alot, uint32_t partIdx,
                                                  uint64_t variantId, int32_t colorIndex, uint64_t paintElementId,
                                                  uint64_t paintParam);
    void addAssemblyLineObjectStageAction(AssemblyLineObjectTemplate& alot, uint64_t stageId, uint64_t nodeId,
                                          uint64_t actionTemplateId);
    void addAssemblyLineObjectNestedAction(AssemblyLineObjectTemplate& alot, uint64_t parentNodeId, uint64_t nodeId,
                                           uint64_t actionTemplateId);
    void registerAssemblyLineProducerActionTemplate(std::unique_ptr<AssemblyLineProducerActionTemplate> action,
                                                    uint64_t parentAlotId);
    void addProducerActionItemRequirement(AssemblyLineProducerActionTemplate& action, uint64_t itemId,
                                          int32_t count);
    void addProducerActionElementRequirement(AssemblyLineProducerActionTemplate& action, uint64_t elementId,
                                             uint64_t amount);

    // Links the templates to each other once everything is registered. Every pass visits
    // its kind in ascending id order; a second call finds every link already made and
    // changes nothing. The building manager's tables that depend on the content are built
    // from the linked registry by their owner afterwards.
    void postProcess();

    // Every recipe naming the item among its outputs (twice when it names it twice),
    // higher sortPriority first, equal priorities by ascending recipe id.
    std::vector<CraftingRecipe*> recipesProducingItem(const ItemTemplate& item, bool handCraftableOnly) const;
    // Warns when the id is not registered.
    BuildableObjectTemplate* getBuildableObjectTemplate(uint64_t id) const;

    TemplateMap<ItemTemplate> umap_itemTemplates;
    std::array<ItemTemplate*, ITEM_TEMPLATE_ARRAY_SIZE> itemTemplatesByRunningIdx{};
    int32_t maxItemRunningIdx = 0;
    std::map<uint64_t, ItemTemplate*> map_constructionMaterialItems;
    std::map<uint64_t, ItemTemplate*> map_rubbleItems;
    std::map<uint64_t, ItemTemplate*> map_salesItems;
    std::map<uint64_t, ItemTemplate*> map_salesCurrencyItems;
    TemplateMap<AssemblyLineObjectTemplate> umap_assemblyLineObjectTemplates;
    // The highest colour index of any assembly-line part colour variant.
    int32_t maxColorVariantIdx = 0;
    TemplateMap<AssemblyLineProducerActionTemplate> umap_assemblyLineProducerActionTemplates;
    TemplateMap<ElementTemplate> umap_elementTemplates;
    TemplateMap<BuildableObjectTemplate> umap_buildableObjectTemplates;
    std::array<BuildableObjectTemplate*, BUILDABLE_OBJECT_TEMPLATE_ARRAY_SIZE> buildableObjectTemplatesByRunningIdx{};
    int32_t maxBuildableObjectRunningIdx = 0;
    std::array<BuildableObjectTemplate*, ENERGY_PRODUCER_ARRAY_SIZE> energyProducerTemplatesByIdx{};
    int32_t maxEnergyProducerIdx = 0;
    std::array<BuildableObjectTemplate*, TRANSFORMER_ARRAY_SIZE> transformerTemplatesByIdx{};
    int32_t maxTransformerIdx = 0;
    // World-decor debris in registration order.
    std::vector<BuildableObjectTemplate*> vec_debrisTemplates;
    TemplateMap<CraftingRecipe> umap_craftingRecipes;
    std::array<CraftingRecipe*, CRAFTING_RECIPE_ARRAY_SIZE> craftingRecipesByRunningIdx{};
    int32_t maxCraftingRecipeRunningIdx = 0;
    TemplateMap<CraftingTag> umap_craftingTags;
    std::array<CraftingTag*, CRAFTING_TAG_ARRAY_SIZE> craftingTagsByRunningIdx{};
    int32_t maxCraftingTagRunningIdx = 0;
    TemplateMap<TerrainBlockType> umap_terrainBlockTypes;
    std::array<TerrainBlockType*, TERRAIN_BLOCK_TYPE_ARRAY_SIZE> terrainBlockTypesByIdx{};
    TemplateMap<LiquidTemplate> umap_liquidTemplates;
    std::array<LiquidTemplate*, LIQUID_TEMPLATE_ARRAY_SIZE> liquidTemplatesByIdx{};
    TemplateMap<BlastFurnaceMode> umap_blastFurnaceModes;
    TemplateMap<TrainTrackTemplate> umap_trainTrackTemplates;
    TemplateMap<TrainVehicleTemplate> umap_trainVehicleTemplates;
    TemplateMap<SplineDataContainerTemplate> umap_splineDataContainerTemplates;
    TemplateMap<ResearchTemplate> umap_researchTemplates;
    OrderedTemplateMap<OreVeinTemplate> map_oreVeinTemplates;
    TemplateMap<SpecialWorldObjectTemplate> umap_specialWorldObjectTemplates;
    TemplateMap<SkyPlatformUpgradeTemplate> umap_skyPlatformUpgradeTemplates;
    TemplateMap<CritterTemplate> umap_critterTemplates;
    // Widen the search box of construction around drone miners.
    int32_t droneMinerMaxHorizontalExtent = 1;
    int32_t droneMinerMaxVerticalExtent = 1;
    int32_t maxItemRenderIdx = 0;
    // Unsigned: the smallest speed of any conveyor template.
    uint32_t slowestConveyorSpeed = ~0u;

    // Templates the library names itself, found by their exact identifier; a later
    // template with the same identifier takes the place.
    ItemTemplate* item_powerLineI = nullptr;
    ItemTemplate* item_oreXenoferrite = nullptr;
    ItemTemplate* item_oreTechnum = nullptr;
    ItemTemplate* item_biomass = nullptr;
    ItemTemplate* item_xenoferritePlates = nullptr;
    ItemTemplate* item_technumRods = nullptr;
    CraftingRecipe* recipe_xfPlatesT1 = nullptr;
    CraftingRecipe* recipe_sciencePackII = nullptr;
    BuildableObjectTemplate* bot_buildingPart = nullptr;
    BuildableObjectTemplate* bot_logisticContainerI = nullptr;
    BuildableObjectTemplate* bot_logisticContainerIII = nullptr;
    BuildableObjectTemplate* bot_assemblerI = nullptr;
    BuildableObjectTemplate* bot_loader1stI = nullptr;
    BuildableObjectTemplate* bot_conveyorI = nullptr;
    BuildableObjectTemplate* bot_biomassBurner = nullptr;

private:
    void linkBuildableObjectTemplate(BuildableObjectTemplate& bot);
};

// The registry of the running game; null before the first game start.
extern TemplateManager* templateManager;

// The terrain block type of a terrain byte 1-127, or null (other bytes, no content).
inline TerrainBlockType* terrainBlockTypeOf(uint8_t value) {
    if (value == 0 || value >= BUILDING_PART_ARRAY_IDX_START || templateManager == nullptr) {
        return nullptr;
    }
    return templateManager->terrainBlockTypesByIdx[value];
}

// Destroys the current registry with every template it holds and makes an empty one.
// The game-start export resets the world content registered with the chunk manager
// alongside, so that every game start registers the world afresh.
void templateManager_createForGameStart();

// Lookups: null for an id that is not registered (and while there is no registry).
ItemTemplate* templateManager_getItemTemplate(uint64_t id);
ElementTemplate* templateManager_getElementTemplate(uint64_t id);
// Warns when the id is not registered.
BuildableObjectTemplate* templateManager_getBuildableObjectTemplate(uint64_t id);
CraftingRecipe* templateManager_getCraftingRecipe(uint64_t id);
CraftingTag* templateManager_getCraftingTag(uint64_t id);
BlastFurnaceMode* templateManager_getBlastFurnaceMode(uint64_t id);
TerrainBlockType* templateManager_getTerrainBlockType(uint64_t id);
LiquidTemplate* templateManager_getLiquidTemplate(uint64_t id);
OreVeinTemplate* templateManager_getOreVeinTemplate(uint64_t id);
SpecialWorldObjectTemplate* templateManager_getSpecialWorldObjectTemplate(uint64_t id);
CritterTemplate* templateManager_getCritterTemplate(uint64_t id);
AssemblyLineObjectTemplate* templateManager_getAssemblyLineObjectTemplate(uint64_t id);
AssemblyLineProducerActionTemplate* templateManager_getAssemblyLineProducerActionTemplate(uint64_t id);
TrainVehicleTemplate* templateManager_getTrainVehicleTemplate(uint64_t id);
SplineDataContainerTemplate* templateManager_getSplineDataContainerTemplate(uint64_t id);
ResearchTemplate* templateManager_getResearchTemplate(uint64_t id);
SkyPlatformUpgradeTemplate* templateManager_getSkyPlatformUpgradeTemplate(uint64_t id);
// The debris template at seed modulo their count; warns and answers null when none.
BuildableObjectTemplate* templateManager_getDebrisTemplateForSeed(uint64_t seed);
std::vector<CraftingRecipe*> templateManager_getRecipesProducingItem(const ItemTemplate& item,
                                                                     bool handCraftableOnly);
