/*
 * Sets a new light's permanent grid demand from its template and switches the light on or off at
 * each interaction.
 */
#include "progression/LightEntity.h"

#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

void LightEntity::initializeNew(uint64_t) {
    energyGridManager.setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
}

void LightEntity::initFromSavegame(const BuildableEntityData&) {
    // A visible chunk is only logged; loading goes on.
    if (anchoredChunk != nullptr && anchoredChunk->isVisible != 0) {
        logError("LightEntity::initializeSavegame: light loaded in visible chunk");
    }
}

void LightEntity::interactableObjectCallback(uint32_t, Character*, uint64_t) {
    setEnabled(isEnabled == 0);
}
