/*
 * Ties each belt and assembly-line record to the names its values carry in a savegame. A plain
 * record returns its list of name and field pairs from `of`; taking the record as `auto&` lets one
 * list serve a const record being written and a mutable one being read. Records whose item buffer
 * is shaped differently in memory than in the save use `with` instead, which builds a view of the
 * buffer and hands the finished list to a callback. Buildings put the part they share with other
 * buildings under "BuildableEntityData" and add their own keys beside it.
 */
#pragma once
// The keys of the belts' records: conveyors with their belt pieces, loaders, balancers, the
// conveyor segments, and the assembly lines' stations, rail pieces, segments and items.
#include <type_traits>

#include "belts/AL_EndConsumerEntity.h"
#include "belts/AL_Item.h"
#include "belts/AL_MergerEntity.h"
#include "belts/AL_ProducerEntity.h"
#include "belts/AL_RailEntity.h"
#include "belts/AL_Segment.h"
#include "belts/AL_SplitterEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/BeltLineTemplates.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/LoaderEntity.h"
#include "belts/SegmentConnection.h"
#include "entities/records/BuildingRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"

// The quoted strings are the names in the save, independent of the C++ members beside them.
// Renaming a member changes nothing on disk, while changing a string means that saves written
// earlier no longer match it. Each string has to stand directly before its own field, since the
// pairing goes by position alone.
template <>
struct SavegameRecordFields<BeltLineTemplateData> {
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "slotLength", r.slotLength, "conveyorSpeed_slotsPerTick", r.conveyorSpeed_slotsPerTick,
            "conveyorType", r.conveyorType, "orientationY", r.orientationY, "worldPos", r.worldPos,
            "anchoredChunkId", r.anchoredChunkId, "connectionData_outputTargetPos", r.connectionData_outputTargetPos,
            "connectionData_outputOriginPos", r.connectionData_outputOriginPos, "connectionData_inputTargetPos",
            r.connectionData_inputTargetPos, "connectionData_inputOriginPos", r.connectionData_inputOriginPos);
    }
};

template <>
struct SavegameRecordFields<ConveyorEntityData> {
    // The ConveyorSaved fields come in as one argument without a name in front, so they are not
    // nested under a key given here. Which fields belong to that group is settled where
    // ConveyorSaved is defined, not in this list.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<ConveyorSaved>(r));
    }
};

template <>
struct SavegameRecordFields<SegmentConnectionData> {
    // All sideLoader keys are listed whatever connectionType holds, so the set of keys doesn't
    // vary from one connection to another.
    static auto of(auto& r) {
        return savegameKeys(
            "linkedSegmentId", r.linkedSegmentId, "connectionType", r.connectionType, "sideLoader_targetIsFirst",
            r.sideLoader_targetIsFirst, "sideLoader_targetIsLast", r.sideLoader_targetIsLast,
            "sideLoader_firstValidItemCenterInsertIdx", r.sideLoader_firstValidItemCenterInsertIdx,
            "sideLoader_lastValidItemCenterInsertIdx", r.sideLoader_lastValidItemCenterInsertIdx,
            "sideLoader_targetBeltlineTemplateId", r.sideLoader_targetBeltlineTemplateId);
    }
};

template <>
struct SavegameRecordFields<BeltLineData> {
    static auto of(auto& r) {
        return savegameKeys(
            "widthInSlots", r.widthInSlots, "conveyorSpeed_slotsPerTick", r.conveyorSpeed_slotsPerTick,
            "emptySlotsInFront", r.emptySlotsInFront, "firstItemIdWithGapBehindIt", r.firstItemIdWithGapBehindIt,
            "firstItemIdWithOverlap", r.firstItemIdWithOverlap, "vec_items", r.vec_items);
    }
};

template <>
struct SavegameRecordFields<ConveyorSegmentData> {
    // The belt pieces appear here just as ids. A balancer's record stores the piece itself
    // together with the id of its segment, and loading uses that id to join the two again, so ids
    // on both sides have to agree.
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "outputConnectionData", r.outputConnectionData, "vec_incomingConnections",
            r.vec_incomingConnections, "vec_beltLineTemplateIds", r.vec_beltLineTemplateIds, "beltLineData",
            r.beltLineData, "vec_relatedChunkIds", r.vec_relatedChunkIds, "isMarkedForMerge", r.isMarkedForMerge);
    }
};

template <>
struct SavegameRecordFields<LoaderEntityData> {
    static auto of(auto& r) {
        return savegameKeys(
            "BuildableEntityData", commonRecordOf(r), "isInput", r.isInput, "tickProgress", r.tickProgress,
            "relatedBuildingEntityId", r.relatedBuildingEntityId, "relatedBeltEntityId", r.relatedBeltEntityId,
            "loaderType", r.loaderType, "isFirstRefresh", r.isFirstRefresh, "filterInterfaceData",
            r.filterInterfaceData);
    }
};

template <>
struct SavegameRecordFields<ConveyorBalancerEntityData> {
    // ConveyorBalancerSaved is also the list by which the balancer copies values between entity,
    // record and upgrade data, so a change to that group reaches the save and the upgrade alike.
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<ConveyorBalancerSaved>(r));
    }
};

