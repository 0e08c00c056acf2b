#pragma once
// The bridge to the host's terrain liquid simulation. Native watchers (the pipe intakes)
// register a box and hear through LiquidObserver::OnLiquidChanged when the host reports
// changed regions that overlap it; the host reads chunk terrain through the static terrain
// reads below. Nothing of it is saved: watchers register again when they are loaded.
//
// Registration, unregistration and notification share the quadtree, the active handles
// and the unlocked handle pool: all of them run on the simulation thread, never at once.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/ObjectPool.h"
#include "foundation/QuadTree.h"
#include "foundation/SystemManager.h"

class LiquidSystem;
class LiquidIntakeExample;

// A native object that watches a box for liquid. Higher layers implement it and keep the
// handle registerObserver answers until they unregister it.
class LiquidObserver {
public:
    virtual ~LiquidObserver() = default;
    virtual void OnLiquidChanged(LiquidSystem* system) = 0;
};

// One registration, taken from the system's pool. Valid while its id is not -1; ids count
// from 1 and are never reused within one system.
struct LiquidObserverHandle {
    int32_t id = -1;
    LiquidObserver* observer = nullptr;
    AABB box;

    bool isValid() const { return id != -1; }
    Int3 getPosition() const;
    Int3 getSize() const;
    const AABB& getAABB() const;
};

// A region the host's simulation changed: minimum corner and size, in world blocks.
struct LiquidActiveRegion {
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t sizeX;
    int32_t sizeY;
    int32_t sizeZ;
};
static_assert(sizeof(LiquidActiveRegion) == 24, "the host passes 24-byte regions");

// Observer boxes and reported regions span at most this many blocks per axis: the
// quadtree reaches any box within two of its cells.
constexpr int32_t LIQUID_QUADTREE_CELL_SIZE = 2048;
constexpr int32_t LIQUID_QUADTREE_SHIFT = 11;
constexpr int32_t LIQUID_MAX_BOX_SIZE = LIQUID_QUADTREE_CELL_SIZE;
// A cell holding at least this much liquid submerges an intake.
constexpr uint8_t LIQUID_SUBMERGED_AMOUNT = 128;

// The local player's position, for the editor's intake spawn; false when there is no local
// player. The character layer installs it.
using LocalPlayerPositionSource = bool (*)(Float3* position);

class LiquidSystem : public SystemManager::System {
public:
    LiquidSystem();
    ~LiquidSystem() override;

    // The box is position to position + size (exclusive); sizes from 0 to
    // LIQUID_MAX_BOX_SIZE. Registering does not notify. A box out of that range fails its
    // assertion and answers null.
    LiquidObserverHandle* registerObserver(LiquidObserver* observer, int32_t x, int32_t y, int32_t z, int32_t sizeX,
                                           int32_t sizeY, int32_t sizeZ);
    // Takes the address of the caller's handle pointer and nulls it. A null, invalid or
    // inactive handle is logged and changes nothing.
    void unregisterObserver(LiquidObserverHandle** handle);

    // Notifies every observer whose box overlaps one of the regions (strictly: sharing a
    // face is not overlapping), once per call however many regions it meets, in ascending
    // handle id. A region with a negative size, a size above LIQUID_MAX_BOX_SIZE or an end
    // beyond the i32 range is refused with an error; the others are still reported. A call
    // made from inside a notification is refused.
    void postProcessActiveRegions(const LiquidActiveRegion* regions, int32_t count);

    void drawEditor() override;
    void onDrawGizmos() override;

    size_t activeHandleCount() const { return map_activeHandles.size(); }
    const std::vector<std::unique_ptr<LiquidIntakeExample>>& intakeExamples() const { return vec_intakeExamples; }

    static inline LocalPlayerPositionSource localPlayerPosition = nullptr;

    // --- Terrain reads of the host's liquid simulation (LiquidTerrain.cpp) ---
    // Chunks are looked up in the chunk maps; a missing one logs "quor_assert failed:
    // chunk != nullptr" and answers empty. They may run on the host's own threads.

    // The chunk's resident 262,144-byte terrain (rendering's map), decompressed on demand.
    static uint8_t* terrainArrayForChunk(uint64_t chunkId);
    // Whether the simulation's map holds the chunk.
    static bool terrainChunkExists(uint64_t chunkId);
    // 0 when the terrain is resident, else the size of its zstd frame; 0 for a missing
    // chunk. Remembered per chunk for the fill that follows.
    static int32_t chunkCompressedSize(uint64_t chunkId);
    // Copies the resident terrain (262,144 bytes, answers 0) or the zstd frame (answers its
    // size): exactly what the last chunkCompressedSize for the chunk announced. When the
    // chunk's state no longer matches that answer, or none was asked, nothing is written
    // and the answer is -1, as for a missing chunk.
    static int32_t fillTerrainArray(uint64_t chunkId, uint8_t* destination);

private:
    void spawnIntakeExample();

    ObjectPool<LiquidObserverHandle> pool_handles{32, false};
    // Rebuilt by every notification: handle id -> handle.
    std::map<uint64_t, LiquidObserverHandle*> map_notifications;
    QuadTree<LiquidObserverHandle> quadTree_observers{LIQUID_QUADTREE_CELL_SIZE, LIQUID_QUADTREE_SHIFT, 256};
    // Ordered by id, so that whatever walks them (the gizmos) walks the same way everywhere.
    std::map<int32_t, LiquidObserverHandle*> map_activeHandles;
    int32_t lastHandleId = 0;
    bool notifying = false;

    // The editor view's test watchers and settings.
    std::vector<std::unique_ptr<LiquidIntakeExample>> vec_intakeExamples;
    int32_t intakeSizeX = 1;
    int32_t intakeSizeY = 1;
    int32_t intakeSizeZ = 1;
    bool drawQuadTreeGizmos = false;
    bool drawIntakeExampleGizmos = true;
};
