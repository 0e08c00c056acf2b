#pragma once
#include <cstdint>

class BuildableEntity;
class PowerConsumerInterface;

// The six header bytes of a powered building's polling record: enabled and missing
// foundation, the power states cleared, then the energy-grid or pole-grid manager's bytes
// when the building's consumer is one.
void populateBuildingPollingHeader(const BuildableEntity& building, PowerConsumerInterface* consumer,
                                   uint8_t* header);
