#pragma once
#include <cstdint>
#include <vector>

#include "buildings/PowerLineBlock.h"
#include "entities/BuildableEntityData.h"
#include "foundation/Geometry.h"

class BuildableEntity;
class PoleGridManager;
struct PowerLineSpline;

// A power line between the pole-grid consumers of two buildings. From construction to
// destruction it is in the power-line registry (tag 0x1e) and in both ends' lines; an
// ordinary line also holds a block per cell of its cable in the building manager's
// power-line tree and is in the building manager's power-line map. An internal line
// (between parts of one structure) has neither blocks nor render points and sends no
// events. Building a line merges its ends' grids; disconnect may split them. Its owner
// removes it with disconnect, then delete.
class PowerLine {
public:
    // A new line: registered, its blocks placed, in both ends' lines, the grids merged
    // (the second end's into the first's), shown while the first end's chunk is visible.
    PowerLine(BuildableEntity* b1, BuildableEntity* b2, const PowerLineSpline* spline, bool internal);
    // A line restored from its record under the saved ids, entered into the energy system
    // manager's load-time lines; finalizeAfterSavegameLoad attaches it to its ends.
    explicit PowerLine(const PowerLineData& record);
    // Blocks still held leave the tree; the id leaves the registry.
    ~PowerLine();
    PowerLine(const PowerLine&) = delete;
    PowerLine& operator=(const PowerLine&) = delete;

    // Out of both ends' lines, its blocks and the building manager's map; splits the first
    // end's grid when the ends are no longer joined otherwise; hidden. Ends, id and render
    // points stay.
    void disconnect();
    PowerLineData toSavegame() const;
    // Attaches a loaded line to its ends; false (logged) when an end is missing.
    bool finalizeAfterSavegameLoad(const PowerLineData& record);

    uint64_t id = 0;
    std::vector<PowerLineBlock> vec_powerLineBlocks;
    BuildableEntity* firstEnd = nullptr;
    BuildableEntity* secondEnd = nullptr;
    std::vector<Float3> vec_renderPoints;
    bool isInternalConnection = false;

private:
    void attachTo(PoleGridManager* first, PoleGridManager* second);
    void insertBlocks();
    void removeBlocks();
};
