/*
 * Decides where the ore patches and reservoirs of one chunk go and lists them as records of its
 * long chunk; no block is written here. A planner with its own random generator walks the ore and
 * reservoir types, draws sizes and a position for a candidate, derives its height from the
 * terrain, and lists it if its claim box overlaps no record listed before. Start area chunks take
 * the fixed objects, other chunks the random ones. The order of the steps and of the draws within
 * them decides the result, so changing either changes the worlds a seed gives.
 */
#include "world/generation/LongChunkPlanning.h"

#include <algorithm>
#include <optional>

#include "foundation/DeterministicRandom.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/generation/OrePatches.h"
#include "world/generation/TerrainHeights.h"
#include "world/noise/NoiseMath.h"

namespace {

// Chunks -8 to 7 on both axes get only the fixed ore patches and the start reservoir.
constexpr int32_t START_AREA_MIN_CHUNK = -8;
constexpr int32_t START_AREA_MAX_CHUNK = 7;
// Deposits keep this far above the bedrock: their centre is at least half their height
// plus this.
constexpr int64_t DEPOSIT_MIN_CLEARANCE = 5;
// Fixed patches keep this far from the chunk's sides.
constexpr int32_t FIXED_PATCH_MARGIN = 5;
// Bits of a reservoir type's flags. A type may carry several of them and is then considered by
// each step that tests one of its bits.
constexpr uint32_t RESERVOIR_FLAG_UNDERGROUND = 0x1;
constexpr uint32_t RESERVOIR_FLAG_SURFACE = 0x2;
constexpr uint32_t RESERVOIR_FLAG_START = 0x4;

// Full extents in blocks, not half sizes. Users halve them with integer division, so a size of 7
// counts as 3 to either side of the centre.
struct Sizes {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

// The planning of one chunk: its generator and what it appends to the long chunk.
class ChunkPlanner {
public:
    // The seed depends on nothing but the world seed and the chunk id, so the draws start the same
    // whichever chunks were planned before. What gets listed can still depend on the records the
    // long chunk already holds.
    ChunkPlanner(LongChunk& longChunk, uint64_t chunkIdx)
        : longChunk_(longChunk),
          chunkIdx_(chunkIdx),
          chunkX_(chunkXOfId(chunkIdx)),
          chunkZ_(chunkZOfId(chunkIdx)),
          generator_(pluginManager.worldSeed + chunkIdx) {}

    bool isInStartArea() const {
        // Both ends are inclusive, so the area is 16 by 16 chunks.
        return chunkX_ >= START_AREA_MIN_CHUNK && chunkX_ <= START_AREA_MAX_CHUNK && chunkZ_ >= START_AREA_MIN_CHUNK &&
               chunkZ_ <= START_AREA_MAX_CHUNK;
    }

    void planFixedOrePatches();
    void planStartReservoir();
    void planSurfaceReservoir();
    void planUndergroundReservoirs();
    void planSurfaceOrePatch();
    void planUndergroundOrePatches();

private:
    // A candidate between its draws and its listing. x, y and z are its centre, with x and z local
    // to the chunk; box stays unset until listWhenFree derives it from them.
    struct Planned {
        uint8_t tag = 0;
        AABB box;
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;
        Sizes sizes;
        uint64_t subTypeId = 0;
        uint32_t hardness = 0;
        uint32_t isSurface = 0;
        uint32_t isFixed = 0;
    };

