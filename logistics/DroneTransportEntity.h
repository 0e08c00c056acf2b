#pragma once
#include <array>
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "buildings/ManagedRenderingSystem.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/Geometry.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"
#include "templates/BuildableObjectTemplate.h"

// The drone-ship station: its ship carries up to ten slots of items to a receiving
// station.
class DroneTransportEntity : public WithPowerConsumerManager<InertLockstepEntity, 1>, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DRONE_TRANSPORT;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    // An automatic loader goes into an input station and out of the others.
    bool loader_isInputByDefault() const {
        return buildableObjectTemplate->typeSpecificData.droneTransportData.inputByDefault;
    }

    int32_t stationState = 1;
    std::array<char, 128> stationName{};
    uint32_t stationNameLength = 0;
    std::array<ItemBufferSlot, 10> itemBuffers{};
    Quaternion droneShipOrientation;
    // Unassigned; not saved (assigned again when the building is restored).
    ManagedGameObjectOwnershipData managedObject;
    uint8_t loadConditionFlags = 1;
    int32_t loadCondition_fillRatePercentage = 100;
    int32_t previousFlightLengthInTicks = 3600;
    Float3 lastTargetDockingPosition{0.0f, -1000.0f, 0.0f};
    LoaderInterface_Building<DroneTransportEntity> loaderInterface{this};
};
