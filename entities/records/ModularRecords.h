/*
 * Lists the saved keys of modular buildings, their modules and the structs nested in them, and of
 * the managed generic buildings and geological scanners. Records of buildings start with the
 * common record, taken through commonRecordOf, and add their own keys after it; the generic
 * modular building instead wraps the whole base record. A configuration node's id passes through a
 * view, whose adaptors at the end change only how the number is encoded. The same lists serve
 * packing from a const record and reading into a mutable one.
 */
#pragma once
// The keys of the modular buildings' records (the base's "ModularEntityBaseData", a
// module's record, the links, configuration trees (a node id written as its unsigned 32
// bits, so a free attachment point's -1 is 0xce ff ff ff ff and reads back as -1),
// construction progress and construction objects inside them), of the generic modular
// buildings and of the managed generic buildings and geological scanners.
#include <type_traits>

#include "entities/GenericModularBuildingEntity.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/ModularEntityRecords.h"
#include "entities/records/EntityRecords.h"
#include "entities/records/SharedRecords.h"

// A signed 32-bit member written and read as its unsigned bits.
template <typename Member>
struct Unsigned32View {
    // Borrowed from the node being packed or read; the member itself stays signed.
    Member* member;
};

template <>
struct SavegameRecordFields<ModularEntityConnectionNodeData> {
    static auto of(auto& r) { return savegameKeys("connectedModuleId", r.connectedModuleId); }
};

template <>
struct SavegameRecordFields<ModularEntityConnectionData> {
    static auto of(auto& r) {
        return savegameKeys("vec_connectionNodes", r.vec_connectionNodes,
                            "parentModularEntityData_relatedEntityId",
                            r.parentModularEntityData_relatedEntityId);
    }
};

template <>
struct SavegameViewedFields<ModularEntityConfigurationNodeData> {
    // The list is passed to the action and not returned, because it refers to the id view, which
    // ends with this call.
    template <typename Record, typename Action>
    static void with(Record& r, Action action) {
        using Id = std::conditional_t<std::is_const_v<Record>, const int32_t, int32_t>;
        // Only the id needs the view; the other members of the node are listed directly.
        Unsigned32View<Id> id{&r.id};
        action(savegameKeys("id", id, "botId", r.botId, "vec_attachmentPoints",
                            r.vec_attachmentPoints, "vec_aabbs", r.vec_aabbs, "buildOrientationY",
                            r.buildOrientationY, "vec_reservedAreaIds", r.vec_reservedAreaIds));
    }
};

// "ConstructionItemProgressData"
template <>
struct SavegameRecordFields<ConstructionProgressRecord> {
    static auto of(auto& r) {
        return savegameKeys("itemTemplateId", r.itemTemplateId, "itemsTotal", r.itemsTotal,
                            "itemsProcessed", r.itemsProcessed, "constructionProgress_fpm",
                            r.constructionProgress_fpm);
    }
};

// "ManagedConstructionModuleData"
template <>
struct SavegameRecordFields<ManagedGOConstructionModuleData> {
    // Some keys, such as "botId" and "buildOrientationY", also appear in the configuration node's
    // list, but the two structs are stored apart and their lists can change independently.
    static auto of(auto& r) {
        return savegameKeys("aabb", r.aabb, "botId", r.botId, "buildOrientationY",
                            r.buildOrientationY, "isRootAABB", r.isRootAABB, "type", r.type);
    }
};

template <>
struct SavegameRecordFields<ModularEntityBaseData> {
    // The active and target configurations are saved under separate keys, next to the state and
    // the dismantle flag, so a building saved in the middle of a change keeps both.
    static auto of(auto& r) {
        return savegameKeys(
            "BuildableEntityData", commonRecordOf(r), savedFieldsOf<ModularBaseSaved>(r), "modularEntityData",
            r.modularEntityData, "mbState", r.mbState, "constructionIsDismantle", r.constructionIsDismantle,
            "vec_activeConfigurationRootNode", r.vec_activeConfigurationRootNode, "vec_targetConfigurationRootNode",
            r.vec_targetConfigurationRootNode,
            "vec_assignedConstructionDronePorts", r.vec_assignedConstructionDronePorts,
            "vec_activeConstruction_materialData", r.vec_activeConstruction_materialData,
            "vec_activeConstruction_rubbleData", r.vec_activeConstruction_rubbleData,
            "vec_managedGO_constructionModules", r.vec_managedGO_constructionModules);
    }
};

template <>
struct SavegameRecordFields<ModularEntityModuleData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), "modularEntityBaseId",
                            r.modularEntityBaseId, "modularEntityData", r.modularEntityData);
    }
};

template <>
struct SavegameRecordFields<GenericModularBuildingEntityData> {
    // decltype(r) is a reference type, and is_const_v is false for any reference, so the reference
    // is removed before the test. Without that, packing a const record would try to cast it to a
    // mutable base and fail to compile.
    static auto of(auto& r) {
        using Base = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(r)>>,
                                        const ModularEntityBaseData, ModularEntityBaseData>;
        // The common record therefore lies one level deeper than in the other kinds here: inside
        // "ModularEntityBaseData", under "BuildableEntityData".
        return savegameKeys("ModularEntityBaseData", static_cast<Base&>(r));
    }
};

template <>
struct SavegameRecordFields<ManagedGenericEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<ManagedGenericSaved>(r));
    }
};

template <>
struct SavegameRecordFields<GeologicalScannerEntityData> {
    static auto of(auto& r) {
        return savegameKeys("BuildableEntityData", commonRecordOf(r), savedFieldsOf<GeologicalScannerSaved>(r));
    }
};

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <typename Member>
    struct pack<::Unsigned32View<Member>> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::Unsigned32View<Member>& view) const {
            // As a signed number, -1 would be packed as the single byte 0xff; cast first, it is
            // 4294967295 and takes the five-byte form. Ids from 0 upwards come out the same either
            // way.
            packer.pack(static_cast<uint32_t>(*view.member));
            return packer;
        }
    };

    template <typename Member>
    struct convert<::Unsigned32View<Member>> {
        // Reads an unsigned number and casts it back, so 4294967295 becomes -1 again and 5 stays
        // 5. A value stored as a negative number, or one above 32 bits, makes as<uint32_t>()
        // throw, and the member keeps its old value.
        const msgpack::object& operator()(const msgpack::object& o, ::Unsigned32View<Member>& view) const {
            *view.member = static_cast<int32_t>(o.as<uint32_t>());
            return o;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack
