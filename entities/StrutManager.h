#pragma once
#include "entities/BuildableEntityComponent.h"

// The strut pillars under a building whose template asks for them (a building component).
// It starts without struts; so far each operation does nothing and the hash is 0.
class StrutManager final : public EmptyBuildableEntityComponent {
public:
    using EmptyBuildableEntityComponent::EmptyBuildableEntityComponent;
};
