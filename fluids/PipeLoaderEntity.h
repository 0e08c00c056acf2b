#pragma once
#include <cstdint>

#include "entities/InertBuildableEntity.h"

class PipeEntity;

// Moves fluid between a building and a pipe.
class PipeLoaderEntity : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;

    // 1 own flag set, 2 no connected building, 3 no connected pipe, 4 the connected side has
    // nothing to move, 0 working; tested in this order.
    uint8_t computeStateCode() const;
    // Sends the state on a change since the last sending, or when forced.
    void refreshStateAndSendUpdateEvent(bool force);

    bool ownFlag = false;
    BuildableEntity* connectedBuilding = nullptr;
    PipeEntity* connectedPipe = nullptr;
    bool connectedSideIdle = false;
    bool isInput = false;
    uint64_t filterElementId = 0;

private:
    bool sent_ = false;
    uint8_t sentState_ = 0;
};
