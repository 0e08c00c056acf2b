/*
 * Lets the host configure and poll producers, painters, splitters, mergers and end consumers by
 * building id. Apart from the dirty-action queue, which belongs to assemblyLineSystem, each call
 * first resolves the id to a building of the expected kind and stops if there is none. Setters
 * then resolve any template id, with 0 meaning none, before touching the machine. Queries check
 * the output pointers they need before writing. Painting is split over several calls: the object,
 * its part colours, then a final cost calculation.
 */
#include "exports/AssemblyLineMachineExports.h"

#include "belts/AL_MergerEntity.h"
#include "belts/AL_SplitterEntity.h"
#include "belts/AssemblyLineSystem.h"
#include "buildings/BuildingManager.h"
#include "exports/ExportChecks.h"
#include "foundation/EntityRegistry.h"
#include "items/CharacterManager.h"
#include "templates/AssemblyLineObjectTemplate.h"

namespace {

// The caller names the machine type, and a null result covers an id that gives no building of that
// kind.
template <typename Machine>
Machine* findMachine(const char* exportName, uint64_t entityId) {
    return buildingOfKindForExport<Machine>(exportName, entityId);
}

// A painter is a producer for which isPainter() holds, not a type of its own. Any other producer
// comes back as null, so the painting setters leave it unchanged.
AL_ProducerEntity* findPainter(const char* exportName, uint64_t entityId) {
    AL_ProducerEntity* machine = findMachine<AL_ProducerEntity>(exportName, entityId);
    return machine != nullptr && machine->isPainter() ? machine : nullptr;
}

}  // namespace

NATIVE_EXPORT void alProducerEntity_setAction(uint64_t entityId, uint64_t characterNameHash, uint64_t actionId) {
    constexpr const char* name = "alProducerEntity_setAction";
    AL_ProducerEntity* producer = findMachine<AL_ProducerEntity>(name, entityId);
    if (producer == nullptr) {
        return;
    }
    // The character is resolved before the action because setAction needs it even when the action
    // is being cleared.
    Character* character = characterForExport(name, characterNameHash);
    if (character == nullptr) {
        return;
    }
    AssemblyLineProducerActionTemplate* action = nullptr;
    // Null stands for no action and is reached only through id 0. An unknown non-zero id returns
    // below, leaving the present action in place.
    if (actionId != 0) {
        action = findRegistered(name, &TemplateManager::umap_assemblyLineProducerActionTemplates, actionId);
        if (action == nullptr) {
            return;
        }
    }
    producer->setAction(action, character);
}

// The unnamed second argument keeps its place in the exported signature but is not used, so no
// character is looked up here.
NATIVE_EXPORT void alProducerEntity_setPaintingAction(uint64_t entityId, uint64_t, uint64_t alotId) {
    constexpr const char* name = "alProducerEntity_setPaintingAction";
    AL_ProducerEntity* painter = findPainter(name, entityId);
    if (painter == nullptr) {
        return;
    }
    AssemblyLineObjectTemplate* alot = nullptr;
    if (alotId != 0) {
        TemplateManager* registry = templateManagerForExport(name);
        // A missing registry and an unknown id both give null and share the error below. Id 0
        // skips this lookup and passes null to the painter without an error.
        alot = registry != nullptr ? registry->umap_assemblyLineObjectTemplates.find(alotId) : nullptr;
        if (alot == nullptr) {
            logError("AL_ProducerEntity::setPaintingAction: invalid alot!");
            return;
        }
    }
    painter->setPaintingAction(alot);
}

// Sets the colour variant of one part per call. Both ids are handed to the painter as they are,
// without a template lookup here, and the second argument is unused.
NATIVE_EXPORT void alProducerEntity_setPaintingStep(uint64_t entityId, uint64_t, uint64_t partId,
                                                    uint64_t colorVariantId) {
    if (AL_ProducerEntity* painter = findPainter("alProducerEntity_setPaintingStep", entityId)) {
        painter->setPaintingStep(partId, colorVariantId);
    }
}

