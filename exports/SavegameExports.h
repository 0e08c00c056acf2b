#pragma once
// The savegame's C interface. A save: prepare (the host writes the version's three
// numbers through the answer, at byte offsets 0, 4 and 8), populate until it answers
// true, finalize (the document's length), then populateByteData into a buffer of at
// least that length. A load: loadData once, after initialisation and the game content,
// in place of a new game's start.
#include <cstdint>

#include "exports/Export.h"

struct SavegameRoot;

NATIVE_EXPORT SavegameRoot* savegameManager_prepareSavegame();
NATIVE_EXPORT bool savegameManager_populateSavegame();
NATIVE_EXPORT int32_t savegameManager_finalizeSavegame();
NATIVE_EXPORT void savegameManager_populateByteData(uint8_t* destination, uint32_t capacity);
NATIVE_EXPORT void savegameManager_loadData(const uint8_t* data, uint32_t size, int32_t versionMajor,
                                            int32_t versionMinor, int32_t versionRevision, int32_t versionFourth);
