#pragma once
// How a savegame record is packed and read. Every record names its members once, as
// (key, member) pairs in declaration order, by specialising SavegameRecordFields:
//
//     template <>
//     struct SavegameRecordFields<ChunkAsyncGenData> {
//         static auto of(auto& r) {
//             return savegameKeys("chunkIdx", r.chunkIdx, "ticksLeftUntilLoad",
//                                                   r.ticksLeftUntilLoad, ...);
//         }
//     };
//
// The writer packs through that list and the reader converts through it, so both use the
// same keys in the same order. A record is one msgpack map with every member, keyed by
// its name, each value in the smallest form that holds it. Reading follows the record
// rule: the value must be a map with string keys; the first of a repeated key counts; a
// key that is missing leaves its member as it was, one the record does not name is
// ignored; any other mismatch is a type error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <msgpack.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "entities/SavedFields.h"

// Specialised beside each record by its key list.
template <typename T> struct SavegameRecordFields;

// The growing buffer a savegame is packed into (doubled whenever a write does not fit).
// Its packer writes every f32 member as float 32: msgpack's own writes a float that holds a
// whole number as an integer. Its storage outlives it: the largest block a buffer let go
// is kept for the next one, so that a save like the last one (an autosave) writes into
// memory already in place instead of allocating and faulting in a fresh block of its size.
class SavegameBuffer {
public:
    SavegameBuffer() = default;
    ~SavegameBuffer();
    SavegameBuffer(const SavegameBuffer&) = delete;
    SavegameBuffer& operator=(const SavegameBuffer&) = delete;

    void write(const char* bytes, size_t length) {
        if (length == 0) {
            return;
        }
        if (capacity_ - size_ < length) {
            grow(length);
        }
        std::memcpy(data_ + size_, bytes, length);
        size_ += length;
    }
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    // Empties the buffer; its storage stays for the next document.
    void clear() { size_ = 0; }

private:
    void grow(size_t length);

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(v1) {
    template <>
    inline packer<SavegameBuffer>& packer<SavegameBuffer>::pack_float(float d) {
        uint32_t bits = 0;
        std::memcpy(&bits, &d, sizeof(bits));
        char buffer[5];
        buffer[0] = static_cast<char>(0xcau);
        _msgpack_store32(&buffer[1], bits);
        m_stream.write(buffer, sizeof(buffer));
        return *this;
    }
}
}  // namespace msgpack

// A part's saved fields at their place in a record's key list, as const as the record.
template <SavedPart Part, typename Record>
struct SavedFieldsAt {
    static constexpr size_t KEYS = Part::Fields::KEYS;
    Record& record;

    template <typename Visit>
    void forEach(Visit& visit) const {
        Part::Fields::forEach(record, visit);
    }
};

template <SavedPart Part, typename Record>
SavedFieldsAt<Part, Record> savedFieldsOf(Record& record) {
    return {record};
}

template <typename T>
struct IsSavedFieldsAt : std::false_type {};
template <typename Part, typename Record>
struct IsSavedFieldsAt<SavedFieldsAt<Part, Record>> : std::true_type {};

// The keys an argument of a key list stands for beside the pairs: a part's fields' count.
template <typename Arg>
constexpr size_t SAVEGAME_FIELD_KEYS = 0;
template <typename Part, typename Record>
constexpr size_t SAVEGAME_FIELD_KEYS<SavedFieldsAt<Part, Record>> = Part::Fields::KEYS;

// One argument of a key list at its place: keys and members by reference, a part's fields
// by value (the view is made in the call that makes the list).
template <size_t I, typename Arg>
struct SavegameKeyArg {
    Arg& value;
};
template <size_t I, typename Part, typename Record>
struct SavegameKeyArg<I, SavedFieldsAt<Part, Record>> {
    SavedFieldsAt<Part, Record> value;
};

enum class SavegameKeyRole : uint8_t { KEY, MEMBER, FIELDS };

// What each argument of a key list is: keys and members in turn, a part's fields between
// two pairs.
template <size_t N>
consteval std::array<SavegameKeyRole, N> savegameKeyRoles(std::array<bool, N> isFields) {
    std::array<SavegameKeyRole, N> roles{};
    bool memberNext = false;
    for (size_t i = 0; i < N; ++i) {
        if (isFields[i]) {
            roles[i] = SavegameKeyRole::FIELDS;
        } else {
            roles[i] = memberNext ? SavegameKeyRole::MEMBER : SavegameKeyRole::KEY;
            memberNext = !memberNext;
        }
    }
    return roles;
}

