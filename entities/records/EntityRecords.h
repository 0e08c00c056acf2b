/*
 * Binds the common building record and the power, fuel and logistics structs to their saved key
 * names, and teaches msgpack the value shapes that plain members lack. Structs whose members can
 * be stored as they are return their key list from of(). The common record and the solid-fuel
 * manager use with() instead, which builds views on its stack and runs the packing or reading
 * action before they go away. The adaptors at the end follow the views' pointers into the struct
 * itself, so a read lands in the record without a copy back. Adaptors for quaternions and pending
 * records stand beside them.
 */
#pragma once
// The keys of the common record that opens every building's record ("BuildableEntityData")
// and of the power, fuel and logistics records it holds. Three of its values are not
// plain members: "aabb" is a map around the box list ("vec_aabbs"), "objectColor" a bin
// of the three channels, and a solid-fuel manager's two slots are item buffers
// ("vec_slots"). Those are packed and read through small views over the members, so the
// one key list below still serves both ways.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/records/BuildingPartRecords.h"
#include "entities/records/SavegameRecord.h"
#include "entities/records/SharedRecords.h"

// The common part of a building's record, as const as the record.
template <typename Record>
auto& commonRecordOf(Record& record) {
    // The result is a reference to the base part of the same object, so reading through it fills
    // the derived record. Const is kept because a cast from a const record to the mutable base
    // would not compile. Naming the base type also makes the common key list apply, not the
    // derived record's own.
    if constexpr (std::is_const_v<Record>) {
        return static_cast<const BuildableEntityData&>(record);
    } else {
        return static_cast<BuildableEntityData&>(record);
    }
}

// A key that a view names at compile time.
template <size_t N>
struct SavegameKey {
    // N counts the closing zero, so "vec_aabbs" gives N = 10 and text is a complete C string.
    char text[N];
    // Not explicit, so that a plain string literal can be written as the template argument of
    // OneKeyView; constexpr, since that argument is built at compile time.
    constexpr SavegameKey(const char (&key)[N]) { std::copy_n(key, N, text); }
};

// A map of one entry, the key and the viewed member: "aabb" {"vec_aabbs": [...]}, an item
// buffer {"vec_slots": [...]}.
template <SavegameKey key, typename Member>
struct OneKeyView {
    // Borrowed from the record; the view is valid only as long as the record stays where it is.
    Member* member;
};

// A fixed byte array (the three colour channels, a 64-byte name) as a bin of its whole
// length. Read from a bin or str of at most that many bytes: a bin replaces its own bytes;
// a shorter str is followed by one zero byte.
template <typename Bytes>
struct FixedBinView {
    // Borrowed as well, and const inside when the record is being packed.
    Bytes* bytes;
};

template <>
struct SavegameViewedFields<BuildableEntityData> {
    template <typename Record, typename Action>
    static void with(Record& r, Action action) {
        using Boxes = std::conditional_t<std::is_const_v<Record>, const std::vector<AABBData>, std::vector<AABBData>>;
        using Channels =
            std::conditional_t<std::is_const_v<Record>, const std::array<uint8_t, 3>, std::array<uint8_t, 3>>;
        // These two stand in the list below in place of r.aabb and r.objectColor and must stay
        // alive until action returns.
        OneKeyView<"vec_aabbs", Boxes> boxes{&r.aabb};
        FixedBinView<Channels> color{&r.objectColor};
        action(savegameKeys(
            "id", r.id, "aabb", boxes, "itemMode", r.itemMode, "orientationY", r.orientationY, "orientationUnlocked",
            r.orientationUnlocked, "objectColor", color, "buildableObjectTemplateId", r.buildableObjectTemplateId,
            "isEnabled", r.isEnabled, "isMissingFoundation", r.isMissingFoundation, "vec_egm", r.vec_egm, "vec_pgm",
            r.vec_pgm, "vec_fuelManagerSolid", r.vec_fuelManagerSolid, "vec_fuelManagerElemental",
            r.vec_fuelManagerElemental, "vec_lfb", r.vec_lfb, "vec_intraBuildingWalkwayRailingFlags",
            r.vec_intraBuildingWalkwayRailingFlags, "vec_fbm", r.vec_fbm, "vec_lem", r.vec_lem,
            "isInSimulationIterationList", r.isInSimulationIterationList, "runtimeSleepFlags", r.runtimeSleepFlags,
            "activeInSimulation_perEntity", r.activeInSimulation_perEntity, "activeInSimulation_enabled",
            r.activeInSimulation_enabled, "vec_ccm", r.vec_ccm, "vec_sm", r.vec_sm));
    }
};

