#include "world/meshing/MeshPreprocessing.h"

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "world/ChunkManager.h"
#include "world/WorldGenTables.h"

namespace {

constexpr int32_t B_XZ = CHUNKSIZE_WITH_BORDER_XZ;
constexpr int32_t B_LAYER = BORDERED_LAYER_SIZE;

constexpr int32_t offsetOf(int32_t dx, int32_t dz, int32_t dy) {
    return dx + dz * B_XZ + dy * B_LAYER;
}

struct NeighbourBit {
    int32_t bit;
    int32_t offset;
};

// The 3 x 3 x 3 block minus the corners of the layers below and above, layer by layer
// from below, z - 1 row first, x - 1 first; bit 9, the block itself, is always set.
constexpr NeighbourBit CONFIGURATION_NEIGHBOURS[] = {
    {0, offsetOf(0, -1, -1)},  {1, offsetOf(-1, 0, -1)},  {2, offsetOf(0, 0, -1)},  {3, offsetOf(1, 0, -1)},
    {4, offsetOf(0, 1, -1)},   {5, offsetOf(-1, -1, 0)},  {6, offsetOf(0, -1, 0)},  {7, offsetOf(1, -1, 0)},
    {8, offsetOf(-1, 0, 0)},   {10, offsetOf(1, 0, 0)},   {11, offsetOf(-1, 1, 0)}, {12, offsetOf(0, 1, 0)},
    {13, offsetOf(1, 1, 0)},   {14, offsetOf(0, -1, 1)},  {15, offsetOf(-1, 0, 1)}, {16, offsetOf(0, 0, 1)},
    {17, offsetOf(1, 0, 1)},   {18, offsetOf(0, 1, 1)}};

// The eight same-layer neighbours of the tiler mask, z - 1 row first; bit 4 is the block.
constexpr NeighbourBit SURFACE_NEIGHBOURS[] = {
    {0, offsetOf(-1, -1, 0)}, {1, offsetOf(0, -1, 0)}, {2, offsetOf(1, -1, 0)}, {3, offsetOf(-1, 0, 0)},
    {5, offsetOf(1, 0, 0)},   {6, offsetOf(-1, 1, 0)}, {7, offsetOf(0, 1, 0)},  {8, offsetOf(1, 1, 0)}};
constexpr int32_t TILER_BIT_SELF = 4;

// The configuration of a block whose neighbours all have its rank: every bit.
constexpr int32_t allNeighboursConfiguration() {
    int32_t configuration = 1 << CONFIGURATION_BIT_SELF;
    for (const NeighbourBit& neighbour : CONFIGURATION_NEIGHBOURS) {
        configuration |= 1 << neighbour.bit;
    }
    return configuration;
}

// What a chunk layer's configurations and faces held after the last call.
constexpr uint8_t CONFIGURATIONS_MIXED = 0;
constexpr uint8_t CONFIGURATIONS_ALL_ZERO = 1;
constexpr uint8_t CONFIGURATIONS_ALL_NEIGHBOURS = 2;

bool bytesAllEqual(const uint8_t* bytes, int32_t count, uint8_t value) {
    uint8_t differs = 0;
    for (int32_t i = 0; i < count; ++i) {
        differs |= bytes[i] ^ value;
    }
    return differs == 0;
}

// A bordered layer of one value throughout: the value, else -1.
int32_t uniformValue(const uint8_t* cells) {
    return bytesAllEqual(cells, BORDERED_LAYER_SIZE, cells[0]) ? cells[0] : -1;
}

uint8_t typeAt(const uint8_t* terrain, int32_t x, int32_t y, int32_t z) {
    return terrain == nullptr ? 0 : terrain[x + z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE];
}

// 32-bit wrapping neighbour of a chunk coordinate, as chunk ids wrap.
int32_t nextCoordinate(int32_t c, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(c) + static_cast<uint32_t>(d));
}

// The row kernels below take their arrays as restrict parameters and run without
// branches, so that the compiler runs each row in vectors; kept out of line, since
// inlined they lose what restrict tells the compiler. They point at the row's first
// cell; neighbours lie at the bordered offsets.

// Tiler masks of a row: a neighbour of the same type counts when the block is in the top
// layer, or when the neighbour is a surface of that type that no building covers.
[[gnu::noinline]] void tilerMaskRow(const uint8_t* __restrict types, const uint8_t* __restrict occupied, uint32_t topLayer,
                  int32_t* __restrict out) {
    for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
        out[x] = occupied[x] == 0 ? 1 << TILER_BIT_SELF : 0;
    }
    // Unrolled here, so that each neighbour's row stays a loop of its own.
