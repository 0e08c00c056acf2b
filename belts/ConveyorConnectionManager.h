#pragma once
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityComponent.h"

// The conveyor connections of a modular building (a building component). Their item
// queues and the component operations come with the belt outputs of modular buildings;
// until then each operation does nothing and the hash is 0.
class ConveyorConnectionManager : public EmptyBuildableEntityComponent {
public:
    using EmptyBuildableEntityComponent::EmptyBuildableEntityComponent;

    struct Connection {
        bool hasBeltOutput = false;
        // Template id of the belt building linked to the output.
        uint64_t outputRenderObject = 0;
    };
    std::vector<Connection> vec_connections;
};
