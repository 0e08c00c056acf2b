#pragma once
// The host's fluid events and queries: emptying a building or its fluid segment, the
// segment preview, the handheld tool's read, the debug fill of a pipe and the debug read
// of one fluid box. Each looks the building up and wants one with fluid boxes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the debug read shows of one fluid box.
struct FluidBoxDebugData {
    float fillPercent = 0.0f;
    float litres = 0.0f;
    // Toward +x, +y, +z.
    std::array<float, 3> flowValues{};
};

// Fills the first box of a pipe with the element, as far as its room, element and filter
// allow. Anything but a pipe with fluid boxes, or an element not registered, is warned of
// and left alone.
void debugFillPipe(uint64_t entityId, uint64_t elementTemplateId);

// The box of the index of a building with fluid boxes. False, with nothing written, for a
// building that is missing or has none, or (with the manager's error) an index beyond its
// boxes.
bool queryFluidBoxDebugData(uint64_t entityId, uint32_t boxIdx, FluidBoxDebugData& data);

// Empties the building's boxes of the element (0: every element); false for a building
// that is missing or has no fluid boxes.
bool emptyFluidBoxEntity(uint64_t entityId, uint64_t elementTemplateId);
// Empties every building of the building's segment in id order; count = the buildings
// where some box was emptied.
bool emptyFluidBoxSegment(uint64_t entityId, uint64_t elementTemplateId, int32_t& count);
// The first ids of the segment in walk order (the building first), at most capacity, and
// the segment's size; false (nothing found) for a building without fluid boxes.
bool collectSegmentPreview(uint64_t entityId, size_t capacity, std::vector<uint64_t>& ids, int32_t& size);

// What the handheld tool shows of a building and its segment.
struct FluidHandheldData {
    uint64_t firstElementId = 0;
    float firstElement_l = 0.0f;
    int32_t otherElementCount = 0;
    float otherElements_l = 0.0f;
    int32_t segmentElementCount = 0;
    uint64_t segmentElementIds[2] = {};
};
bool queryFluidHandheldData(uint64_t entityId, FluidHandheldData& data);
