/*
 * Gives the members of the fluid-box, belt-connection and strut structs the key names they carry
 * in a record. Most structs do this with an of() that returns one key list bound to the members of
 * the struct it is handed, const when packing and mutable when reading. A strut column is stored
 * in a different shape than it has in memory, so its with() puts small pointer views into the list
 * instead of the members. The msgpack adaptors further down turn those views into the stored shape
 * and back, straight from and into the column.
 */
#pragma once
// The keys of the records a building's parts write into its common record: the fluid-box
// component's ("vec_fbm"), the belt connection points' ("vec_ccm") and the struts' ("vec_sm"). Their owners fill
// and read them (entities/BuildableEntityData.h).
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/records/SavegameRecord.h"
#include "entities/records/SharedRecords.h"

// A link of "connectedFluidBoxesAbsolutePos" is an array of two ([id, box index]), not a
// map: std::pair's own form.
template <>
struct SavegameRecordFields<FluidBoxData> {
    // The strings are what stands in the save and the members are only what they bind to, so a
    // member can be renamed freely while a changed key no longer matches records already written.
    static auto of(auto& r) {
        return savegameKeys(
            "templateDataIdx", r.templateDataIdx, "connectedFluidBoxesAbsolutePos", r.connectedFluidBoxesAbsolutePos,
            "content_elementTemplateId", r.content_elementTemplateId, "content_l", r.content_l, "capacity_l",
            r.capacity_l, "flowValueAdjacent", r.flowValueAdjacent, "moveContent", r.moveContent, "filterTemplateId",
            r.filterTemplateId);
    }
};

template <>
struct SavegameRecordFields<FluidBoxElementFilterData> {
    static auto of(auto& r) {
        return savegameKeys("elementTemplateId", r.elementTemplateId, "templateDataIdx",
                            r.templateDataIdx, "isFixed", r.isFixed);
    }
};

template <>
struct SavegameRecordFields<FluidBoxConnectionData> {
    static auto of(auto& r) {
        return savegameKeys("entityId", r.entityId, "type", r.type, "fbIdx", r.fbIdx);
    }
};

template <>
struct SavegameRecordFields<IOFluidBoxData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "type", r.type, "templateIdx", r.templateIdx, "isInput",
                            r.isInput, "content_l", r.content_l, "capacity_l", r.capacity_l,
                            "transferRatePerSecond_l", r.transferRatePerSecond_l, "filterData",
                            r.filterData, "vec_connections", r.vec_connections);
    }
};

template <>
struct SavegameRecordFields<FluidBoxManagerData> {
    static auto of(auto& r) {
        return savegameKeys("vec_fluidBoxes", r.vec_fluidBoxes, "vec_ioFluidBoxes",
                            r.vec_ioFluidBoxes);
    }
};

template <>
struct SavegameRecordFields<ConveyorItemNodeData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "itemTemplateId", r.itemTemplateId, "emptySlotsAfterItem",
                            r.emptySlotsAfterItem);
    }
};

template <>
struct SavegameRecordFields<BeltQueueSaveData> {
    static auto of(auto& r) {
        return savegameKeys("slotLength", r.slotLength, "emptySlotsInFront", r.emptySlotsInFront,
                            "slotsPerTick", r.slotsPerTick, "vec_itemNodes", r.vec_itemNodes);
    }
};

template <>
struct SavegameRecordFields<ConveyorConnectionSaveData> {
    static auto of(auto& r) {
        return savegameKeys(
            "id", r.id, "isInput", r.isInput, "conveyorPos", r.conveyorPos, "localConnectionPos", r.localConnectionPos,
            "relatedBeltInterfaceId", r.relatedBeltInterfaceId, "relatedBeltLI_idx", r.relatedBeltLI_idx,
            "relatedBeltInterfaceConnectionIdx", r.relatedBeltInterfaceConnectionIdx, "outputBeltQueueData",
            r.outputBeltQueueData);
    }
};

template <>
struct SavegameRecordFields<ConveyorConnectionManagerData> {
    // The connection list sits in a map of one key and is not written as a bare array.
    static auto of(auto& r) { return savegameKeys("vec_connectionData", r.vec_connectionData); }
};

