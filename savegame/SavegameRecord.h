#pragma once
// How a savegame record is packed and read. Every record names its members once, as
// (key, member) pairs in declaration order, by specialising SavegameRecordFields:
//
//     template <>
//     struct SavegameRecordFields<ChunkAsyncGenData> {
//         static auto of(auto& r) {
//             return msgpack::type::make_define_map("chunkIdx", r.chunkIdx, "ticksLeftUntilLoad",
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
#include <cstddef>
#include <cstdint>
#include <exception>
#include <msgpack.hpp>
#include <string>
#include <vector>

template <typename T>
struct SavegameRecordFields;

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

// The msgpack bytes of a record.
template <SavegameRecordType T>
std::vector<uint8_t> packSavegameRecord(const T& record) {
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, record);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return std::vector<uint8_t>(bytes, bytes + buffer.size());
}

// Reads one record from msgpack bytes into record (bytes after the first value are
// ignored). False, with msgpack's error text, when the bytes are not msgpack or a value
// does not fit its member; the members read before the mismatch keep their new values.
template <SavegameRecordType T>
bool unpackSavegameRecord(const uint8_t* bytes, size_t size, T& record, std::string& error) {
    try {
        const msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes), size);
        handle.get().convert(record);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}
