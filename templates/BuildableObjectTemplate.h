#pragma once
#include "foundation/Geometry.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/FixedPoint.h"
#include "templates/BuildingComponentTemplates.h"
#include "templates/BuildingKinds.h"
#include "templates/BuildingTypeSpecificData.h"
#include "templates/TemplateHeader.h"

struct ElementTemplate;
struct ItemTemplate;

constexpr int32_t ENERGY_PRODUCER_ARRAY_SIZE = 32;
constexpr int32_t TRANSFORMER_ARRAY_SIZE = 16;


// The type codes that select a building's entity class, from the list of building kinds.
namespace BuildableTypeCode {
#define VORLUND_KIND_TYPE_CODE(name, tag, typeCode, container) constexpr int32_t name = typeCode;
VORLUND_BUILDING_KINDS(VORLUND_KIND_TYPE_CODE)
#undef VORLUND_KIND_TYPE_CODE
// A single terrain block, which construction writes itself: no class.
constexpr int32_t TERRAIN_BLOCK = 26;
}  // namespace BuildableTypeCode

// A further occupied box, relative to the building's origin.
struct TemplateAABB {
    Int3 offset{};
    Int3 size{};
};

// Copied unchanged from the host's 16 bytes.
struct LightEmitter {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint8_t lightValue = 0;
    // 1: always lit.
    uint8_t alwaysOn = 0;
    uint8_t unused[2] = {};
};
static_assert(sizeof(LightEmitter) == 16);

struct WalkwayRecord {
    int32_t value = 0;
    Int3 position{};
    uint8_t flags = 0;
    uint8_t flags2 = 0;
};

// A template's powerType.
constexpr int32_t POWER_TYPE_GRID = 1;
constexpr int32_t POWER_TYPE_CONSUMER_MANAGER = 2;
// A template's powerRole (its power sub type): -1 generic, no power role.
constexpr int32_t POWER_ROLE_GENERIC = -1;
constexpr int32_t POWER_ROLE_ENERGY_PRODUCER = 1;
constexpr int32_t POWER_ROLE_TRANSFORMER = 2;
constexpr int32_t POWER_ROLE_BATTERY = 3;

// One kind of building. The type code selects the entity class the factory builds.
struct BuildableObjectTemplate : TemplateHeader {
    int32_t typeCode = 0;
    // Placed to build the building, refunded by demolition.
    ItemTemplate* itemTemplate = nullptr;
    // 0 not ticked; 1 always in the simulation list; 2 while its sleep bits allow.
    int32_t simulationType = 0;
    uint8_t sleepStateMask = 0;
    bool startsAwake = false;
    // Statistics category 0 to 15; any other value counts nowhere.
    int32_t trackingId = -1;
    Int3 size{};
    std::vector<TemplateAABB> vec_additionalAABBs;
    bool needsFoundation = false;
    bool meshingFlag = false;
    // 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z in the template's frame.
    int32_t foundationSide = 0;
    // The face whose neighbouring cell attaches an energy-grid consumer to a building
    // part (the same numbering, on the placed box). Registration has no argument of its
    // own for it: it is the foundation side, the floor a building stands on being its grid.
    int32_t energyGridConnectorSide = 0;
    bool isSuperBuilding = false;
    bool destructibleByDynamite = false;
    bool leavesDebris = false;
    bool canBeRotatedAroundXAxis = false;
    bool isModularBuilding = false;
    std::array<uint8_t, 3> defaultObjectColor{255, 255, 255};
    // 0 unpowered, 1 energy or pole grid, 2 a power consumer chosen by the manager.
    int32_t powerType = 0;
    // 1 energy producer, 2 transformer, 3 battery; other values none.
    int32_t powerRole = 0;
    fpm energyDemand_kjPerTick_fpm = 0;
    int32_t producerPriorityIdx = 0;
    bool hasEnergyGridManager = false;
    bool hasPoleGridManager = false;
    int32_t powerLineRange = 0;
    Int3 poleConnectionOffset{};
    int32_t maxPowerLineConnections = 0;
    int32_t reservedPowerLineConnections = 0;
    uint32_t poleCategory = 0;
    uint32_t poleAcceptedCategories = 0;
    bool hasFuelManagerSolid = false;
    bool hasFuelManagerElemental = false;
    // The only fuel element, or null for any element of the accepted categories.
    ElementTemplate* fixedFuelElement = nullptr;
    uint8_t fuelCategoryMask = 0;
    bool hasLoaderInterface = false;
    // Never set: no template supports pipe loaders.
    bool supportsPipeLoaders = false;
    int32_t loaderHeight = 0;
    std::vector<Int3> vec_blockedLoaderPositions;
    bool hasLightInterface = false;
    std::vector<LightEmitter> vec_lightEmitters;
    bool shownOnMap = false;
    uint8_t mapColourIndex = 0;
    bool hasIntraBuildingWalkways = false;
    std::vector<WalkwayRecord> vec_intraBuildingWalkwayData;
    bool hasAdjacentWalkwayOverrides = false;
    std::vector<WalkwayRecord> vec_adjacentWalkwayOverrides;
    // One byte per item-buffer slot; its length is the building's slot count.
    std::vector<uint8_t> vec_itemBufferMap;
    bool isNotIndexed = false;
    int32_t runningIdx_all = 0;
    int32_t _runningTypeIdx_energyProducer = 0;
    int32_t transformerIdx = 0;
    // The block byte (128 to 255) of the building parts of this template; set by the
    // world's building-part registration.
    uint8_t buildingPartBlockType = 0;

    // Components every building of the template gets.
    bool hasConveyorConnectionManager = false;
    std::vector<ConveyorConnectionTemplate> vec_conveyorConnections;
    bool hasFluidBoxManager = false;
    // The fluid boxes send their filter events to the host.
    bool sendsFluidBoxEvents = false;
    std::vector<FluidBoxTemplate> vec_fluidBoxes;
    std::vector<IOFluidBoxTemplate> vec_ioFluidBoxes;
    bool hasStrutManager = false;
    std::vector<TemplateAABB> vec_strutPillarAABBs;
    uint64_t strutPillarTemplateId = 0;
    // A managed-generic template, placed under the building as its struts.
    BuildableObjectTemplate* strutPillarTemplate = nullptr;

    BuildingTypeSpecificData typeSpecificData;
};
