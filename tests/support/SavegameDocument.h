#pragma once
// A savegame document as a tree of msgpack values that a test changes in place and packs
// again, as the savegame packs (every float as float 32): the damaged saves made from a
// real one, a change at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "savegame/SavegameRecord.h"

class SavegameDocument {
public:
    // One step of a path: a map key, or an array index.
    struct Step {
        Step(const char* k) : key(k) {}
        Step(int i) : index(static_cast<uint32_t>(i)) {}
        const char* key = nullptr;
        uint32_t index = 0;
    };

    explicit SavegameDocument(const std::vector<uint8_t>& bytes)
        : handle_(msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {}

    msgpack::object& root() { return const_cast<msgpack::object&>(handle_.get()); }

    // The value at the path from the root, null when a step finds nothing.
    msgpack::object* find(std::initializer_list<Step> path) { return find(root(), path); }
    static msgpack::object* find(msgpack::object& from, std::initializer_list<Step> path) {
        msgpack::object* at = &from;
        for (const Step& step : path) {
            at = step.key != nullptr ? valueOf(*at, step.key) : elementOf(*at, step.index);
            if (at == nullptr) {
                return nullptr;
            }
        }
        return at;
    }
    // The same, the test failing when it finds nothing.
    msgpack::object& at(std::initializer_list<Step> path) {
        msgpack::object* found = find(path);
        EXPECT_NE(found, nullptr) << "no value at the path";
        return found != nullptr ? *found : scratch_;
    }

    static msgpack::object* valueOf(msgpack::object& map, std::string_view key) {
        if (map.type != msgpack::type::MAP) {
            return nullptr;
        }
        for (uint32_t i = 0; i < map.via.map.size; ++i) {
            msgpack::object& entry = map.via.map.ptr[i].key;
            if (entry.type == msgpack::type::STR && std::string_view(entry.via.str.ptr, entry.via.str.size) == key) {
                return &map.via.map.ptr[i].val;
            }
        }
        return nullptr;
    }
    static msgpack::object* elementOf(msgpack::object& array, uint32_t index) {
        return array.type == msgpack::type::ARRAY && index < array.via.array.size ? &array.via.array.ptr[index]
                                                                                  : nullptr;
    }
    static uint32_t size(const msgpack::object& array) {
        return array.type == msgpack::type::ARRAY ? array.via.array.size : 0;
    }

    static void setInteger(msgpack::object& value, int64_t to) {
        if (to >= 0) {
            value.type = msgpack::type::POSITIVE_INTEGER;
            value.via.u64 = static_cast<uint64_t>(to);
        } else {
            value.type = msgpack::type::NEGATIVE_INTEGER;
            value.via.i64 = to;
        }
    }
    static void setUnsigned(msgpack::object& value, uint64_t to) {
        value.type = msgpack::type::POSITIVE_INTEGER;
        value.via.u64 = to;
    }
    // Packed as float 32, as the savegame's floats are.
    static void setFloat(msgpack::object& value, float to) {
        value.type = msgpack::type::FLOAT32;
        value.via.f64 = static_cast<double>(to);
    }
    static uint64_t unsignedOf(const msgpack::object& value) {
        return value.type == msgpack::type::POSITIVE_INTEGER ? value.via.u64 : static_cast<uint64_t>(value.via.i64);
    }

    // Appends a copy of a value to an array (its entries copied into the document's zone).
    void append(msgpack::object& array, const msgpack::object& value) {
        ASSERT_EQ(array.type, msgpack::type::ARRAY);
        const uint32_t count = array.via.array.size;
        auto* entries = static_cast<msgpack::object*>(
            handle_.zone()->allocate_align(sizeof(msgpack::object) * (count + 1), MSGPACK_ZONE_ALIGNOF(msgpack::object)));
        std::copy(array.via.array.ptr, array.via.array.ptr + count, entries);
        entries[count] = value;
        array.via.array.ptr = entries;
        array.via.array.size = count + 1;
    }
    static void erase(msgpack::object& array, uint32_t index) {
        ASSERT_LT(index, size(array));
        std::copy(array.via.array.ptr + index + 1, array.via.array.ptr + array.via.array.size,
                  array.via.array.ptr + index);
        --array.via.array.size;
    }

    std::vector<uint8_t> bytes() const {
        SavegameBuffer buffer;
        msgpack::pack(buffer, handle_.get());
        const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
        return {data, data + buffer.size()};
    }

private:
    msgpack::object_handle handle_;
    msgpack::object scratch_;
};