#pragma GCC unroll 8
    for (const NeighbourBit& neighbour : SURFACE_NEIGHBOURS) {
        const uint8_t* near = types + neighbour.offset;
        const uint8_t* aboveNear = near + B_LAYER;
        const uint8_t* occupiedNear = occupied + neighbour.offset;
        const int32_t bit = 1 << neighbour.bit;
        for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
            const uint8_t same = near[x] == types[x] ? 1 : 0;
            const auto uncovered = static_cast<uint8_t>((occupiedNear[x] == 0 ? 1 : 0) & (aboveNear[x] != types[x] ? 1 : 0));
            out[x] |= (same & (topLayer | uncovered)) != 0 ? bit : 0;
        }
    }
}

// Configurations and faces of a row: a neighbour of at least the block's rank sets its
// bit; a neighbour of rank 0 exposes the face toward it.
[[gnu::noinline]] void configurationRow(const uint8_t* __restrict ranks, bool topLayer, int32_t* __restrict configuration,
                      uint8_t* __restrict faces) {
    for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
        configuration[x] = 1 << CONFIGURATION_BIT_SELF;
    }
#pragma GCC unroll 18
    for (const NeighbourBit& neighbour : CONFIGURATION_NEIGHBOURS) {
        if (topLayer && neighbour.bit == CONFIGURATION_BIT_ABOVE) {
            continue;
        }
        const uint8_t* near = ranks + neighbour.offset;
        const int32_t bit = 1 << neighbour.bit;
        for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
            configuration[x] |= near[x] >= ranks[x] ? bit : 0;
        }
    }
    const uint8_t abovePossible = topLayer ? 0 : FaceBit::POS_Y;
    for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
        uint8_t exposed = 0;
        exposed |= ranks[x + 1] == 0 ? FaceBit::POS_X : 0;
        exposed |= ranks[x - 1] == 0 ? FaceBit::NEG_X : 0;
        exposed |= ranks[x + B_LAYER] == 0 ? abovePossible : 0;
        exposed |= ranks[x - B_LAYER] == 0 ? FaceBit::NEG_Y : 0;
        exposed |= ranks[x + B_XZ] == 0 ? FaceBit::POS_Z : 0;
        exposed |= ranks[x - B_XZ] == 0 ? FaceBit::NEG_Z : 0;
        faces[x] = ranks[x] == 0 ? 0 : exposed;
        configuration[x] = ranks[x] == 0 ? 0 : configuration[x];
    }
}

class Preprocessor {
public:
    Preprocessor(const std::array<uint8_t, 256>& meshRankByType, MeshPreprocessingTables& tables)
        : tables_(tables), types_(tables.blockTypes.data()), ranks_(tables.meshRanks.data()) {
        rankOf_ = meshRankByType;
        // An empty cell has no rank, whatever a mesher registered for type 0 says.
        rankOf_[0] = 0;
    }