// An item buffer of one slot, kept as the slot: written {"vec_slots": [slot]}; read from
// the buffer's first slot (a buffer without slots leaves it as it was).
template <typename Slot>
struct OneSlotBufferView {
    // Not owned: it points into the record being saved or loaded, which must outlive the view.
    // Slot is a const type when writing; reading assigns through the pointer and therefore needs
    // the non-const form.
    Slot* slot;
};

namespace msgpack {
// The specializations must sit in the same versioned namespace as the library's primary templates.
// They must also be declared before the first use that would instantiate them, which is why they
// stand above the end consumer's record.
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <typename Slot>
    struct pack<::OneSlotBufferView<Slot>> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::OneSlotBufferView<Slot>& view) const {
            // MessagePack headers state their element count up front, so the 1 here and the 1 of
            // the array must match exactly what is packed after them: one key, then one array
            // holding one slot. Packing more or fewer values would shift the meaning of everything
            // that follows in the stream.
            packer.pack_map(1);
            packer.pack("vec_slots");
            packer.pack_array(1);
            packer.pack(*view.slot);
            return packer;
        }
    };

    template <typename Slot>
    struct convert<::OneSlotBufferView<Slot>> {
        // Reads the whole list into a local vector first and then copies the front slot out. A
        // saved buffer of three slots thus yields its first, and the other two are dropped.
        const msgpack::object& operator()(const msgpack::object& o, ::OneSlotBufferView<Slot>& view) const {
            std::vector<::ItemBufferSlotData> slots;
            savegameKeys("vec_slots", slots).msgpack_unpack(o);
            // Calling front() on an empty vector is undefined behaviour, so the slot is touched
            // only when the list has an entry.
            if (!slots.empty()) {
                *view.slot = slots.front();
            }
            return o;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack

template <>
struct SavegameRecordFields<RailLineTemplateData> {
    // Unlike a conveyor's belt piece, a rail piece carries relatedSegmentId itself, so the
    // buildings below that hold several rail pieces need no separate segment ids beside them.
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "slotLength", r.slotLength, "railSpeed_slotsPerTick", r.railSpeed_slotsPerTick, "railType",
            r.railType, "orientationY", r.orientationY, "worldPosOfBottomCenter", r.worldPosOfBottomCenter,
            "anchoredChunkId", r.anchoredChunkId, "relatedSegmentId", r.relatedSegmentId,
            "connectionData_outputTargetPos", r.connectionData_outputTargetPos, "connectionData_outputOriginPos",
            r.connectionData_outputOriginPos, "connectionData_inputTargetPos", r.connectionData_inputTargetPos,
            "connectionData_inputOriginPos", r.connectionData_inputOriginPos);
    }
};

// The slot lists of the start's and the producer's buffers are written as item buffers.
template <typename Record>
using SlotListOf = std::conditional_t<std::is_const_v<Record>, const std::vector<ItemBufferSlotData>,
                                      std::vector<ItemBufferSlotData>>;

template <>
struct SavegameViewedFields<AL_StartEntityData> {
    // Record is deduced as const when saving and as non-const when loading, and SlotListOf passes
    // that constness on to the slot vector. Without it the view could not point at the vector of a
    // const record.
    template <typename Record, typename Action>
    static void with(Record& r, Action action) {
        // The view is a local variable, so the key list that refers to it is used inside the call
        // through `action`. Returning the list, as the `of` functions do, would let it outlive the
        // view.
        OneKeyView<"vec_slots", SlotListOf<Record>> input{&r.itemBufferData_input};
        action(savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<AL_StartSaved>(r),
                            "itemBufferData_input", input));
    }
};

template <>
struct SavegameRecordFields<AL_RailEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "railLineTemplateData",
                            r.railLineTemplateData);
    }
};

template <>
struct SavegameRecordFields<AL_PainterRequirementData> {
    static auto of(auto& r) {
        return savegameKeys("elementTemplateId", r.elementTemplateId, "requiredAmount",
                            r.requiredAmount, "relatedIOFBIdx", r.relatedIOFBIdx);
    }
};

template <>
struct SavegameViewedFields<AL_ProducerEntityData> {
    template <typename Record, typename Action>
    static void with(Record& r, Action action) {
        // Same arrangement as for the start: the record's bare slot vector gets a one-key wrapper
        // for the duration of the callback. The output side has a rail piece but no buffer key
        // named here.
        OneKeyView<"vec_slots", SlotListOf<Record>> input{&r.itemBufferData_input};
        action(savegameKeys("BuildableEntityData", commonRecordOf(r), "railLineTemplateData_input",
                            r.railLineTemplateData_input, "railLineTemplateData_output",
                            r.railLineTemplateData_output, "actionTemplateId", r.actionTemplateId,
                            "itemBufferData_input", input, savedFieldsOf<AL_ProducerSaved>(r)));
    }
};

