#pragma once
#include <cstdint>

#include "entities/InertBuildableEntity.h"

// Moves items between a building and a belt; its panel shows its state.
class LoaderEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    // 1 the template's flag, 2 no building, 3 no belt, 4 no power, 0 working.
    uint8_t computePanelState() const;
    // Sends the state on a change since the last sending, or when forced.
    void refreshStateAndSendUpdateEvent(bool force);

    bool templateFlag = false;
    BuildableEntity* connectedBuilding = nullptr;
    BuildableEntity* connectedBelt = nullptr;
    bool powered = false;
    uint8_t loaderType = 0;
    bool isInput = false;
    uint64_t filterItemId = 0;

private:
    bool sent_ = false;
    uint8_t sentState_ = 0;
};

// Splits and joins belts by priorities.
class ConveyorBalancerEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    void sendUpdateEvent(bool flag);

    uint8_t inputPriority = 0;
    uint8_t outputPriority = 0;
};