    void copyBlocks(const nineGrid& grid, const uint8_t* ownTerrain) {
        for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
            for (int32_t z = 0; z < CHUNK_ROW_STRIDE; ++z) {
                const uint8_t* source = ownTerrain + z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE;
                const uint32_t row = borderedIdx(0, y, z);
                if (chunkRowIsZero(source)) {
                    std::memset(types_ + row, 0, CHUNK_ROW_STRIDE);
                    std::memset(ranks_ + row, 0, CHUNK_ROW_STRIDE);
                    continue;
                }
                std::memcpy(types_ + row, source, CHUNK_ROW_STRIDE);
                if (bytesAllEqual(source, CHUNK_ROW_STRIDE, source[0])) {
                    std::memset(ranks_ + row, rankOf_[source[0]], CHUNK_ROW_STRIDE);
                    continue;
                }
                for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
                    ranks_[row + x] = rankOf_[source[x]];
                }
            }
        }
        const uint8_t* west = grid.terrain[3];
        const uint8_t* east = grid.terrain[5];
        const uint8_t* north = grid.terrain[1];
        const uint8_t* south = grid.terrain[7];
        for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
            for (int32_t i = 0; i < CHUNK_ROW_STRIDE; ++i) {
                setCell(borderedIdx(-1, y, i), typeAt(west, 31, y, i));
                setCell(borderedIdx(32, y, i), typeAt(east, 0, y, i));
                setCell(borderedIdx(i, y, -1), typeAt(north, i, y, 31));
                setCell(borderedIdx(i, y, 32), typeAt(south, i, y, 0));
            }
            setCell(borderedIdx(-1, y, -1), typeAt(grid.terrain[0], 31, y, 31));
            setCell(borderedIdx(-1, y, 32), typeAt(grid.terrain[6], 31, y, 0));
            setCell(borderedIdx(32, y, -1), typeAt(grid.terrain[2], 0, y, 31));
            setCell(borderedIdx(32, y, 32), typeAt(grid.terrain[8], 0, y, 0));
        }
        // Below and above the chunk: the types of the layer next to it, and a rank that
        // hides the bottom face at y = 0.
        const uint32_t floor = borderedIdx(-1, -1, -1);
        const uint32_t ceiling = borderedIdx(-1, CHUNKSIZE_Y, -1);
        std::memcpy(types_ + floor, types_ + floor + B_LAYER, B_LAYER);
        std::memcpy(types_ + ceiling, types_ + ceiling - B_LAYER, B_LAYER);
        std::memset(ranks_ + floor, BORDER_LAYER_MESH_RANK, B_LAYER);
        std::memset(ranks_ + ceiling, BORDER_LAYER_MESH_RANK, B_LAYER);
    }

    void applyPlaceholders(uint64_t chunkId, const std::vector<TerrainRemovalPlaceholder>& placeholders) {
        const int32_t chunkX = chunkXOfId(chunkId);
        const int32_t chunkZ = chunkZOfId(chunkId);
        for (const TerrainRemovalPlaceholder& placeholder : placeholders) {
            int64_t x = placeholder.x;
            int64_t z = placeholder.z;
            const uint64_t id = placeholder.chunkIdx;
            if (id == chunkId) {
            } else if (id == chunkIdOf(chunkX, nextCoordinate(chunkZ, 1)) && placeholder.z == 0) {
                z = 32;
            } else if (id == chunkIdOf(chunkX, nextCoordinate(chunkZ, -1)) && placeholder.z == 31) {
                z = -1;
            } else if (id == chunkIdOf(nextCoordinate(chunkX, 1), chunkZ) && placeholder.x == 0) {
                x = 32;
            } else if (id == chunkIdOf(nextCoordinate(chunkX, -1), chunkZ) && placeholder.x == 31) {
                x = -1;
            } else {
                continue;
            }
            const int64_t idx = (x + 1) + (z + 1) * B_XZ + (static_cast<int64_t>(placeholder.y) + 1) * B_LAYER;
            if (idx < 0 || idx >= static_cast<int64_t>(BORDERED_CELL_COUNT)) {
                logErrorText("Invalid idx={}");
                continue;
            }
            types_[idx] = 0;
            ranks_[idx] = 0;
        }
    }

    void markOccupiedCells(uint64_t chunkId, const std::vector<MeshBuildingBox>& coveringBoxes) {
        std::vector<uint32_t>& list = tables_.occupiedCellList;
        list.clear();
        const int64_t originX = static_cast<int64_t>(chunkXOfId(chunkId)) * CHUNK_ROW_STRIDE - 1;
        const int64_t originZ = static_cast<int64_t>(chunkZOfId(chunkId)) * CHUNK_ROW_STRIDE - 1;
        auto column = [](int64_t value) { return std::clamp<int64_t>(value, 0, B_XZ); };
        for (const MeshBuildingBox& box : coveringBoxes) {
            if (box.y < 0) {
                continue;
            }
            const int64_t x0 = column(box.x - originX);
            const int64_t x1 = column(static_cast<int64_t>(box.x) + box.sizeX - originX);
            const int64_t z0 = column(box.z - originZ);
            const int64_t z1 = column(static_cast<int64_t>(box.z) + box.sizeZ - originZ);
            if (x0 >= x1 || z0 >= z1) {
                continue;
            }
            // A building standing above the bordered volume covers no cell of it.
            if (box.y >= CHUNKSIZE_WITH_BORDER_Y) {
                logErrorText(
                    "quor_assert failed: occupiedCellIdx < CHUNKSIZE_WITH_BORDER_XZ * CHUNKSIZE_WITH_BORDER_XZ * "
                    "CHUNKSIZE_WITH_BORDER_Y");
                continue;
            }
            const int64_t layer = static_cast<int64_t>(box.y) * B_LAYER;
            for (int64_t z = z0; z < z1; ++z) {
                for (int64_t x = x0; x < x1; ++x) {
                    const auto idx = static_cast<uint32_t>(layer + z * B_XZ + x);
                    list.push_back(idx);
                    tables_.occupiedCells[idx] = 1;
                }
            }
        }
    }

    void computeTilerMasks() {
        markUniformLayers();
        for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
            const uint32_t topLayer = y == CHUNKSIZE_Y - 1 ? 1 : 0;
            // One type here and the same above with nothing covered, every neighbour is
            // the same type and none a surface: the block's own bit alone.
            uint8_t& selfOnly = tables_.selfOnlyTilerLayers[static_cast<size_t>(y)];
            if (topLayer == 0 && layerType_[y + 1] >= 0 && layerType_[y + 1] == layerType_[y + 2] &&
                !layerOccupied_[y + 1]) {
                // Kept from the call before where it was so already.
                if (selfOnly == 0) {
                    std::fill_n(tables_.tilerMask.data() + y * CHUNK_LAYER_STRIDE, CHUNK_LAYER_STRIDE, 1 << TILER_BIT_SELF);
                    selfOnly = 1;
                }
                continue;
            }
            selfOnly = 0;
            for (int32_t z = 0; z < CHUNK_ROW_STRIDE; ++z) {
                const uint32_t row = borderedIdx(0, y, z);
                tilerMaskRow(types_ + row, tables_.occupiedCells.data() + row, topLayer,
                             tables_.tilerMask.data() + z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE);
            }
        }
    }

    void computeConfigurationsAndFaces() {
        for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
            const bool topLayer = y == CHUNKSIZE_Y - 1;
            uint8_t& state = tables_.configurationLayerStates[static_cast<size_t>(y)];
            int32_t* layerConfigurations = tables_.neighbourConfig.data() + y * CHUNK_LAYER_STRIDE;
            uint8_t* layerFaces = tables_.faceFlags.data() + y * CHUNK_LAYER_STRIDE;
            // The layer, the one below and the one above of one rank: every block sees
            // its rank all round and shows no face (deep ground). Kept from the call
            // before where it was so already.
            if (!topLayer && layerRank_[y + 1] > 0 && layerRank_[y] == layerRank_[y + 1] &&
                layerRank_[y + 2] == layerRank_[y + 1]) {
                if (state != CONFIGURATIONS_ALL_NEIGHBOURS) {
                    std::fill_n(layerConfigurations, CHUNK_LAYER_STRIDE, allNeighboursConfiguration());
                    std::memset(layerFaces, 0, CHUNK_LAYER_STRIDE);
                    state = CONFIGURATIONS_ALL_NEIGHBOURS;
                }
                continue;
            }
            // Rows of an unranked layer stay zero from the call before.
            const bool wasZero = state == CONFIGURATIONS_ALL_ZERO;
            bool allZero = true;
            for (int32_t z = 0; z < CHUNK_ROW_STRIDE; ++z) {
                const uint32_t row = borderedIdx(0, y, z);
                int32_t* configuration = layerConfigurations + z * CHUNK_ROW_STRIDE;
                uint8_t* faces = layerFaces + z * CHUNK_ROW_STRIDE;
                if (chunkRowIsZero(ranks_ + row)) {
                    if (!wasZero) {
                        std::memset(configuration, 0, CHUNK_ROW_STRIDE * sizeof(int32_t));
                        std::memset(faces, 0, CHUNK_ROW_STRIDE);
                    }
                    continue;
                }
                allZero = false;
                configurationRow(ranks_ + row, topLayer, configuration, faces);
            }
            state = allZero ? CONFIGURATIONS_ALL_ZERO : CONFIGURATIONS_MIXED;
        }
    }

    // A blending block next to a blending block of another type gets a trimmed mesh.
    void computeTrimFlags(const std::array<BlockRenderInfo, 256>& blockRenderInfos) {
        std::array<uint8_t, 256> blends{};
        bool anyBlends = false;
        for (int32_t t = 1; t < 256; ++t) {
            blends[t] = blockRenderInfos[t].renderFlagB != 0 ? 1 : 0;
            anyBlends = anyBlends || blends[t] != 0;
        }
        uint8_t* trim = tables_.trimFlags.data();
        for (int32_t y = 0; y < CHUNKSIZE_Y; ++y) {
            uint8_t& zeroLayer = tables_.zeroTrimLayers[static_cast<size_t>(y)];
            if (!anyBlends || layerType_[static_cast<size_t>(y + 1)] >= 0) {
                // Nothing blends in the layer (one type throughout blends with no other):
                // all zero, as kept from the call before.
                if (zeroLayer == 0) {
                    std::memset(trim + y * CHUNK_LAYER_STRIDE, 0, CHUNK_LAYER_STRIDE);
                    zeroLayer = 1;
                }
                continue;
            }
            zeroLayer = 0;
            for (int32_t z = 0; z < CHUNK_ROW_STRIDE; ++z) {
                const uint32_t row = borderedIdx(0, y, z);
                uint8_t* out = trim + z * CHUNK_ROW_STRIDE + y * CHUNK_LAYER_STRIDE;
                // One type along the row: it blends for all or for none.
                if (bytesAllEqual(types_ + row, CHUNK_ROW_STRIDE, types_[row]) && blends[types_[row]] == 0) {
                    std::memset(out, 0, CHUNK_ROW_STRIDE);
                    continue;
                }
                uint8_t ownBlends[CHUNK_ROW_STRIDE];
                for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
                    ownBlends[x] = blends[types_[row + x]];
                }
                if (chunkRowIsZero(ownBlends)) {
                    std::memset(out, 0, CHUNK_ROW_STRIDE);
                    continue;
                }
                for (int32_t x = 0; x < CHUNK_ROW_STRIDE; ++x) {
                    const uint32_t b = row + x;
                    const uint8_t t = types_[b];
                    uint8_t flag = 0;
                    if (ownBlends[x] != 0) {
                        for (const NeighbourBit& neighbour : SURFACE_NEIGHBOURS) {
                            const uint8_t u = types_[b + neighbour.offset];
                            flag |= (u != t && blends[u] != 0) ? 1 : 0;
                        }
                    }
                    out[x] = flag;
                }
            }
        }
    }

    void clearOccupiedCells() {
        for (uint32_t idx : tables_.occupiedCellList) {
            tables_.occupiedCells[idx] = 0;
        }
    }

