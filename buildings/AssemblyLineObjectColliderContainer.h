#pragma once
// Where the items of one assembly-line object template stand, for the host's collider
// queries: one container per template, at the template's alotDataIdx.
#include <array>
#include <cstdint>

#include "foundation/Geometry.h"

struct AssemblyLineObjectTemplate;

constexpr uint32_t ASSEMBLY_LINE_COLLIDER_CAPACITY = 1024;

struct AssemblyLineObjectColliderEntry {
    uint64_t itemId = 0;
    Float3 position;
    Quaternion rotation;
    uint8_t state = 0;
};
static_assert(sizeof(AssemblyLineObjectColliderEntry) == 40, "the host reads 40-byte entries");

struct AssemblyLineObjectColliderContainer {
    AssemblyLineObjectTemplate* alotTemplate = nullptr;
    uint32_t entryCount = 0;
    std::array<AssemblyLineObjectColliderEntry, ASSEMBLY_LINE_COLLIDER_CAPACITY> entries{};
};
