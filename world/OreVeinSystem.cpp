/*
 * Keeps the world's ore veins, finds them by id or by long chunk, and converts them to and from
 * savegame records. Spawning and loading both check for a repeated id and then enter the vein
 * through addVein, which fills the two maps. The id map owns the veins and the long-chunk map only
 * points into it, so a vein removed from the first must leave the second as well.
 */
#include "world/OreVeinSystem.h"

#include <string>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "templates/TemplateManager.h"
#include "templates/WorldTemplates.h"
#include "world/LongChunkSystem.h"

namespace {

// Only the text for the log; the condition itself is tested by the result of emplace in addVein.
constexpr const char* ONE_VEIN_PER_LONG_CHUNK_ASSERT =
    "oreVeinEntitiesByLongChunkId.find(longChunkId) == oreVeinEntitiesByLongChunkId.end()";

}  // namespace

// The text passed in lets the log tell a failed spawn from a failed load. The vein is created even
// without a template, so code that reads oreVeinTemplate must check it for null.
OreVeinEntity::OreVeinEntity(uint64_t id, uint64_t templateId, const Int3& worldCellPos,
                             const char* invalidTemplateText)
    : id(id), worldCellPos(worldCellPos), templateId_(templateId) {
    oreVeinTemplate = templateManager_getOreVeinTemplate(templateId);
    if (oreVeinTemplate == nullptr) {
        logErrorText(invalidTemplateText);
    }
}

uint64_t OreVeinEntity::longChunkId() const {
    // Computed anew from worldCellPos at each call, whereas addVein stores the value once as a map
    // key. Changing the position of an entered vein would leave that key stale.
    return LongChunk::worldCoordsToLongChunkId(worldCellPos.x, worldCellPos.z);
}

uint64_t OreVeinEntity::templateId() const {
    return oreVeinTemplate != nullptr ? oreVeinTemplate->id : templateId_;
}

void OreVeinSystem::addVein(std::unique_ptr<OreVeinEntity> vein) {
    // The raw pointer is taken before ownership moves into the map. It stays valid because the
    // vein itself does not move, but the id must be new: otherwise emplace would not enter the
    // vein.
    OreVeinEntity* entered = vein.get();
    oreVeinEntitiesById.emplace(entered->id, std::move(vein));
    // Both veins of a shared long chunk stay in the id map; the miners and towers of the
    // long chunk keep finding the first.
    if (!oreVeinEntitiesByLongChunkId.emplace(entered->longChunkId(), entered).second) {
        logError("quor_assert failed: {}", ONE_VEIN_PER_LONG_CHUNK_ASSERT);
    }
}

void OreVeinSystem::spawnOreVein(uint64_t id, uint64_t templateId, const Int3& worldCellPos) {
    if (oreVeinEntitiesById.contains(id)) {
        logError("oreVeinSystem_spawnOreVein: ore vein {} already exists", id);
        return;
    }
    addVein(std::make_unique<OreVeinEntity>(id, templateId, worldCellPos, "OreVeinEntity::OreVeinEntity: invalid template!"));
}

OreVeinEntity* OreVeinSystem::getOreVeinById(uint64_t id) const {
    const auto found = oreVeinEntitiesById.find(id);
    if (found == oreVeinEntitiesById.end()) {
        logError("Could not ore vein with id{}", id);
        return nullptr;
    }
    return found->second.get();
}

OreVeinSystemDataV2 OreVeinSystem::populateSaveData() const {
    OreVeinSystemDataV2 data;
    data.saveDataVersion = ORE_VEIN_SAVE_DATA_VERSION;
    data.oreVeinData.reserve(oreVeinEntitiesById.size());
    for (const auto& [id, vein] : oreVeinEntitiesById) {
        // Goes through templateId() so that a vein with an unknown template is saved with the id
        // it was asked for, and can find its template again in a later load.
        data.oreVeinData.push_back(OreVeinData{vein->id, vein->templateId(), vein->worldCellPos,
                                               vein->miningProgressAvailableForConsumption_fpm,
                                               vein->maxMiningProgressAvailableForConsumption_fpm,
                                               vein->connectedMinerCount});
    }
    return data;
}

void OreVeinSystem::loadSaveData(const OreVeinSystemDataV2& data) {
    if (data.saveDataVersion < ORE_VEIN_SAVE_DATA_VERSION) {
        return;
    }
    // Veins already present are kept, and records are added to them in order. When two records
    // share a long chunk, the earlier one gets the long-chunk entry; as saves are written in
    // ascending id, that is the lower id.
    for (const OreVeinData& record : data.oreVeinData) {
        if (oreVeinEntitiesById.contains(record.id)) {
            logError("quor_assert failed: oreVeinEntitiesById.find(vein->id) == oreVeinEntitiesById.end()");
            continue;
        }
        auto vein = std::make_unique<OreVeinEntity>(record.id, record.templateId, record.worldCellPos,
                                                    "OreVeinEntity::OreVeinEntity: invalid template! (savegame)");
        vein->miningProgressAvailableForConsumption_fpm = record.miningProgressAvailableForConsumption_fpm;
        vein->maxMiningProgressAvailableForConsumption_fpm = record.maxMiningProgressAvailableForConsumption_fpm;
        vein->connectedMinerCount = record.connectedMinerCount;
        addVein(std::move(vein));
    }
}

void OreVeinSystem::drawEditor() {
    for (const auto& [id, vein] : oreVeinEntitiesById) {
        // An unknown template shows as 0 here, unlike in a save, which keeps the id asked for.
        const std::string text = fmt::format("id={}, templateId={}, longChunkId{}", vein->id,
                                             vein->oreVeinTemplate != nullptr ? vein->oreVeinTemplate->id : 0,
                                             vein->longChunkId());
        invokeCallback(managedCallbacks.guiLabelField, text.c_str(), static_cast<int32_t>(text.size()));
    }
}
