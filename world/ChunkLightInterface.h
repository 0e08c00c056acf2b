#pragma once
// The lights of one building in the chunks that hold them. Light is computed when a chunk
// is meshed, from the chunk's emitter map (block index -> light value); the interface
// keeps those maps in step with its building: always-on emitters are written once, when
// the interface is initialised, switchable ones follow the building's desired light state
// and the demolition removes both. Every chunk it changes is flagged for remeshing, once
// per change. All of it runs on the simulation thread.
//
// Emitters whose chunk is not in the simulation when the interface is initialised (or
// that lie outside the world's 256 block rows) are logged and never lit.
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "templates/BuildableObjectTemplate.h"

struct chunk_t;

// What a light interface asks of the building it lights; the building model implements
// it, so that the world never names the building classes.
class ChunkLightOwner {
public:
    virtual ~ChunkLightOwner() = default;
    // Whether the building wants its lights on now.
    virtual bool getDesiredLightState() = 0;
    // Tells the host the building's new light state.
    virtual void cli_sendGameObjectUpdates() = 0;
    virtual uint64_t lightOwnerId() const = 0;
    // The template's emitters, cells relative to the building before its rotation.
    virtual const std::vector<LightEmitter>& lightEmitters() const = 0;
    // The world block of such a cell.
    virtual Int3 lightEmitterWorldCell(const Int3& localCell) const = 0;
};

// A switchable emitter block in one chunk.
struct ChunkLightBlock {
    uint32_t blockIdx = 0;
    uint8_t lightValue = 0;
};

// The switchable emitters of one chunk, in the order they were recorded.
struct ChunkLights {
    chunk_t* chunk = nullptr;
    std::vector<ChunkLightBlock> blocks;
};

class ChunkLightInterface {
public:
    explicit ChunkLightInterface(ChunkLightOwner* owner = nullptr) : owner(owner) {}

    // Writes the always-on emitters and records the switchable ones, registering the
    // interface with each chunk that holds one. Called once, right after construction.
    void initialize();
    // Applies the owner's desired light state when it differs from the last one applied.
    void updateLightState();
    // Removes the always-on emitters and, when lit, the switchable ones, and leaves the
    // chunks it was registered with.
    void buildableEntityDemolishCallback();

    ChunkLightOwner* owner = nullptr;
    // One entry per chunk holding a switchable emitter, in the order the chunks were met
    // (an order of their own, not of their addresses, so that the host hears of them in
    // the same order everywhere).
    std::vector<ChunkLights> vec_chunkLights;
    // The state last applied: 0 off, 1 on.
    uint8_t lightState = 0;
    // 1 once an emitter of the building found its chunk; only then does the building
    // report its light state.
    uint8_t hasLightBlocks = 0;
};