template <>
struct SavegameViewedFields<FuelManagerSolidData> {
    template <typename Record, typename Action>
    static void with(Record& r, Action action) {
        using Slots = std::conditional_t<std::is_const_v<Record>, const std::vector<ItemBufferSlotData>,
                                         std::vector<ItemBufferSlotData>>;
        // Both buffers use the same inner key, each inside its own map: "itemBuffer_fuel" holds
        // {"vec_slots": [...]} and "itemBuffer_residual" holds another.
        OneKeyView<"vec_slots", Slots> fuel{&r.itemBuffer_fuel};
        OneKeyView<"vec_slots", Slots> residual{&r.itemBuffer_residual};
        action(savegameKeys("itemBuffer_fuel", fuel, "itemBuffer_residual", residual,
                            "preGeneratedKJ_fpm", r.preGeneratedKJ_fpm, "lastBurnItemKJ_fpm",
                            r.lastBurnItemKJ_fpm, "permanentDemand", r.permanentDemand,
                            "energySatisfactionLevel", r.energySatisfactionLevel));
    }
};

template <>
struct SavegameRecordFields<EnergyGridManagerData> {
    static auto of(auto& r) {
        return savegameKeys(
            "connectedBuildingPartIdWithGrid", r.connectedBuildingPartIdWithGrid, "isRegisteredAtNativeEnergySystem",
            r.isRegisteredAtNativeEnergySystem, "nativeEnergySystemState", r.nativeEnergySystemState,
            "nativeEnergySystem_permanentDemand_kjPerTick_fpm", r.nativeEnergySystem_permanentDemand_kjPerTick_fpm,
            "desiredPermanentDemand_kjPerTick_fpm", r.desiredPermanentDemand_kjPerTick_fpm, "hasGridConnection",
            r.hasGridConnection);
    }
};

template <>
struct SavegameRecordFields<PowerLineBlockData> {
    static auto of(auto& r) {
        return savegameKeys("aabb", r.aabb, "id", r.id, "parentPowerLineId", r.parentPowerLineId);
    }
};

template <>
struct SavegameRecordFields<PowerLineData> {
    static auto of(auto& r) {
        return savegameKeys("id", r.id, "vec_powerLineBlocks", r.vec_powerLineBlocks, "entity1Id",
                            r.entity1Id, "entity2Id", r.entity2Id, "vec_renderPoints",
                            r.vec_renderPoints, "isInternalConnection", r.isInternalConnection);
    }
};

template <>
struct SavegameRecordFields<PoleGridManagerData> {
    // Two of these keys also occur in the energy grid manager's list above, but the lists are
    // independent: a change to one does not reach the other.
    static auto of(auto& r) {
        return savegameKeys(
            "connectedBuildingPartIdWithGrid", r.connectedBuildingPartIdWithGrid, "poleGridId", r.poleGridId,
            "vec_powerLines", r.vec_powerLines, "poleGrid_permanentDemand_kjPerTick_fpm",
            r.poleGrid_permanentDemand_kjPerTick_fpm, "desiredPermanentDemand_kjPerTick_fpm",
            r.desiredPermanentDemand_kjPerTick_fpm);
    }
};

template <>
struct SavegameRecordFields<FuelManagerElementalData> {
    // The key here is "lastBurntItemKJ_fpm", while the solid-fuel manager's is
    // "lastBurnItemKJ_fpm". They are two distinct saved names, so evening out the spelling would
    // change one of the formats.
    static auto of(auto& r) {
        return savegameKeys(
            "preGeneratedKJ_fpm", r.preGeneratedKJ_fpm, "lastBurntItemKJ_fpm", r.lastBurntItemKJ_fpm,
            "permanentDemand", r.permanentDemand, "energySatisfactionLevel", r.energySatisfactionLevel,
            "ticksSinceLastFilterLockRefresh", r.ticksSinceLastFilterLockRefresh, "discardResidual",
            r.discardResidual, "lockedElementTemplateId", r.lockedElementTemplateId);
    }
};

template <>
struct SavegameRecordFields<LogisticsInteractionPoint> {
    static auto of(auto& r) {
        return savegameKeys(
            "interactionPosition", r.interactionPosition, "useTargetRotation", r.useTargetRotation,
            "targetRotationY", r.targetRotationY, "postInteractionIdleTicks", r.postInteractionIdleTicks,
            "landingPermissionTimerTicks", r.landingPermissionTimerTicks, "usePostInteractionTransition",
            r.usePostInteractionTransition, "postInteractionPosition", r.postInteractionPosition,
            "postInteractionTransitionTicks", r.postInteractionTransitionTicks, "lastDescentTickId",
            r.lastDescentTickId);
    }
};

template <>
struct SavegameRecordFields<LogisticsEntityManagerData> {
    static auto of(auto& r) {
        return savegameKeys(
            "genericInteractionPoint", r.genericInteractionPoint, "interactionPointAssignmentDistance",
            r.interactionPointAssignmentDistance, "nextAssignedInteractionPoint", r.nextAssignedInteractionPoint,
            "vec_interactionPoints", r.vec_interactionPoints, "vec_providerInfoPerItemTemplateId",
            r.vec_providerInfoPerItemTemplateId, "vec_deliveryRequestsPerItemTemplateId",
            r.vec_deliveryRequestsPerItemTemplateId, "vec_activeProviderTasksPerItemTemplateId",
            r.vec_activeProviderTasksPerItemTemplateId, "vec_storageSlotInfoPerEntityIdentifier",
            r.vec_storageSlotInfoPerEntityIdentifier);
    }
};