    uint64_t draw() { return generator_.next(); }
    // draw % n for a content value n; 0 or less takes its draw and gives 0.
    uint64_t drawBelow(int64_t n) { return generator_.nextModulo(n > 0 ? static_cast<uint64_t>(n) : 0); }
    // One chance in n (0: never, without a draw).
    bool drawsChance(int32_t n) {
        // An n of 1 always hits but still takes its draw. A negative n is sign extended to a
        // modulus near 2^64, so it takes its draw and practically never hits.
        return n != 0 && generator_.nextModulo(static_cast<uint64_t>(static_cast<int64_t>(n))) == 0;
    }
    // A size in [min, max): the minimum when the range is empty.
    int32_t drawSize(int32_t min, uint32_t max) {
        // The range is computed in 64 bits, so a maximum below the minimum turns negative instead
        // of wrapping. Minimum 10 and maximum 14 give 10 to 13; minimum 10 and maximum 8 give 10.
        return wrappedCoordinate(min + static_cast<int64_t>(drawBelow(static_cast<int64_t>(max) - min)));
    }
    template <typename Type>
    Sizes drawSizes(const Type& type) {
        Sizes sizes;
        // One draw per axis, in the order x, y, z; swapping these lines would hand the same draws
        // to other axes.
        sizes.x = drawSize(type.minSizeX, type.maxSizeX);
        sizes.y = drawSize(type.minSizeY, type.maxSizeY);
        sizes.z = drawSize(type.minSizeZ, type.maxSizeZ);
        return sizes;
    }
    // The sizes grown by the ore's size variance on each axis.
    Sizes varied(Sizes sizes, const OreType& ore) {
        // A variance of 3 adds 0, 1 or 2 to each axis, each by its own draw. A variance of 0 takes
        // no draws, so changing it from or to 0 also shifts the later draws of the chunk.
        if (ore.sizeVariance != 0) {
            for (int32_t* size : {&sizes.x, &sizes.y, &sizes.z}) {
                *size = wrappedCoordinate(*size + static_cast<int64_t>(drawBelow(ore.sizeVariance)));
            }
        }
        return sizes;
    }
    static Planned orePatchAt(const Sizes& sizes, const OreType& ore) {
        Planned planned;
        planned.tag = ORE_PATCH_ENTITY_TAG;
        planned.sizes = sizes;
        planned.subTypeId = ore.terrainBlockTypeId;
        return planned;
    }
    static Planned reservoirAt(const Sizes& sizes, const ReservoirType& reservoir) {
        Planned planned;
        planned.tag = RESERVOIR_ENTITY_TAG;
        planned.sizes = sizes;
        planned.subTypeId = reservoir.reservoirTemplateId;
        return planned;
    }
    // a + draw % ((16 - a) * 2): a local position at least a blocks from the chunk's low
    // side. An object too wide for that (a of 16 or more) takes the draw and gets none.
    std::optional<int32_t> pick(int32_t a) {
        // Drawn before the range is tested, so a misfit uses up as much of the random sequence as
        // a fit. With a = 5 the range is 22 and the result 5 to 26; a half size of 4 then covers
        // at most blocks 1 to 30 of the 32.
        const uint64_t value = draw();
        const int64_t range = (16 - static_cast<int64_t>(a)) * 2;
        if (range <= 0) {
            return std::nullopt;
        }
        return wrappedCoordinate(a + static_cast<int64_t>(value % static_cast<uint64_t>(range)));
    }
    // Both local positions of an object, margin blocks beyond its half sizes from the
    // chunk's sides; none, reported, when the object does not fit.
    bool pickPosition(Planned& planned, uint64_t typeId, int32_t margin = 1) {
        // Both axes are drawn before either is tested, so the call always costs two draws. At
        // margin 1 a size of 29 gives 14 + 1 = 15 and still has positions 15 and 16; a size of 30
        // gives 16 and does not fit.
        const std::optional<int32_t> x = pick(planned.sizes.x / 2 + margin);
        const std::optional<int32_t> z = pick(planned.sizes.z / 2 + margin);
        if (!x || !z) {
            reportTooWide(typeId);
            return false;
        }
        planned.x = *x;
        planned.z = *z;
        return true;
    }
    // A position for an object on the surface: its centre at the surface, or higher when
    // the bedrock would be too near.
    bool placeOnSurface(Planned& planned, uint64_t typeId) {
        if (!pickPosition(planned, typeId)) {
            return false;
        }
        // With a surface at 8 and a height of 10, the centre goes to 5 + 5 = 10 instead of 8. The
        // object counts as a surface object in that case too.
        planned.y = wrappedCoordinate(
            std::max<int64_t>(surfaceHeight(planned.x, planned.z), planned.sizes.y / 2 + DEPOSIT_MIN_CLEARANCE));
        planned.isSurface = 1;
        return true;
    }
    void reportTooWide(uint64_t typeId) {
        // The flag lives as long as the planner, so a chunk logs one warning at most, naming the
        // first type that did not fit.
        if (!tooWideReported_) {
            tooWideReported_ = true;
            logWarning("spawnEntitiesInChunk: type {} is too wide to fit in a chunk, chunk ({} / {}): not planned",
                       typeId, chunkX_, chunkZ_);
        }
    }