private:
    // Per bordered layer: its one type and its one rank (-1 where they vary), and a
    // covered cell in it.
    void markUniformLayers() {
        for (int32_t layer = 0; layer < CHUNKSIZE_WITH_BORDER_Y; ++layer) {
            layerType_[static_cast<size_t>(layer)] = uniformValue(types_ + layer * B_LAYER);
            layerRank_[static_cast<size_t>(layer)] = uniformValue(ranks_ + layer * B_LAYER);
            layerOccupied_[static_cast<size_t>(layer)] = false;
        }
        for (uint32_t idx : tables_.occupiedCellList) {
            layerOccupied_[idx / B_LAYER] = true;
        }
    }

    void setCell(uint32_t b, uint8_t t) {
        types_[b] = t;
        ranks_[b] = rankOf_[t];
    }

    MeshPreprocessingTables& tables_;
    uint8_t* types_;
    uint8_t* ranks_;
    std::array<uint8_t, 256> rankOf_{};
    std::array<int32_t, CHUNKSIZE_WITH_BORDER_Y> layerType_{};
    std::array<int32_t, CHUNKSIZE_WITH_BORDER_Y> layerRank_{};
    std::array<bool, CHUNKSIZE_WITH_BORDER_Y> layerOccupied_{};
};

}  // namespace

