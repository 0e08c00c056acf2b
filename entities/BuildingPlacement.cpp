// Template cells and boxes turned into the world, and the foundation test.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "entities/BuildableEntity.h"
#include "entities/BuildingPartEntity.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

namespace {

// Foundation side (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) of a template side after a quarter
// turn; the vertical sides stay.
int32_t turnFoundationSide(int32_t side, uint8_t orientationY) {
    // An orientation above 3 would index past the four-entry tables below, so such a value leaves
    // the side unturned.
    if (orientationY > 3) {
        return side;
    }
    // Each table is indexed by the orientation and agrees with transformLocalToWorldPos. At
    // orientation 1 a growing local x runs towards smaller world z, so side 0 (+x) becomes 5 (-z),
    // and local z runs along world x, so side 4 (+z) becomes 0 (+x).
    switch (side) {
        case 0:
            return std::array<int32_t, 4>{0, 5, 1, 4}[orientationY];
        case 1:
            return std::array<int32_t, 4>{1, 4, 0, 5}[orientationY];
        case 4:
            return std::array<int32_t, 4>{4, 0, 5, 1}[orientationY];
        case 5:
            return std::array<int32_t, 4>{5, 1, 4, 0}[orientationY];
        default:
            return side;
    }
}

// The % operator truncates towards zero and gives a negative remainder for a negative value, which
// cannot index a block in a chunk. With a divisor of 16, -1 leaves -1 and is lifted to 15, the
// last column of the neighbouring chunk.
int32_t floorMod(int32_t value, int32_t divisor) {
    const int32_t remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

// Answers false above and below the chunk's height and where there is no chunk, so a foundation
// test reaching out there fails. The height test also has to come before the index, where y is
// cast to unsigned.
bool isBuildingPartBlock(int32_t x, int32_t y, int32_t z) {
    if (y < 0 || y >= CHUNKSIZE_Y) {
        return false;
    }
    const chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
    if (chunk == nullptr) {
        return false;
    }
    const uint32_t blockIdx = static_cast<uint32_t>(floorMod(x, CHUNKSIZE_XZ)) +
                              static_cast<uint32_t>(floorMod(z, CHUNKSIZE_XZ)) * CHUNKSIZE_XZ +
                              static_cast<uint32_t>(y) * CHUNKSIZE_XZ * CHUNKSIZE_XZ;
    const auto found = chunk->map_buildingParts.find(blockIdx);
    // An entry alone is not enough: one that is null or whose byteIdx is 0 counts as no building
    // part.
    return found != chunk->map_buildingParts.end() && found->second != nullptr && found->second->byteIdx != 0;
}

}  // namespace

Int3 BuildableEntity::transformLocalToWorldPos(const Int3& local) const {
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    // A tilting template turns about its centre: the centre of the cell is taken relative to the
    // template's centre, rotated, and added to the centre of the main box. For a template 3 wide,
    // local x 0 gives 0.5 - 1.5 = -1; unrotated in a box starting at x 10, the centre is 11.5 and
    // the sum 10.5, which floors to 10.
    if (tmpl.canBeRotatedAroundXAxis) {
        const Float3 p{static_cast<float>(local.x) + 0.5f - static_cast<float>(tmpl.size.x) / 2.0f,
                       static_cast<float>(local.y) + 0.5f - static_cast<float>(tmpl.size.y) / 2.0f,
                       static_cast<float>(local.z) + 0.5f - static_cast<float>(tmpl.size.z) / 2.0f};
        const Float3 r = orientationUnlocked.rotateVector(p);
        const float cx = static_cast<float>(aabb.x) + static_cast<float>(aabb.wx) / 2.0f;
        const float cy = static_cast<float>(aabb.y) + static_cast<float>(aabb.wy) / 2.0f;
        const float cz = static_cast<float>(aabb.z) + static_cast<float>(aabb.wz) / 2.0f;
        // Floor and not a plain cast, because a cast rounds towards zero and would put a cell at
        // -0.5 into block 0 instead of block -1.
        return {static_cast<int32_t>(std::floor(r.x + cx)), static_cast<int32_t>(std::floor(r.y + cy)),
                static_cast<int32_t>(std::floor(r.z + cz))};
    }
    Int3 world{aabb.x, aabb.y + local.y, aabb.z};
    // The box's widths are those after the turn, so a mirrored axis counts back from the box's far
    // end. At orientation 1 in a box 2 wide in x and 3 in z, local (2, 0, 1) lands at aabb.x + 1
    // and aabb.z + 3 - 1 - 2, the near z edge.
    switch (orientationY) {
        case 0:
            world.x = aabb.x + local.x;
            world.z = aabb.z + local.z;
            break;
        case 1:
            world.x = aabb.x + local.z;
            world.z = aabb.z + aabb.wz - 1 - local.x;
            break;
        case 2:
            world.x = aabb.x + aabb.wx - 1 - local.x;
            world.z = aabb.z + aabb.wz - 1 - local.z;
            break;
        case 3:
            world.x = aabb.x + aabb.wx - 1 - local.z;
            world.z = aabb.z + local.x;
            break;
        default:
            break;
    }
    return world;
}

namespace {

// A template box in the world, corner and size, without the 32-bit limits of AABB.
struct WideBox {
    int64_t x, y, z;
    int64_t wx, wy, wz;
};

// Turns the offset cell first, by the same rules as transformLocalToWorldPos, and then corrects
// the corner. Here size is the extent of the placed building after its turn, while offset and
// boxSize are still in template axes. An orientation above 3 is treated as unturned.
WideBox templateBoxInWorld(const Int3& position, const Int3& size, uint8_t orientation, const Int3& offset,
                           const Int3& boxSize) {
    const int64_t px = position.x;
    const int64_t pz = position.z;
    int64_t x = px + offset.x;
    int64_t z = pz + offset.z;
    switch (orientation) {
        case 1:
            x = px + offset.z;
            z = pz - offset.x + size.z - 1;
            break;
        case 2:
            x = px - offset.x + size.x - 1;
            z = pz - offset.z + size.z - 1;
            break;
        case 3:
            x = px - offset.z + size.x - 1;
            z = pz + offset.x;
            break;
        default:
            break;
    }
    const bool quarterTurned = orientation == 1 || orientation == 3;
    const int64_t wx = quarterTurned ? boxSize.z : boxSize.x;
    const int64_t wz = quarterTurned ? boxSize.x : boxSize.z;
    // On a mirrored axis the turned offset cell is the far end of the box, so the corner moves
    // back by the width less one. At orientation 1 with position z 0, size z 3, offset x 0 and box
    // size x 2, the cell lands on z 2 and the corner on 1, covering z 1 and 2.
    if (orientation == 1 || orientation == 2) {
        z = z - wz + 1;
    }
    if (orientation == 2 || orientation == 3) {
        x = x - wx + 1;
    }
    return {x, static_cast<int64_t>(position.y) + offset.y, z, wx, boxSize.y, wz};
}

// Both ends of the extent, moved out by margin, are 32-bit block coordinates.
bool extentInBlockRange(int64_t start, int64_t width, int32_t margin) {
    // The sums are made in 64 bits so that they cannot wrap before the comparison, and min and max
    // keep the order right for a negative width. A start of 2147483640 with width 10 ends at
    // 2147483650, beyond INT32_MAX, and is refused.
    const int64_t low = std::min(start, start + width) - margin;
    const int64_t high = std::max(start, start + width) + margin;
    return low >= INT32_MIN && high <= INT32_MAX;
}

bool boxInBlockRange(const WideBox& box, int32_t margin) {
    return extentInBlockRange(box.x, box.wx, margin) && extentInBlockRange(box.y, box.wy, margin) &&
           extentInBlockRange(box.z, box.wz, margin);
}

}  // namespace

AABB rotateTemplateBoxToWorld(const Int3& position, const Int3& size, uint8_t orientation, const Int3& offset,
                              const Int3& boxSize) {
    // Out of range the corner wraps; placementInBlockRange keeps such boxes out of the world.
    const WideBox wide = templateBoxInWorld(position, size, orientation, offset, boxSize);
    AABB box;
    box.set(static_cast<int32_t>(wide.x), static_cast<int32_t>(wide.y), static_cast<int32_t>(wide.z),
            static_cast<int32_t>(wide.wx), static_cast<int32_t>(wide.wy), static_cast<int32_t>(wide.wz));
    return box;
}

bool placementInBlockRange(const Int3& position, const Int3& size, uint8_t orientation,
                           const BuildableObjectTemplate& tmpl, int32_t margin) {
    // The main box is already in world axes and is tested as it stands; the template's additional
    // boxes have to be turned into the world first. One box out of range refuses the whole
    // placement.
    if (!boxInBlockRange({position.x, position.y, position.z, size.x, size.y, size.z}, margin)) {
        return false;
    }
    for (const TemplateAABB& extra : tmpl.vec_additionalAABBs) {
        if (!boxInBlockRange(templateBoxInWorld(position, size, orientation, extra.offset, extra.size), margin)) {
            return false;
        }
    }
    return true;
}

// Spans the main box and every box chained behind it. The extremes are gathered in locals before
// box is reset and written.
void BuildableEntity::computeBoundingBox(AABB& box, const BuildableEntity& entity) {
    int32_t minX = entity.aabb.x, minY = entity.aabb.y, minZ = entity.aabb.z;
    int32_t maxX = entity.aabb.x2, maxY = entity.aabb.y2, maxZ = entity.aabb.z2;
    for (const AABB* chained = entity.aabb.next; chained != nullptr; chained = chained->next) {
        minX = std::min(minX, chained->x);
        minY = std::min(minY, chained->y);
        minZ = std::min(minZ, chained->z);
        maxX = std::max(maxX, chained->x2);
        maxY = std::max(maxY, chained->y2);
        maxZ = std::max(maxZ, chained->z2);
    }
    box = AABB{};
    // The differences are taken in 64 bits because subtracting two far-apart 32-bit coordinates
    // could overflow, which is undefined for signed integers.
    box.set(minX, minY, minZ, static_cast<int32_t>(static_cast<int64_t>(maxX) - minX),
            static_cast<int32_t>(static_cast<int64_t>(maxY) - minY),
            static_cast<int32_t>(static_cast<int64_t>(maxZ) - minZ));
}

bool checkForExistingFoundation(const BuildableEntity& entity) {
    const BuildableObjectTemplate& tmpl = *entity.buildableObjectTemplate;
    if (tmpl.canBeRotatedAroundXAxis) {
        // A clean refusal in place of the stop: a tilting building has no foundation side.
        logError("quor_assert failed: {}", BuildableEntity::TILTING_TEMPLATE_ASSERT);
        return false;
    }
    // The one-block slab beside the main box on that side; the other two axes span the box.
    const int32_t side = turnFoundationSide(tmpl.foundationSide, entity.orientationY);
    // Guards the array accesses below: only sides 0 to 5 give an axis of 0 to 2 when halved.
    if (side < 0 || side > 5) {
        logError("checkForExistingFoundation: IMPOSSIBLE ERROR!");
        return false;
    }
    const AABB& box = entity.aabb;
    std::array<int32_t, 3> from{box.x, box.y, box.z};
    std::array<int32_t, 3> extent{box.wx, box.wy, box.wz};
    const std::array<int32_t, 3> end{box.x2, box.y2, box.z2};
    const int axis = side / 2;
    // Even sides face the positive direction.
    from[axis] = side % 2 == 0 ? end[axis] : from[axis] - 1;
    // The slab is one block thick along the chosen axis. For side 3 (-y) and a box at y 5 with
    // extents 4, 2, 3, from becomes y 4 and the loops test 4 * 1 * 3 = 12 cells, all of which must
    // hold a building part. Chained boxes are not considered.
    extent[axis] = 1;
    for (int32_t x = from[0]; x < from[0] + extent[0]; ++x) {
        for (int32_t y = from[1]; y < from[1] + extent[1]; ++y) {
            for (int32_t z = from[2]; z < from[2] + extent[2]; ++z) {
                if (!isBuildingPartBlock(x, y, z)) {
                    return false;
                }
            }
        }
    }
    return true;
}
