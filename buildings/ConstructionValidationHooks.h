#pragma once
// What construction validation asks of the buildings above the building manager (pumpjack
// drills, rail miners, fracking towers); the life cycle fills the hooks. A hook left
// empty refuses the placement it guards.
#include <cstdint>

#include "foundation/Geometry.h"

struct BuildableObjectTemplate;

struct ConstructionValidationHooks {
    // Whether a drillable block lies below a pumpjack placed at p.
    bool (*pumpjackFindsDrillDepth)(const Int3& p, const BuildableObjectTemplate& tmpl, uint8_t orientation) =
        nullptr;
    // A rail miner's step box: 0 passable, 1 reaches an ore-vein core, 2 blocked; sawFlag1
    // is set when the box held terrain of block-type flag 1.
    int32_t (*oreVeinMinerStepResult)(const AABB& step, bool* sawFlag1) = nullptr;
    // Whether an ore vein lies below a fracking tower's drill block.
    bool (*frackingTowerFindsOreVein)(const Int3& drillBlock, const BuildableObjectTemplate& tmpl) = nullptr;
};

extern ConstructionValidationHooks constructionValidationHooks;

// The first step box of a rail miner in front of a box in the direction of travel
// (orientation 0: +x, 1: -z, 2: -x, 3: +z), one block thick, over the box's whole
// cross-section.
AABB nextStepBox(const AABB& box, uint8_t direction);