    int32_t surfaceHeight(int32_t x, int32_t z) const { return getSurfaceHeight(chunkX_, chunkZ_, x, z); }

    // The claim box, in world blocks, of an object centred at local (x, y, z).
    AABB worldClaimBox(uint8_t tag, int32_t x, int32_t y, int32_t z, const Sizes& sizes) const {
        // The two kinds claim different boxes around the same centre, so the tag must be set
        // before this is called.
        const AABB local = tag == ORE_PATCH_ENTITY_TAG
                               ? oreClaimBox(x, y, z, sizes.x / 2, sizes.y / 2, sizes.z / 2)
                               : reservoirClaimBox(x, y, z, sizes.x / 2, sizes.y / 2, sizes.z / 2);
        AABB box;
        // Just the low corner's x and z are moved to world blocks: y is the same in both systems,
        // and the extents do not depend on the origin.
        box.set(worldBlockCoordinate(chunkX_, local.x), local.y, worldBlockCoordinate(chunkZ_, local.z), local.wx,
                local.wy, local.wz);
        return box;
    }

    bool isAreaFree(const AABB& box) const {
        // Compares with each record listed so far, whatever its kind or chunk, so the object
        // listed first keeps its place.
        for (const LongChunkEntityData& entity : longChunk_.entities) {
            AABB taken;
            taken.set(entity.aabb.x, entity.aabb.y, entity.aabb.z, entity.aabb.wx, entity.aabb.wy, entity.aabb.wz);
            if (taken.overlaps(box)) {
                return false;
            }
        }
        return true;
    }

    // Takes the object's id (spent even when the object is then not listed) and lists it
    // when its claim box is free; otherwise logs overlapError when one is given.
    bool listWhenFree(Planned planned, const char* overlapError) {
        planned.box = worldClaimBox(planned.tag, planned.x, planned.y, planned.z, planned.sizes);
        const uint64_t id = makeEntityId(planned.tag);
        if (!isAreaFree(planned.box)) {
            if (overlapError != nullptr) {
                logErrorText(overlapError);
            }
            return false;
        }
        // The box is stored in world blocks, but the position stays local to the chunk, so a
        // reader needs regularChunkId to place the centre in the world.
        LongChunkEntityData record{};
        record.regularChunkId = chunkIdx_;
        record.entityId = id;
        record.aabb = {planned.box.x, planned.box.y, planned.box.z, planned.box.wx, planned.box.wy, planned.box.wz};
        record.shared_posX = planned.x;
        record.shared_posY = planned.y;
        record.shared_posZ = planned.z;
        record.shared_sizeX = planned.sizes.x;
        record.shared_sizeY = planned.sizes.y;
        record.shared_sizeZ = planned.sizes.z;
        record.shared_subTypeId = planned.subTypeId;
        record.shared_miningLayerHardness = planned.hardness;
        record.shared_isSurface = planned.isSurface;
        record.shared_isFixedStartObject = planned.isFixed;
        longChunk_.entities.push_back(record);
        return true;
    }

