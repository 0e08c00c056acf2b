#include "world/generation/OrePatches.h"

#include <algorithm>
#include <array>
#include <memory>

#include "foundation/DeterministicRandom.h"
#include "foundation/FixedPoint.h"
#include "foundation/Log.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// Patches smaller than this still claim a box of this radius.
constexpr int32_t MIN_ORE_CLAIM_RADIUS = 3;
// Yields grow with the distance of a patch's centre from this height.
constexpr int32_t YIELD_BASE_HEIGHT = 128;
constexpr int64_t YIELD_UNITS = 10000;

// A radius of 0 would divide by zero in the ellipsoid walk: it is taken as 1.
void makeWalkable(int32_t& rx, int32_t& ry, int32_t& rz) {
    for (int32_t* radius : {&rx, &ry, &rz}) {
        *radius = *radius == 0 ? 1 : *radius;
    }
}

AABB claimBox(int32_t x, int32_t y, int32_t z, int32_t rx, int32_t ry, int32_t rz) {
    AABB box;
    box.set(wrappedCoordinate(int64_t{x} - rx - 2), wrappedCoordinate(int64_t{y} - ry - 2), wrappedCoordinate(int64_t{z} - rz - 2),
            wrappedCoordinate(2 * int64_t{rx} + 2), wrappedCoordinate(2 * int64_t{ry} + 2), wrappedCoordinate(2 * int64_t{rz} + 2));
    return box;
}

// False, with the warning, when the box overlaps one claimed before.
bool isUnclaimed(const DepositPlacement& at, const AABB& box, const char* warning) {
    const std::vector<AABB>& reserved = *at.reservedBoxes;
    if (std::any_of(reserved.begin(), reserved.end(), [&](const AABB& claimed) { return claimed.overlaps(box); })) {
        logWarningText(warning);
        return false;
    }
    return true;
}

// (d / r)^2 in fixed point, the quotient C * (C * d) / (C * r) truncated toward zero.
fpm squaredFraction(int32_t d, int32_t r) {
    const int64_t c = QZ_FPM_BASE;
    const fpm fraction = c * (c * d) / (c * r);
    return fpm_mul(fraction, fraction);
}

// Calls visit(dx, dy, dz) for every offset inside the ellipsoid with the radii, dy outer
// and dx inner, leaving out the offsets that touch a radius on some axis. With
// edgeDraws, an offset in the outer shell (beyond 0.8 of the radius) is kept only when
// the next draw is odd, which roughens the patch's surface.
template <typename Visit>
void walkEllipsoid(int32_t rx, int32_t ry, int32_t rz, DeterministicRandomWrapper* edgeDraws, Visit visit) {
    const fpm one = QZ_FPM_BASE;
    const fpm shell = QZ_FPM_BASE * 8 / 10;
    for (int32_t dy = -ry; dy <= ry; ++dy) {
        if (dy == ry || dy == -ry) {
            continue;
        }
        const fpm sy = squaredFraction(dy, ry);
        for (int32_t dz = -rz; dz <= rz; ++dz) {
            if (dz == rz || dz == -rz) {
                continue;
            }
            const fpm syz = sy + squaredFraction(dz, rz);
            for (int32_t dx = -rx; dx <= rx; ++dx) {
                if (dx == rx || dx == -rx) {
                    continue;
                }
                const fpm s = syz + squaredFraction(dx, rx);
                if (s > one) {
                    continue;
                }
                if (edgeDraws != nullptr && s > shell && (edgeDraws->next() & 1) == 0) {
                    continue;
                }
                visit(dx, dy, dz);
            }
        }
    }
}

// Calls visit(blockIdx) for the blocks of the ellipsoid walk around local (x, y, z) that
// lie in the chunk at heights 1 to 255 and, for a surface deposit, hold terrain.
template <typename Visit>
void walkDepositBlocks(const uint8_t* terrain, int32_t x, int32_t y, int32_t z, int32_t rx, int32_t ry, int32_t rz,
                       bool isSurface, DeterministicRandomWrapper* edgeDraws, Visit visit) {
    walkEllipsoid(rx, ry, rz, edgeDraws, [&](int32_t dx, int32_t dy, int32_t dz) {
        const int64_t bx = int64_t{x} + dx;
        const int64_t by = int64_t{y} + dy;
        const int64_t bz = int64_t{z} + dz;
        if (bx < 0 || bx >= CHUNKSIZE_XZ || bz < 0 || bz >= CHUNKSIZE_XZ || by < 1 || by >= CHUNKSIZE_Y) {
            return;
        }
        const uint32_t blockIdx =
            chunks_getBlockIdx(static_cast<uint32_t>(bx), static_cast<uint32_t>(by), static_cast<uint32_t>(bz));
        if (isSurface && terrain[blockIdx] == 0) {
            return;
        }
        visit(blockIdx);
    });
}

