#pragma once
// The host's fluid events and queries on single buildings: the debug fill of a pipe and
// the debug read of one fluid box.
#include <array>
#include <cstdint>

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
