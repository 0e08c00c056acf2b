#pragma once
// A building's members saved as they stand, named once, beside the members: each field is
// its key, the member and the width it is saved in. The width is the member's own type,
// checked here, so that a member's type cannot change the savegame's form unseen; a value
// read into it is checked against that width like any record member. A record holds the
// fields' values (SavedFields): the building fills them on a save and takes them back on a
// load where it used to copy them member by member, and the record's key list places them
// among its own keys (savegameKeys in entities/records/SavegameRecord.h). A field whose
// record value starts other than zero names that value.
//
//     using SavedAsTheyStand = SavedFields<Field<"tickProgress", &ProducerEntity::tickProgress, int64_t>,
//                                          Field<"currentState", &ProducerEntity::currentState, int32_t, -1>>;
#include <algorithm>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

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

template <FieldKey keyText, auto memberPointer, typename Width, Width initial = Width{}>
struct Field {
    using Owner = typename MemberTraits<decltype(memberPointer)>::Owner;
    using Value = typename MemberTraits<decltype(memberPointer)>::Value;
    static_assert(std::is_same_v<Value, Width>, "a saved member keeps the width its key is saved in");
    static constexpr auto member = memberPointer;
    static constexpr const auto& key = keyText.text;
    static constexpr Width initialValue = initial;
};

template <typename... Fields>
struct SavedFields {
    std::tuple<typename Fields::Value...> values{Fields::initialValue...};

    // The owner's members into the values, and back.
    template <typename Owner>
    void fillFrom(const Owner& owner) {
        fill(owner, std::index_sequence_for<Fields...>{});
    }
    template <typename Owner>
    void restoreTo(Owner& owner) const {
        restore(owner, std::index_sequence_for<Fields...>{});
    }

    // The keys and values in turn, as a key list takes them: (key, value, key, value, ...).
    auto entries() { return entriesOf(*this, std::index_sequence_for<Fields...>{}); }
    auto entries() const { return entriesOf(*this, std::index_sequence_for<Fields...>{}); }

private:
    template <typename Owner, size_t... I>
    void fill(const Owner& owner, std::index_sequence<I...>) {
        ((std::get<I>(values) = owner.*(Fields::member)), ...);
    }
    template <typename Owner, size_t... I>
    void restore(Owner& owner, std::index_sequence<I...>) const {
        ((owner.*(Fields::member) = std::get<I>(values)), ...);
    }
    template <typename Self, size_t... I>
    static auto entriesOf(Self& self, std::index_sequence<I...>) {
        return std::tuple_cat(std::tie(Fields::key, std::get<I>(self.values))...);
    }
};

template <typename T>
struct IsSavedFields : std::false_type {};
template <typename... Fields>
struct IsSavedFields<SavedFields<Fields...>> : std::true_type {};
