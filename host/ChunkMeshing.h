#pragma once
// The host's side of chunk meshing: voxel meshers for the sample world's block types,
// and mesh jobs pushed for a set of chunks with the results the library hands back
// through finishChunkMeshing and the environment-effects callback, kept per call.
#include <cstdint>
#include <vector>

#include "host/NativeLibrary.h"

namespace host {

// The sample mesher: a unit cube that shows the faces whose neighbour hides nothing (a
// neighbour's configuration bit is clear), one mesh per set of shown faces, at both
// levels of detail. Its rank is 1.
constexpr int32_t SAMPLE_MESHES_PER_LEVEL = 64;
constexpr uint8_t SAMPLE_MESHER_RANK = 1;

// Registers the sample mesher and gives it to every sample terrain block type, with a
// tile table for grass (shade = the number of same-surface neighbours). Call after the
// world content of the game start. Answers the number of block types given the mesher.
int registerSampleVoxelMeshers(const NativeLibrary& library);

// One finishChunkMeshing call: counts and a digest of every byte it handed over (the
// meshes, their bounds and the chunk's light).
struct ChunkMeshResult {
    uint64_t chunkId = 0;
    int32_t priority = 0;
    bool lightOnly = false;
    int32_t collisionVertices = 0;
    int32_t collisionIndices = 0;
    int32_t lod0Vertices = 0;
    int32_t lod0Indices = 0;
    int32_t lod0WeldedPositions = 0;
    int32_t lod1Vertices = 0;
    int32_t lod1Indices = 0;
    int32_t trimmedVertices = 0;
    int32_t trimmedIndices = 0;
    uint64_t meshDigest = 0;
    uint64_t lightDigest = 0;
    // From the environment-effects call that follows on the same worker: whether it
    // came, the nearby buildings' boxes and a digest of the chunk's terrain.
    bool environmentEffects = false;
    uint64_t boxCount = 0;
    uint64_t terrainDigest = 0;
};

// Registers both callbacks while it lives (one at a time) and keeps what they hand over.
class ChunkMeshReceiver {
public:
    explicit ChunkMeshReceiver(const NativeLibrary& library);
    ~ChunkMeshReceiver();
    ChunkMeshReceiver(const ChunkMeshReceiver&) = delete;
    ChunkMeshReceiver& operator=(const ChunkMeshReceiver&) = delete;

    // What arrived since the last call, in arrival order. Take it while no job is in
    // flight.
    std::vector<ChunkMeshResult> takeMeshes();

private:
    const NativeLibrary& library_;
};

// Waits until no mesh job is in flight.
void waitForMeshJobs(const NativeLibrary& library);

struct MeshingSummary {
    int chunks = 0;
    int skipped = 0;
    int64_t vertices = 0;
    int64_t triangles = 0;
    int64_t collisionTriangles = 0;
    int64_t trimmedTriangles = 0;
    double milliseconds = 0;
};

// Pushes a full mesh job for every chunk that can be meshed (its eight neighbours
// loaded; the others are skipped), waits for them and sums level 0, the collision and
// the trimmed meshes. Needs a receiver alive.
MeshingSummary meshChunks(const NativeLibrary& library, ChunkMeshReceiver& receiver,
                          const std::vector<uint64_t>& chunkIds);

// Meshes the start area (startAreaChunkIds in StartArea.h) after its streaming:
// registers the sample meshers, pushes a job for every chunk of it that has all eight
// neighbours and prints the vertex and triangle counts and the time taken.
MeshingSummary meshStartArea(const NativeLibrary& library, int32_t radiusInChunks);

}  // namespace host