    // The offset of a fixed patch's chunk within its rectangle (width w chunks), chosen
    // by the noise of channel 1 at a sample point and the world seed.
    static int64_t fixedPatchOffset(int64_t width, float sampleX, float sampleZ) {
        // The width is the difference of the two corners, so chunks 10 to 14 give width 4, offsets
        // 0 to 3, and never chunk 14. Width 1 uses modulus 2 and can give either of its two
        // chunks.
        if (width <= 0) {
            return 0;
        }
        // Noise is used here instead of the planner's generator because each chunk must work out
        // the same answer to which chunk holds the patch; the generator differs from chunk to
        // chunk.
        const float noise = chunkManager->noiseGenerators[NoiseChannel::SURFACE_DETAIL].getNoise(sampleX, sampleZ);
        const int32_t value = noise_math::truncToInt32(normalizeNoiseValue(noise, 0.9f) * 100.0f);
        const uint64_t modulus = width == 1 ? 2 : static_cast<uint64_t>(width);
        // The sum is unsigned, so the remainder cannot be negative. A value of 37 with seed 5 and
        // width 4 gives 42 % 4 = 2.
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<int64_t>(value)) + pluginManager.worldSeed) %
                                    modulus);
    }

    void planFixedPatch(const OreType& ore, const FixedOrePatchData& patch);

    LongChunk& longChunk_;
    uint64_t chunkIdx_;
    int32_t chunkX_;
    int32_t chunkZ_;
    DeterministicRandomWrapper generator_;
    bool tooWideReported_ = false;
};

void ChunkPlanner::planFixedPatch(const OreType& ore, const FixedOrePatchData& patch) {
    // Fixed patches take the type's minimum sizes without a draw; the position is all that is
    // random about them within the chunk.
    Planned planned = orePatchAt({ore.minSizeX, ore.minSizeY, ore.minSizeZ}, ore);
    const int32_t hy = planned.sizes.y / 2;
    if (!pickPosition(planned, ore.terrainBlockTypeId, FIXED_PATCH_MARGIN)) {
        return;
    }
    const int32_t surface = surfaceHeight(planned.x, planned.z);
    int64_t y = 0;
    if (patch.hardnessKey >= 1) {
        // Puts the patch's top the clearance below the layer height, before the offset. Layer
        // height 60, offset 0 and height 10 give 60 - 5 - 5 = 50 for the centre, and so a top near
        // 55.
        y = static_cast<int64_t>(
                getLayerHeightForMiningHardness(chunkX_, chunkZ_, planned.x, planned.z, patch.hardnessKey)) +
            patch.heightOffset - hy - DEPOSIT_MIN_CLEARANCE;
        planned.isSurface = 0;
        planned.hardness = static_cast<uint32_t>(patch.hardnessKey);
    } else {
        y = static_cast<int64_t>(surface) + patch.heightOffset;
        // Counts as a surface object while its upper edge still reaches the surface: at a height
        // of 10, an offset of -5 does and -6 does not.
        planned.isSurface = patch.heightOffset >= -hy ? 1 : 0;
        planned.hardness = 0;
    }
    // Applies to both cases above: a deep offset or low terrain is raised to the lowest permitted
    // centre, not rejected.
    planned.y = wrappedCoordinate(std::max<int64_t>(y, hy + DEPOSIT_MIN_CLEARANCE));
    planned.isFixed = 1;
    listWhenFree(planned, "spawnEntitiesInChunk: longChunk->isAreaFree failed (start ore)!");
}

void ChunkPlanner::planFixedOrePatches() {
    const PointerArray& types = chunkManager->fixedOreTypes;
    for (uint32_t k = 0; k < types.count; ++k) {
        const auto& ore = *static_cast<const OreType*>(types.items[k]);
        const auto kk = static_cast<int32_t>(k);
        // The sample points depend on the ore's index alone, so all chunks agree on them, and
        // reordering the fixed ore list moves the patches. Patches of one ore share the points, so
        // rectangles of equal width get equal offsets.
        const auto px = static_cast<float>(98723 + 17 * kk);
        const auto pz = static_cast<float>(129376 + 3 * kk);
        const auto qx = static_cast<float>(17862 + 7 * kk);
        const auto qz = static_cast<float>(9563 + 19 * kk);
        for (const FixedOrePatchData& patch : ore.fixedPatches) {
            const int64_t minX = std::min(patch.chunkX0, patch.chunkX1);
            const int64_t maxX = std::max(patch.chunkX0, patch.chunkX1);
            const int64_t minZ = std::min(patch.chunkZ0, patch.chunkZ1);
            const int64_t maxZ = std::max(patch.chunkZ0, patch.chunkZ1);
            const int64_t patchChunkX = minX + fixedPatchOffset(maxX - minX, px, pz);
            const int64_t patchChunkZ = minZ + fixedPatchOffset(maxZ - minZ, qx, qz);
            if (patchChunkX != chunkX_ || patchChunkZ != chunkZ_) {
                continue;
            }
            // Listed or not, the ore's further patches are not examined.
            planFixedPatch(ore, patch);
            break;
        }
    }
}

