#pragma once
// Saving and loading through the five savegame exports as the host calls them, in the
// library's linked code, and the pieces of a packed document the tests look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/LockstepExports.h"
#include "exports/SavegameExports.h"
#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "host/SampleContent.h"
#include "savegame/SavegameManager.h"
#include "savegame/SavegameRoot.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"
#include "support/SampleContentGame.h"

struct SaveVersion {
    int32_t major = 1;
    int32_t minor = 2;
    int32_t revision = 3;
};

// prepare, the version written through its answer, populate until true, finalize, and
// the bytes fetched into a buffer of exactly their length.
inline std::vector<uint8_t> saveThroughExports(SaveVersion version = {}) {
    SavegameRoot* record = savegameManager_prepareSavegame();
    EXPECT_NE(record, nullptr);
    if (record == nullptr) {
        return {};
    }
    const int32_t numbers[3] = {version.major, version.minor, version.revision};
    std::memcpy(static_cast<void*>(record), numbers, sizeof(numbers));
    while (!savegameManager_populateSavegame()) {
    }
    const int32_t length = savegameManager_finalizeSavegame();
    std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
    savegameManager_populateByteData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

inline void loadThroughExports(const std::vector<uint8_t>& bytes, SaveVersion version = {}) {
    savegameManager_loadData(bytes.data(), static_cast<uint32_t>(bytes.size()), version.major, version.minor,
                             version.revision, 0);
}

// A value packed with the savegame's packer, and bytes read into a value.
inline std::vector<uint8_t> packedSavegameBytes(const auto& value) {
    SavegameBuffer buffer;
    msgpack::pack(buffer, value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {bytes, bytes + buffer.size()};
}

// A map of one key whose value the callback packs: documents no record writes (repeated
// keys, values of other types).
inline std::vector<uint8_t> packedOneKeyMap(const char* key,
                                            const std::function<void(msgpack::packer<SavegameBuffer>&)>& value) {
    SavegameBuffer buffer;
    msgpack::packer<SavegameBuffer> packer(buffer);
    packer.pack_map(1);
    packer.pack(std::string(key));
    value(packer);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {bytes, bytes + buffer.size()};
}

template <typename T>
void readSavegameBytes(const std::vector<uint8_t>& bytes, T& value) {
    const msgpack::object_handle handle = unpackSavegameValue(bytes.data(), bytes.size());
    handle.get().convert(value);
}

// A map of one key and a value, packed with the savegame's packer.
template <typename V>
std::vector<uint8_t> mapOf(const char* key, const V& value) {
    SavegameBuffer buffer;
    msgpack::packer<SavegameBuffer> packer(buffer);
    packer.pack_map(1);
    packer.pack(key);
    packer.pack(value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {bytes, bytes + buffer.size()};
}

// The value of a record's key converted from the bytes of {key: value}; false on a type error.
template <typename Record, typename V>
bool readsKey(const char* key, const V& value, Record& record) {
    try {
        readSavegameBytes(mapOf(key, value), record);
        return true;
    } catch (const msgpack::type_error&) {
        return false;
    }
}

// The bytes that follow the first occurrence of a key (a str of the key's bytes), count
// of them; empty when the key is not there.
inline std::vector<uint8_t> bytesAfterKey(const std::vector<uint8_t>& document, const std::string& key,
                                          size_t count) {
    std::vector<uint8_t> header;
    if (key.size() < 32) {
        header.push_back(static_cast<uint8_t>(0xa0 + key.size()));
    } else {
        header = {0xd9, static_cast<uint8_t>(key.size())};
    }
    header.insert(header.end(), key.begin(), key.end());
    for (size_t at = 0; at + header.size() + count <= document.size(); ++at) {
        if (std::equal(header.begin(), header.end(), document.begin() + static_cast<std::ptrdiff_t>(at))) {
            const auto first = document.begin() + static_cast<std::ptrdiff_t>(at + header.size());
            return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(count));
        }
    }
    return {};
}

// The keys of a document's root map, in document order.
inline std::vector<std::string> rootKeys(const std::vector<uint8_t>& document) {
    const msgpack::object_handle handle = unpackSavegameValue(document.data(), document.size());
    std::vector<std::string> keys;
    const msgpack::object& root = handle.get();
    EXPECT_EQ(root.type, msgpack::type::MAP);
    for (uint32_t i = 0; root.type == msgpack::type::MAP && i < root.via.map.size; ++i) {
        keys.push_back(root.via.map.ptr[i].key.as<std::string>());
    }
    return keys;
}

inline const std::vector<std::string> ROOT_KEYS = {
    "version_major",         "version_minor",          "version_revision",        "entityManagerData",
    "chunkSystemData",       "characterManagerData",   "buildingManagerData",     "energySystemManagerData",
    "statSystemData",        "researchSystemData",     "longChunkSystemData",     "oreVeinSystemDataV2",
    "logisticsSystemData",   "skyPlatformSystemData",  "critterSystemData"};