// The only export here that calls recalculatePainterCosts. A host that changes several parts can
// call it once after the last step; calling it earlier would work from the steps set so far.
NATIVE_EXPORT void alProducerEntity_finalizeSetPaintingAction(uint64_t entityId) {
    if (AL_ProducerEntity* painter = findPainter("alProducerEntity_finalizeSetPaintingAction", entityId)) {
        painter->recalculatePainterCosts();
    }
}

NATIVE_EXPORT bool alProducerEntity_getActionTemplateId(uint64_t entityId, uint64_t* actionId) {
    constexpr const char* name = "alProducerEntity_getActionTemplateId";
    AL_ProducerEntity* producer = findMachine<AL_ProducerEntity>(name, entityId);
    // Success with id 0 means the producer exists but has no action; false means there was no
    // producer or nowhere to write.
    if (producer == nullptr || !outputBufferGiven(name, actionId)) {
        return false;
    }
    *actionId = producer->actionTemplate != nullptr ? producer->actionTemplate->id : 0;
    return true;
}

// Hands out one changed producer per call and removes it from the queue, so the host repeats the
// call until it returns false. Ids come from the back: a queue of 5, 8, 9 yields 9, then 8, then
// 5. The output pointer is checked before anything is popped, so a null pointer does not lose an
// entry.
NATIVE_EXPORT bool alProducerEntity_tryGetNextEntityWithDirtyActionTemplate(uint64_t* entityId) {
    constexpr const char* name = "alProducerEntity_tryGetNextEntityWithDirtyActionTemplate";
    if (buildingManagerForExport(name) == nullptr || assemblyLineSystem == nullptr ||
        !outputBufferGiven(name, entityId)) {
        return false;
    }
    // This must stay a reference; popping from a copy would return the same id again on the next
    // call.
    std::vector<uint64_t>& dirty = assemblyLineSystem->vec_producersWithDirtyAction;
    if (dirty.empty()) {
        return false;
    }
    *entityId = dirty.back();
    dirty.pop_back();
    return true;
}

NATIVE_EXPORT bool alProducerEntity_queryAnimationData(uint64_t entityId, float* progress, uint8_t* isHidden) {
    constexpr const char* name = "alProducerEntity_queryAnimationData";
    AL_ProducerEntity* producer = findMachine<AL_ProducerEntity>(name, entityId);
    if (producer == nullptr || !outputBufferGiven(name, progress) || !outputBufferGiven(name, isHidden)) {
        return false;
    }
    AL_ProducerEntityPollingData data;
    // Zero counts with null arrays ask for no slots or fluid boxes; just two fields of the local
    // record are passed on.
    producer->queryPollingData(data, nullptr, 0, nullptr, 0);
    *progress = data.progress;
    *isHidden = data.isHidden;
    return true;
}

NATIVE_EXPORT bool alProducerEntity_queryPollingData(uint64_t entityId, AL_ProducerEntityPollingData* data,
                                                     ItemBufferPollingData* slots, uint32_t slotCount,
                                                     AL_ProducerIOFluidBoxPollingData* boxes, uint32_t boxCount) {
    constexpr const char* name = "alProducerEntity_queryPollingData";
    AL_ProducerEntity* producer = findMachine<AL_ProducerEntity>(name, entityId);
    // Each array may be null only when its count is 0. All checks come before the query, so a
    // missing box array leaves the record and the slots unwritten too.
    if (producer == nullptr || !outputBufferGiven(name, data) || (slotCount != 0 && !outputBufferGiven(name, slots)) ||
        (boxCount != 0 && !outputBufferGiven(name, boxes))) {
        return false;
    }
    producer->queryPollingData(*data, slots, slotCount, boxes, boxCount);
    return true;
}

NATIVE_EXPORT bool alProducerEntity_queryColorVariantByObjectPartId(uint64_t entityId, uint64_t partId,
                                                                    uint64_t* colorVariantId) {
    constexpr const char* name = "alProducerEntity_queryColorVariantByObjectPartId";
    // Uses the general producer lookup, not findPainter, so a producer that is not a painter also
    // gets an answer from getColorVariantByObjectPartId.
    AL_ProducerEntity* machine = findMachine<AL_ProducerEntity>(name, entityId);
    if (machine == nullptr || !outputBufferGiven(name, colorVariantId)) {
        return false;
    }
    *colorVariantId = machine->getColorVariantByObjectPartId(partId);
    return true;
}

