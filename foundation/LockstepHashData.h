#pragma once
// The per-tick desync record: the running hash copied into a named slot after the step
// that owns it. Peers compare records to find the step where they parted.
#include <array>
#include <cstddef>
#include <cstdint>

// A slot of the record is its number: the host reads the record by index. The tick's
// steps name the slot each writes beside the step (simulation/LockstepTick.cpp); here
// stand the slots that the systems below the tick write themselves, and the folds.
enum class DesyncSlot : uint8_t {
    CHARACTERS = 0,
    // The energy system manager's update before the buildings: energy systems, pole grids.
    ENERGY_SYSTEMS_BEFORE_BUILDINGS = 1,
    POLE_GRIDS_BEFORE_BUILDINGS = 2,
    // The energy system manager's update after the buildings' consumption: the systems'
    // demand, the pole grids' supply, the systems' settlement.
    ENERGY_SYSTEMS_DEMAND = 20,
    POLE_GRIDS_AFTER_CONSUMPTION = 21,
    ENERGY_SYSTEMS_SETTLEMENT = 22,
    // Folds of every drone miner's extras, not running-hash copies.
    DRONE_MINER_SIMULATION_FLAGS = 36,
    DRONE_MINER_SLEEP_FLAGS = 37,
    DRONE_MINER_ENERGY_GRIDS = 38,
    DRONE_MINER_LOADER_INTERFACES = 39,
    // Folds of the fluid boxes' IO values, written by the fluid flow.
    FLUID_IO_TRANSFER_RATES = 55,
    FLUID_IO_CONTENTS = 56,
    FLUID_IO_CAPACITIES = 57,
    FLUID_IO_CONNECTIONS = 58,
    LOGISTICS = 60,
    SKY_PLATFORM = 61,
};

// The record's slots: 0 to 61 are written today, the rest are free for new steps.
constexpr size_t DESYNC_SLOT_COUNT = 64;

struct LockstepHashData {
    std::array<uint64_t, DESYNC_SLOT_COUNT> values{};

    uint64_t& operator[](DesyncSlot slot) { return values[static_cast<size_t>(slot)]; }
    uint64_t operator[](DesyncSlot slot) const { return values[static_cast<size_t>(slot)]; }
};
