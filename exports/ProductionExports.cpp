/*
 * Sits between the host and the production buildings: it turns ids into typed objects, checks the
 * output pointers, and leaves the actual work to the entity. The polling exports share one path,
 * which is to resolve the building, check the record and let the entity fill it; false means that
 * nothing was asked of the entity. The exports that change something also resolve a character, and
 * those that take a recipe or mode treat id 0 as a request for none.
 */
#include "exports/ProductionExports.h"

#include "exports/ExportChecks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "items/CharacterManager.h"
#include "templates/CraftingRecipe.h"
#include "templates/TemplateManager.h"

namespace {

// Ties the entity type to the words that describe it, so both producer exports name the expected
// kind alike.
ProducerEntity* producerForExport(const char* exportName, uint64_t entityId) {
    return buildingOfKindForExport<ProducerEntity>(exportName, entityId, "a producer");
}

}  // namespace

NATIVE_EXPORT bool producerEntity_setTask(uint64_t entityId, uint64_t recipeId, uint64_t characterNameHash) {
    constexpr const char* name = "producerEntity_setTask";
    ProducerEntity* producer = producerForExport(name, entityId);
    if (producer == nullptr) {
        return false;
    }
    // The character is resolved before the recipe, so when both are unknown the call ends here and
    // the recipe error is not logged.
    Character* character = characterForExport(name, characterNameHash);
    if (character == nullptr) {
        return false;
    }
    // Null is a valid value and means no recipe. Only id 0 leads to it: a non-zero id that the
    // templates do not know is logged and refused, otherwise a mistaken id would clear the
    // producer's recipe.
    CraftingRecipe* recipe = nullptr;
    if (recipeId != 0) {
        recipe = templateManager_getCraftingRecipe(recipeId);
        if (recipe == nullptr) {
            logError("{}: unknown recipe id {}", name, recipeId);
            return false;
        }
    }
    // Whatever reason the producer has for refusing is reduced to false, the same answer as for an
    // unknown id.
    return producer->setTask(recipe, character) == SetTaskResult::DONE;
}