NATIVE_EXPORT void alSplitterEntity_togglePriority(uint64_t entityId, uint8_t laneIdx) {
    // Priority is held in the splitter's lanes member, so the toggle goes there directly. Being a
    // toggle, a repeated call is not harmless to the setting as repeating a setter would be.
    if (AL_SplitterEntity* splitter = findMachine<AL_SplitterEntity>("alSplitterEntity_togglePriority", entityId)) {
        splitter->lanes.togglePriority(laneIdx);
    }
}

NATIVE_EXPORT bool alSplitterEntity_queryPollingData(uint64_t entityId, AL_LanePollingData* data) {
    constexpr const char* name = "alSplitterEntity_queryPollingData";
    AL_SplitterEntity* splitter = findMachine<AL_SplitterEntity>(name, entityId);
    if (splitter == nullptr || !outputBufferGiven(name, data)) {
        return false;
    }
    splitter->queryPollingData(*data);
    return true;
}

NATIVE_EXPORT void alMergerEntity_togglePriority(uint64_t entityId, uint8_t laneIdx) {
    if (AL_MergerEntity* merger = findMachine<AL_MergerEntity>("alMergerEntity_togglePriority", entityId)) {
        merger->lanes.togglePriority(laneIdx);
    }
}

// Fills the same record type as the splitter query, but the id must name a merger.
NATIVE_EXPORT bool alMergerEntity_queryPollingData(uint64_t entityId, AL_LanePollingData* data) {
    constexpr const char* name = "alMergerEntity_queryPollingData";
    AL_MergerEntity* merger = findMachine<AL_MergerEntity>(name, entityId);
    if (merger == nullptr || !outputBufferGiven(name, data)) {
        return false;
    }
    merger->queryPollingData(*data);
    return true;
}

// MISSING covers both an unknown consumer and an unknown non-zero item id; in either case the
// consumer is not changed. Otherwise the result is whatever setItemTemplate returns, including for
// id 0, which passes a null template.
NATIVE_EXPORT uint32_t alEndConsumer_setItemTemplate(uint64_t entityId, uint64_t itemTemplateId) {
    constexpr const char* name = "alEndConsumer_setItemTemplate";
    AL_EndConsumerEntity* consumer = findMachine<AL_EndConsumerEntity>(name, entityId);
    if (consumer == nullptr) {
        return AlEndConsumerResult::MISSING;
    }
    ItemTemplate* itemTemplate = nullptr;
    if (itemTemplateId != 0) {
        itemTemplate = findRegistered(name, &TemplateManager::umap_itemTemplates, itemTemplateId);
        if (itemTemplate == nullptr) {
            return AlEndConsumerResult::MISSING;
        }
    }
    return consumer->setItemTemplate(itemTemplate);
}

NATIVE_EXPORT uint32_t alEndConsumer_emptyItems(uint64_t entityId) {
    AL_EndConsumerEntity* consumer = findMachine<AL_EndConsumerEntity>("alEndConsumer_emptyItems", entityId);
    // A missing consumer gives 0, so the host can't tell it from a consumer whose emptyItems()
    // returned 0.
    return consumer != nullptr ? static_cast<uint32_t>(consumer->emptyItems()) : 0;
}

NATIVE_EXPORT bool alEndConsumer_queryPollingData(uint64_t entityId, AL_EndConsumerPollingData* data) {
    constexpr const char* name = "alEndConsumer_queryPollingData";
    AL_EndConsumerEntity* consumer = findMachine<AL_EndConsumerEntity>(name, entityId);
    // The consumer is tested first, so the output pointer is looked at only for a valid id.
    if (consumer == nullptr || !outputBufferGiven(name, data)) {
        return false;
    }
    consumer->queryPollingData(*data);
    return true;
}
