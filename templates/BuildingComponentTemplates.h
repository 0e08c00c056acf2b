#pragma once
// The template data of the building components (conveyor connections, fluid boxes,
// struts) and of modular buildings. Every building of a template gets its components
// built from these records; the ids are resolved by post-processing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"

struct BuildableObjectTemplate;
struct ElementTemplate;
struct ItemTemplate;

// The connection manager of the conveyor subsystem keeps a fixed 16 per building.
constexpr size_t MAX_CONVEYOR_CONNECTIONS = 16;

// The answer of an index-returning export that appended nothing.
constexpr uint32_t NO_TEMPLATE_INDEX = 0xFFFFFFFFu;

struct ConveyorConnectionTemplate {
    Int3 pointA{};
    Int3 pointB{};
    bool isInput = false;
};

// The six faces a fluid box connector may face; a connector names exactly one.
namespace FluidBoxFace {
constexpr uint32_t ALL = 0x3F;
}

// Two connectors join only when they carry the same pipe group.
struct FluidBoxConnectorTemplate {
    uint64_t pipeGroupId = 0;
    Int3 position{};
    // Exactly one face bit.
    uint32_t connectorFlag = 0;
};

struct FluidBoxTemplate {
    float capacity_l = 0.0f;
    std::vector<FluidBoxConnectorTemplate> vec_connectors;
};

// An IO box's connection point: from its origin cell (pointA) into its target cell
// (pointB), both template-local.
struct IOFluidBoxConnectorTemplate {
    Int3 pointA{};
    Int3 pointB{};
    uint64_t pipeGroupId = 0;
};

namespace IOFluidBoxFuelRole {
constexpr uint8_t NONE = 0;
constexpr uint8_t FUEL_INPUT = 1;
constexpr uint8_t RESIDUAL_OUTPUT = 2;
}  // namespace IOFluidBoxFuelRole

struct IOFluidBoxTemplate {
    uint8_t fuelRole = IOFluidBoxFuelRole::NONE;
    uint8_t usesSpeedModifier = 0;
    float capacity_l = 0.0f;
    float transferRate = 0.0f;
    bool isInput = false;
    // Null: the box takes any element its filter is set to.
    ElementTemplate* fixedElement = nullptr;
    std::vector<IOFluidBoxConnectorTemplate> vec_connectors;
};

namespace ModularKind {
constexpr int32_t BASE = 1;
constexpr int32_t MODULE = 2;
}  // namespace ModularKind

// A place on a modular base where one of several module templates may attach; the
// position is turned by the building's orientation, then by the entry's rotation.
struct ModularConnectionEntry {
    uint64_t moduleTemplateId = 0;
    Int3 position{};
    uint32_t rotation = 0;
};

struct ModularConnectionNode {
    std::vector<ModularConnectionEntry> vec_entries;
};

// A module template absent from the limits counts as having reached its limit.
struct ModuleLimit {
    uint64_t moduleTemplateId = 0;
    int32_t minCount = 0;
    int32_t maxCount = 0;
    BuildableObjectTemplate* moduleTemplate = nullptr;
};

struct ModularItemAmount {
    uint64_t itemTemplateId = 0;
    ItemTemplate* itemTemplate = nullptr;
    int32_t count = 0;
};

struct ModularBuildingData {
    int32_t modularKind = 0;
    std::vector<ModularConnectionNode> vec_connectionNodes;
    // The managed game-object kind of the building's extra render objects.
    int32_t objectKind = 0;
    std::vector<ModuleLimit> vec_moduleLimits;
    // Enabled only while a module of power type 2 is attached.
    bool requiresPowerModule = false;
    // For a module: the local cell at which it looks for the base to attach to.
    Int3 attachProbeOffset{};
    // Demolishing a module refunds this many of its item, at least 1.
    int32_t moduleItemCount = 1;
    std::vector<ModularItemAmount> vec_itemCosts;
    std::vector<ModularItemAmount> vec_demolishRubble;
};