void ChunkPlanner::planStartReservoir() {
    const PointerArray& types = chunkManager->reservoirTypes;
    const ReservoirType* start = nullptr;
    // Stops at the first start type assigned to this chunk; a later type with the same chunk is
    // not planned.
    for (uint32_t i = 0; i < types.count && start == nullptr; ++i) {
        const auto* reservoir = static_cast<const ReservoirType*>(types.items[i]);
        if ((static_cast<uint32_t>(reservoir->flags) & RESERVOIR_FLAG_START) != 0 &&
            reservoir->fixedChunkX == chunkX_ && reservoir->fixedChunkZ == chunkZ_) {
            start = reservoir;
        }
    }
    if (start == nullptr) {
        return;
    }
    Planned planned = reservoirAt({start->minSizeX, start->minSizeY, start->minSizeZ}, *start);
    if (placeOnSurface(planned, start->reservoirTemplateId)) {
        planned.isFixed = 1;
        listWhenFree(planned, "spawnEntitiesInChunk: longChunk->isAreaFree failed (start reservoir)!");
    }
}

void ChunkPlanner::planSurfaceReservoir() {
    const PointerArray& types = chunkManager->reservoirTypes;
    for (uint32_t i = 0; i < types.count; ++i) {
        const auto& reservoir = *static_cast<const ReservoirType*>(types.items[i]);
        // The flag is tested first, so a type without it takes no draw. The same holds for the
        // underground step.
        if ((static_cast<uint32_t>(reservoir.flags) & RESERVOIR_FLAG_SURFACE) == 0 ||
            !drawsChance(reservoir.surfaceChance)) {
            continue;
        }
        Planned planned = reservoirAt(drawSizes(reservoir), reservoir);
        // One surface reservoir per chunk at most. A candidate that does not fit or overlaps
        // leaves the turn to the next type, with its draws already spent.
        if (placeOnSurface(planned, reservoir.reservoirTemplateId) && listWhenFree(planned, nullptr)) {
            return;
        }
    }
}

void ChunkPlanner::planUndergroundReservoirs() {
    const PointerArray& types = chunkManager->reservoirTypes;
    for (uint32_t i = 0; i < types.count; ++i) {
        const auto& reservoir = *static_cast<const ReservoirType*>(types.items[i]);
        if ((static_cast<uint32_t>(reservoir.flags) & RESERVOIR_FLAG_UNDERGROUND) == 0 ||
            !drawsChance(reservoir.undergroundChance)) {
            continue;
        }
        Planned planned = reservoirAt(drawSizes(reservoir), reservoir);
        if (!pickPosition(planned, reservoir.reservoirTemplateId)) {
            continue;
        }
        const int64_t hy = planned.sizes.y / 2;
        const int64_t surface = surfaceHeight(planned.x, planned.z);
        // Skips, before the height is drawn, where the terrain is too low to hold the reservoir
        // under the surface with its centre above minCenterY.
        if (surface - hy - reservoir.minCenterY <= 0) {
            continue;
        }
        // With surface 40, half height 5 and centre limits 10 and 50, top is 35 and the draw gives
        // 10 to 34. A maximum at or below the minimum gives the minimum.
        const int64_t top = std::min<int64_t>(surface - hy, reservoir.maxCenterY);
        const int64_t y = reservoir.minCenterY + static_cast<int64_t>(drawBelow(top - reservoir.minCenterY));
        planned.y = wrappedCoordinate(std::max<int64_t>(y, hy + DEPOSIT_MIN_CLEARANCE));
        // Takes the hardness two blocks below the reservoir's top, not at its centre as for ore
        // patches.
        planned.hardness = static_cast<uint32_t>(
            getMiningHardnessAtHeight(chunkX_, chunkZ_, planned.x, wrappedCoordinate(planned.y + hy - 2), planned.z));
        // No return here: each underground type gets its own chance, so a chunk may hold several.
        listWhenFree(planned, nullptr);
    }
}