template <typename Deposit>
void addBlock(Deposit& deposit, uint32_t blockIdx) {
    const uint32_t x = blockIdxX(blockIdx);
    const uint32_t y = blockIdxY(blockIdx);
    const uint32_t z = blockIdxZ(blockIdx);
    deposit.minX = std::min(deposit.minX, x);
    deposit.minY = std::min(deposit.minY, y);
    deposit.minZ = std::min(deposit.minZ, z);
    deposit.maxX = std::max(deposit.maxX, x);
    deposit.maxY = std::max(deposit.maxY, y);
    deposit.maxZ = std::max(deposit.maxZ, z);
    deposit.sizeX = deposit.maxX - deposit.minX + 1;
    deposit.sizeY = deposit.maxY - deposit.minY + 1;
    deposit.sizeZ = deposit.maxZ - deposit.minZ + 1;
    deposit.vec_blocks.push_back(blockIdx);
}

// Writes a deposit's block: the terrain byte, the column's top block when the block is
// the column's surface, and no liquid left in it.
void setDepositBlock(DepositPlacement& at, uint8_t* terrain, uint32_t blockIdx, uint8_t blockType) {
    terrain[blockIdx] = blockType;
    const uint32_t column = blockIdxColumn(blockIdx);
    if (static_cast<int32_t>(blockIdxY(blockIdx)) == at.surfaceHeight[column]) {
        at.chunk->mapTopBlockType[column] = blockType;
    }
    if (at.liquidLevels[blockIdx] != 0) {
        at.liquidTypes[blockIdx] = 0;
        at.liquidLevels[blockIdx] = 0;
    }
}

uint64_t depthFromYieldBase(int32_t y) {
    const int64_t depth = static_cast<int64_t>(y) - YIELD_BASE_HEIGHT;
    return static_cast<uint64_t>(depth < 0 ? -depth : depth);
}

// The ore units of one block of a patch centred at height y, varied at random by up to
// the type's yieldVariance (a fraction in fixed point) either way.
uint32_t drawBlockYield(const OreType& ore, int32_t y, DeterministicRandomWrapper& generator) {
    // Wrapping: a host record may put the centre anywhere.
    const uint64_t perBlock = static_cast<uint64_t>(static_cast<int64_t>(ore.baseYield)) +
                              depthFromYieldBase(y) * static_cast<uint64_t>(static_cast<int64_t>(ore.yieldPerDepth));
    const auto base = static_cast<fpm>(perBlock * static_cast<uint64_t>(YIELD_UNITS));
    // The fixed-point product in 128 bits, truncated like fpm_mul: the same value wherever
    // fpm_mul has one, and no overflow error on a worker for a huge variance or yield.
    __int128 yield = base;
    if (ore.yieldVariance > 0) {
        const __int128 variation =
            static_cast<__int128>(static_cast<fpm>(generator.nextModulo(ore.yieldVariance))) * base / QZ_FPM_BASE;
        yield = (generator.next() & 1) != 0 ? yield - variation : yield + variation;
    }
    const __int128 units = std::max<__int128>(1, yield / YIELD_UNITS);
    return static_cast<uint32_t>(static_cast<uint64_t>(units));
}

// A column of a surface patch and its highest patch block, for the decor on top.
struct PatchColumn {
    int32_t x;
    int32_t z;
    int32_t highestY;
};

void placeDecorOnPatch(DepositPlacement& at, const OreType& ore, const std::vector<PatchColumn>& columns) {
    DeterministicRandomWrapper& generator = *at.generator;
    const size_t attempts = columns.size() / 4;
    for (size_t i = 0; i < attempts; ++i) {
        const WorldDecorType* decorType =
            ore.decorTypes[static_cast<size_t>(generator.nextModulo(static_cast<uint64_t>(ore.decorTypeCount)))];
        const PatchColumn& column = columns[static_cast<size_t>(generator.nextModulo(columns.size()))];
        if (column.highestY + 1 < CHUNKSIZE_Y) {
            tryPlaceWorldDecor(at.chunk, *decorType, column.x, column.highestY + 1, column.z, decorType->sizeX,
                               decorType->sizeY, decorType->sizeZ, *at.worldDecorCounter, 1.0f, generator,
                               *at.placementTree);
        }
    }
}

}  // namespace

AABB oreClaimBox(int32_t x, int32_t y, int32_t z, int32_t rx, int32_t ry, int32_t rz) {
    return claimBox(x, y, z, std::max(rx, MIN_ORE_CLAIM_RADIUS), std::max(ry, MIN_ORE_CLAIM_RADIUS),
                    std::max(rz, MIN_ORE_CLAIM_RADIUS));
}

AABB reservoirClaimBox(int32_t x, int32_t y, int32_t z, int32_t rx, int32_t ry, int32_t rz) {
    return claimBox(x, y, z, rx, ry, rz);
}

