#pragma once
#include <cstdint>
#include <vector>

// The conveyor connections of a modular building (a building component).
class ConveyorConnectionManager {
public:
    struct Connection {
        bool hasBeltOutput = false;
        // Template id of the belt building linked to the output.
        uint64_t outputRenderObject = 0;
    };
    std::vector<Connection> vec_connections;
};