NATIVE_EXPORT bool producerEntity_queryPollingData(uint64_t entityId, ProducerPollingData* record,
                                                   ItemBufferPollingData* entries, int32_t entryCount,
                                                   ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount) {
    constexpr const char* name = "producerEntity_queryPollingData";
    ProducerEntity* producer = producerForExport(name, entityId);
    if (producer == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    // An array whose count is 0 or less is passed on as null, whatever pointer the caller gave, so
    // a stale pointer with count 0 never reaches the entity. The counts themselves go through
    // unchanged.
    producer->populatePollingData(record, entryCount > 0 ? entries : nullptr, entryCount,
                                  ioEntryCount > 0 ? ioEntries : nullptr, ioEntryCount);
    return true;
}

NATIVE_EXPORT bool oreVeinMinerEntity_queryPollingData(uint64_t entityId, OreVeinMinerPollingData* record,
                                                       ItemBufferPollingData* entries, int32_t count) {
    constexpr const char* name = "oreVeinMinerEntity_queryPollingData";
    BuildableEntity* entity = buildingForExport(name, entityId);
    if (entity == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    // The lookup accepts a building of another type, so the type is read from the tag inside the
    // id. The static_cast below does no check at run time and is valid only because this test came
    // first.
    if (entityIdTag(entityId) != OreVeinMinerEntity::TYPE_TAG) {
        logError("{}: invalid ore vein miner", name);
        return false;
    }
    // Same rule as for the producer: without a positive count the entity gets null for the slot
    // entries.
    static_cast<OreVeinMinerEntity*>(entity)->populatePollingData(record, count > 0 ? entries : nullptr, count);
    return true;
}

namespace {

// The drone miner of the id; another building under it is logged with the text given.
DroneMinerEntity* droneMinerForExport(const char* exportName, uint64_t entityId, const char* notADroneMiner) {
    // Two steps with separate outcomes: an id that names no building ends here, while a building
    // of another type gets the caller's own message below.
    BuildableEntity* entity = buildingForExport(exportName, entityId);
    if (entity == nullptr) {
        return nullptr;
    }
    if (entityIdTag(entityId) != DroneMinerEntity::TYPE_TAG) {
        // The message is passed as an argument and not as the format string, so braces in it would
        // be printed as they are.
        logError("{}", notADroneMiner);
        return nullptr;
    }
    return static_cast<DroneMinerEntity*>(entity);
}

}  // namespace

NATIVE_EXPORT bool droneMinerEntity_queryPollingData(uint64_t entityId, DroneMinerPollingData* record) {
    constexpr const char* name = "droneMinerEntity_queryPollingData";
    // The miner is resolved first, so for a wrong id the record pointer is not looked at.
    DroneMinerEntity* miner = droneMinerForExport(name, entityId, "droneMinerEntity_queryPollingData: invalid drone miner");
    if (miner == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    miner->populatePollingData(record);
    return true;
}

NATIVE_EXPORT uint32_t droneMiner_queryVisualStateForDrone(uint64_t entityId, uint32_t droneIdx,
                                                           DroneInstruction* instruction, int32_t* ticks, bool* last) {
    constexpr const char* name = "droneMiner_queryVisualStateForDrone";
    // Shared by every failure in this export; the caller has to compare with it before reading the
    // three outputs, which this function leaves unwritten in that case.
    constexpr uint32_t NO_STATE = 0xFFFFFFFFu;
    DroneMinerEntity* miner =
        droneMinerForExport(name, entityId, "droneMiner_queryVisualStateForDrone: invalid drone miner");
    // All three outputs are mandatory, because they are turned into references for getVisualState
    // below.
    if (miner == nullptr || !outputBufferGiven(name, instruction) || !outputBufferGiven(name, ticks) ||
        !outputBufferGiven(name, last)) {
        return NO_STATE;
    }
    // The index is unsigned, so one comparison covers the whole range: with 2 drones, 0 and 1 pass
    // and 2 is refused. The vector's own [] does not check, so this test must stay ahead of it.
    if (droneIdx >= miner->vec_drones.size()) {
        logError("invalid droneIdx");
        return NO_STATE;
    }
    return miner->vec_drones[droneIdx].getVisualState(*miner, *instruction, *ticks, *last);
}

NATIVE_EXPORT bool autoProducerEntity_queryPollingData(uint64_t entityId, AutoProducerPollingData* record,
                                                       ItemBufferPollingData* entries, int32_t entryCount,
                                                       ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount) {
    constexpr const char* name = "autoProducerEntity_queryPollingData";
    auto* producer = buildingOfKindForExport<AutoProducerEntity>(name, entityId, "an auto producer");
    if (producer == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    // The slot and fluid box arrays are independent: a caller may ask for one and pass count 0 for
    // the other.
    producer->populatePollingData(record, entryCount > 0 ? entries : nullptr, entryCount,
                                  ioEntryCount > 0 ? ioEntries : nullptr, ioEntryCount);
    return true;
}

NATIVE_EXPORT bool greenhouseEntity_queryPollingData(uint64_t entityId, GreenhousePollingData* record,
                                                     ItemBufferPollingData* entries, int32_t entryCount,
                                                     ProducerFluidBoxPollingData* ioEntries, int32_t ioEntryCount) {
    constexpr const char* name = "greenhouseEntity_queryPollingData";
    auto* greenhouse = buildingOfKindForExport<GreenhouseEntity>(name, entityId, "a greenhouse");
    // Only the record is mandatory; a missing entry array is no reason to refuse.
    if (greenhouse == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    greenhouse->populatePollingData(record, entryCount > 0 ? entries : nullptr, entryCount,
                                    ioEntryCount > 0 ? ioEntries : nullptr, ioEntryCount);
    return true;
}

NATIVE_EXPORT bool dissolverEntity_queryPollingData(uint64_t entityId, DissolverPollingData* record) {
    constexpr const char* name = "dissolverEntity_queryPollingData";
    auto* dissolver = buildingOfKindForExport<DissolverEntity>(name, entityId, "a dissolver");
    // The test order matters: an unknown building ends the call before the buffer check, so one
    // mistake is not reported twice.
    if (dissolver == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    dissolver->populatePollingData(record);
    return true;
}

NATIVE_EXPORT bool baseStationEntity_queryPollingData(uint64_t entityId, BaseStationPollingData* record) {
    constexpr const char* name = "baseStationEntity_queryPollingData";
    auto* station = buildingOfKindForExport<BaseStationEntity>(name, entityId, "a base station");
    if (station == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    // No entry arrays here; the furnaces are read through a separate export with its own buffer.
    station->populatePollingData(record);
    return true;
}

NATIVE_EXPORT bool baseStationEntity_queryFurnacePollingData(uint64_t entityId, BaseStationFurnacePollingData* entries,
                                                             uint32_t entryCount) {
    constexpr const char* name = "baseStationEntity_queryFurnacePollingData";
    auto* station = buildingOfKindForExport<BaseStationEntity>(name, entityId, "a base station");
    if (station == nullptr) {
        return false;
    }
    // The buffer is checked only when the count is large enough for entries to be written. A null
    // pointer with count 1 therefore passes this test, and the call still answers true.
    if (entryCount >= BaseStationEntity::FURNACE_COUNT && !outputBufferGiven(name, entries)) {
        return false;
    }
    station->populateFurnacePollingData(entries, entryCount);
    return true;
}

NATIVE_EXPORT void baseStationEntity_processFurnaceInteraction(uint64_t characterNameHash, uint64_t entityId,
                                                               uint32_t furnaceIdx, HostBool insert,
                                                               uint64_t itemTemplateId) {
    constexpr const char* name = "baseStationEntity_processFurnaceInteraction";
    auto* station = buildingOfKindForExport<BaseStationEntity>(name, entityId, "a base station");
    // Each step runs only if the one before succeeded, so an unknown station ends the chain before
    // the character manager is asked for. One null test on the character then covers all three
    // failures, and as the export returns nothing, the caller is not told.
    CharacterManager* characters = station != nullptr ? characterManagerForExport(name) : nullptr;
    Character* character = characters != nullptr ? characters->findCharacter(characterNameHash) : nullptr;
    if (character == nullptr) {
        return;
    }
    // The host's flag goes through hostBool and is not used as a C++ bool directly.
    station->processFurnaceInteraction(*character, furnaceIdx, hostBool(insert), itemTemplateId);
}
NATIVE_EXPORT bool blastFurnaceEntity_setModeTemplate(uint64_t entityId, uint64_t modeId, uint64_t characterNameHash) {
    constexpr const char* name = "blastFurnaceEntity_setModeTemplate";
    auto* furnace = buildingOfKindForExport<BlastFurnaceEntity>(name, entityId, "a blast furnace");
    // The character only has to exist; it is not handed to the furnace.
    if (furnace == nullptr || characterForExport(name, characterNameHash) == nullptr) {
        return false;
    }
    BlastFurnaceMode* mode = nullptr;
    // As with recipes, id 0 leaves the mode null on purpose, while an unknown non-zero id is an
    // error that leaves the furnace as it was.
    if (modeId != 0) {
        mode = templateManager_getBlastFurnaceMode(modeId);
        if (mode == nullptr) {
            logError("{}: unknown mode {}", name, modeId);
            return false;
        }
    }
    // The outcome of this call is not passed on, so true says that the ids were resolved, not that
    // the mode changed.
    furnace->setModeTemplate(mode);
    return true;
}

NATIVE_EXPORT bool blastFurnaceEntity_queryPollingData(uint64_t entityId, BlastFurnacePollingData* record) {
    constexpr const char* name = "blastFurnaceEntity_queryPollingData";
    auto* furnace = buildingOfKindForExport<BlastFurnaceEntity>(name, entityId, "a blast furnace");
    if (furnace == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    // Reached only with a furnace of the right type and a record that was given, so the entity can
    // write straight into the caller's memory.
    furnace->populatePollingData(record);
    return true;
}

NATIVE_EXPORT bool resourceConverterEntity_queryPollingData(uint64_t entityId, ResourceConverterPollingData* record) {
    constexpr const char* name = "resourceConverterEntity_queryPollingData";
    auto* converter = buildingOfKindForExport<ResourceConverterEntity>(name, entityId, "a resource converter");
    // A false answer leaves the caller's record as it was, so old values in it must not be taken
    // for a fresh reading.
    if (converter == nullptr || !outputBufferGiven(name, record)) {
        return false;
    }
    converter->populatePollingData(record);
    return true;
}
