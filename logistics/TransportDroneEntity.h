#pragma once
#include <cstdint>

class TransportDronePortEntity;

// One transport drone, owned by its port. Its flights and cargo come with the drones' own
// code.
class TransportDroneEntity {
public:
    explicit TransportDroneEntity(TransportDronePortEntity* homePort) : port(homePort) {}

    // Tag 0x68, drawn by the port.
    uint64_t id = 0;
    TransportDronePortEntity* port;
};