bool chunks_createOrePatch(DepositPlacement& at, int32_t localX, int32_t y, int32_t localZ, int32_t rx, int32_t ry,
                           int32_t rz, const OreType& oreType, bool isSurface, uint64_t id,
                           uint8_t miningLayerHardness) {
    makeWalkable(rx, ry, rz);
    const AABB box = oreClaimBox(localX, y, localZ, rx, ry, rz);
    if (!isUnclaimed(at, box, "chunks_createOrePatch: list_reservedAABBS collision!")) {
        return false;
    }

    // Pooled patches keep what they held.
    OrePatch* patch = chunkManager->pool_orePatches->acquire();
    *patch = OrePatch{};
    patch->id = id;
    patch->oreTypeIdx = oreType.blockType;
    patch->miningLayerHardness = miningLayerHardness;
    patch->minX = CHUNKSIZE_XZ;
    patch->minY = CHUNKSIZE_Y;
    patch->minZ = CHUNKSIZE_XZ;

    chunk_t* chunk = at.chunk;
    uint8_t* terrain = chunks_getTerrainArray(chunk);
    std::vector<PatchColumn> surfaceColumns;
    std::array<int32_t, CHUNK_COLUMN_COUNT> surfaceColumnSlot;
    surfaceColumnSlot.fill(-1);

    walkDepositBlocks(terrain, localX, y, localZ, rx, ry, rz, isSurface, at.generator, [&](uint32_t blockIdx) {
        if (chunk->map_additionalBlockData.contains(blockIdx)) {
            logWarning("chunks_createOrePatch: collided with other special object");
            return;
        }
        setDepositBlock(at, terrain, blockIdx, oreType.blockType);
        addBlock(*patch, blockIdx);
        if (isSurface) {
            const uint32_t column = blockIdxColumn(blockIdx);
            const auto blockY = static_cast<int32_t>(blockIdxY(blockIdx));
            int32_t& slot = surfaceColumnSlot[column];
            if (slot < 0) {
                slot = static_cast<int32_t>(surfaceColumns.size());
                surfaceColumns.push_back(
                    {static_cast<int32_t>(blockIdxX(blockIdx)), static_cast<int32_t>(blockIdxZ(blockIdx)), blockY});
            } else {
                PatchColumn& remembered = surfaceColumns[static_cast<size_t>(slot)];
                remembered.highestY = std::max(remembered.highestY, blockY);
            }
        }
        AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
        data->kind = AdditionalBlockKind::ORE_PATCH;
        data->refId = id;
        data->amount = drawBlockYield(oreType, y, *at.generator);
        chunk->map_additionalBlockData[blockIdx] = data;
    });

    if (isSurface && oreType.decorTypeCount > 0) {
        placeDecorOnPatch(at, oreType, surfaceColumns);
    }

    if (patch->vec_blocks.empty()) {
        logWarning("chunks_createOrePatch: was unable to set any block!");
        chunkManager->pool_orePatches->release(patch);
        return false;
    }
    chunk->vec_orePatches.push_back(patch);
    at.reservedBoxes->push_back(box);
    return true;
}

bool chunks_createReservoir(DepositPlacement& at, int32_t localX, int32_t y, int32_t localZ, int32_t rx, int32_t ry,
                            int32_t rz, const ReservoirType& reservoirType, bool isSurface, uint64_t id,
                            uint8_t miningLayerHardness) {
    makeWalkable(rx, ry, rz);
    const AABB box = reservoirClaimBox(localX, y, localZ, rx, ry, rz);
    if (!isUnclaimed(at, box, "chunks_createReservoir: intersection issue!")) {
        return false;
    }

    auto reservoir = std::make_unique<Reservoir>();
    reservoir->id = id;
    reservoir->reservoirTypeId = reservoirType.reservoirTemplateId;
    reservoir->miningLayerHardness = miningLayerHardness;
    // Unsigned and wrapping like the content; equal bounds give the minimum.
    const uint64_t content = reservoirType.minContent +
                             at.generator->nextModulo(reservoirType.maxContent - reservoirType.minContent) +
                             depthFromYieldBase(y) * reservoirType.contentPerDepth;
    reservoir->amount_fpm = static_cast<int64_t>(content);

    chunk_t* chunk = at.chunk;
    uint8_t* terrain = chunks_getTerrainArray(chunk);
    walkDepositBlocks(terrain, localX, y, localZ, rx, ry, rz, isSurface, nullptr, [&](uint32_t blockIdx) {
        setDepositBlock(at, terrain, blockIdx, reservoirType.blockType);
        addBlock(*reservoir, blockIdx);
        // The content is the reservoir's alone; its blocks only name it.
        if (!chunk->map_additionalBlockData.contains(blockIdx)) {
            AdditionalBlockData* data = chunkManager->pool_additionalBlockData->acquire();
            data->kind = AdditionalBlockKind::RESERVOIR;
            data->refId = id;
            data->amount = 0;
            chunk->map_additionalBlockData[blockIdx] = data;
        }
    });

    if (reservoir->vec_blocks.empty()) {
        logWarning("chunks_createReservoir: no valid block placed");
        return false;
    }
    chunk->vec_reservoirs.push_back(reservoir.release());
    at.reservedBoxes->push_back(box);
    return true;
}