MeshPreprocessingTables::MeshPreprocessingTables()
    : blockTypes(BORDERED_CELL_COUNT),
      meshRanks(BORDERED_CELL_COUNT),
      faceFlags(CHUNK_BLOCK_COUNT),
      neighbourConfig(CHUNK_BLOCK_COUNT),
      tilerMask(CHUNK_BLOCK_COUNT),
      trimFlags(CHUNK_BLOCK_COUNT),
      occupiedCells(BORDERED_CELL_COUNT),
      configurationLayerStates(CHUNKSIZE_Y, CONFIGURATIONS_ALL_ZERO),
      selfOnlyTilerLayers(CHUNKSIZE_Y, 0),
      zeroTrimLayers(CHUNKSIZE_Y, 1) {}

void preprocessChunk(uint64_t chunkId, const nineGrid& grid, const uint8_t* ownTerrain,
                     const std::vector<TerrainRemovalPlaceholder>& placeholders,
                     const std::vector<MeshBuildingBox>& coveringBoxes, const std::array<uint8_t, 256>& meshRankByType,
                     const std::array<BlockRenderInfo, 256>& blockRenderInfos, MeshPreprocessingTables& tables) {
    Preprocessor preprocessor(meshRankByType, tables);
    preprocessor.copyBlocks(grid, ownTerrain);
    preprocessor.applyPlaceholders(chunkId, placeholders);
    preprocessor.markOccupiedCells(chunkId, coveringBoxes);
    preprocessor.computeTilerMasks();
    preprocessor.computeConfigurationsAndFaces();
    preprocessor.computeTrimFlags(blockRenderInfos);
    preprocessor.clearOccupiedCells();
}