namespace msgpack {
// Specializing msgpack's templates has to happen inside its versioned namespace, where its packer
// and its convert look for them.
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    // The key is part of the view's type, so this one partial specialization serves the box list
    // and the item buffers, each with its own key text.
    template <::SavegameKey key, typename Member>
    struct pack<::OneKeyView<key, Member>> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::OneKeyView<key, Member>& view) const {
            // Writes a map of the one key around the member, which is packed in its usual form.
            savegameKeys(key.text, *view.member).msgpack_pack(packer);
            return packer;
        }
    };

    template <::SavegameKey key, typename Member>
    struct convert<::OneKeyView<key, Member>> {
        const msgpack::object& operator()(const msgpack::object& o, ::OneKeyView<key, Member>& view) const {
            // Binds the key to the member behind the pointer, so the stored value goes directly
            // into the record.
            savegameKeys(key.text, *view.member).msgpack_unpack(o);
            return o;
        }
    };

    template <typename Bytes>
    struct pack<::FixedBinView<Bytes>> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::FixedBinView<Bytes>& view) const {
            // The length comes from the array's type and not from its contents: three colour
            // channels take 3 payload bytes and a 64-byte name takes 64, including any bytes after
            // a terminating zero.
            constexpr uint32_t length = std::tuple_size_v<std::remove_const_t<Bytes>>;
            packer.pack_bin(length);
            packer.pack_bin_body(reinterpret_cast<const char*>(view.bytes->data()), length);
            return packer;
        }
    };

    template <typename Bytes>
    struct convert<::FixedBinView<Bytes>> {
        const msgpack::object& operator()(const msgpack::object& o, ::FixedBinView<Bytes>& view) const {
            constexpr uint32_t length = std::tuple_size_v<std::remove_const_t<Bytes>>;
            const bool isBin = o.type == type::BIN;
            // The type is tested before the size, because the size field has a meaning here only
            // for a bin or a str. msgpack lays both out alike, as a size and a pointer, so via.bin
            // serves the str too. A longer value is refused, since the copy below would run past
            // the array.
            if ((!isBin && o.type != type::STR) || o.via.bin.size > length) {
                throw type_error();
            }
            const uint32_t size = o.via.bin.size;
            // Bytes beyond the stored size are not cleared. Over {9, 9, 9}, a bin of {1, 2} leaves
            // {1, 2, 9}, while a str of the same two bytes leaves {1, 2, 0}. A str that fills the
            // whole array has no room for the zero and gets none.
            std::copy_n(reinterpret_cast<const uint8_t*>(o.via.bin.ptr), size, view.bytes->begin());
            if (!isBin && size < length) {
                (*view.bytes)[size] = 0;
            }
            return o;
        }
    };

    // "orientationUnlocked": an array of four float 32; read from at most four numbers,
    // each replacing its component.
    template <>
    struct pack<::Quaternion> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::Quaternion& q) const {
            // Takes 21 bytes: one for the array header and five for each float. The order x, y, z,
            // w is the only thing that tells the components apart, so the reader below has to use
            // the same one.
            packer.pack_array(4);
            packer.pack_float(q.x);
            packer.pack_float(q.y);
            packer.pack_float(q.z);
            packer.pack_float(q.w);
            return packer;
        }
    };

    template <>
    struct convert<::Quaternion> {
        const msgpack::object& operator()(const msgpack::object& o, ::Quaternion& q) const {
            // More than four numbers would index past the component table, so they are refused
            // before anything is written.
            if (o.type != type::ARRAY || o.via.array.size > 4) {
                throw type_error();
            }
            // Lets the loop reach the named members by index, in the packer's order.
            float* components[4] = {&q.x, &q.y, &q.z, &q.w};
            // An array of two replaces x and y and leaves z and w as they were. An entry that is
            // not a number makes as<float>() throw, with the components before it already
            // replaced.
            for (uint32_t i = 0; i < o.via.array.size; ++i) {
                *components[i] = o.via.array.ptr[i].as<float>();
            }
            return o;
        }
    };

    // Writes an empty array whatever skippedCount holds, so entries that were skipped on reading
    // do not appear in the next save.
    template <>
    struct pack<::PendingRecords> {
        template <typename Stream>
        packer<Stream>& operator()(packer<Stream>& packer, const ::PendingRecords&) const {
            packer.pack_array(0);
            return packer;
        }
    };

    template <>
    struct convert<::PendingRecords> {
        const msgpack::object& operator()(const msgpack::object& o, ::PendingRecords& pending) const {
            // Anything but an array is refused, even though the entries are not used, because the
            // count can only be taken from an array.
            if (o.type != type::ARRAY) {
                throw type_error();
            }
            // Keeps the number of entries and looks at none of them, so their contents may have
            // any form: [{...}, {...}] gives 2.
            pending.skippedCount = o.via.array.size;
            return o;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack
