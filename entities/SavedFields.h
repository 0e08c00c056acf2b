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
#include <algorithm>
#include <cstddef>
#include <tuple>
#include <type_traits>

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

template <FieldKey keyText, auto memberPointer, typename Width>
struct Field {
    using Owner = typename MemberTraits<decltype(memberPointer)>::Owner;
    using Value = typename MemberTraits<decltype(memberPointer)>::Value;
    static_assert(std::is_same_v<Value, Width>, "a saved member keeps the width its key is saved in");
    static constexpr auto member = memberPointer;
    static constexpr const auto& key = keyText.text;
    static constexpr bool COPIED = true;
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
    // The fields of from into to: a building into its record, or back. Both derive from
    // the parts that own the members.
    template <typename To, typename From>
    static void copy(To& to, const From& from) {
        (copyField<Fields>(to, from), ...);
    }

    // The keys and members of r in turn, as a key list takes them: (key, member, key,
    // member, ...), as const as r.
    template <typename Record>
    static auto entries(Record& r) {
        return std::tuple_cat(std::tie(Fields::key, r.*(Fields::member))...);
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
};

template <typename T>
struct IsSavedFields : std::false_type {};
template <typename... Fields>
struct IsSavedFields<SavedFields<Fields...>> : std::true_type {};

// A part whose members are saved as they stand: it names them in Fields.
template <typename Part>
concept SavedPart = IsSavedFields<typename Part::Fields>::value;