template <>
struct SavegameViewedFields<AL_EndConsumerEntityData> {
    template <typename Record, typename Action>
    static void with(Record& r, Action action) {
        using Slot = std::conditional_t<std::is_const_v<Record>, const ItemBufferSlotData, ItemBufferSlotData>;
        // This record holds a single slot instead of a vector, yet the view gives it the same
        // saved shape as the buffers of the start and the producer: a map with "vec_slots" and a
        // list in it.
        OneSlotBufferView<Slot> content{&r.itemBuffer_content};
        action(savegameKeys("BuildableEntityData", commonRecordOf(r), "railLineTemplateData",
                            r.railLineTemplateData, "configuredItemTemplateId", r.configuredItemTemplateId,
                            "itemBuffer_content", content, savedFieldsOf<AL_EndConsumerSaved>(r)));
    }
};

template <>
struct SavegameRecordFields<AL_MergerEntityData> {
    // Seven rail pieces are stored: three inputs, an internal piece for each of them, and the
    // output. The splitter below has four, one input and three outputs, with no internal ones.
    static auto of(auto& r) {
        return savegameKeys(
            "BuildableEntityData", commonRecordOf(r), "railLineTemplateData_input01", r.railLineTemplateData_input01,
            "railLineTemplateData_input02", r.railLineTemplateData_input02, "railLineTemplateData_input03",
            r.railLineTemplateData_input03, "railLineTemplateData_input01_internal",
            r.railLineTemplateData_input01_internal, "railLineTemplateData_input02_internal",
            r.railLineTemplateData_input02_internal, "railLineTemplateData_input03_internal",
            r.railLineTemplateData_input03_internal, "railLineTemplateData_output", r.railLineTemplateData_output,
            "priorityByLane", r.priorityByLane, "nextLaneByPriority", r.nextLaneByPriority);
    }
};

template <>
struct SavegameRecordFields<AL_SplitterEntityData> {
    static auto of(auto& r) {
        return savegameKeys(
            "BuildableEntityData", commonRecordOf(r), "railLineTemplateData_input", r.railLineTemplateData_input,
            "railLineTemplateData_output01", r.railLineTemplateData_output01, "railLineTemplateData_output02",
            r.railLineTemplateData_output02, "railLineTemplateData_output03", r.railLineTemplateData_output03,
            "priorityByLane", r.priorityByLane, "nextLaneByPriority", r.nextLaneByPriority);
    }
};

template <>
struct SavegameRecordFields<AL_SegmentConnectionData> {
    // Rail connections have no counterpart to the sideLoader keys of SegmentConnectionData; the
    // linked segment and the type are all that is stored.
    static auto of(auto& r) {
        return savegameKeys("linkedSegmentId", r.linkedSegmentId, "connectionType",
                            r.connectionType);
    }
};

template <>
struct SavegameRecordFields<AL_ItemDataSaveData> {
    // Carries two separate ids, its own and al_itemId, next to the gap behind the item. The state
    // of the item itself, such as its stage and finished actions, is in AL_ItemSaveData.
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "al_itemId", r.al_itemId, "emptySlotsAfterItem",
                            r.emptySlotsAfterItem);
    }
};

template <>
struct SavegameRecordFields<AL_RailLineData> {
    // Follows BeltLineData but has no key for a first item with overlap, so the two lists cannot
    // be swapped for one another.
    static auto of(auto& r) {
        return savegameKeys("widthInSlots", r.widthInSlots, "railSpeed_slotsPerTick",
                            r.railSpeed_slotsPerTick, "emptySlotsInFront", r.emptySlotsInFront,
                            "firstItemIdWithGapBehindIt", r.firstItemIdWithGapBehindIt, "vec_items",
                            r.vec_items);
    }
};

template <>
struct SavegameRecordFields<AL_SegmentData> {
    // There is one incoming connection here, under a singular key, where ConveyorSegmentData
    // stores a list of them.
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "outputConnectionData", r.outputConnectionData, "incomingConnectionData",
            r.incomingConnectionData, "vec_railLineTemplateIds", r.vec_railLineTemplateIds, "railLineData",
            r.railLineData, "vec_relatedChunkIds", r.vec_relatedChunkIds, "isMarkedForMerge", r.isMarkedForMerge);
    }
};

template <>
struct SavegameRecordFields<AL_ItemRenderComponentData> {
    static auto of(auto& r) {
        return savegameKeys("alotObjectPartId", r.alotObjectPartId, "colorVariantId",
                            r.colorVariantId, "isHidden", r.isHidden,
                            "delayedMeshMaterialCombinationRunningIdx",
                            r.delayedMeshMaterialCombinationRunningIdx);
    }
};

template <>
struct SavegameRecordFields<AL_ItemSaveData> {
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "al_objectTemplateId", r.al_objectTemplateId, "set_finishedActions", r.set_finishedActions,
            "currentStageIdx", r.currentStageIdx, "parentAssemblyLineSegmentId", r.parentAssemblyLineSegmentId,
            "vec_renderingObjects", r.vec_renderingObjects, "paintingDone", r.paintingDone, "paintingDelayed",
            r.paintingDelayed, "errorCode", r.errorCode);
    }
};
