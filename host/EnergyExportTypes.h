#pragma once
#include <cstdint>

// Signatures of the energy-system exports, as the host calls them by name.
namespace native {
using EnergySystemIdByEntityIdFn = uint64_t (*)(uint64_t entityId);
using ValidateEnergySystemIdFn = bool (*)(uint64_t energySystemId);
}  // namespace native

namespace native {
using PoleGridIdByEntityIdFn = uint64_t (*)(uint64_t entityId);
using PoleConnectionFn = bool (*)(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                  uint64_t entityId2, int32_t* outKind, uint64_t* outItemTemplateId);
using PoleDisconnectionFn = bool (*)(uint64_t characterNameHash, uint64_t itemTemplateId, uint64_t entityId1,
                                     uint64_t entityId2);
}  // namespace native