template <size_t N>
consteval bool savegameKeysPaired(std::array<bool, N> isFields) {
    bool memberNext = false;
    for (size_t i = 0; i < N; ++i) {
        if (isFields[i] && memberNext) {
            return false;
        }
        if (!isFields[i]) {
            memberNext = !memberNext;
        }
    }
    return !memberNext;
}

template <typename Seq, typename... Args>
struct SavegameKeyArgs;
template <size_t... I, typename... Args>
struct SavegameKeyArgs<std::index_sequence<I...>, Args...> : SavegameKeyArg<I, Args>... {
    explicit SavegameKeyArgs(Args&... args) : SavegameKeyArg<I, Args>{args}... {}
};

// A record's keys and members in turn, written as one map in that order. Read back, each
// member takes the value of the first entry with its key; a missing key leaves the member
// as it was; every key must be a string. The keys are found by walking the map's entries,
// which for the record sizes here costs less than indexing them. The arguments are held
// side by side, each at its index, and walked by one expansion: a list of a hundred keys
// instantiates nothing per key but its member's reader and writer.
template <typename... Args>
struct SavegameKeyMap : SavegameKeyArgs<std::index_sequence_for<Args...>, Args...> {
    static constexpr std::array<bool, sizeof...(Args)> IS_FIELDS{IsSavedFieldsAt<Args>::value...};
    static_assert(savegameKeysPaired(IS_FIELDS), "keys and members in turn");
    static constexpr std::array<SavegameKeyRole, sizeof...(Args)> ROLES = savegameKeyRoles(IS_FIELDS);
    // A key and its member per pair, and each part's fields.
    static constexpr size_t KEYS = (sizeof...(Args) - (size_t{0} + ... + IsSavedFieldsAt<Args>::value)) / 2 +
                                   (size_t{0} + ... + SAVEGAME_FIELD_KEYS<Args>);

    using SavegameKeyArgs<std::index_sequence_for<Args...>, Args...>::SavegameKeyArgs;

    // visit(key, member) for every key in the list's order.
    template <typename Visit>
    void forEachKey(Visit&& visit) const {
        [&]<size_t... I>(std::index_sequence<I...>) {
            (visitArg<I>(visit), ...);
        }(std::index_sequence_for<Args...>{});
    }

    template <typename Packer>
    void msgpack_pack(Packer& packer) const {
        packer.pack_map(static_cast<uint32_t>(KEYS));
        forEachKey([&packer](std::string_view key, const auto& value) {
            packer.pack_str(static_cast<uint32_t>(key.size()));
            packer.pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
            packer.pack(value);
        });
    }

    void msgpack_unpack(const msgpack::object& object) const {
        if (object.type != msgpack::type::MAP) {
            throw msgpack::type_error();
        }
        const msgpack::object_kv* entries = object.via.map.ptr;
        const uint32_t count = object.via.map.size;
        for (uint32_t i = 0; i < count; ++i) {
            if (entries[i].key.type != msgpack::type::STR) {
                throw msgpack::type_error();
            }
        }
        forEachKey([entries, count](std::string_view key, auto& member) { readField(entries, count, key, member); });
    }

private:
    // The argument at index I, its type found from the base that holds it.
    template <size_t I, typename Arg>
    static auto& argAt(const SavegameKeyArg<I, Arg>& arg) {
        return arg.value;
    }

    template <size_t I, typename Visit>
    void visitArg(Visit& visit) const {
        if constexpr (ROLES[I] == SavegameKeyRole::KEY) {
            visit(std::string_view(argAt<I>(*this)), argAt<I + 1>(*this));
        } else if constexpr (ROLES[I] == SavegameKeyRole::FIELDS) {
            argAt<I>(*this).forEach(visit);
        }
    }

    template <typename Member>
    static void readField(const msgpack::object_kv* entries, uint32_t count, std::string_view key, Member& member) {
        for (uint32_t i = 0; i < count; ++i) {
            const msgpack::object_str& text = entries[i].key.via.str;
            if (text.size == key.size() && std::memcmp(text.ptr, key.data(), key.size()) == 0) {
                msgpack::v1::type::convert_helper(entries[i].val, member);
                return;
            }
        }
    }
};

// A record's key list: keys and members in turn, and a part's fields (savedFieldsOf)
// standing for their keys and members at their place.
template <typename... Args>
auto savegameKeys(Args&&... args) {
    static_assert(((IsSavedFieldsAt<std::remove_cvref_t<Args>>::value || std::is_lvalue_reference_v<Args>) && ...),
                  "keys and members are held by reference");
    return SavegameKeyMap<std::conditional_t<IsSavedFieldsAt<std::remove_cvref_t<Args>>::value,
                                             std::remove_cvref_t<Args>, std::remove_reference_t<Args>>...>(args...);
}

