#pragma once
// Every kind of building, named once, one row each in the order of the type codes:
//
//   KIND(name, tag, type code, container)
//
// name is the kind's name for its id tag (EntityIdTag::name) and type code
// (BuildableTypeCode::name), tag the top byte of its ids, type code the one of its
// templates, container whether the building manager keeps a simulation container of its
// own for it (OWN) or only its flag (NONE). The type codes, the id tags, the building
// manager's containers and the tick's steps read this list, and the list of the kinds'
// rows (simulation/KindList.cpp) is checked against it at compile time. It sits with the
// templates because a template's type code is what chooses the kind.
//
// A new kind is a row here, its class and its row (entities/KindProcs.h) in its own
// folder, the row in the list of rows and, when it ticks, its step in the tick's table.
#include <cstddef>
#include <cstdint>
#include <iterator>

#define VORLUND_BUILDING_KINDS(KIND) \
    KIND(DRONE_MINER,              0x0b,  0, OWN)  \
    KIND(PRODUCER,                 0x04,  1, OWN)  \
    KIND(LOADER,                   0x05,  2, OWN)  \
    KIND(STORAGE,                  0x08,  3, NONE) \
    KIND(CONVEYOR,                 0x06,  4, NONE) \
    KIND(BUILDING_PART,            0x24,  5, NONE) \
    KIND(BATTERY,                  0x10,  7, NONE) \
    KIND(GENERIC,                  0x11,  8, NONE) \
    KIND(PIPE_INTAKE,              0x14, 10, OWN)  \
    KIND(PIPE,                     0x16, 12, NONE) \
    KIND(WORLD_DECOR,              0x17, 13, NONE) \
    KIND(SOLAR_PANEL,              0x18, 14, OWN)  \
    KIND(PIPE_LOADER,              0x19, 15, OWN)  \
    KIND(TANK,                     0x1a, 16, NONE) \
    KIND(POWER_POLE,               0x1c, 17, NONE) \
    KIND(TRANSFORMER,              0x21, 18, NONE) \
    KIND(LIGHT,                    0x23, 19, NONE) \
    KIND(LVG_GENERATOR,            0x25, 20, OWN)  \
    KIND(CONVEYOR_BALANCER,        0x0c, 21, OWN)  \
    KIND(RESEARCH_LAB,             0x28, 22, OWN)  \
    KIND(PUMPJACK,                 0x29, 23, OWN)  \
    KIND(BURNER_GENERATOR,         0x2a, 24, OWN)  \
    KIND(GENERIC_SUPER_BUILDING,   0x2b, 25, OWN)  \
    KIND(MINECART_DEPOT,           0x2e, 28, OWN)  \
    KIND(MINECART_TRACKS,          0x31, 29, NONE) \
    KIND(FREIGHT_ELEVATOR,         0x33, 30, OWN)  \
    KIND(DOOR,                     0x34, 31, NONE) \
    KIND(ELEVATOR_STATION,         0x36, 32, NONE) \
    KIND(MANAGED_GENERIC,          0x35, 33, NONE) \
    KIND(GEOLOGICAL_SCANNER,       0x38, 34, NONE) \
    KIND(BLAST_FURNACE,            0x3a, 35, OWN)  \
    KIND(MODULAR_ENTITY_MODULE,    0x3b, 36, NONE) \
    KIND(WALKWAY,                  0x3c, 37, NONE) \
    KIND(SIGN,                     0x3f, 38, NONE) \
    KIND(RESOURCE_CONVERTER,       0x40, 39, OWN)  \
    KIND(COMPONENT_BASED,          0x43, 40, NONE) \
    KIND(CONSTRUCTION_DRONE_PORT,  0x44, 41, OWN)  \
    KIND(TRAIN_LOADING_STATION,    0x4d, 42, OWN)  \
    KIND(AL_START,                 0x4e, 43, OWN)  \
    KIND(AL_RAIL,                  0x4f, 44, NONE) \
    KIND(AL_PRODUCER,              0x50, 45, OWN)  \
    KIND(AL_END_CONSUMER,          0x55, 46, OWN)  \
    KIND(AL_SPLITTER,              0x57, 47, OWN)  \
    KIND(AL_MERGER,                0x56, 48, OWN)  \
    KIND(BASE_STATION,             0x22, 49, OWN)  \
    KIND(PUMP,                     0x58, 50, OWN)  \
    KIND(RESEARCH,                 0x5b, 52, OWN)  \
    KIND(ESCALATOR,                0x5c, 53, NONE) \
    KIND(AUTO_PRODUCER,            0x5d, 54, OWN)  \
    KIND(ORE_VEIN_MINER,           0x5e, 55, OWN)  \
    KIND(FRACKING_TOWER,           0x5f, 56, OWN)  \
    KIND(MODULAR_FLUID_TANK,       0x60, 57, NONE) \
    KIND(BOILER,                   0x61, 58, OWN)  \
    KIND(DRONE_TRANSPORT,          0x62, 59, OWN)  \
    KIND(DISSOLVER,                0x63, 60, OWN)  \
    KIND(RADIO_TOWER,              0x66, 61, OWN)  \
    KIND(CONSTRUCTION_WAREHOUSE,   0x67, 62, OWN)  \
    KIND(GREENHOUSE,               0x6e, 63, OWN)  \
    KIND(TRANSPORT_DRONE_PORT,     0x6d, 64, OWN)  \
    KIND(SALES_ITEM_WAREHOUSE,     0x70, 65, OWN)  \
    KIND(SALES_CURRENCY_WAREHOUSE, 0x71, 66, OWN)  \
    KIND(BUDDY_KENNEL,             0x72, 67, OWN)  \
    KIND(GENERIC_MODULAR_BUILDING, 0x73, 68, NONE) \
    KIND(EMERGENCY_BEACON,         0x74, 69, OWN)  \
    KIND(SCANNING,                 0x77, 70, OWN)

// What a kind asks of the building manager for the tick.
enum class KindContainer : uint8_t { NONE, OWN };

struct BuildingKind {
    uint8_t tag;
    int32_t typeCode;
    KindContainer container;
};

// The rows as data, for the floors below the classes.
inline constexpr BuildingKind BUILDING_KINDS[] = {
#define VORLUND_KIND_ROW(name, tag, typeCode, container) {tag, typeCode, KindContainer::container},
    VORLUND_BUILDING_KINDS(VORLUND_KIND_ROW)
#undef VORLUND_KIND_ROW
};

// The kinds with a container of their own.
inline constexpr size_t SIMULATION_CONTAINER_COUNT = [] {
    size_t count = 0;
    for (const BuildingKind& kind : BUILDING_KINDS) {
        count += kind.container == KindContainer::OWN ? 1 : 0;
    }
    return count;
}();

// The index of the tag's simulation container among the kinds that have one, -1 without.
constexpr int32_t simulationContainerIndex(uint8_t tag) {
    int32_t index = 0;
    for (const BuildingKind& kind : BUILDING_KINDS) {
        if (kind.container == KindContainer::OWN) {
            if (kind.tag == tag) {
                return index;
            }
            ++index;
        }
    }
    return -1;
}

// Two rows never share a tag or a type code.
static_assert([] {
    for (size_t i = 0; i < std::size(BUILDING_KINDS); ++i) {
        for (size_t j = i + 1; j < std::size(BUILDING_KINDS); ++j) {
            if (BUILDING_KINDS[i].tag == BUILDING_KINDS[j].tag ||
                BUILDING_KINDS[i].typeCode == BUILDING_KINDS[j].typeCode) {
                return false;
            }
        }
    }
    return true;
}());
