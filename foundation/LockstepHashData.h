#pragma once
// The per-tick desync record: the running hash copied into a named slot after the step
// that owns it. Peers compare records to find the step where they parted.
#include <array>
#include <cstddef>
#include <cstdint>

// Every slot of the record, by the step that writes it. The numbers are the host's: it
// reads the record by index.
enum class DesyncSlot : uint8_t {
    CHARACTERS = 0,
    // The energy system manager's update before the buildings: energy systems, pole grids.
    ENERGY_SYSTEMS_BEFORE_BUILDINGS = 1,
    POLE_GRIDS_BEFORE_BUILDINGS = 2,
    BUILDING_PARTS = 3,
    BIOMASS_BURNERS = 4,
    SOLAR_PANELS = 5,
    BURNER_GENERATORS = 6,
    LOADERS = 7,
    FREIGHT_ELEVATORS = 8,
    MINECART_DEPOTS = 9,
    CONVEYOR_BALANCERS = 10,
    PRODUCERS = 11,
    DRONE_MINERS = 12,
    PUMPJACKS = 13,
    PIPE_LOADERS = 14,
    FLUID_BOX_FLOW = 15,
    FLUID_BOX_FLOW_POST_PROCESS = 16,
    RESEARCH_ENTITIES = 17,
    GENERIC_SUPER_BUILDINGS = 18,
    ELEVATOR_SEGMENTS = 19,
    // The energy system manager's update after the buildings' consumption: the systems'
    // demand, the pole grids' supply, the systems' settlement.
    ENERGY_SYSTEMS_DEMAND = 20,
    POLE_GRIDS_AFTER_CONSUMPTION = 21,
    ENERGY_SYSTEMS_SETTLEMENT = 22,
    BIOMASS_BURNERS_POST_PROCESS = 23,
    SOLAR_PANELS_POST_PROCESS = 24,
    BURNER_GENERATORS_POST_PROCESS = 25,
    RESOURCE_CONVERTERS = 26,
    BLAST_FURNACES = 27,
    ASSEMBLY_LINE_STARTERS = 28,
    ASSEMBLY_LINE_PRODUCERS = 29,
    ASSEMBLY_LINE_END_CONSUMERS = 30,
    ASSEMBLY_LINE_SPLITTERS = 31,
    ASSEMBLY_LINE_MERGERS = 32,
    DRONE_TRANSPORTS = 33,
    FLUID_BOX_IO = 34,
    PUMPS = 35,
    // Folds of every drone miner's extras, not running-hash copies.
    DRONE_MINER_SIMULATION_FLAGS = 36,
    DRONE_MINER_SLEEP_FLAGS = 37,
    DRONE_MINER_ENERGY_GRIDS = 38,
    DRONE_MINER_LOADER_INTERFACES = 39,
    AUTO_PRODUCERS = 40,
    ORE_VEIN_MINERS = 41,
    FRACKING_TOWERS = 42,
    BOILERS = 43,
    PIPE_INTAKES = 44,
    DISSOLVERS = 45,
    CONSTRUCTION_DRONE_PORTS = 46,
    RADIO_TOWERS = 47,
    CONSTRUCTION_WAREHOUSES = 48,
    GREENHOUSES = 49,
    TRANSPORT_DRONE_PORTS = 50,
    SALES_ITEM_WAREHOUSES = 51,
    SALES_CURRENCY_WAREHOUSES = 52,
    BASE_STATIONS = 53,
    EMERGENCY_BEACONS = 54,
    // Folds of the fluid boxes' IO values, written by the fluid flow.
    FLUID_IO_TRANSFER_RATES = 55,
    FLUID_IO_CONTENTS = 56,
    FLUID_IO_CAPACITIES = 57,
    FLUID_IO_CONNECTIONS = 58,
    SCANNING_ENTITIES = 59,
    LOGISTICS = 60,
    SKY_PLATFORM = 61,
};

constexpr size_t DESYNC_SLOT_COUNT = 62;

struct LockstepHashData {
    std::array<uint64_t, DESYNC_SLOT_COUNT> values{};

    uint64_t& operator[](DesyncSlot slot) { return values[static_cast<size_t>(slot)]; }
    uint64_t operator[](DesyncSlot slot) const { return values[static_cast<size_t>(slot)]; }
};
