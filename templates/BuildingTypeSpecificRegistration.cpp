// The per-type building data that needs more than storing: registry-wide values the
// types raise, and the items and elements they name at once. A list entry never holds a
// null item or element: the building code hashes and dereferences them, so an unknown
// one is logged and left out.
#include <algorithm>
#include <limits>

#include "foundation/Log.h"
#include "templates/TemplateChecks.h"
#include "templates/TemplateManager.h"

namespace {

// Host values: the sum must not overflow before it is compared.
int32_t saturatedExtent(int64_t size, int64_t range) {
    // The range counts on both sides of the building, so a size of 5 with a range of 10 gives 5 +
    // 2 * 10 = 25. Both parameters are 64-bit, so doubling a large 32-bit range cannot wrap here.
    const int64_t extent = size + 2 * range;
    // Clamping comes before the narrowing cast: a range of 2000000000 gives over 4000000000, which
    // is stored as 2147483647 instead of turning negative and losing the maximum it is compared
    // for.
    return static_cast<int32_t>(std::clamp<int64_t>(extent, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Stores the upgrade only as an id; the upgradeTemplate pointer beside it is left untouched here.
void TemplateManager::setConveyorData(BuildableObjectTemplate& bot, bool isSlopeConveyor, uint64_t upgradeTemplateId,
                                      uint32_t speed) {
    BuildingTypeSpecificData::Conveyor& conveyor = bot.typeSpecificData.conveyorData;
    conveyor.isSlopeConveyor = isSlopeConveyor;
    conveyor.upgradeTemplateId = upgradeTemplateId;
    conveyor.speed = speed;
    // A running minimum over every conveyor registered: it only ever falls, so setting the same
    // template again with a higher speed does not raise it back.
    slowestConveyorSpeed = std::min(slowestConveyorSpeed, speed);
}

// Reads the template's size and its miningRange, so both must be filled in before the call. The
// two maxima only grow, which makes the order of the miners irrelevant and a repeated call
// harmless.
void TemplateManager::raiseDroneMinerExtents(const BuildableObjectTemplate& bot) {
    // Widen the search box of construction around every drone miner.
    const int64_t range = bot.typeSpecificData.droneMinerData.miningRange;
    // The longer horizontal side stands for both axes, so one number covers the building whichever
    // way it is turned. A miner of size 3 x 2 x 5 (x, y, z) with range 10 raises this to at least
    // 5 + 20 = 25 and the vertical extent to at least 2 + 20 = 22.
    droneMinerMaxHorizontalExtent =
        std::max(droneMinerMaxHorizontalExtent, saturatedExtent(std::max(bot.size.x, bot.size.z), range));
    droneMinerMaxVerticalExtent = std::max(droneMinerMaxVerticalExtent, saturatedExtent(bot.size.y, range));
}

// Looks up an optional item. The result is null both for "none" and for an unknown id, so a caller
// must accept null and must not put the result in a list unchecked.
ItemTemplate* TemplateManager::buildingItem(const char* exportName, const BuildableObjectTemplate& bot,
                                            uint64_t itemId) const {
    // Id 0 means that no item was named, which is valid and therefore not logged.
    if (itemId == 0) {
        return nullptr;
    }
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("{}: invalid item template id: {} for {}", exportName, itemId, bot.identifier);
    }
    return item;
}

void TemplateManager::setWorldDecorData(BuildableObjectTemplate& bot, bool isDebris, bool spawnsVisualWhenBlownUp,
                                        bool needsPlantableGround, int32_t growthTimeSeconds, float growthScaleOffset,
                                        uint64_t decorItemId) {
    BuildingTypeSpecificData::WorldDecor& decor = bot.typeSpecificData.worldDecorData;
    if (isDebris) {
        // The list keeps the template's address, not a copy, so the template must not move while
        // the list is in use. Each call with isDebris set adds another entry, even for a template
        // already listed.
        vec_debrisTemplates.push_back(&bot);
    }
    decor.spawnsVisualWhenBlownUp = spawnsVisualWhenBlownUp;
    decor.needsPlantableGround = needsPlantableGround;
    decor.growthTimeSeconds = growthTimeSeconds;
    decor.growthScaleOffset = growthScaleOffset;
    // A single member may stay null, unlike a list entry, so an unknown id still leaves the other
    // decor values set.
    decor.decorItem = buildingItem("templateManager_botTypeSpecific_worldDecor", bot, decorItemId);
}

// Appends without merging: naming the same item twice gives two entries, each with its own count.
void TemplateManager::addWorldDecorMiningYield(BuildableObjectTemplate& bot, uint64_t itemId, int32_t count) {
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("WorldDecorMiningYield: invalid item template ptr!");
        return;
    }
    bot.typeSpecificData.worldDecorData.vec_miningYields.push_back({item, count});
}

void TemplateManager::addWorldDecorSpecialDrop(BuildableObjectTemplate& bot, uint64_t itemId, int32_t count,
                                               fpm chance) {
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("SpecialDrop: invalid item template ptr!");
        return;
    }
    bot.typeSpecificData.worldDecorData.vec_specialDrops.push_back({item, count, chance});
}

// The level must already be in vec_levels, because this only adds to an existing one; levels
// therefore have to be registered before their requirements.
void TemplateManager::addSuperBuildingLevelRequirement(BuildableObjectTemplate& bot, uint32_t levelIdx,
                                                       uint64_t itemId, int32_t count) {
    const char* where = "templateManager_botTypeSpecific_superBuilding_addLevelRequirement";
    auto& levels = bot.typeSpecificData.superBuildingData.vec_levels;
    if (!listIndexFits(where, "level index", levelIdx, levels.size(), bot.identifier)) {
        return;
    }
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("{}: invalid item template id: {}", where, itemId);
        return;
    }
    levels[levelIdx].vec_requirements.push_back({item, count});
}

