#pragma once
#include <cstdint>

class TransportDronePortEntity;

// One transport drone, owned by its port.
class TransportDroneEntity {
public:
    explicit TransportDroneEntity(TransportDronePortEntity* homePort) : port(homePort) {}

    // Tag 0x68, drawn by the port.
    uint64_t id = 0;
    TransportDronePortEntity* port;
};
