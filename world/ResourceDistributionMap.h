#pragma once
// A debug picture of the world's resources: on request every chunk of a rectangle around
// the origin is generated and drawn as one pixel (ore patches, reservoirs, ore veins),
// and the picture is written as a 24-bit bitmap under "Temp/". A step machine run once
// per tick from the event-level actions, so that chunks generate between its steps.
#include <cstdint>
#include <string>
#include <vector>

struct ResourceMapRequest;

// A picture for writeBitmapFile: height rows of width pixels of 3 or 4 bytes (blue,
// green, red[, alpha]), row 0 at the top.
struct BitmapImage {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t bitsPerPixel = 24;
    const uint8_t* pixels = nullptr;
};

// Writes an uncompressed bitmap file (rows bottom-up, each padded to 4 bytes); false when
// the file cannot be created or written.
bool writeBitmapFile(const char* path, const BitmapImage& image);

namespace ResourceDistributionMap {

// The largest map side accepted, in chunks: a request asks the host for every chunk of
// its rectangle, and a side beyond this is no picture anyone looks at.
constexpr int32_t MAX_MAP_SIDE = 1024;

// Whether a request of that size (in chunks, before rounding up to even) is taken; a
// refusal is logged.
bool sizeAccepted(int32_t mapWidth, int32_t mapHeight);

// Runs one step of the request and answers the next: 1 asks the host for the missing
// chunks, 2 waits until all exist, 3 draws and writes the file and answers 0; any other
// step answers -1. The written file's path is kept in lastWrittenPath.
int32_t process(int32_t step, ResourceMapRequest& request);

// The picture of a request as step 3 draws it, W x H chunks (both rounded up to even):
// W rows of H pixels, row r showing chunk x = r - W/2 and column c chunk z = c - H/2.
std::vector<uint8_t> drawPicture(const ResourceMapRequest& request);

extern std::string lastWrittenPath;

}  // namespace ResourceDistributionMap