void TemplateManager::addResearchEntityScienceItem(BuildableObjectTemplate& bot, uint64_t itemId) {
    ItemTemplate* item = umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("templateManager_botTypeSpecific_researchEntity_addScienceItem: invalid item template id: {}",
                 itemId);
        return;
    }
    bot.typeSpecificData.researchEntityData.vec_scienceItems.push_back(item);
}

// One function serves both lists, with isInput choosing the target. The amount is stored as given,
// without the scaling that addGreenhouseInput applies to its elements.
void TemplateManager::addResourceConverterElemental(BuildableObjectTemplate& bot, bool isInput, uint64_t elementId,
                                                    uint64_t amount) {
    ElementTemplate* element = umap_elementTemplates.find(elementId);
    if (element == nullptr) {
        logError("templateManager_botTypeSpecific_resourceConverter_addElemental: invalid element template id: {}",
                 elementId);
        return;
    }
    BuildingTypeSpecificData::ResourceConverter& converter = bot.typeSpecificData.resourceConverterData;
    (isInput ? converter.vec_elementInputs : converter.vec_elementOutputs).push_back({element, amount});
}

void TemplateManager::addTrainLoadingStationTrackOrientation(BuildableObjectTemplate& bot, uint32_t trackIdx,
                                                             uint32_t variant, uint32_t orientation) {
    const char* where = "templateManager_botTypeSpecific_trainLoadingStation_addCompatibleTrackTemplateOrientation";
    auto& tracks = bot.typeSpecificData.trainLoadingStationData.vec_compatibleTracks;
    // The track record must have been added earlier, while the variant indexes a fixed array of
    // four, so only 0 to 3 are valid. Both are checked before either is used as an index.
    if (!listIndexFits(where, "track record index", trackIdx, tracks.size(), bot.identifier) ||
        !indexFits(where, "orientation variant", variant, ORIENTATION_VARIANT_COUNT, bot.identifier)) {
        return;
    }
    tracks[trackIdx].vec_orientationsByVariant[variant].push_back(orientation);
}

// The same id parameter is looked up among the elements or the items depending on isElement, so a
// wrong flag searches the wrong table.
void TemplateManager::addGreenhouseInput(BuildableObjectTemplate& bot, uint64_t templateId, uint32_t amount,
                                         bool isElement) {
    const char* where = "templateManager_botTypeSpecific_greenhouseInput";
    BuildingTypeSpecificData::Greenhouse& greenhouse = bot.typeSpecificData.greenhouseData;
    if (isElement) {
        // An amount of 3 is stored as 30000. The cast precedes the multiplication because in
        // uint32_t the product would already wrap at 500000 litres.
        ElementTemplate* element = umap_elementTemplates.find(templateId);
        if (element == nullptr) {
            logError("{}: invalid element template id: {}", where, templateId);
            return;
        }
        // Litres become fixed point.
        greenhouse.vec_elementInputs.push_back({element, static_cast<fpm>(amount) * 10000});
        return;
    }
    ItemTemplate* item = umap_itemTemplates.find(templateId);
    if (item == nullptr) {
        logError("{}: invalid item template id: {}", where, templateId);
        return;
    }
    // Items are counted whole, so their amount is not scaled.
    greenhouse.vec_itemInputs.push_back({item, static_cast<int32_t>(amount)});
}

// Unlike buildingItem, this has no silent case for id 0: any id that is not found is logged, with
// what naming the spline concerned, and yields null.
SplineDataContainerTemplate* TemplateManager::assemblyLineSpline(const char* exportName, const char* what,
                                                                 const BuildableObjectTemplate& bot,
                                                                 uint64_t splineId) const {
    SplineDataContainerTemplate* container = umap_splineDataContainerTemplates.find(splineId);
    if (container == nullptr) {
        logError("{}: invalid {} for {}", exportName, what, bot.identifier);
    }
    return container;
}
