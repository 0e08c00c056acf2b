#pragma once
#include <cstdint>
#include <vector>

// One record the host drains through the polling exports.
struct PollingEvent {
    uint32_t kind = 0;
    uint32_t subKind = 0;
    uint8_t payload[72] = {};
};
static_assert(sizeof(PollingEvent) == 80, "the host reads 80-byte polling events");

// The event vector: created by initialisation, appended to by the simulation.
extern std::vector<PollingEvent>* pollingEvents;
