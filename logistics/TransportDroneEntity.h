#pragma once
// One transport drone: the logistics system's carrier that its port lends out. It flies
// each task with the shared flight step, lands at the parties' interaction points, waits
// and glides there as the party asks, and flies home when it has no task. Owned by its
// port, which ticks it and writes its render data.
#include <cstdint>

#include "buildings/ManagedRenderingSystem.h"
#include "foundation/Geometry.h"
#include "logistics/LogisticsTransportEntity.h"

class LogisticsEntityManager;
class TransportDronePortEntity;

// A rotation as a savegame record keys it ({x, y, z, w}).
struct QuaternionData {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// What a drone is beyond its carrier part, saved as it stands.
struct TransportDroneState {
    int32_t droneIdx = 0;
    bool isDockedAtHome = false;
    int32_t idleTimerTicks = 0;
    int32_t idleTimerTransition = 0;
    int32_t idleTimerTransitionTotal = 0;
    Float3 transitionTargetPos;
    Float3 transitionOriginPos;
    int32_t itemCapacity = 0;
    Float3 position;
    Quaternion orientation;
    float travelHeight = 0.0f;
    float travelSpeed_mPerSec = 0.0f;
    float rotationSpeedDegreePerSec = 0.0f;
    float dockingOrientationY = 0.0f;
    // The party that received the last delivery: a building's or a handler's id, else 0.
    uint64_t lastDeliveryTargetEntityId = 0;
    uint16_t managedGoRenderingFlags = 0;
};

// The drone's record in its port's. The orientation is keyed as a map {x, y, z, w}, so it
// travels beside the state, whose own copy the record leaves unkeyed.
struct TransportDroneEntityData {
    // Keyed "LogisticsSystemTransportEntityData".
    LogisticsSystemTransportEntityData transportEntity;
    TransportDroneState drone;
    QuaternionData orientation;
};

class TransportDroneEntity final : public LogisticsTransportEntity, public TransportDroneState {
public:
    // Bits of managedGoRenderingFlags; bits 8 to 15 hold the drone index.
    static constexpr uint16_t RENDER_DELIVERED_TO_CONSTRUCTION = 0x1;
    static constexpr uint16_t RENDER_DOCKED = 0x2;

    TransportDroneEntity(uint64_t id, TransportDronePortEntity* homePort) : LogisticsTransportEntity(id), port(homePort) {}

    Float3 getPosition() const override { return position; }
    int32_t getItemCapacity() const override { return itemCapacity; }
    void undock() override;
    // isDockedAtHome, idleTimerTicks and itemCapacity.
    uint64_t computeDesyncHash() const override;

    void tickUpdate(uint64_t tick);

    TransportDroneEntityData toSavegameData() const;
    // The state and the links; the render slot is registered afresh.
    void initFromSavegameData(const TransportDroneEntityData& record);

    TransportDronePortEntity* port;
    // Not saved: a load registers a fresh slot.
    ManagedGameObjectOwnershipData renderSlot;

private:
    // Flies to the party and hands items over on landing; pickUp tells which end.
    void approach(LogisticsEntityManager* lem, uint64_t tick, bool pickUp);
    // What a landing at interaction point idx starts: the idle wait and the glide.
    void startPostInteraction(LogisticsEntityManager& lem, int32_t idx);
    void handOver(LogisticsEntityManager& lem, bool pickUp);
};