// A strut column keeps its top block as three numbers and its struts as ids; the record
// writes the block as "Int3Data" and each strut as a record of its id ({"entityId": id}).
template <typename Top>
struct BlockAsInt3View {
    // Points into the column being packed or read and owns nothing, so it must not outlive that
    // column.
    Top* block;
};

template <typename Ids>
struct StrutRecordsView {
    // Also a borrowed pointer: reading through the view fills the column's own id vector.
    Ids* ids;
};

template <>
struct SavegameViewedFields<StrutColumnData> {
    // The views are locals of this function, so the key list goes to an action that runs while
    // they are alive; returning the list, as the plain of() does, would let it outlast them.
    template <typename Column, typename Action>
    static void with(Column& r, Action action) {
        // Column is deduced with its const, so packing a const column gets views over const
        // members, and reading into a mutable one gets views it can write through.
        constexpr bool isConst = std::is_const_v<Column>;
        using Top = std::conditional_t<isConst, const std::array<int32_t, 3>, std::array<int32_t, 3>>;
        using Ids = std::conditional_t<isConst, const std::vector<uint64_t>, std::vector<uint64_t>>;
        BlockAsInt3View<Top> top{&r.worldPosTop};
        StrutRecordsView<Ids> struts{&r.vec_builtStruts};
        action(savegameKeys("worldPosTop", top, "vec_builtStruts", struts));
    }
};

namespace msgpack {
// Adaptors are specializations of msgpack's own templates and have to stand in its versioned
// namespace; the leading :: reaches back to the views at global scope.
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <typename Top>
    struct pack<::BlockAsInt3View<Top>> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::BlockAsInt3View<Top>& view) const {
            const auto& b = *view.block;
            // The block {10, 20, 30} is written as {"x": 10, "y": 20, "z": 30}.
            savegameKeys("x", b[0], "y", b[1], "z", b[2]).msgpack_pack(packer);
            return packer;
        }
    };

    template <typename Top>
    struct convert<::BlockAsInt3View<Top>> {
        const msgpack::object& operator()(const msgpack::object& o, ::BlockAsInt3View<Top>& view) const {
            auto& b = *view.block;
            // The list binds to the elements of the column's own array, so reading needs no copy
            // back.
            savegameKeys("x", b[0], "y", b[1], "z", b[2]).msgpack_unpack(o);
            return o;
        }
    };

    template <typename Ids>
    struct pack<::StrutRecordsView<Ids>> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::StrutRecordsView<Ids>& view) const {
            // A msgpack array counts its entries in at most 32 bits, hence the narrowing.
            packer.pack_array(static_cast<uint32_t>(view.ids->size()));
            for (const uint64_t& id : *view.ids) {
                // Ids 7 and 9 become [{"entityId": 7}, {"entityId": 9}].
                savegameKeys("entityId", id).msgpack_pack(packer);
            }
            return packer;
        }
    };

    template <typename Ids>
    struct convert<::StrutRecordsView<Ids>> {
        const msgpack::object& operator()(const msgpack::object& o, ::StrutRecordsView<Ids>& view) const {
            // The type has to be tested first: via is a union, and its array member means
            // something only for an array.
            if (o.type != msgpack::type::ARRAY) {
                throw msgpack::type_error();
            }
            // Drops the ids the column held and makes one slot per stored entry, starting at 0, so
            // that the loop has an element to read each id into.
            view.ids->assign(o.via.array.size, 0);
            for (uint32_t i = 0; i < o.via.array.size; ++i) {
                savegameKeys("entityId", (*view.ids)[i]).msgpack_unpack(o.via.array.ptr[i]);
            }
            return o;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack

template <>
struct SavegameRecordFields<StrutPillarData> {
    static auto of(auto& r) {
        return savegameKeys("aabb_worldSpaceTopLayer", r.aabb_worldSpaceTopLayer, "vec_columns",
                            r.vec_columns);
    }
};

template <>
struct SavegameRecordFields<StrutManagerData> {
    static auto of(auto& r) {
        return savegameKeys("vec_strutPillars", r.vec_strutPillars, "lastState", r.lastState);
    }
};
