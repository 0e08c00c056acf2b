#pragma once
#include <cstdint>

// Signatures of the energy-system exports, as the host calls them by name.
namespace native {
using EnergySystemIdByEntityIdFn = uint64_t (*)(uint64_t entityId);
using ValidateEnergySystemIdFn = bool (*)(uint64_t energySystemId);
}  // namespace native
