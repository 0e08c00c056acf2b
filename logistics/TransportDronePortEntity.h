#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "logistics/TransportDroneEntity.h"
#include "power/PowerConsumerManager.h"

// A transport drone port: owns the transport drones that carry items between buildings
// with logistics records.
class TransportDronePortEntity : public WithPowerConsumerManager<InertLockstepEntity, 2> {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::TRANSPORT_DRONE_PORT;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // The height of its drones' take-off area; -1 until reserved.
    int32_t reservedAreaHeight = -1;
    // Deleted with the port.
    std::vector<std::unique_ptr<TransportDroneEntity>> vec_transportDrones;
};
