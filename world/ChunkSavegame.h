#pragma once
// A chunk's byte sections in its savegame record and the 32-byte chunk library block.
// Byte sections are little-endian with no gaps between fields:
//   additional block data  u32 n, then n entries of u64 block index (ascending), u8 kind,
//                          u64 refId, u32 amount (21 bytes each); sized 4 + 32 * n, the
//                          last 11 * n bytes zero
//   vegetation             u32 n, n raw 16-byte entries, i32 vegetationKindCount
//   ore patches            u32 P, P x (u64 id, u8 oreTypeIdx, u8 miningLayerHardness,
//                          9 x u32 bounds, u32 m, m x u32 block indices), u32 R,
//                          R x (u64 id, u64 reservoirTypeId, u8 miningLayerHardness,
//                          9 x u32 bounds, u32 k, k x u32 block indices, i64 amount_fpm)
//   map layers             4 x 1024 bytes: top block, entity colour, liquid type, amount
// The hardness bytes exist from savegame version 0.5.1 (patches) and 0.5.2 (reservoirs).
//
// Sections come from outside: a reader refuses (false, logged) a section it cannot read
// whole, a count larger than the bytes left, a block index of 262,144 or more and an
// additional-block-data kind above 3, and never allocates for more entries than the
// section's bytes can hold. What a refused reader already put into the chunk is the
// chunk's, and goes when the refused chunk is destroyed.
#include <cstdint>
#include <vector>

#include "world/ChunkData.h"

struct chunk_t;

constexpr uint32_t CHUNK_LIBRARY_BLOCK_SIZE = 32;
constexpr uint32_t CHUNK_MAP_SECTION_SIZE = 4 * 1024;

// Writers: false when the chunk is not in the simulation's map or the section's count
// does not fit; a later field that does not fit is a broken invariant (the caller sizes
// the buffer).
bool chunks_toSavegame_writeAdditionalBlockData(uint64_t chunkId, uint8_t* buffer, uint32_t size);
bool chunks_toSavegame_writeOrePatchData(uint64_t chunkId, uint8_t* buffer, uint32_t size);

// Readers: true when the section was complete and acceptable.
bool chunks_fromSavegame_readAdditionalBlockData(chunk_t* chunk, const uint8_t* buffer, uint32_t size);
bool chunks_fromSavegame_readWorldDecorData(chunk_t* chunk, const uint8_t* buffer, uint32_t size,
                                            const SavegameVersion& version);
bool chunks_fromSavegame_readOrePatchData(chunk_t* chunk, const uint8_t* buffer, uint32_t size, int32_t major,
                                          int32_t minor, int32_t revision);
bool chunks_fromSavegame_readMapData(chunk_t* chunk, const uint8_t* buffer, uint32_t size);

// While it lives, the chunks made from these records take their terrain frames' check
// from what its making decompressed: all frames at once, on the job queue's workers and
// the simulation thread (which then waits for the workers without spinning). The checks
// and their log lines stay the chunks'. The records must outlive it. Simulation thread.
class TerrainFramesDecompressedAhead {
public:
    explicit TerrainFramesDecompressedAhead(const std::vector<ChunkData>& records);
    ~TerrainFramesDecompressedAhead();
    TerrainFramesDecompressedAhead(const TerrainFramesDecompressedAhead&) = delete;
    TerrainFramesDecompressedAhead& operator=(const TerrainFramesDecompressedAhead&) = delete;
};

// The library block: two zero words, then the last building-part chunk group id and the
// last energy system id. Writing needs all 32 bytes; reading takes all 32 or changes
// nothing (both false and logged otherwise). Ids issued after a read continue from the
// loaded values.
bool chunks_writeLibraryBlock(uint8_t* buffer, uint32_t size);
bool chunks_readLibraryBlock(const uint8_t* buffer, uint32_t size);
