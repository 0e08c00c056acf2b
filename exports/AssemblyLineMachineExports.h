#pragma once
// The assembly-line machines' C interface: the producer and painter, the splitter, the
// merger and the end consumer. An id that names no machine of the export's kind answers as
// missing (false, 0, 0xFFFFFFFF or no change); null records and arrays given with a count
// are logged and nothing is written.
#include <cstdint>

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_StationParts.h"
#include "exports/Export.h"

// --- the producer and painter ---
// A producer's action (0: none), the slots' items going to the character first; an unknown
// character or action changes nothing.
NATIVE_EXPORT void alProducerEntity_setAction(uint64_t entityId, uint64_t characterNameHash, uint64_t actionId);
// A painter's object template (0: none), its costs cleared first. An unknown object template
// is logged and changes nothing.
NATIVE_EXPORT void alProducerEntity_setPaintingAction(uint64_t entityId, uint64_t unused, uint64_t alotId);
// A painter's colour for one part, without a cost update.
NATIVE_EXPORT void alProducerEntity_setPaintingStep(uint64_t entityId, uint64_t unused, uint64_t partId,
                                                    uint64_t colorVariantId);
// A painter's energy and paint per item from its colours.
NATIVE_EXPORT void alProducerEntity_finalizeSetPaintingAction(uint64_t entityId);
NATIVE_EXPORT bool alProducerEntity_getActionTemplateId(uint64_t entityId, uint64_t* actionId);
// The newest machine whose action changed while shown; false when none is left.
NATIVE_EXPORT bool alProducerEntity_tryGetNextEntityWithDirtyActionTemplate(uint64_t* entityId);
// The progress and the hidden flag of the polling record.
NATIVE_EXPORT bool alProducerEntity_queryAnimationData(uint64_t entityId, float* progress, uint8_t* isHidden);
// The record, the eight slots (a count other than 8 is logged, at most that many written)
// and the input fluid boxes.
NATIVE_EXPORT bool alProducerEntity_queryPollingData(uint64_t entityId, AL_ProducerEntityPollingData* data,
                                                     ItemBufferPollingData* slots, uint32_t slotCount,
                                                     AL_ProducerIOFluidBoxPollingData* boxes, uint32_t boxCount);
NATIVE_EXPORT bool alProducerEntity_queryColorVariantByObjectPartId(uint64_t entityId, uint64_t partId,
                                                                    uint64_t* colorVariantId);

// --- the splitter and the merger: a lane's priority one up (1, 2, 0, ...); a lane above 2
// is logged and changes nothing ---
NATIVE_EXPORT void alSplitterEntity_togglePriority(uint64_t entityId, uint8_t laneIdx);
NATIVE_EXPORT bool alSplitterEntity_queryPollingData(uint64_t entityId, AL_LanePollingData* data);
NATIVE_EXPORT void alMergerEntity_togglePriority(uint64_t entityId, uint8_t laneIdx);
NATIVE_EXPORT bool alMergerEntity_queryPollingData(uint64_t entityId, AL_LanePollingData* data);

// --- the end consumer ---
// 0 done, 1 an item no end consumer takes, 2 the slot still holds items, 0xFFFFFFFF no such
// station or item template.
NATIVE_EXPORT uint32_t alEndConsumer_setItemTemplate(uint64_t entityId, uint64_t itemTemplateId);
// Up to 9999 buffered items taken away (gone); how many.
NATIVE_EXPORT uint32_t alEndConsumer_emptyItems(uint64_t entityId);
NATIVE_EXPORT bool alEndConsumer_queryPollingData(uint64_t entityId, AL_EndConsumerPollingData* data);