template <typename T>
concept SavegameRecordType = requires(T& record) { SavegameRecordFields<T>::of(record); };

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <SavegameRecordType T>
    struct pack<T> {
        template <typename Stream>
        msgpack::packer<Stream>& operator()(msgpack::packer<Stream>& packer, const T& record) const {
            SavegameRecordFields<T>::of(record).msgpack_pack(packer);
            return packer;
        }
    };

    template <SavegameRecordType T>
    struct convert<T> {
        const msgpack::object& operator()(const msgpack::object& object, T& record) const {
            SavegameRecordFields<T>::of(record).msgpack_unpack(object);
            return object;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack

// A record some of whose values are not plain members but views over them (a list
// written inside a map of its own, bytes written as a bin): its fields are reached by
// SavegameViewedFields<T>::with(record, action), which hands the action the record's
// key map while the views live. One list still serves writing and reading.
template <typename T> struct SavegameViewedFields;

template <typename T>
concept SavegameViewedRecordType =
    requires(T& record) { SavegameViewedFields<T>::with(record, [](const auto&) {}); };

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
    namespace adaptor {

    template <SavegameViewedRecordType T>
    struct pack<T> {
        template <typename Stream>
        msgpack::packer<Stream>& operator()(msgpack::packer<Stream>& packer, const T& record) const {
            SavegameViewedFields<T>::with(record, [&](const auto& fields) { fields.msgpack_pack(packer); });
            return packer;
        }
    };

    template <SavegameViewedRecordType T>
    struct convert<T> {
        const msgpack::object& operator()(const msgpack::object& object, T& record) const {
            SavegameViewedFields<T>::with(record, [&](const auto& fields) { fields.msgpack_unpack(object); });
            return object;
        }
    };

    }  // namespace adaptor
}
}  // namespace msgpack

// Whether a value is a map with at least one of the record's keys, those before firstKey
// not counted: a document that names none of them holds nothing the record could take.
template <SavegameRecordType T>
bool namesAnyKeyOf(const msgpack::object& value, size_t firstKey = 0) {
    if (value.type != msgpack::type::MAP) {
        return false;
    }
    const auto hasKey = [&value](std::string_view key) {
        for (uint32_t i = 0; i < value.via.map.size; ++i) {
            const msgpack::object& entry = value.via.map.ptr[i].key;
            if (entry.type == msgpack::type::STR && std::string_view(entry.via.str.ptr, entry.via.str.size) == key) {
                return true;
            }
        }
        return false;
    };
    auto probe = std::make_unique<T>();
    size_t index = 0;
    bool found = false;
    SavegameRecordFields<T>::of(*probe).forEachKey([&](std::string_view key, const auto&) {
        found = found || (index >= firstKey && hasKey(key));
        ++index;
    });
    return found;
}

// The msgpack bytes of a record.
template <SavegameRecordType T>
std::vector<uint8_t> packSavegameRecord(const T& record) {
    SavegameBuffer buffer;
    msgpack::pack(buffer, record);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return std::vector<uint8_t>(bytes, bytes + buffer.size());
}

// Savegames come from outside: the first msgpack value of the bytes is walked, without
// building anything, before it is unpacked. A container that claims more entries than
// the document has bytes fails with msgpack's "array size overflow" or "map size
// overflow", nesting deeper than this with "depth size overflow", bytes that end inside
// the value with "insufficient bytes" and a byte no value starts with "parse error". Only
// a value found whole is unpacked (str and bin copied), so the tree never holds more
// than the bytes can, and no deep nesting reaches a recursive reader.
constexpr uint32_t SAVEGAME_MAX_DEPTH = 256;
msgpack::object_handle unpackSavegameValue(const uint8_t* bytes, size_t size);

// The text of a failure to read or write a savegame: msgpack's own, "bad cast" for its
// type error.
std::string savegameErrorText(const std::exception& failure);

// Reads one record from msgpack bytes into record (bytes after the first value are
// ignored). False, with the error text, when the bytes are not msgpack or a value does
// not fit its member; the members read before the mismatch keep their new values.
template <SavegameRecordType T>
bool unpackSavegameRecord(const uint8_t* bytes, size_t size, T& record, std::string& error) {
    try {
        const msgpack::object_handle handle = unpackSavegameValue(bytes, size);
        handle.get().convert(record);
        return true;
    } catch (const std::exception& failure) {
        error = savegameErrorText(failure);
        return false;
    }
}
