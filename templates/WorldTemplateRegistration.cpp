// Registration of the world content the registry holds: terrain block types, liquids,
// ore-vein templates, special world objects and critters.
#include "foundation/Log.h"
#include "templates/TemplateManager.h"

namespace {

// A link named by id is resolved at once; a missing one is logged and left null.
ItemTemplate* linkedItem(const TemplateManager& registry, uint64_t itemId, const TerrainBlockType& type) {
    // Id 0 means that the type has no such link, so it gives null without a log line.
    if (itemId == 0) {
        return nullptr;
    }
    ItemTemplate* item = registry.umap_itemTemplates.find(itemId);
    if (item == nullptr) {
        logError("templateManager_addTerrainBlockType: missing item template {} in terrain block type {}", itemId,
                 type.identifier);
    }
    return item;
}

}  // namespace

void TemplateManager::registerTerrainBlockType(std::unique_ptr<TerrainBlockType> type, uint64_t blockDropItemId,
                                               uint64_t oreItemId, uint64_t extraItemId,
                                               uint64_t railMiningYieldItemId) {
    // Each link is looked up once, here, so the items must be registered before the block types
    // that name them. The lookups also need type before it is moved away below.
    type->blockDropItem = linkedItem(*this, blockDropItemId, *type);
    type->oreItem = linkedItem(*this, oreItemId, *type);
    type->extraItem = linkedItem(*this, extraItemId, *type);
    type->railMiningYieldItem = linkedItem(*this, railMiningYieldItemId, *type);
    TerrainBlockType* stored = umap_terrainBlockTypes.insertOrAssign(std::move(type));
    // Read through stored, because the move has emptied type. A later type with the same blockIdx
    // takes over this entry.
    terrainBlockTypesByIdx[stored->blockIdx] = stored;
}

void TemplateManager::registerLiquidTemplate(std::unique_ptr<LiquidTemplate> liquid, uint64_t elementId) {
    // Element id 0 leaves the link as it came and logs nothing; an unknown id is logged and the
    // liquid is registered with a null element.
    if (elementId != 0) {
        liquid->element = umap_elementTemplates.find(elementId);
        if (liquid->element == nullptr) {
            logError("templateManager_addLiquidTemplate: missing element template {} in liquid {}", elementId,
                     liquid->identifier);
        }
    }
    LiquidTemplate* stored = umap_liquidTemplates.insertOrAssign(std::move(liquid));
    // The index points at the object the registry owns. Two liquids with one liquidIdx leave the
    // later one here.
    liquidTemplatesByIdx[stored->liquidIdx] = stored;
}

void TemplateManager::registerOreVeinTemplate(std::unique_ptr<OreVeinTemplate> oreVein,
                                              uint64_t outerLayerBlockTypeId, uint64_t mineableBlockTypeId,
                                              uint64_t coreBlockTypeId, uint64_t requiredMiningFluidElementId) {
    // Block types and elements must be registered before the ore veins. Unlike the item links of a
    // block type, an id of 0 is not set apart here: whatever is not found is logged.
    oreVein->outerLayerBlockType = umap_terrainBlockTypes.find(outerLayerBlockTypeId);
    oreVein->mineableBlockType = umap_terrainBlockTypes.find(mineableBlockTypeId);
    oreVein->coreBlockType = umap_terrainBlockTypes.find(coreBlockTypeId);
    oreVein->requiredMiningFluidElementTemplate = umap_elementTemplates.find(requiredMiningFluidElementId);
    // The four checks only log. A vein with null links is still registered below, so whoever reads
    // the links has to expect null.
    if (oreVein->coreBlockType == nullptr) {
        logError("templateManager_registerOreVeinTemplate: coreBlockType is null");
    }
    if (oreVein->mineableBlockType == nullptr) {
        logError("templateManager_registerOreVeinTemplate: mineableBlockType is null");
    }
    if (oreVein->outerLayerBlockType == nullptr) {
        logError("templateManager_registerOreVeinTemplate: outerLayerBlockType is null");
    }
    if (oreVein->requiredMiningFluidElementTemplate == nullptr) {
        logError("templateManager_registerOreVeinTemplate: requiredMiningFluidElementTemplate is null");
    }
    map_oreVeinTemplates.insertOrAssign(std::move(oreVein));
}

void TemplateManager::registerSpecialWorldObjectTemplate(std::unique_ptr<SpecialWorldObjectTemplate> swo) {
    umap_specialWorldObjectTemplates.insertOrAssign(std::move(swo));
}

bool TemplateManager::registerBiomeIdWithSpecialWorldObjectTemplate(uint64_t templateId, uint64_t biomeId) {
    // The object template must be registered before its biomes are added; otherwise the biome id
    // is dropped and the caller gets false.
    SpecialWorldObjectTemplate* swo = umap_specialWorldObjectTemplates.find(templateId);
    if (swo == nullptr) {
        logError("Special World Object Template not found! id: {}", templateId);
        return false;
    }
    // The template keeps the biome id even when no biome has it.
    swo->vec_biomeIds.push_back(biomeId);
    // The id is appended without a search, so adding one biome twice leaves it in the list twice.
    return true;
}

void TemplateManager::registerCritterTemplate(std::unique_ptr<CritterTemplate> critter) {
    umap_critterTemplates.insertOrAssign(std::move(critter));
}
