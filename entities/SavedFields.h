#pragma once
// A building's members saved as they stand, named once, beside the members. They stand in
// a part of their own that the building and its record both derive from, so that the
// building's code and the record's readers keep their names and the record holds no copy
// of them; the part lists its fields, each its key, the member and the width it is saved
// in:
//
//     struct CraftCycleSaved {
//         int64_t tickProgress = 0;
//         bool isInternallyProducing = false;
//
//         using Fields = SavedFields<Field<"tickProgress", &CraftCycleSaved::tickProgress, int64_t>,
//                                    Field<"isInternallyProducing", &CraftCycleSaved::isInternallyProducing, bool>>;
//     };
//
// The width is checked against the member's type, so that a member's type cannot change
// the savegame's form unseen; a value read into it is checked against that width like any
// record member. The record's key list places the fields among its own keys, in the list's
// order (savedFieldsOf in entities/records/SavegameRecord.h), one list for writing and
// reading; the building copies them into its record on a save and back from it on a load
// (copy). A member whose saved form differs from the state (an id for a pointer, another
// width, a value checked against the building's template) stays a member of the record;
// where such keys stand between the fields, the list names them at their place
// (RecordField), so that it holds the record's keys in their order.
//
// A member the tick computes with is checked when it is loaded: its field names the check
// (a range, or a float's being finite), and the building takes it back with restore,
// which refuses a value outside with a logged error and keeps what the member had:
//
//         Field<"conversionRate", &ConverterSaved::conversionRate, int64_t, InRange<0, 10000>>
//
// A list with such a field is written with save and read with restore; copy, which would
// take a loaded value unchecked, refuses it at compile time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/SavedValues.h"

// A key given at compile time.
template <size_t N>
struct FieldKey {
    char text[N];
    constexpr FieldKey(const char (&key)[N]) { std::copy_n(key, N, text); }
};

template <typename Member>
struct MemberTraits;

template <typename OwnerType, typename ValueType>
struct MemberTraits<ValueType OwnerType::*> {
    using Owner = OwnerType;
    using Value = ValueType;
};

// A loaded value taken as it stands.
struct TakenAsSaved {
    template <typename Value>
    static void take(Value& member, const Value& saved, const char*, uint64_t) {
        member = saved;
    }
};

// The name a refused value is logged under: the check's label, else the field's key.
template <FieldKey label>
const char* checkedFieldName(const char* key) {
    return label.text[0] == '\0' ? key : label.text;
}

// A loaded value taken when it lies in [low, high] (a float also finite), else refused
// with a logged error under label (the key when none is given), the member kept. The
// bounds are whole numbers, so that a float's range needs no floating template argument.
template <auto low, auto high, FieldKey label = "">
struct InRange {
    template <typename Value>
    static void take(Value& member, Value saved, const char* key, uint64_t ownerId) {
        static_assert(std::is_integral_v<decltype(low)> && std::is_integral_v<decltype(high)> && low <= high,
                      "a range of whole numbers");
        if constexpr (std::is_integral_v<Value>) {
            static_assert(std::in_range<Value>(low) && std::in_range<Value>(high), "a range the member can hold");
        }
        takeSavedValue<Value>(member, saved, static_cast<Value>(low), static_cast<Value>(high),
                              checkedFieldName<label>(key), ownerId);
    }
};

// A loaded float taken when it is finite, else refused like InRange.
template <FieldKey label = "">
struct Finite {
    template <typename Value>
    static void take(Value& member, Value saved, const char* key, uint64_t ownerId) {
        static_assert(std::is_floating_point_v<Value>, "only a float can be other than finite");
        constexpr Value infinity = std::numeric_limits<Value>::infinity();
        takeSavedValue<Value>(member, saved, -infinity, infinity, checkedFieldName<label>(key), ownerId);
    }
};

// A member saved under key in Width; a loaded value passes Check before the building takes
// it (TakenAsSaved: none).
template <FieldKey keyText, auto memberPointer, typename Width, typename Check = TakenAsSaved>
struct Field {
    using Owner = typename MemberTraits<decltype(memberPointer)>::Owner;
    using Value = typename MemberTraits<decltype(memberPointer)>::Value;
    static_assert(std::is_same_v<Value, Width>, "a saved member keeps the width its key is saved in");
    static constexpr auto member = memberPointer;
    static constexpr const auto& key = keyText.text;
    static constexpr bool COPIED = true;
    static constexpr bool CHECKED = !std::is_same_v<Check, TakenAsSaved>;

    template <typename To, typename From>
    static void restore(To& to, const From& from, uint64_t ownerId) {
        Check::take(to.*member, from.*member, key, ownerId);
    }
};

// A key whose value the record holds in a form of its own (an id for a pointer, a list
// rebuilt on a load, a value checked against the building's template), named at its place
// among the fields; its member is the record's, and the building fills and restores it
// itself.
template <FieldKey keyText, auto memberPointer, typename Width>
struct RecordField : Field<keyText, memberPointer, Width> {
    static constexpr bool COPIED = false;
};

template <typename... Fields>
struct SavedFields {
    static constexpr bool CHECKED = (Fields::CHECKED || ...);
    static constexpr size_t KEYS = sizeof...(Fields);

    // The fields of from into to: a building into its record, or back. Both derive from
    // the parts that own the members.
    template <typename To, typename From>
    static void copy(To& to, const From& from) {
        static_assert(!CHECKED, "a list with checked fields is written with save and read with restore");
        (copyField<Fields>(to, from), ...);
    }

    // The fields of a building into its record.
    template <typename Record, typename Building>
    static void save(Record& record, const Building& building) {
        (copyField<Fields>(record, building), ...);
    }

    // The fields of a loaded record back into the building whose id is ownerId, each
    // checked as its field says, in the list's order.
    template <typename Building, typename Record>
    static void restore(Building& building, const Record& record, uint64_t ownerId) {
        (restoreField<Fields>(building, record, ownerId), ...);
    }

    // visit(key, member) for each field of r in the list's order, the member as const as r.
    template <typename Record, typename Visit>
    static void forEach(Record& r, Visit& visit) {
        (visit(std::string_view(Fields::key), r.*(Fields::member)), ...);
    }

    // This list with more fields after it.
    template <typename... More>
    using With = SavedFields<Fields..., More...>;

private:
    template <typename F, typename To, typename From>
    static void copyField(To& to, const From& from) {
        if constexpr (F::COPIED) {
            to.*(F::member) = from.*(F::member);
        }
    }

    template <typename F, typename Building, typename Record>
    static void restoreField(Building& building, const Record& record, uint64_t ownerId) {
        if constexpr (F::COPIED) {
            F::restore(building, record, ownerId);
        }
    }
};

template <typename T>
struct IsSavedFields : std::false_type {};
template <typename... Fields>
struct IsSavedFields<SavedFields<Fields...>> : std::true_type {};

// A part whose members are saved as they stand: it names them in Fields.
template <typename Part>
concept SavedPart = IsSavedFields<typename Part::Fields>::value;
