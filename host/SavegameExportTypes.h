#pragma once
#include <cstdint>

// Signatures of the savegame exports and the chunk library block, as the host calls them
// by name. The address prepare answers holds the version's three 32-bit numbers at byte
// offsets 0, 4 and 8; the rest of the record is the library's.
struct SavegameRoot;

namespace native {
using PrepareSavegameFn = SavegameRoot* (*)();
using PopulateSavegameFn = bool (*)();
using FinalizeSavegameFn = int32_t (*)();
using PopulateByteDataFn = void (*)(uint8_t* destination, uint32_t capacity);
using LoadSavegameFn = void (*)(const uint8_t* data, uint32_t size, int32_t versionMajor, int32_t versionMinor,
                                int32_t versionRevision, int32_t versionFourth);
using LibraryBlockSizeFn = uint32_t (*)();
using WriteLibraryBlockFn = uint8_t (*)(uint8_t* buffer, uint32_t size);
using ReadLibraryBlockFn = uint8_t (*)(const uint8_t* buffer, uint32_t size);
}  // namespace native
