#pragma once
// The power lines that start at a pole-grid building belong to the power grid, above the
// entity model: a building's visibility events show and hide them through this, which the
// life cycle installs. Unset, a building shows no power lines.
class BuildableEntity;

class BuildingPowerLines {
public:
    // The lines of the building's pole-grid consumer whose first end it is, in id order.
    virtual void sendPowerLineEvents(BuildableEntity& firstEnd, bool visible) = 0;

protected:
    ~BuildingPowerLines() = default;
};
extern BuildingPowerLines* buildingPowerLines;