void ChunkPlanner::planSurfaceOrePatch() {
    const PointerArray& types = chunkManager->surfaceOreTypes;
    for (uint32_t i = 0; i < types.count; ++i) {
        const auto& ore = *static_cast<const OreType*>(types.items[i]);
        if (!drawsChance(ore.surfaceChance)) {
            continue;
        }
        // Surface patches grow from the minimum sizes by the variance alone; the type's maximum
        // sizes play no part.
        Planned planned = orePatchAt(varied({ore.minSizeX, ore.minSizeY, ore.minSizeZ}, ore), ore);
        if (placeOnSurface(planned, ore.terrainBlockTypeId) && listWhenFree(planned, nullptr)) {
            return;
        }
    }
}

void ChunkPlanner::planUndergroundOrePatches() {
    const PointerArray& types = chunkManager->undergroundOreTypes;
    for (uint32_t i = 0; i < types.count; ++i) {
        const auto& ore = *static_cast<const OreType*>(types.items[i]);
        if (!drawsChance(ore.undergroundChance)) {
            continue;
        }
        // Up to six draws: three for the sizes, then three for the variance, which is added on top
        // and can carry a size past the type's maximum.
        Planned planned = orePatchAt(varied(drawSizes(ore), ore), ore);
        if (!pickPosition(planned, ore.terrainBlockTypeId)) {
            continue;
        }
        const int64_t hy = planned.sizes.y / 2;
        int64_t y = ore.minCenterY + static_cast<int64_t>(drawBelow(static_cast<int64_t>(ore.maxCenterY) -
                                                                    ore.minCenterY));
        // The highest centre that leaves the clearance between the patch's top and the surface.
        // Surface 40 and half height 5 give 30, so a drawn 34 is lowered to 30; were the ceiling
        // under 10, the patch would be dropped.
        const int64_t ceiling = static_cast<int64_t>(surfaceHeight(planned.x, planned.z)) - hy -
                                DEPOSIT_MIN_CLEARANCE;
        if (ceiling < y) {
            y = ceiling;
            if (ceiling < hy + DEPOSIT_MIN_CLEARANCE) {
                continue;
            }
        }
        planned.y = wrappedCoordinate(y);
        planned.hardness =
            static_cast<uint32_t>(getMiningHardnessAtHeight(chunkX_, chunkZ_, planned.x, planned.y, planned.z));
        listWhenFree(planned, nullptr);
    }
}

}  // namespace

void spawnEntitiesInChunk(LongChunk& longChunk, uint64_t chunkIdx) {
    // The null test must come first, as the planning steps read their type lists through
    // chunkManager. Returning here leaves the long chunk without records from this chunk.
    if (chunkManager == nullptr || chunkManager->oreVeinDebuggingEnabled != 0) {
        return;
    }
    ChunkPlanner planner(longChunk, chunkIdx);
    if (planner.isInStartArea()) {
        planner.planFixedOrePatches();
        planner.planStartReservoir();
        return;
    }
    // Reservoirs go before ore patches and so win where claims overlap; within each kind, the
    // surface step goes before the underground one.
    planner.planSurfaceReservoir();
    planner.planUndergroundReservoirs();
    planner.planSurfaceOrePatch();
    planner.planUndergroundOrePatches();
}
