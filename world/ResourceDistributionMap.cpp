/*
 * Draws a map of ore patches, reservoirs and ore veins with one pixel per chunk and writes it as a
 * bitmap file. The caller drives the work by passing the step that process last returned: step 1
 * asks for missing chunks, step 2 repeats until they are found, and step 3 draws and saves. A
 * result of 0 ends the request. The rectangle is centred on chunk (0, 0), and its size, rounded up
 * to even numbers, is worked out afresh from the request at each step, so the request's size
 * should not change in between.
 */
#include "world/ResourceDistributionMap.h"

#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "templates/WorldTemplates.h"
#include "world/ChunkManager.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"

std::string ResourceDistributionMap::lastWrittenPath;

namespace {

constexpr uint8_t GRID_GREY = 200;
constexpr int32_t GRID_SPACING = 10;
constexpr uint8_t RESERVOIR_COLOUR[3] = {89, 46, 26};

// Writes the lowest byte first whatever the machine's own byte order, as the bitmap format
// requires: 0x1234 in 2 bytes becomes 0x34, 0x12.
void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Turns 7 into 8 and leaves 8 alone. The loops run from -n/2 to n/2 - 1, which covers n values
// only for an even n; with 7 they would cover just 6.
int32_t evenUp(int32_t value) {
    return value + (value & 1);
}

struct MapSize {
    int32_t w;
    int32_t h;
};

MapSize sizeOf(const ResourceMapRequest& request) {
    return {evenUp(request.mapWidth), evenUp(request.mapHeight)};
}

bool passesFilter(const ResourceMapRequest& request, uint8_t miningLayerHardness) {
    // A filter of -1 lets any hardness pass.
    return request.miningLayerFilter == -1 || request.miningLayerFilter == miningLayerHardness;
}

// The byte order is that of a 24-bit bitmap pixel: blue, green, red.
void setPixel(uint8_t* pixel, uint8_t blue, uint8_t green, uint8_t red) {
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
}

void drawChunkResources(const ResourceMapRequest& request, const chunk_t& chunk, uint8_t* pixel, int32_t x,
                        int32_t z) {
    // The background is white with grey lines at multiples of 10 chunks. The remainder of a
    // negative multiple is 0 as well, so -20 lies on a line just as 20 does.
    const uint8_t white = x % GRID_SPACING == 0 || z % GRID_SPACING == 0 ? GRID_GREY : 255;
    setPixel(pixel, white, white, white);
    // Only the chunk's first ore patch counts: if it fails the filter, a later patch that would
    // pass is not drawn.
    if (!chunk.vec_orePatches.empty() && passesFilter(request, chunk.vec_orePatches[0]->miningLayerHardness)) {
        const TerrainBlockType* type =
            templateManager != nullptr ? templateManager->terrainBlockTypesByIdx[chunk.vec_orePatches[0]->oreTypeIdx]
                                       : nullptr;
        if (type != nullptr) {
            // Going through int32_t keeps the low 8 bits of the whole number, so 260 would become
            // 4.
            setPixel(pixel, static_cast<uint8_t>(static_cast<int32_t>(type->mapColorBlue)),
                     static_cast<uint8_t>(static_cast<int32_t>(type->mapColorGreen)),
                     static_cast<uint8_t>(static_cast<int32_t>(type->mapColorRed)));
        }
    }
    // Drawn after the ore, so a reservoir that passes the filter takes the pixel from an ore patch
    // in the same chunk.
    if (!chunk.vec_reservoirs.empty() && passesFilter(request, chunk.vec_reservoirs[0]->miningLayerHardness)) {
        setPixel(pixel, RESERVOIR_COLOUR[0], RESERVOIR_COLOUR[1], RESERVOIR_COLOUR[2]);
    }
}

void drawOreVein(const OreVeinSystem& veins, uint8_t* pixel, int32_t x, int32_t z) {
    // Long chunk ids are derived from block positions, so the chunk coordinates are scaled to
    // blocks first. Each pixel whose chunk lies in the vein's long chunk gets the vein's colour,
    // whether or not that chunk is loaded, and the hardness filter does not apply.
    const uint64_t longChunkId = LongChunk::worldCoordsToLongChunkId(x * CHUNKSIZE_XZ, z * CHUNKSIZE_XZ);
    const auto mapped = veins.oreVeinEntitiesByLongChunkId.find(longChunkId);
    if (mapped == veins.oreVeinEntitiesByLongChunkId.end() || mapped->second == nullptr) {
        return;
    }
    const OreVeinEntity* vein = veins.getOreVeinById(mapped->second->id);
    if (vein == nullptr || vein->oreVeinTemplate == nullptr) {
        return;
    }
    const auto v = static_cast<uint32_t>(vein->oreVeinTemplate->mapColorRgb);
    setPixel(pixel, static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
}

// Every chunk of the rectangle that is missing: x from -W/2 to W/2 - 1 (outer), z from
// -H/2 to H/2 (one row more than the picture shows).
template <typename Visit>
void forRequestedChunks(const MapSize& size, Visit visit) {
    // The visitor gets all the ids of the rectangle and checks for itself whether a chunk is
    // missing. A size of 4 x 4 gives x from -2 to 1 and z from -2 to 2, which is 20 visits.
    for (int32_t x = -size.w / 2; x < size.w / 2; ++x) {
        for (int32_t z = -size.h / 2; z <= size.h / 2; ++z) {
            visit(chunkIdOf(x, z));
        }
    }
}

}  // namespace

bool writeBitmapFile(const char* path, const BitmapImage& image) {
    const uint32_t width = static_cast<uint32_t>(image.width);
    const uint32_t height = static_cast<uint32_t>(image.height);
    const uint32_t pixelBytes = image.bitsPerPixel == 32 ? 4 : 3;
    // Bitmap rows must fill a multiple of 4 bytes. As 3 * width + width is such a multiple, width
    // & 3 bytes are enough: a width of 5 gives 15 + 1 = 16.
    const uint32_t padding = pixelBytes == 3 ? (width & 3) : 0;
    const uint32_t rowBytes = width * pixelBytes + padding;
    std::vector<uint8_t> file;
    file.reserve(54 + static_cast<size_t>(rowBytes) * height);
    file.push_back('B');
    file.push_back('M');
    // The 54 bytes are the 14-byte file header and the 40-byte info header; the pixels follow
    // directly.
    putLE(file, 54 + height * rowBytes, 4);
    putLE(file, 0, 4);
    putLE(file, 54, 4);
    putLE(file, 40, 4);
    putLE(file, width, 4);
    putLE(file, height, 4);
    putLE(file, 1, 2);
    putLE(file, pixelBytes * 8, 2);
    // The remaining info header fields are zero, which among other things declares the pixels
    // uncompressed.
    for (int i = 0; i < 6; ++i) {
        putLE(file, 0, 4);
    }
    // A positive height means that rows are stored bottom to top, so the last image row is written
    // first. The test compares before it decrements, which lets the unsigned counter stop after
    // row 0.
    for (uint32_t row = height; row-- > 0;) {
        const uint8_t* source = image.pixels + static_cast<size_t>(row) * width * pixelBytes;
        file.insert(file.end(), source, source + static_cast<size_t>(width) * pixelBytes);
        file.insert(file.end(), padding, 0);
    }
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size() && std::fflush(out) == 0;
    // fclose stands first so that the file is closed even after a failed write.
    return std::fclose(out) == 0 && written;
}

std::vector<uint8_t> ResourceDistributionMap::drawPicture(const ResourceMapRequest& request) {
    const MapSize size = sizeOf(request);
    // Pixels start black, and a chunk that is not found stays black unless a vein is drawn over
    // it.
    std::vector<uint8_t> pixels(static_cast<size_t>(size.w) * static_cast<size_t>(size.h) * 3, 0);
    auto pixelOf = [&](int32_t x, int32_t z) {
        // x selects the row and z the column, with the halves added to make both start at 0. For w
        // = 4 and h = 6, chunk (-1, 2) is pixel 1 * 6 + 5 = 11, at byte 33.
        return pixels.data() +
               3 * (static_cast<size_t>(x + size.w / 2) * static_cast<size_t>(size.h) + static_cast<size_t>(z + size.h / 2));
    };
    if (request.drawChunkResources) {
        for (int32_t z = -size.h / 2; z < size.h / 2; ++z) {
            for (int32_t x = -size.w / 2; x < size.w / 2; ++x) {
                if (const chunk_t* chunk = chunkManager->findChunk(chunkIdOf(x, z))) {
                    drawChunkResources(request, *chunk, pixelOf(x, z), x, z);
                }
            }
        }
    }
    // Veins come in a second pass so that they cover the chunk resources. The pass is skipped when
    // they are not requested or the system is not found.
    const auto* veins = request.drawOreVeins ? SystemManager::getSystem<OreVeinSystem>("OreVeinSystem") : nullptr;
    if (veins != nullptr) {
        for (int32_t z = -size.h / 2; z < size.h / 2; ++z) {
            for (int32_t x = -size.w / 2; x < size.w / 2; ++x) {
                drawOreVein(*veins, pixelOf(x, z), x, z);
            }
        }
    }
    return pixels;
}

bool ResourceDistributionMap::sizeAccepted(int32_t mapWidth, int32_t mapHeight) {
    if (mapWidth < 1 || mapHeight < 1 || mapWidth > MAX_MAP_SIDE || mapHeight > MAX_MAP_SIDE) {
        logError("ResourceDistributionMap: map size {} x {} outside 1..{}; request refused", mapWidth, mapHeight,
                 MAX_MAP_SIDE);
        return false;
    }
    return true;
}

int32_t ResourceDistributionMap::process(int32_t step, ResourceMapRequest& request) {
    // A refused request ends here with 0, so world decor generation is switched on again just as
    // it is when step 3 completes.
    if (step >= 1 && step <= 3 && !sizeAccepted(request.mapWidth, request.mapHeight)) {
        request.worldDecorGenerationEnabled = true;
        return 0;
    }
    const MapSize size = sizeOf(request);
    switch (step) {
        case 1:
            forRequestedChunks(size, [](uint64_t chunkId) {
                if (chunkManager->findChunk(chunkId) == nullptr) {
                    // This only asks the host for the chunk and does not wait for it; step 2 does
                    // the waiting by returning itself until nothing is missing.
                    invokeCallback(managedCallbacks.dbgPushChunkGenerationForBenchmarkTests, chunkId);
                }
            });
            logInfo("ResourceDistributionMap: Queried chunks for generation.");
            return 2;
        case 2: {
            bool missing = false;
            // After the first missing chunk the remaining visits skip the lookup.
            forRequestedChunks(size, [&](uint64_t chunkId) { missing = missing || chunkManager->findChunk(chunkId) == nullptr; });
            if (missing) {
                return 2;
            }
            logInfo("ResourceDistributionMap: Queried chunks generation COMPLETE!");
            return 3;
        }
        case 3: {
            const std::vector<uint8_t> pixels = drawPicture(request);
            request.worldDecorGenerationEnabled = true;
            std::error_code error;
            // With an error code passed in, a failure is reported there instead of thrown. A
            // folder that already exists is not an error.
            std::filesystem::create_directories("Temp", error);
            if (error) {
                logError("ResourceDistributionMap: cannot create the folder Temp: {}", error.message());
            }
            lastWrittenPath =
                fmt::format("Temp/map_resources_{}.bmp", static_cast<uint64_t>(std::time(nullptr)));
            // The picture's rows are the chunk x values: H pixels wide, W rows high.
            writeBitmapFile(lastWrittenPath.c_str(), BitmapImage{size.h, size.w, 24, pixels.data()});
            logInfo("ResourceDistributionMap COMPLETE!");
            return 0;
        }
        default:
            return -1;
    }
}
